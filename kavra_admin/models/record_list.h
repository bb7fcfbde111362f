#pragma once

#include "halvo_base/json/json_reader.h"

#include <QList>

#include <optional>
#include <string_view>
#include <type_traits>

namespace kavra_admin {

// The object entries of the array under `key` read by `read`, in order, in a
// list sized once for the whole array. `read` gives a record, or an optional
// one where it leaves an entry out.
template <typename T, typename Read>
QList<T> readRecordList(const halvo_base::Json &object, std::string_view key, Read read)
{
    QList<T> out;
    const halvo_base::Json *list = halvo_base::readField(object, key);
    if (!list || !list->is_array())
        return out;
    out.reserve(qsizetype(list->size()));
    for (const auto &entry : *list) {
        if (!entry.is_object())
            continue;
        if constexpr (std::is_same_v<std::invoke_result_t<Read, const halvo_base::Json &>, std::optional<T>>) {
            if (auto record = read(entry))
                out.append(std::move(*record));
        } else {
            out.append(read(entry));
        }
    }
    return out;
}

} // namespace kavra_admin
