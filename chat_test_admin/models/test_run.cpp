/*
 * Turns a run record of the service into a TestRun and words its status and duration for display.
 * One table pairs the struct's fields with their JSON keys and drives the reading, so a new field
 * needs both a member in the struct and an entry in the table.
 */
#include "chat_test_admin/models/test_run.h"

#include "chat_test_admin/models/record_fields.h"

namespace chat_test_admin {

using halvo_base::Json;

namespace {

using halvo_base::field;

// Status alone is marked kDefaulted; it is also the one field of TestRun that the struct gives a
// value of its own.
const std::tuple kTestRunFields{
    field<&TestRun::id>("id"),
    field<&TestRun::testDefinitionId>("test_definition_id"),
    field<&TestRun::chatMode>("chat_mode"),
    field<&TestRun::orchestratorMode>("orchestrator_mode"),
    field<&TestRun::language>("language"),
    field<&TestRun::contentId>("content_id"),
    field<&TestRun::status>("status", halvo_base::kDefaulted),
    field<&TestRun::startedAt>("started_at"),
    field<&TestRun::connectedAt>("connected_at"),
    field<&TestRun::firstAssistantAt>("first_assistant_at"),
    field<&TestRun::finishedAt>("finished_at"),
    field<&TestRun::timeToFirstAssistantMs>("time_to_first_assistant_ms"),
    field<&TestRun::totalDurationMs>("total_duration_ms"),
    field<&TestRun::evaluationStatus>("evaluation_status"),
    field<&TestRun::createdBy>("created_by"),
    field<&TestRun::createdAt>("created_at"),
    field<&TestRun::updatedAt>("updated_at"),
    field<&TestRun::eventCount>("event_count"),
    field<&TestRun::testTitle>("test_title"),
};

} // namespace

TestRun TestRun::fromJson(const Json &json)
{
    return halvo_base::readRecord<ChatTestFields, TestRun>(json, "TestRun", kTestRunFields);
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
    // The comparisons are exact, so a status in another letter case, such as "Running", also ends
    // here unchanged.
    return status;
}

QString TestRun::durationDisplay() const
{
    // A duration of 0 counts as present and reads "0.0s", not "-".
    return totalDurationMs ? secondsOrMinutes(*totalDurationMs) : u"-"_qs;
}

QString secondsOrMinutes(qint64 milliseconds)
{
    const double seconds = double(milliseconds) / 1000.0;
    // The unit is chosen before rounding: 59960 ms is 59.96 seconds and reads "60.0s", while 60000
    // ms reads "1.0m" and 90000 ms "1.5m".
    if (seconds < 60.0)
        return QString::number(seconds, 'f', 1) + u's';
    return QString::number(seconds / 60.0, 'f', 1) + u'm';
}

} // namespace chat_test_admin
