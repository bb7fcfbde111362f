#pragma once

#include "halvo_base/json/json_reader.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace halvo_ai_kavra_app {

// One entry of an agent outbox listing. Slug and id identify the message;
// an entry without them (as texts) cannot be read.
struct OutboxMessage
{
    QString slug;
    QString id;
    QString severity = QStringLiteral("info");
    QString subject;
    QString bodyPreview;
    QString state = QStringLiteral("open");
    // Seconds since 1970-01-01 UTC, with fraction.
    double modifiedAt = 0;

    static std::optional<OutboxMessage> fromJson(const halvo_base::Json &json);
    halvo_base::Json toJson() const;
    // The modified time to the millisecond, in local time.
    QDateTime modifiedDateTime() const;
    // The preview as it reads: the server cuts the body to its first
    // kPreviewLength characters wherever they end; a preview it cut loses
    // the part of a word and ends with "…".
    QString previewText() const;
    static constexpr qsizetype kPreviewLength = 80;
    bool operator==(const OutboxMessage &) const = default;
};

// One outbox message read in full. The raw body falls back to the body when
// it is missing or empty.
struct OutboxMessageDetail
{
    QString severity = QStringLiteral("info");
    QString audience = QStringLiteral("coordinator");
    QString subject;
    QString body;
    QString rawBody;
    QString state = QStringLiteral("open");

    // Nothing unless "slug" and "id" are texts.
    static std::optional<OutboxMessageDetail> fromJson(const halvo_base::Json &json);
    bool operator==(const OutboxMessageDetail &) const = default;
};

} // namespace halvo_ai_kavra_app
