#pragma once

#include <QDateTime>
#include <QString>

namespace attention_admin {

// How long ago `created` was, each unit truncated toward zero: "just now"
// below a minute (and for times in the future), "<m>m ago", "<h>h ago",
// "<d>d ago" below 7 days, then the date as read ("5.3.2025", no zone
// conversion). Used by the item tiles.
QString attentionTileTime(const QDateTime &created, const QDateTime &now);
// The same without the date: "<d>d ago" however many days. Used by the
// alert cards.
QString attentionCardTime(const QDateTime &created, const QDateTime &now);
// "<dd>.<MM>.<yyyy> <HH>:<mm>" of the time as read, no zone conversion.
QString attentionDetailTime(const QDateTime &time);

} // namespace attention_admin
