#pragma once

#include "halvo_base/json/json_reader.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace halvo_base {
class Clock;
}

namespace halvo_ai_kavra_app {

// One typed chat message whose submission to the coordinator failed, kept
// until it is sent again or thrown away. Changed by copy.
struct PendingTextItem
{
    QString id; // decimal milliseconds since the epoch when it was queued
    QString content;
    QString sessionKey = QStringLiteral("default");
    QDateTime ts; // held in local time, stored in UTC
    int retries = 0;
    std::optional<QString> lastError;
    std::optional<halvo_base::Json> context; // the submission context (an object)
    // A send of it went out without an answer that tells whether it was
    // taken: sending it again looks first.
    bool outcomeUnknown = false;

    // "id", "content", "session_key", "ts", "retries", then "last_error" and
    // "context" only when present, "outcome_unknown" only when true.
    halvo_base::Json toJson() const;
    // Lenient; nothing when "id" is not a text. A missing or unreadable "ts"
    // reads as the clock's time.
    static std::optional<PendingTextItem> fromJson(const halvo_base::Json &json, const halvo_base::Clock &clock);

    // The context's "extra"."user_bubble_id": the chat bubble the text was
    // typed as; empty when it has none.
    QString userBubbleId() const;

    bool operator==(const PendingTextItem &) const = default;
};

} // namespace halvo_ai_kavra_app
