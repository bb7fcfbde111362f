#pragma once

#include <QDateTime>
#include <QList>

#include <algorithm>
#include <optional>

namespace halvo_base {

// Sorts records by a time stamp, newest first; records without one (or with
// an invalid one) go last; equal times keep their order.
template <typename T, typename TimeOf>
void sortNewestFirst(QList<T> &records, TimeOf timeOf)
{
    std::stable_sort(records.begin(), records.end(), [&timeOf](const T &a, const T &b) {
        const std::optional<QDateTime> first = timeOf(a);
        const std::optional<QDateTime> second = timeOf(b);
        if (!first || !first->isValid())
            return false;
        if (!second || !second->isValid())
            return true;
        return *first > *second;
    });
}

} // namespace halvo_base
