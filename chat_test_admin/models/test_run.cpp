#include "chat_test_admin/models/test_run.h"

#include "chat_test_admin/models/record_fields.h"

namespace chat_test_admin {

using halvo_base::Json;

TestRun TestRun::fromJson(const Json &json)
{
    const std::string_view r = "TestRun";
    TestRun run;
    run.id = requiredText(json, "id", r);
    run.testDefinitionId = optionalText(json, "test_definition_id", r);
    run.chatMode = requiredText(json, "chat_mode", r);
    run.orchestratorMode = optionalText(json, "orchestrator_mode", r);
    run.language = requiredText(json, "language", r);
    run.contentId = optionalText(json, "content_id", r);
    run.status = optionalText(json, "status", r).value_or(u"created"_qs);
    run.startedAt = optionalText(json, "started_at", r);
    run.connectedAt = optionalText(json, "connected_at", r);
    run.firstAssistantAt = optionalText(json, "first_assistant_at", r);
    run.finishedAt = optionalText(json, "finished_at", r);
    run.timeToFirstAssistantMs = optionalInteger(json, "time_to_first_assistant_ms", r);
    run.totalDurationMs = optionalInteger(json, "total_duration_ms", r);
    run.evaluationStatus = optionalText(json, "evaluation_status", r);
    run.createdBy = optionalText(json, "created_by", r);
    run.createdAt = requiredText(json, "created_at", r);
    run.updatedAt = requiredText(json, "updated_at", r);
    run.eventCount = optionalInteger(json, "event_count", r);
    run.testTitle = optionalText(json, "test_title", r);
    return run;
}

QString TestRun::statusLabel() const
{
    if (status == u"created")
        return u"Created"_qs;
    if (status == u"running")
        return u"Running"_qs;
    if (status == u"completed")
        return u"Completed"_qs;
    if (status == u"failed")
        return u"Failed"_qs;
    if (status == u"cancelled")
        return u"Cancelled"_qs;
    return status;
}

QString TestRun::durationDisplay() const
{
    return totalDurationMs ? secondsOrMinutes(*totalDurationMs) : u"-"_qs;
}

QString secondsOrMinutes(qint64 milliseconds)
{
    const double seconds = double(milliseconds) / 1000.0;
    if (seconds < 60.0)
        return QString::number(seconds, 'f', 1) + u's';
    return QString::number(seconds / 60.0, 'f', 1) + u'm';
}

} // namespace chat_test_admin
