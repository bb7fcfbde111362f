/*
 * Reads one timeline entry of a run from JSON through a table of fields, and words its type and
 * offset for display. The display methods work from the stored members on each call and change
 * nothing.
 */
#include "chat_test_admin/models/run_event.h"

#include "chat_test_admin/models/record_fields.h"
#include "chat_test_admin/models/test_run.h"

namespace chat_test_admin {

using halvo_base::Json;

namespace {

using halvo_base::field;

const std::tuple kRunEventFields{
    field<&RunEvent::id>("id"),
    field<&RunEvent::runId>("run_id"),
    field<&RunEvent::timestamp>("timestamp"),
    field<&RunEvent::offsetMs>("offset_ms"),
    field<&RunEvent::direction>("direction"),
    field<&RunEvent::eventType>("event_type"),
    field<&RunEvent::actorLabel>("actor_label"),
    field<&RunEvent::text>("text"),
    field<&RunEvent::transcript>("transcript"),
    // Kept only when it is an object.
    field<&RunEvent::payloadJson>("payload_json", halvo_base::kLenient),
    field<&RunEvent::fileName>("file_name"),
    field<&RunEvent::fileType>("file_type"),
};

} // namespace

RunEvent RunEvent::fromJson(const Json &json)
{
    return halvo_base::readRecord<ChatTestFields, RunEvent>(json, "RunEvent", kRunEventFields);
}

QString RunEvent::eventTypeLabel() const
{
    QString label = eventType;
    label.replace(u'_', u' ');
    // Indexing the first character of an empty text is not allowed, so an empty type stays empty.
    // Only the first letter is raised.
    if (!label.isEmpty())
        label[0] = label.at(0).toUpper();
    return label;
}

QString RunEvent::offsetDisplay() const
{
    // 999 gives "999ms", while 1000 already goes to secondsOrMinutes. A negative offset would also
    // be shown in milliseconds.
    if (offsetMs < 1000)
        return QString::number(offsetMs) + u"ms"_qs;
    return secondsOrMinutes(offsetMs);
}

} // namespace chat_test_admin
