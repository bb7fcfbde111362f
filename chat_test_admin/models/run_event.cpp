#include "chat_test_admin/models/run_event.h"

#include "chat_test_admin/models/record_fields.h"
#include "chat_test_admin/models/test_run.h"

namespace chat_test_admin {

using halvo_base::Json;

RunEvent RunEvent::fromJson(const Json &json)
{
    const std::string_view r = "RunEvent";
    RunEvent event;
    event.id = requiredText(json, "id", r);
    event.runId = requiredText(json, "run_id", r);
    event.timestamp = requiredText(json, "timestamp", r);
    event.offsetMs = requiredInteger(json, "offset_ms", r);
    event.direction = requiredText(json, "direction", r);
    event.eventType = requiredText(json, "event_type", r);
    event.actorLabel = optionalText(json, "actor_label", r);
    event.text = optionalText(json, "text", r);
    event.transcript = optionalText(json, "transcript", r);
    if (const auto payload = json.find("payload_json"); payload != json.end() && payload->is_object())
        event.payloadJson = *payload;
    event.fileName = optionalText(json, "file_name", r);
    event.fileType = optionalText(json, "file_type", r);
    return event;
}

QString RunEvent::eventTypeLabel() const
{
    QString label = eventType;
    label.replace(u'_', u' ');
    if (!label.isEmpty())
        label[0] = label.at(0).toUpper();
    return label;
}

QString RunEvent::offsetDisplay() const
{
    if (offsetMs < 1000)
        return QString::number(offsetMs) + u"ms"_qs;
    return secondsOrMinutes(offsetMs);
}

} // namespace chat_test_admin
