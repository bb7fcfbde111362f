/*
 * Turns the distance between two moments into a short relative text, with the date as the tile's
 * fallback for older items.
 */
#include "attention_admin/models/attention_time_texts.h"

namespace attention_admin {

namespace {

// The relative text, or nothing once 7 days have passed when `capAtWeek` holds.
QString attentionAgo(const QDateTime &created, const QDateTime &now, bool capAtWeek)
{
    const qint64 seconds = created.secsTo(now);
    const qint64 minutes = seconds / 60;
    if (minutes < 1)
        return u"just now"_qs;
    if (minutes < 60)
        return u"%1m ago"_qs.arg(minutes);
    const qint64 hours = minutes / 60;
    if (hours < 24)
        return u"%1h ago"_qs.arg(hours);
    const qint64 days = hours / 24;
    // The empty result is the signal for attentionTileTime to write the date: 6 days and 23 hours
    // still give "6d ago", 7 full days give nothing.
    if (capAtWeek && days >= 7)
        return {};
    return u"%1d ago"_qs.arg(days);
}

} // namespace

QString attentionTileTime(const QDateTime &created, const QDateTime &now)
{
    const QString ago = attentionAgo(created, now, true);
    if (!ago.isEmpty())
        return ago;
    const QDate date = created.date();
    // Day and month are plain numbers without a leading zero, unlike in attentionDetailTime.
    return u"%1.%2.%3"_qs.arg(date.day()).arg(date.month()).arg(date.year());
}

QString attentionCardTime(const QDateTime &created, const QDateTime &now)
{
    return attentionAgo(created, now, false);
}

QString attentionDetailTime(const QDateTime &time)
{
    return time.toString(u"dd.MM.yyyy HH:mm"_qs);
}

} // namespace attention_admin
