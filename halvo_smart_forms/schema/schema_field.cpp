#include "halvo_smart_forms/schema/schema_field.h"

namespace halvo_smart_forms {

using halvo_base::toQString;

QString jsonText(const Json &value)
{
    if (value.is_string())
        return toQString(value.get_ref<const std::string &>());
    return toQString(value.dump(-1, ' ', false, Json::error_handler_t::replace));
}

QString EnumOption::toString() const
{
    return u"EnumOption(%1: %2)"_qs.arg(title, jsonText(value));
}

std::optional<QString> SchemaField::uiOptionText(std::string_view name, std::optional<QString> fallback) const
{
    if (!uiSchema)
        return fallback;
    if (auto text = halvo_base::readOptionalString(*uiSchema, name))
        return text;
    return fallback;
}

std::optional<qint64> SchemaField::uiOptionInt(std::string_view name, std::optional<qint64> fallback) const
{
    if (!uiSchema)
        return fallback;
    const Json *value = halvo_base::readField(*uiSchema, name);
    if (!value || !value->is_number_integer())
        return fallback;
    return value->get<qint64>();
}

QString SchemaField::toString() const
{
    return u"SchemaField(%1, %2, multilingual: %3)"_qs.arg(key, type, multilingual ? u"true"_qs : u"false"_qs);
}

} // namespace halvo_smart_forms
