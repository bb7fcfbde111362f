/*
 * Reads workstream records from a coordinator's answer and words the age of a time in German. The
 * small typed readers in home_json carry the common rule: a missing or null member takes a
 * default, and a member of the wrong type throws, except for times. The record types are built
 * from these readers, and the answer's list is built from the records. An exception in one record
 * thus ends the reading of the whole answer.
 */
#include "halvo_ai_kavra_app/home/models/workstream.h"

#include "halvo_base/time/timestamps.h"

#include <cmath>

namespace halvo_ai_kavra_app {

using halvo_base::Json;

namespace home_json {

namespace {
// Being noreturn, it lets a reader end with this call without returning a value, as truncatedCount
// does.
[[noreturn]] void wrongType(const char *key, const char *expected)
{
    throw HomeRecordFormatError(std::string("\"") + key + "\" is not " + expected);
}

// The common entry to the readers: it throws unless the record is an object and treats null like a
// missing member. The pointer refers into the object and must not outlive it.
const Json *presentField(const Json &object, const char *key)
{
    if (!object.is_object())
        throw HomeRecordFormatError("record is not an object");
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return nullptr;
    return &*it;
}
} // namespace

std::optional<QString> optionalText(const Json &object, const char *key)
{
    const Json *value = presentField(object, key);
    if (!value)
        return std::nullopt;
    if (!value->is_string())
        wrongType(key, "a text");
    return halvo_base::toQString(value->get<std::string>());
}

// More lenient than the other readers: a value that is not a text gives no time instead of an
// exception. A time without a zone is taken as local time.
std::optional<QDateTime> optionalTime(const Json &object, const char *key)
{
    const Json *value = presentField(object, key);
    if (!value || !value->is_string())
        return std::nullopt;
    return halvo_base::parseTimestamp(halvo_base::toQString(value->get<std::string>()),
                                      halvo_base::ZonelessAs::Local);
}

qint64 truncatedCount(const Json &object, const char *key)
{
    const Json *value = presentField(object, key);
    if (!value)
        return 0;
    // Integers are taken directly, since a detour through double would lose digits beyond 2^53.
    if (value->is_number_integer())
        return value->get<qint64>();
    if (value->is_number_float()) {
        const double number = value->get<double>();
        // Converting NaN or infinity to an integer is undefined in C++, so they are refused first.
        // Fractions are cut toward zero: 2.9 gives 2 and -2.9 gives -2.
        if (!std::isfinite(number))
            wrongType(key, "a finite number");
        return qint64(std::trunc(number));
    }
    wrongType(key, "a number");
}

bool flag(const Json &object, const char *key)
{
    const Json *value = presentField(object, key);
    if (!value)
        return false;
    // Numbers and texts are not read as truth values, so 1 or "true" throws.
    if (!value->is_boolean())
        wrongType(key, "a flag");
    return value->get<bool>();
}

} // namespace home_json

using namespace home_json;

OpenRequirement OpenRequirement::fromJson(const Json &json)
{
    OpenRequirement requirement;
    requirement.id = optionalText(json, "id").value_or(QString());
    requirement.priority = optionalText(json, "priority").value_or(u"P4"_qs);
    requirement.statement = optionalText(json, "statement").value_or(QString());
    return requirement;
}

Workstream Workstream::fromJson(const Json &json)
{
    Workstream workstream;
    // The slug must be read before the title, which falls back to it. The first read also makes
    // sure that the record is an object, which the direct lookup of "top_3_open" relies on.
    workstream.tenant = optionalText(json, "tenant").value_or(QString());
    workstream.artifactSlug = optionalText(json, "artifact_slug").value_or(QString());
    workstream.title = optionalText(json, "title").value_or(workstream.artifactSlug);
    workstream.openCount = truncatedCount(json, "open_count");
    workstream.metCount = truncatedCount(json, "met_count");
    workstream.openTodos = truncatedCount(json, "open_todos");
    workstream.workerActive = flag(json, "worker_active");
    workstream.lastActivity = optionalTime(json, "last_activity");
    const auto top = json.find("top_3_open");
    if (top != json.end() && !top->is_null()) {
        if (!top->is_array())
            throw HomeRecordFormatError("\"top_3_open\" is not a list");
        // Entries that are not objects are skipped without an error, but an object with a wrongly
        // typed member still throws. The list is not cut to three here.
        for (const Json &entry : *top) {
            if (entry.is_object())
                workstream.topOpen.append(OpenRequirement::fromJson(entry));
        }
    }
    if (const auto activity = optionalText(json, "current_activity")) {
        // The length is measured after trimming, so " x " or a blank text leaves the activity
        // unset.
        const QString trimmed = activity->trimmed();
        if (trimmed.size() >= 2)
            workstream.currentActivity = trimmed;
    }
    workstream.activitySince = optionalTime(json, "activity_since");
    return workstream;
}

QList<Workstream> workstreamsFromAnswer(const Json &answer)
{
    if (!answer.is_object())
        throw HomeRecordFormatError("answer is not an object");
    QList<Workstream> list;
    const auto entries = answer.find("workstreams");
    if (entries == answer.end() || entries->is_null())
        return list;
    if (!entries->is_array())
        throw HomeRecordFormatError("\"workstreams\" is not a list");
    // Entries that are not objects are passed over, so the result can be shorter than the list
    // sent. The order is kept.
    for (const Json &entry : *entries) {
        if (entry.is_object())
            list.append(Workstream::fromJson(entry));
    }
    return list;
}

// Walks up the units and stops at the first that fits, dividing with truncation at each step: 5400
// s become 90 minutes and then "vor 1 h".
QString humanizeAgo(const std::optional<QDateTime> &time, const halvo_base::Clock &clock)
{
    if (!time || !time->isValid())
        return u"unbekannt"_qs;
    const qint64 ms = time->toUTC().msecsTo(clock.now().toUTC());
    // Because of the truncation, a time 500 ms ahead of the clock gives 0 and reads "vor 0s". From
    // a full second ahead the value is negative and reads "gerade eben".
    const qint64 s = ms / 1000; // truncated toward zero
    if (s < 0)
        return u"gerade eben"_qs;
    if (s < 60)
        return u"vor %1s"_qs.arg(s);
    const qint64 minutes = s / 60;
    if (minutes < 60)
        return u"vor %1 min"_qs.arg(minutes);
    const qint64 hours = minutes / 60;
    if (hours < 24)
        return u"vor %1 h"_qs.arg(hours);
    const qint64 days = hours / 24;
    if (days < 7)
        return u"vor %1 d"_qs.arg(days);
    // Weeks cover 7 to 29 days and so run from 1 to 4; 13 days are still "vor 1 Wo".
    if (days < 30)
        return u"vor %1 Wo"_qs.arg(days / 7);
    // A month counts as 30 days, so 364 days give 12 months and day 365 starts the first year.
    if (days < 365)
        return u"vor %1 Mt"_qs.arg(days / 30);
    return u"vor %1 J"_qs.arg(days / 365);
}

} // namespace halvo_ai_kavra_app
