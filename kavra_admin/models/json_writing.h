#pragma once

#include "halvo_base/json/json_reader.h"

#include <optional>
#include <string_view>

namespace kavra_admin {

// Writes an optional value under key; an absent value leaves the key out.
template <typename T>
void writeOptional(halvo_base::Json &json, std::string_view key, const std::optional<T> &value)
{
    if (!value)
        return;
    if constexpr (std::is_same_v<T, QString>)
        json[std::string(key)] = halvo_base::toStdString(*value);
    else
        json[std::string(key)] = *value;
}

} // namespace kavra_admin
