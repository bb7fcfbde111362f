#pragma once

#include <QString>
#include <QStringView>

namespace halvo_base {

// A count with its noun: "1 policy", "0 policies", "2 policies".
QString countText(qint64 count, QStringView singular, QStringView plural);
// The count a list's header shows: only over a list that was read. None
// before its first load succeeded (while it runs, after it failed) and none
// while its latest load failed, since a list that was not read is not an
// empty one and a count of an earlier read beside a failure is no count of
// what is there.
QString listCountText(qint64 count, QStringView singular, QStringView plural, bool everRead, bool loadFailed);

} // namespace halvo_base
