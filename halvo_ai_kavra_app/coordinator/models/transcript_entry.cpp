/*
 * Reads and writes entries of the transcript history and names whom an entry was sent to. Reading
 * rejects the whole entry when a required text is missing, the time is unreadable or an optional
 * member has the wrong type, so an entry that comes back is complete. The two helpers split that
 * rule: one treats a missing text as nothing, the other accepts it.
 */
#include "halvo_ai_kavra_app/coordinator/models/transcript_entry.h"

#include "halvo_base/time/timestamps.h"

namespace halvo_ai_kavra_app {

using halvo_base::Json;
using halvo_base::toQString;
using halvo_base::toStdString;

namespace {

// A text member; nothing when it is missing or not a text.
std::optional<QString> textMember(const Json &json, const char *key)
{
    const auto it = json.find(key);
    if (it == json.end() || !it->is_string())
        return std::nullopt;
    return toQString(it->get<std::string>());
}

// An optional text member: absent or null is fine, another type is not.
bool readOptionalText(const Json &json, const char *key, std::optional<QString> &out)
{
    const auto it = json.find(key);
    // The output is left untouched here, so an absent or null member stays an empty optional.
    if (it == json.end() || it->is_null())
        return true;
    if (!it->is_string())
        return false;
    out = toQString(it->get<std::string>());
    return true;
}

} // namespace

std::optional<TranscriptEntry> TranscriptEntry::fromJson(const Json &json)
{
    if (!json.is_object())
        return std::nullopt;
    const auto id = textMember(json, "id");
    const auto at = textMember(json, "at");
    const auto text = textMember(json, "text");
    if (!id || !at || !text)
        return std::nullopt;
    // toJson writes local time without a zone, so a stamp without one has to be read as local
    // here; any other choice would shift the time on each round trip.
    const auto time = halvo_base::parseTimestamp(*at, halvo_base::ZonelessAs::Local);
    if (!time)
        return std::nullopt;
    TranscriptEntry entry;
    entry.id = *id;
    entry.at = *time;
    entry.text = *text;
    if (!readOptionalText(json, "machine", entry.machine) || !readOptionalText(json, "session", entry.session)
        || !readOptionalText(json, "window", entry.window)) {
        return std::nullopt;
    }
    return entry;
}

Json TranscriptEntry::toJson() const
{
    Json json = Json::object();
    json["id"] = toStdString(id);
    json["at"] = toStdString(halvo_base::formatLocalIso(at));
    if (machine)
        json["machine"] = toStdString(*machine);
    if (session)
        json["session"] = toStdString(*session);
    if (window)
        json["window"] = toStdString(*window);
    json["text"] = toStdString(text);
    return json;
}

QString TranscriptEntry::receiverLabel() const
{
    // Empty texts count like absent ones. A window without a session is ignored: machine "m1" with
    // window "2" gives "m1".
    const QString s = session.value_or(QString());
    const QString w = window.value_or(QString());
    if (!s.isEmpty() && !w.isEmpty())
        return s + u':' + w;
    if (!s.isEmpty())
        return s;
    if (machine && !machine->isEmpty())
        return *machine;
    return QStringLiteral("coordinator");
}

} // namespace halvo_ai_kavra_app
