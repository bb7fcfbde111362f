#include "halvo_base/time/timestamps.h"

#include <QRegularExpression>
#include <QTimeZone>

namespace halvo_base {
namespace {

// A wall-clock time of the local zone. A time that the clocks skip when
// daylight saving starts does not exist; it is read as the clocks would
// show it had they not been put forward (02:30 in a 02:00 to 03:00 gap
// becomes 03:30), so the result is always a valid time.
QDateTime localDateTime(QDate date, QTime time)
{
    QDateTime local(date, time, Qt::LocalTime);
    if (local.isValid())
        return local;
    const QDateTime asUtc(date, time, Qt::UTC);
    const int offsetBefore = asUtc.addDays(-1).toLocalTime().offsetFromUtc();
    return asUtc.addSecs(-offsetBefore).toLocalTime();
}

} // namespace

std::optional<QDateTime> parseTimestamp(const QString &input, ZonelessAs zoneless)
{
    static const QRegularExpression pattern(QStringLiteral(
        R"(^(\d{4})-(\d{2})-(\d{2})(?:[T ](\d{2}):(\d{2})(?::(\d{2})(?:[.,](\d+))?)?)?\s*(Z|z|[+-]\d{2}(?::?\d{2})?)?$)"));
    const QString text = input.trimmed();
    const auto m = pattern.match(text);
    if (!m.hasMatch())
        return std::nullopt;

    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    if (!date.isValid())
        return std::nullopt;
    int msecs = 0;
    if (m.capturedLength(7) > 0) {
        // Milliseconds from a fraction of any length, truncated.
        QString fraction = m.captured(7).left(3);
        while (fraction.size() < 3)
            fraction.append(u'0');
        msecs = fraction.toInt();
    }
    const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt(), msecs);
    if (!time.isValid())
        return std::nullopt;

    const QString zone = m.captured(8);
    if (zone.isEmpty())
        return zoneless == ZonelessAs::Utc ? QDateTime(date, time, Qt::UTC) : localDateTime(date, time);
    if (zone == u"Z" || zone == u"z")
        return QDateTime(date, time, Qt::UTC);
    const int sign = zone.startsWith(u'-') ? -1 : 1;
    QString digits = zone.mid(1);
    digits.remove(u':');
    const int hours = digits.left(2).toInt();
    const int minutes = digits.size() >= 4 ? digits.mid(2, 2).toInt() : 0;
    if (hours > 23 || minutes > 59)
        return std::nullopt;
    return QDateTime(date, time, QTimeZone(sign * (hours * 3600 + minutes * 60)));
}

QString formatUtcIso(const QDateTime &time)
{
    return time.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + u'Z';
}

QString formatLocalIso(const QDateTime &time)
{
    return time.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

} // namespace halvo_base
