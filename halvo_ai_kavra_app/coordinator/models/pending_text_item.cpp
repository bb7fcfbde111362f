/*
 * Turns a chat message waiting to be sent again into JSON and back. Writing leaves out optional
 * fields that hold nothing; reading insists only on the id and replaces whatever else is missing
 * or of the wrong type with a default. The clock is passed in to stand in for an unreadable time
 * stamp.
 */
#include "halvo_ai_kavra_app/coordinator/models/pending_text_item.h"

#include "halvo_base/time/clock.h"
#include "halvo_base/time/local_zone.h"
#include "halvo_base/time/timestamps.h"

#include <cmath>
#include <limits>

namespace halvo_ai_kavra_app {

using halvo_base::Json;
using halvo_base::toQString;
using halvo_base::toStdString;

Json PendingTextItem::toJson() const
{
    Json json = Json::object();
    json["id"] = toStdString(id);
    json["content"] = toStdString(content);
    json["session_key"] = toStdString(sessionKey);
    json["ts"] = toStdString(halvo_base::formatUtcIso(ts));
    json["retries"] = retries;
    if (lastError)
        json["last_error"] = toStdString(*lastError);
    if (context)
        json["context"] = *context;
    if (outcomeUnknown)
        json["outcome_unknown"] = true;
    return json;
}

std::optional<PendingTextItem> PendingTextItem::fromJson(const Json &json, const halvo_base::Clock &clock)
{
    if (!json.is_object())
        return std::nullopt;
    const auto id = halvo_base::readOptionalString(json, "id");
    if (!id)
        return std::nullopt;
    PendingTextItem item;
    item.id = *id;
    item.content = halvo_base::readString(json, "content");
    item.sessionKey = halvo_base::readString(json, "session_key", QStringLiteral("default"));
    // A stamp without a zone is taken as local time; one written by toJson is UTC, and toLocalZone
    // brings both to local time.
    const auto stamp = halvo_base::parseTimestamp(halvo_base::readString(json, "ts"), halvo_base::ZonelessAs::Local);
    item.ts = halvo_base::toLocalZone(stamp.value_or(clock.now()));
    if (const Json *retries = halvo_base::readField(json, "retries"); retries && retries->is_number()) {
        // The fraction is dropped, so 2.9 reads as 2. The range is checked before the cast because
        // converting a double outside int's range is undefined; such a count, or an infinite one,
        // leaves retries at 0.
        const double value = std::trunc(retries->get<double>());
        if (std::isfinite(value) && std::abs(value) <= std::numeric_limits<int>::max())
            item.retries = int(value);
    }
    item.lastError = halvo_base::readOptionalString(json, "last_error");
    if (const Json *context = halvo_base::readField(json, "context"); context && context->is_object())
        item.context = *context;
    item.outcomeUnknown = halvo_base::readBool(json, "outcome_unknown");
    return item;
}

QString PendingTextItem::userBubbleId() const
{
    if (!context)
        return {};
    return halvo_base::readString(halvo_base::readObject(*context, "extra"), "user_bubble_id");
}

} // namespace halvo_ai_kavra_app
