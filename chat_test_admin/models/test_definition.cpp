/*
 * Converts test definitions from and to JSON with a single table of fields used in both
 * directions. A key renamed in the table therefore changes what is read and what is sent alike.
 * Flags on the entries mark where the two directions differ or where reading is less strict.
 */
#include "chat_test_admin/models/test_definition.h"

#include "chat_test_admin/models/record_fields.h"

namespace chat_test_admin {

using halvo_base::Json;

namespace {

using halvo_base::field;
using halvo_base::kDefaulted;
using halvo_base::kLenient;
using halvo_base::kNotWritten;

// The lists read as empty unless they are arrays; what the service sets on
// its own is read but not written.
const std::tuple kDefinitionFields{
    field<&TestDefinition::id>("id", kNotWritten),
    field<&TestDefinition::title>("title"),
    field<&TestDefinition::description>("description"),
    field<&TestDefinition::contentId>("content_id"),
    field<&TestDefinition::language>("language", kDefaulted),
    field<&TestDefinition::targetChatModes>("target_chat_modes", kLenient),
    field<&TestDefinition::projectDescriptionDetectionMode>("project_description_detection_mode"),
    field<&TestDefinition::voiceInputMode>("voice_input_mode"),
    field<&TestDefinition::coverageIntent>("coverage_intent"),
    field<&TestDefinition::notes>("notes"),
    field<&TestDefinition::tags>("tags", kLenient),
    field<&TestDefinition::createdAt>("created_at", kNotWritten),
    field<&TestDefinition::updatedAt>("updated_at", kNotWritten),
};

} // namespace

// Fails as a whole with a ChatTestFormatException, so no half-filled definition reaches the
// caller.
TestDefinition TestDefinition::fromJson(const Json &json)
{
    return halvo_base::readRecord<ChatTestFields, TestDefinition>(json, "TestDefinition", kDefinitionFields);
}

// Not a full copy of the record: the id and both timestamps are left out, and so are absent
// optional fields, since ChatTestFields does not write them as null.
Json TestDefinition::toJson() const
{
    return halvo_base::writeRecord<ChatTestFields>(*this, kDefinitionFields);
}

} // namespace chat_test_admin
