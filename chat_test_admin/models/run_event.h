#pragma once

#include "halvo_base/json/json_reader.h"

#include <QString>

#include <optional>

namespace chat_test_admin {

// One entry of a run's timeline.
struct RunEvent
{
    QString id;
    QString runId;
    QString timestamp;
    qint64 offsetMs = 0;
    QString direction; // "user", "assistant", "system", "tool"
    QString eventType;
    std::optional<QString> actorLabel;
    std::optional<QString> text;
    std::optional<QString> transcript;
    // Only when the service sent an object.
    std::optional<halvo_base::Json> payloadJson;
    std::optional<QString> fileName;
    std::optional<QString> fileType;

    // Throws ChatTestFormatException for a missing, null or mistyped
    // required field or a mistyped optional one.
    static RunEvent fromJson(const halvo_base::Json &json);

    // "tool_call" gives "Tool call".
    QString eventTypeLabel() const;
    // "250ms" below a second, else as TestRun::durationDisplay.
    QString offsetDisplay() const;
};

} // namespace chat_test_admin
