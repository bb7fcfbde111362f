/*
 * Reads outbox listings and single messages from JSON and prepares a listing entry for display.
 * Both readers first demand text ids through the same check and then let the other fields fall
 * back, so one odd field does not lose a message. The display helpers work on the stored fields
 * and change nothing.
 */
#include "halvo_ai_kavra_app/coordinator/models/outbox_message.h"

#include <cmath>

namespace halvo_ai_kavra_app {

using halvo_base::Json;
using halvo_base::readString;
using halvo_base::toStdString;

namespace {

bool hasTextIds(const Json &json)
{
    return halvo_base::readOptionalString(json, "slug").has_value()
        && halvo_base::readOptionalString(json, "id").has_value();
}

} // namespace

std::optional<OutboxMessage> OutboxMessage::fromJson(const Json &json)
{
    if (!hasTextIds(json))
        return std::nullopt;
    OutboxMessage message;
    message.slug = readString(json, "slug");
    message.id = readString(json, "id");
    // The member's own initial value is the fallback, so a missing severity stays "info" and the
    // default is written only in the struct.
    message.severity = readString(json, "severity", message.severity);
    message.subject = readString(json, "subject");
    message.bodyPreview = readString(json, "body_preview");
    message.state = readString(json, "state", message.state);
    message.modifiedAt = halvo_base::readDouble(json, "modified_at");
    return message;
}

Json OutboxMessage::toJson() const
{
    Json json = Json::object();
    json["slug"] = toStdString(slug);
    json["id"] = toStdString(id);
    json["severity"] = toStdString(severity);
    json["subject"] = toStdString(subject);
    json["body_preview"] = toStdString(bodyPreview);
    json["state"] = toStdString(state);
    json["modified_at"] = modifiedAt;
    return json;
}

QString OutboxMessage::previewText() const
{
    // A preview of exactly 80 already counts as cut, since its length alone cannot tell a full
    // body from a shortened one.
    if (bodyPreview.size() < kPreviewLength)
        return bodyPreview;
    // Where the cut fell inside a word, the word's start goes too.
    qsizetype end = bodyPreview.size();
    while (end > 0 && !bodyPreview.at(end - 1).isSpace())
        --end;
    // Text ending in "see the rep" comes out ending in "see the…". Without any whitespace end
    // reaches 0 and the whole preview is kept, since cutting would leave nothing.
    const QString kept = (end > 0 ? bodyPreview.left(end) : bodyPreview).trimmed();
    return kept + u'…';
}

QDateTime OutboxMessage::modifiedDateTime() const
{
    // Rounds instead of truncating, so a product that lands at 1234.9999 becomes 1235 ms, not
    // 1234.
    return QDateTime::fromMSecsSinceEpoch(qint64(std::llround(modifiedAt * 1000.0)), Qt::UTC).toLocalTime();
}

std::optional<OutboxMessageDetail> OutboxMessageDetail::fromJson(const Json &json)
{
    if (!hasTextIds(json))
        return std::nullopt;
    OutboxMessageDetail detail;
    detail.severity = readString(json, "severity", detail.severity);
    detail.audience = readString(json, "audience", detail.audience);
    detail.subject = readString(json, "subject");
    detail.body = readString(json, "body");
    detail.rawBody = readString(json, "raw_body");
    if (detail.rawBody.isEmpty())
        detail.rawBody = detail.body;
    detail.state = readString(json, "state", detail.state);
    return detail;
}

} // namespace halvo_ai_kavra_app
