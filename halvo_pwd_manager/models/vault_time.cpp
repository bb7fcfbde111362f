/*
 * Parses, compares and writes vault time stamps, held as microseconds since 1970 in UTC plus the
 * offset the text named, if it named one. parse turns a wall time into that instant and toString
 * goes the other way, both using the local zone functions of halvo_base where no offset is stored.
 * Qt's times stop at milliseconds, so the microseconds below them are split off and added back by
 * hand.
 */
#include "halvo_pwd_manager/models/vault_time.h"

#include "halvo_base/time/local_zone.h"

#include <QRegularExpression>
#include <QTime>
#include <QTimeZone>

#include <limits>

namespace halvo_pwd_manager {

namespace {

// Rounds towards minus infinity, where C++ division rounds towards zero. Before 1970 this keeps
// the remainder from going negative: -1500 over 1000 gives -2 and leaves 500, not -1 and -500.
qint64 floorDiv(qint64 a, qint64 b)
{
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}

// "2026-03-01T14:05:09.123" or ".123456" for a wall time given in epoch
// microseconds of that wall clock.
QString wallText(const QDateTime &wall, qint64 subMillisMicros)
{
    const QDate date = wall.date();
    const QTime time = wall.time();
    QString out = date.toString(u"yyyy-MM-dd"_qs) + u'T'
                  + u"%1:%2:%3"_qs.arg(time.hour(), 2, 10, QChar(u'0'))
                        .arg(time.minute(), 2, 10, QChar(u'0'))
                        .arg(time.second(), 2, 10, QChar(u'0'));
    // With 123 milliseconds and 456 microseconds the six digits are 123 * 1000 + 456 = 123456.
    if (subMillisMicros == 0)
        out += u".%1"_qs.arg(time.msec(), 3, 10, QChar(u'0'));
    else
        out += u".%1"_qs.arg(qint64(time.msec()) * 1000 + subMillisMicros, 6, 10, QChar(u'0'));
    return out;
}

// 19800 gives "+05:30" and -12600 gives "-03:30". The sign is taken off first, since dividing a
// negative number would put a minus into both parts. Zero is "Z", so a text with "+00:00" is
// written back with "Z".
QString offsetText(int seconds)
{
    if (seconds == 0)
        return u"Z"_qs;
    const int magnitude = std::abs(seconds);
    return (seconds < 0 ? u"-"_qs : u"+"_qs)
           + u"%1:%2"_qs.arg(magnitude / 3600, 2, 10, QChar(u'0')).arg((magnitude / 60) % 60, 2, 10, QChar(u'0'));
}

} // namespace

VaultTime VaultTime::fromDateTime(const QDateTime &time)
{
    VaultTime out;
    if (!time.isValid())
        return out;
    out.m_valid = true;
    out.m_epochMicros = time.toMSecsSinceEpoch() * 1000;
    return out;
}

std::optional<VaultTime> VaultTime::parse(const QString &text)
{
    static const QRegularExpression pattern(
        uR"(^(\d{4})-(\d{2})-(\d{2})[T ](\d{2}):(\d{2})(?::(\d{2})(?:[.,](\d{1,9}))?)?(Z|[+-]\d{2}(?::?\d{2})?)?$)"_qs);
    const auto match = pattern.match(text.trimmed());
    if (!match.hasMatch())
        return std::nullopt;
    const QDate date(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
    const int hour = match.captured(4).toInt();
    const int minute = match.captured(5).toInt();
    const int second = match.captured(6).isEmpty() ? 0 : match.captured(6).toInt();
    // The pattern checks only the number of digits; 30 February, 24:00 and a second of 60 are
    // refused here.
    if (!date.isValid() || hour > 23 || minute > 59 || second > 59)
        return std::nullopt;
    // Padding on the right makes ".5" 500000 microseconds; digits past the sixth are cut, not
    // rounded.
    QString fraction = match.captured(7).left(6);
    while (fraction.size() < 6)
        fraction.append(u'0');
    const qint64 micros = fraction.toLongLong();
    const QTime time(hour, minute, second, int(micros / 1000));
    VaultTime out;
    const QString zone = match.captured(8);
    QDateTime instant;
    // Without a zone m_offsetSeconds stays empty, which makes toString write local wall time
    // again. "Z" stores 0, which still counts as a named zone.
    if (zone.isEmpty()) {
        instant = halvo_base::localDateTime(date, time);
    } else {
        int offset = 0;
        if (zone != u"Z"_qs) {
            const int sign = zone.startsWith(u'-') ? -1 : 1;
            const QString digits = zone.mid(1).remove(u':');
            const int hours = digits.left(2).toInt();
            const int minutes = digits.size() > 2 ? digits.mid(2, 2).toInt() : 0;
            if (hours > 23 || minutes > 59)
                return std::nullopt;
            offset = sign * (hours * 3600 + minutes * 60);
        }
        out.m_offsetSeconds = offset;
        instant = QDateTime(date, time, QTimeZone(offset));
    }
    if (!instant.isValid())
        return std::nullopt;
    out.m_valid = true;
    // QTime already took the whole milliseconds, so only the rest is added: ".123456" gave it 123
    // and leaves 456.
    out.m_epochMicros = instant.toMSecsSinceEpoch() * 1000 + micros % 1000;
    return out;
}

// An invalid stamp counts as the smallest value, so it sorts before valid ones and equals another
// invalid one.
qint64 VaultTime::toEpochMicros() const
{
    return m_valid ? m_epochMicros : std::numeric_limits<qint64>::min();
}

QDateTime VaultTime::toDateTime() const
{
    return halvo_base::toLocalZone(QDateTime::fromMSecsSinceEpoch(floorDiv(toEpochMicros(), 1000), Qt::UTC));
}

QString VaultTime::toString() const
{
    if (!m_valid)
        return {};
    const qint64 millis = floorDiv(m_epochMicros, 1000);
    const qint64 subMillis = m_epochMicros - millis * 1000;
    const QDateTime utc = QDateTime::fromMSecsSinceEpoch(millis, Qt::UTC);
    if (m_offsetSeconds)
        return wallText(utc.toOffsetFromUtc(*m_offsetSeconds), subMillis) + offsetText(*m_offsetSeconds);
    const QDateTime local = halvo_base::toLocalZone(utc);
    QString out = wallText(local, subMillis);
    // A wall time the clocks showed twice is written with its offset: read
    // back without one it could be the other instant.
    if (halvo_base::localDateTime(local.date(), local.time()).toMSecsSinceEpoch() != millis)
        out += offsetText(local.offsetFromUtc());
    return out;
}

} // namespace halvo_pwd_manager
