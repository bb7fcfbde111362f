#pragma once

#include "halvo_base/json/json_reader.h"

#include <QList>
#include <QString>

#include <optional>
#include <string_view>

namespace kavra_admin {

// One run of a scheduled task.
struct TaskRun
{
    // "completed", "running", "failed", "timeout" or another word.
    QString status = QStringLiteral("unknown");
    // ISO 8601 text as the scheduler reports it.
    QString startedAt;
    std::optional<double> durationSeconds;
    std::optional<QString> output;
    std::optional<QString> error;
    QString triggeredBy = QStringLiteral("scheduler");

    static TaskRun fromJson(const halvo_base::Json &json);
    halvo_base::Json toJson() const;

    bool operator==(const TaskRun &) const = default;
};

// One task of the scheduler.
struct ScheduledTask
{
    qint64 id = 0;
    QString name;
    QString cron;
    // "shell" or "claude_code".
    QString taskType = QStringLiteral("shell");
    QString command;
    std::optional<QString> workingDir;
    qint64 timeoutSeconds = 3600;
    // Only JSON true or the number 1 enable a task.
    bool enabled = false;
    QString timezone = QStringLiteral("Europe/Zurich");
    std::optional<QString> nextRunAt;
    std::optional<TaskRun> lastRun;

    static ScheduledTask fromJson(const halvo_base::Json &json);
    // The object entries of the list under `key` that carry a whole number
    // as "id", in order (a task read without one would carry 0 as its id).
    static QList<ScheduledTask> listFromJson(const halvo_base::Json &object, std::string_view key);
    halvo_base::Json toJson() const;

    bool operator==(const ScheduledTask &) const = default;
};

} // namespace kavra_admin
