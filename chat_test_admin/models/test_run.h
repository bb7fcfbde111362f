#pragma once

#include "halvo_base/json/json_reader.h"

#include <QString>

#include <optional>

namespace chat_test_admin {

// One execution of a test definition in one chat mode. Time stamps stay the
// texts the service sent.
struct TestRun
{
    QString id;
    std::optional<QString> testDefinitionId;
    QString chatMode;
    std::optional<QString> orchestratorMode;
    QString language;
    std::optional<QString> contentId;
    QString status = u"created"_qs;
    std::optional<QString> startedAt;
    std::optional<QString> connectedAt;
    std::optional<QString> firstAssistantAt;
    std::optional<QString> finishedAt;
    std::optional<qint64> timeToFirstAssistantMs;
    std::optional<qint64> totalDurationMs;
    std::optional<QString> evaluationStatus;
    std::optional<QString> createdBy;
    QString createdAt;
    QString updatedAt;
    std::optional<qint64> eventCount;
    std::optional<QString> testTitle;

    // Throws ChatTestFormatException for a missing, null or mistyped
    // required field or a mistyped optional one.
    static TestRun fromJson(const halvo_base::Json &json);

    // "Created", "Running", "Completed", "Failed", "Cancelled"; any other
    // status as it stands.
    QString statusLabel() const;
    // "-" without a duration, else "12.3s" below a minute, "1.5m" from there.
    QString durationDisplay() const;
};

// Milliseconds as seconds with one decimal and "s" below 60 seconds, else
// as minutes with one decimal and "m" (fixed-point rounding of the real).
QString secondsOrMinutes(qint64 milliseconds);

} // namespace chat_test_admin
