#include "chat_test_admin/models/test_definition.h"

#include "chat_test_admin/models/record_fields.h"

namespace chat_test_admin {

using halvo_base::Json;

namespace {

constexpr std::string_view kDefinitionRecord = "TestDefinition";

void putWhenPresent(Json &json, const char *key, const std::optional<QString> &value)
{
    if (value)
        json[key] = value->toStdString();
}

} // namespace

TestDefinition TestDefinition::fromJson(const Json &json)
{
    const std::string_view r = kDefinitionRecord;
    TestDefinition d;
    d.id = requiredText(json, "id", r);
    d.title = requiredText(json, "title", r);
    d.description = optionalText(json, "description", r);
    d.contentId = optionalText(json, "content_id", r);
    d.language = optionalText(json, "language", r).value_or(u"de-CH"_qs);
    d.targetChatModes = textListOrEmpty(json, "target_chat_modes");
    d.projectDescriptionDetectionMode = optionalText(json, "project_description_detection_mode", r);
    d.voiceInputMode = optionalText(json, "voice_input_mode", r);
    d.coverageIntent = optionalText(json, "coverage_intent", r);
    d.notes = optionalText(json, "notes", r);
    d.tags = textListOrEmpty(json, "tags");
    d.createdAt = requiredText(json, "created_at", r);
    d.updatedAt = requiredText(json, "updated_at", r);
    return d;
}

Json TestDefinition::toJson() const
{
    Json json = Json::object();
    json["title"] = title.toStdString();
    putWhenPresent(json, "description", description);
    putWhenPresent(json, "content_id", contentId);
    json["language"] = language.toStdString();
    json["target_chat_modes"] = halvo_base::toJsonArray(targetChatModes);
    putWhenPresent(json, "project_description_detection_mode", projectDescriptionDetectionMode);
    putWhenPresent(json, "voice_input_mode", voiceInputMode);
    putWhenPresent(json, "coverage_intent", coverageIntent);
    putWhenPresent(json, "notes", notes);
    json["tags"] = halvo_base::toJsonArray(tags);
    return json;
}

} // namespace chat_test_admin
