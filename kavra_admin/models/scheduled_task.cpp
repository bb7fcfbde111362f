/*
 * Converts the scheduler's tasks and their runs from JSON into records and back. Reading takes two
 * steps: one pass over an object's entries notes where the known members lie, then typed readers
 * convert them, with the record's own initial values as fallbacks for some. The notes are plain
 * pointers into the JSON, so it has to stay alive and unchanged until the record is built. A task
 * hands its last run to the run's own reader and writer, and the list reader goes through the same
 * two steps but looks at the id before it builds a task.
 */
#include "kavra_admin/models/scheduled_task.h"

#include "kavra_admin/models/json_writing.h"
#include "kavra_admin/models/record_list.h"

namespace kavra_admin {

using namespace halvo_base;

namespace {

// Keeps `value` as the member `wanted` when `key` names it.
bool pick(const std::string &key, std::string_view wanted, const Json &value, const Json *&member)
{
    // The result tells whether the key matched, so a caller can chain two candidates with || and
    // stop at the first hit.
    if (key != wanted)
        return false;
    member = &value;
    return true;
}

} // namespace

TaskRun TaskRun::fromJson(const Json &json)
{
    // One pass over the entries; an object holds each key once.
    const Json *status = nullptr;
    const Json *startedAt = nullptr;
    const Json *duration = nullptr;
    const Json *output = nullptr;
    const Json *error = nullptr;
    const Json *triggeredBy = nullptr;
    // get_ref throws on a value of another type, so anything but an object skips the pass and
    // gives a run read from null pointers.
    if (json.is_object()) {
        for (const auto &[key, value] : json.get_ref<const Json::object_t &>()) {
            // The key's length picks the names worth comparing: "status" and "output" have 6
            // characters, "error" has 5. A new member has to stand under its exact length, or it
            // is not found.
            switch (key.size()) {
            case 5: pick(key, "error", value, error); break;
            case 6: pick(key, "status", value, status) || pick(key, "output", value, output); break;
            case 10: pick(key, "started_at", value, startedAt); break;
            case 12: pick(key, "triggered_by", value, triggeredBy); break;
            case 16: pick(key, "duration_seconds", value, duration); break;
            default: break;
            }
        }
    }
    TaskRun run;
    // The member's initial value serves as the fallback, so the default stays written in one
    // place, the struct.
    run.status = readString(status, run.status);
    run.startedAt = readString(startedAt);
    run.durationSeconds = readOptionalDouble(duration);
    run.output = readOptionalString(output);
    run.error = readOptionalString(error);
    run.triggeredBy = readString(triggeredBy, run.triggeredBy);
    return run;
}

// The keys are those fromJson looks for; renaming one means changing it there too, along with its
// length case.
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

// A task's members, found in one pass over its entries (an object holds
// each key once); nullptr where one is missing.
struct TaskFields
{
    const Json *id = nullptr;
    const Json *name = nullptr;
    const Json *cron = nullptr;
    const Json *taskType = nullptr;
    const Json *command = nullptr;
    const Json *workingDir = nullptr;
    const Json *timeoutSeconds = nullptr;
    const Json *enabled = nullptr;
    const Json *timezone = nullptr;
    const Json *nextRunAt = nullptr;
    const Json *lastRun = nullptr;
};

// The result points into `json` and must not outlive it. For anything but an object, all its
// pointers are null.
TaskFields findTaskFields(const Json &json)
{
    TaskFields f;
    if (!json.is_object())
        return f;
    for (const auto &[key, value] : json.get_ref<const Json::object_t &>()) {
        switch (key.size()) {
        case 2: pick(key, "id", value, f.id); break;
        case 4: pick(key, "name", value, f.name) || pick(key, "cron", value, f.cron); break;
        case 7: pick(key, "command", value, f.command) || pick(key, "enabled", value, f.enabled); break;
        case 8: pick(key, "timezone", value, f.timezone) || pick(key, "last_run", value, f.lastRun); break;
        case 9: pick(key, "task_type", value, f.taskType); break;
        case 11: pick(key, "working_dir", value, f.workingDir) || pick(key, "next_run_at", value, f.nextRunAt); break;
        case 15: pick(key, "timeout_seconds", value, f.timeoutSeconds); break;
        default: break;
        }
    }
    return f;
}

// The id comes in separately because the callers differ on a missing one: fromJson takes readInt's
// fallback, the list leaves the entry out.
ScheduledTask readTask(const TaskFields &f, qint64 id)
{
    ScheduledTask task;
    task.id = id;
    task.name = readString(f.name);
    task.cron = readString(f.cron);
    task.taskType = readString(f.taskType, task.taskType);
    task.command = readString(f.command);
    task.workingDir = readOptionalString(f.workingDir);
    task.timeoutSeconds = readInt(f.timeoutSeconds, task.timeoutSeconds);
    const Json *enabled = f.enabled;
    // The null test comes first, as the member may be missing. JSON does not hold the number 1
    // equal to true, hence the second comparison; 1.0 passes it too, while 2 or the text "true"
    // leaves the task disabled.
    task.enabled = enabled && (*enabled == true || (enabled->is_number() && *enabled == 1));
    task.timezone = readString(f.timezone, task.timezone);
    task.nextRunAt = readOptionalString(f.nextRunAt);
    // A null or otherwise non-object last run leaves the task without one, instead of giving it a
    // run made of defaults.
    if (f.lastRun && f.lastRun->is_object())
        task.lastRun = TaskRun::fromJson(*f.lastRun);
    return task;
}

} // namespace

ScheduledTask ScheduledTask::fromJson(const Json &json)
{
    const TaskFields fields = findTaskFields(json);
    return readTask(fields, readInt(fields.id));
}

QList<ScheduledTask> ScheduledTask::listFromJson(const Json &object, std::string_view key)
{
    // The declared return type matters: readRecordList compares it with std::optional<T> to choose
    // the branch that can drop an entry.
    return readRecordList<ScheduledTask>(object, key, [](const Json &entry) -> std::optional<ScheduledTask> {
        const TaskFields fields = findTaskFields(entry);
        if (const auto id = readOptionalInt(fields.id))
            return readTask(fields, *id);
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
    // Without a last run the key is left out, which reads back as no run.
    if (lastRun)
        json["last_run"] = lastRun->toJson();
    return json;
}

} // namespace kavra_admin
