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

QList<FieldOption> fieldOptionsFromArray(const Json *array)
{
    QList<FieldOption> options;
    if (!array || !array->is_array())
        return options;
    for (const Json &entry : *array) {
        if (entry.is_object())
            options.append(FieldOption::fromMap(entry));
    }
    return options;
}

} // namespace halvo_pluggable_ui
