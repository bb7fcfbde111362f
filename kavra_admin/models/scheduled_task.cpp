#include "kavra_admin/models/scheduled_task.h"

#include "kavra_admin/models/json_writing.h"
#include "kavra_admin/models/record_list.h"

namespace kavra_admin {

using namespace halvo_base;

TaskRun TaskRun::fromJson(const Json &json)
{
    TaskRun run;
    run.status = readString(json, "status", run.status);
    run.startedAt = readString(json, "started_at");
    run.durationSeconds = readOptionalDouble(json, "duration_seconds");
    run.output = readOptionalString(json, "output");
    run.error = readOptionalString(json, "error");
    run.triggeredBy = readString(json, "triggered_by", run.triggeredBy);
    return run;
}

Json TaskRun::toJson() const
{
    Json json = Json::object();
    json["status"] = toStdString(status);
    json["started_at"] = toStdString(startedAt);
    writeOptional(json, "duration_seconds", durationSeconds);
    writeOptional(json, "output", output);
    writeOptional(json, "error", error);
    json["triggered_by"] = toStdString(triggeredBy);
    return json;
}

namespace {

// A task whose id the caller has read already.
ScheduledTask readTask(const Json &json, qint64 id)
{
    ScheduledTask task;
    task.id = id;
    task.name = readString(json, "name");
    task.cron = readString(json, "cron");
    task.taskType = readString(json, "task_type", task.taskType);
    task.command = readString(json, "command");
    task.workingDir = readOptionalString(json, "working_dir");
    task.timeoutSeconds = readInt(json, "timeout_seconds", task.timeoutSeconds);
    const Json *enabled = readField(json, "enabled");
    task.enabled = enabled && (*enabled == true || (enabled->is_number() && *enabled == 1));
    task.timezone = readString(json, "timezone", task.timezone);
    task.nextRunAt = readOptionalString(json, "next_run_at");
    if (const Json *lastRun = readField(json, "last_run"); lastRun && lastRun->is_object())
        task.lastRun = TaskRun::fromJson(*lastRun);
    return task;
}

} // namespace

ScheduledTask ScheduledTask::fromJson(const Json &json)
{
    return readTask(json, readInt(json, "id"));
}

QList<ScheduledTask> ScheduledTask::listFromJson(const Json &object, std::string_view key)
{
    return readRecordList<ScheduledTask>(object, key, [](const Json &entry) -> std::optional<ScheduledTask> {
        if (const auto id = readOptionalInt(entry, "id"))
            return readTask(entry, *id);
        return std::nullopt;
    });
}

Json ScheduledTask::toJson() const
{
    Json json = Json::object();
    json["id"] = id;
    json["name"] = toStdString(name);
    json["cron"] = toStdString(cron);
    json["task_type"] = toStdString(taskType);
    json["command"] = toStdString(command);
    writeOptional(json, "working_dir", workingDir);
    json["timeout_seconds"] = timeoutSeconds;
    json["enabled"] = enabled;
    json["timezone"] = toStdString(timezone);
    writeOptional(json, "next_run_at", nextRunAt);
    if (lastRun)
        json["last_run"] = lastRun->toJson();
    return json;
}

} // namespace kavra_admin
