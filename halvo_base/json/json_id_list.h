#pragma once

#include "halvo_base/json/json_reader.h"

namespace halvo_base {

// As readList, skipping entries without a whole number under `idKey`: a record
// read leniently would otherwise carry 0 as its id.
template <typename T>
QList<T> readListWithIntId(const Json &object, std::string_view key, std::string_view idKey)
{
    QList<T> out;
    const Json *value = readField(object, key);
    if (!value || !value->is_array())
        return out;
    for (const auto &entry : *value) {
        if (!entry.is_object())
            continue;
        if (readOptionalInt(entry, idKey))
            out.append(T::fromJson(entry));
    }
    return out;
}

} // namespace halvo_base
