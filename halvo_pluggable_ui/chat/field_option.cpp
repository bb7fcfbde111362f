/*
 * Builds an answer option from a JSON map or a bare string; either way the code doubles as the
 * label when no separate label is given.
 */
#include "halvo_pluggable_ui/chat/field_option.h"

namespace halvo_pluggable_ui {

using halvo_base::Json;

FieldOption FieldOption::fromMap(const Json &map)
{
    FieldOption option;
    option.code = halvo_base::readString(map, "code");
    option.label = halvo_base::readOptionalString(map, "label").value_or(option.code);
    option.details = halvo_base::readOptionalString(map, "details");
    return option;
}

FieldOption FieldOption::fromString(const QString &text)
{
    return FieldOption{text, text, std::nullopt};
}

} // namespace halvo_pluggable_ui
