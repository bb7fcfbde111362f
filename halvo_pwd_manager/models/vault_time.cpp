#include "halvo_pwd_manager/models/vault_time.h"

#include "halvo_base/time/local_zone.h"

#include <QRegularExpression>
#include <QTime>
#include <QTimeZone>

namespace halvo_pwd_manager {

namespace {

constexpr qint64 kMicrosPerDay = 86'400'000'000LL;

qint64 floorDiv(qint64 a, qint64 b)
{
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}

} // namespace

VaultTime VaultTime::fromDateTime(const QDateTime &time)
{
    const QDateTime local = halvo_base::toLocalZone(time);
    VaultTime out;
    out.m_date = local.date();
    out.m_microsOfDay = qint64(local.time().msecsSinceStartOfDay()) * 1000;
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
    if (!date.isValid() || hour > 23 || minute > 59 || second > 59)
        return std::nullopt;
    QString fraction = match.captured(7).left(6);
    while (fraction.size() < 6)
        fraction.append(u'0');
    VaultTime out;
    out.m_date = date;
    out.m_microsOfDay = ((qint64(hour) * 60 + minute) * 60 + second) * 1'000'000 + fraction.toLongLong();
    const QString zone = match.captured(8);
    if (zone == u"Z"_qs) {
        out.m_offsetSeconds = 0;
    } else if (!zone.isEmpty()) {
        const int sign = zone.startsWith(u'-') ? -1 : 1;
        const QString digits = zone.mid(1).remove(u':');
        const int hours = digits.left(2).toInt();
        const int minutes = digits.size() > 2 ? digits.mid(2, 2).toInt() : 0;
        if (hours > 23 || minutes > 59)
            return std::nullopt;
        out.m_offsetSeconds = sign * (hours * 3600 + minutes * 60);
    }
    return out;
}

qint64 VaultTime::toEpochMicros() const
{
    if (!m_date.isValid())
        return std::numeric_limits<qint64>::min();
    const qint64 wholeMs = m_microsOfDay / 1000;
    const qint64 restMicros = m_microsOfDay % 1000;
    const QTime time = QTime::fromMSecsSinceStartOfDay(int(wholeMs));
    qint64 ms = 0;
    if (m_offsetSeconds)
        ms = QDateTime(m_date, time, QTimeZone(*m_offsetSeconds)).toMSecsSinceEpoch();
    else
        ms = halvo_base::localDateTime(m_date, time).toMSecsSinceEpoch();
    return ms * 1000 + restMicros;
}

QDateTime VaultTime::toDateTime() const
{
    return halvo_base::toLocalZone(QDateTime::fromMSecsSinceEpoch(floorDiv(toEpochMicros(), 1000), Qt::UTC));
}

QString VaultTime::toString() const
{
    if (!m_date.isValid())
        return {};
    QDate date = m_date;
    qint64 micros = m_microsOfDay;
    if (m_offsetSeconds) {
        // Written as the local wall time of the same instant.
        const qint64 epoch = toEpochMicros();
        const QDateTime local = halvo_base::toLocalZone(QDateTime::fromMSecsSinceEpoch(floorDiv(epoch, 1000), Qt::UTC));
        date = local.date();
        micros = qint64(local.time().msecsSinceStartOfDay()) * 1000 + (epoch - floorDiv(epoch, 1000) * 1000);
    }
    Q_ASSERT(micros >= 0 && micros < kMicrosPerDay);
    const qint64 seconds = micros / 1'000'000;
    const qint64 fraction = micros % 1'000'000;
    QString out = date.toString(u"yyyy-MM-dd"_qs) + u'T'
                  + u"%1:%2:%3"_qs.arg(seconds / 3600, 2, 10, QChar(u'0'))
                        .arg((seconds / 60) % 60, 2, 10, QChar(u'0'))
                        .arg(seconds % 60, 2, 10, QChar(u'0'));
    if (fraction % 1000 == 0)
        out += u".%1"_qs.arg(fraction / 1000, 3, 10, QChar(u'0'));
    else
        out += u".%1"_qs.arg(fraction, 6, 10, QChar(u'0'));
    return out;
}

} // namespace halvo_pwd_manager
