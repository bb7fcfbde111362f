#pragma once

#include <QString>
#include <QStringView>

namespace halvo_base {

// A count with its noun: "1 policy", "0 policies", "2 policies".
QString countText(qint64 count, QStringView singular, QStringView plural);
// The count a list's header shows: none while its load failed and it holds
// nothing, since a list that failed to load is not an empty one.
QString listCountText(qint64 count, QStringView singular, QStringView plural, bool loadFailed);

} // namespace halvo_base
