/*
 * Converts between text a user types or reads and QDateTime, for epoch seconds, ISO 8601 and the
 * day.month.year local form. Each parser trims its input, matches it against a pattern and returns
 * an empty optional for text it cannot accept. They differ in strictness: the ISO parser refuses
 * out-of-range fields, while the local parser carries them over into the next unit. Years are
 * astronomical in the text and Qt's inside QDate, so code crossing that border goes through qtYear
 * or astronomicalYear.
 */
#include "halvo_pluggable_ui/toolbox/timestamp_conversion.h"

#include "halvo_base/time/local_zone.h"

#include <QRegularExpression>
#include <QTimeZone>

#include <cmath>

namespace halvo_pluggable_ui {
namespace {

// Below 2^53, so a double holds every whole millisecond in this range exactly.
constexpr double maxMsecs = 8.64e15; // 100,000,000 days

// Qt has no year 0: its year -1 is the astronomical year 0.
int qtYear(int year)
{
    // 0 becomes -1 and -1 becomes -2; positive years pass unchanged.
    return year <= 0 ? year - 1 : year;
}

// The inverse of qtYear: Qt's -1 gives 0 and -2 gives -1.
int astronomicalYear(const QDate &date)
{
    return date.year() < 0 ? date.year() + 1 : date.year();
}

// The local wall time of the given fields, each free to leave its range.
std::optional<QDateTime> localFromFields(int year, int month, int day, qint64 seconds)
{
    // Counting from January 1 lets fields overflow instead of making the date invalid: 31.02.2023
    // is February 1 plus 30 days, which is March 3. Days are added after months because addMonths
    // would clamp a late day to the month's end.
    QDate date = QDate(qtYear(year), 1, 1).addMonths(month - 1).addDays(day - 1);
    // Whole days in the time move the date. 25:30 is 91800 seconds, so one day is added and the
    // remaining 5400 give 01:30.
    date = date.addDays(seconds / 86400);
    const int rest = int(seconds % 86400);
    const QDateTime time = halvo_base::localDateTime(date, QTime(rest / 3600, rest / 60 % 60, rest % 60));
    if (!time.isValid())
        return std::nullopt;
    return time;
}

QString twoDigits(int value)
{
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

} // namespace

std::optional<QDateTime> parseEpochSeconds(const QString &text)
{
    static const QRegularExpression number(u"^[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?$"_qs);
    const QString trimmed = text.trimmed();
    if (!number.match(trimmed).hasMatch())
        return std::nullopt;
    bool ok = false;
    double seconds = trimmed.toDouble(&ok);
    // The text is a well-formed number, so a failed conversion is an overflow
    // (infinite, refused below) or an underflow, which is zero ("1e-400").
    if (!ok && seconds == 0.0)
        ok = true;
    if (!ok || !std::isfinite(seconds))
        return std::nullopt;
    const double msecs = std::round(seconds * 1000.0);
    // A finite number can still overflow when multiplied by 1000, as "1e308" does. The range test
    // also has to come before the cast, since converting a double that does not fit qint64 is
    // undefined.
    if (!std::isfinite(msecs) || std::abs(msecs) > maxMsecs)
        return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(qint64(msecs), QTimeZone::utc());
}

std::optional<QDateTime> parseIsoTimestamp(const QString &text)
{
    // Groups are read by number below: 1 to 3 date, 4 to 6 time, 7 fraction, 8 the whole zone, 9
    // to 11 its sign, hours and minutes. A further capturing group would shift them. In "20240131"
    // the year first grabs six digits, then backtracks to four so that month and day can match.
    static const QRegularExpression iso(
        u"^([+-]?\\d{4,6})-?(\\d\\d)-?(\\d\\d)"
        "(?:[T ](\\d\\d)(?::?(\\d\\d)(?::?(\\d\\d)(?:[.,](\\d+))?)?)?"
        "( ?[zZ]| ?([-+])(\\d\\d)(?::?(\\d\\d))?)?)?$"_qs);
    const QRegularExpressionMatch m = iso.match(text.trimmed());
    if (!m.hasMatch())
        return std::nullopt;
    const int year = m.captured(1).toInt();
    const QDate date(qtYear(year), m.captured(2).toInt(), m.captured(3).toInt());
    const QString fraction = m.captured(7);
    // Pads or cuts the fraction to three digits without rounding: "5" gives 500 and "1239" gives
    // 123.
    const int msecs = fraction.isEmpty() ? 0 : (fraction + u"00"_qs).left(3).toInt();
    // Absent groups are empty and convert to 0, so "T12" means 12:00:00. QTime rejects 24:00 and
    // second 60.
    const QTime time(m.captured(4).isEmpty() ? 0 : m.captured(4).toInt(), m.captured(5).toInt(),
                     m.captured(6).toInt(), msecs);
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    // Text without a zone is local time, and a date alone means local midnight.
    if (m.captured(8).isEmpty()) {
        const QDateTime local = halvo_base::localDateTime(date, time);
        return local.isValid() ? std::optional(local) : std::nullopt;
    }
    qint64 offset = 0;
    if (!m.captured(9).isEmpty()) {
        const int hours = m.captured(10).toInt();
        const int minutes = m.captured(11).toInt();
        if (minutes > 59)
            return std::nullopt;
        offset = (hours * 60 + minutes) * 60 * (m.captured(9) == u"-" ? -1 : 1);
    }
    // The offset is subtracted to reach UTC: 12:00+02:00 has offset 7200 and gives 10:00. "Z"
    // leaves it at 0.
    return QDateTime(date, time, QTimeZone::utc()).addSecs(-offset);
}

std::optional<QDateTime> parseLocalTimestamp(const QString &text)
{
    static const QRegularExpression local(
        u"^(\\d{1,2})\\.(\\d{1,2})\\.(\\d{4})\\s+(\\d{1,2}):(\\d{2})(?::(\\d{2}))?$"_qs);
    const QRegularExpressionMatch m = local.match(text.trimmed());
    if (!m.hasMatch())
        return std::nullopt;
    // Two digits per field allow at most 99:99:99, or 362439 seconds; localFromFields carries the
    // excess into the date.
    const qint64 seconds =
        m.captured(4).toLongLong() * 3600 + m.captured(5).toLongLong() * 60 + m.captured(6).toLongLong();
    return localFromFields(m.captured(3).toInt(), m.captured(2).toInt(), m.captured(1).toInt(), seconds);
}

QString formatEpochSeconds(const QDateTime &time)
{
    // Rounds to the nearest second, halves away from zero: 1500 ms gives 2 and -1500 ms gives -2.
    return QString::number(std::llround(double(time.toMSecsSinceEpoch()) / 1000.0));
}

QString formatIsoUtc(const QDateTime &time)
{
    const QDateTime utc = time.toUTC();
    const int year = astronomicalYear(utc.date());
    QString yearText;
    // Years up to 9999 either side of zero take four digits; larger ones take a sign and six, so
    // 12345 becomes "+012345". parseIsoTimestamp accepts both forms.
    if (year >= 0 && year <= 9999)
        yearText = QStringLiteral("%1").arg(year, 4, 10, QLatin1Char('0'));
    else if (year < 0 && year >= -9999)
        yearText = u"-"_qs + QStringLiteral("%1").arg(-year, 4, 10, QLatin1Char('0'));
    else
        yearText = (year < 0 ? u"-"_qs : u"+"_qs) + QStringLiteral("%1").arg(std::abs(year), 6, 10, QLatin1Char('0'));
    const QDate d = utc.date();
    const QTime t = utc.time();
    return yearText + u"-"_qs + twoDigits(d.month()) + u"-"_qs + twoDigits(d.day()) + u"T"_qs + twoDigits(t.hour())
        + u":"_qs + twoDigits(t.minute()) + u":"_qs + twoDigits(t.second()) + u"Z"_qs;
}

QString formatLocalTimestamp(const QDateTime &time)
{
    // Date and time are taken from the converted value, since the zone shift can change the day as
    // well as the hour.
    const QDateTime local = halvo_base::toLocalZone(time);
    const QDate d = local.date();
    const QTime t = local.time();
    return twoDigits(d.day()) + u"."_qs + twoDigits(d.month()) + u"."_qs + QString::number(astronomicalYear(d))
        + u" "_qs + twoDigits(t.hour()) + u":"_qs + twoDigits(t.minute()) + u":"_qs + twoDigits(t.second());
}

} // namespace halvo_pluggable_ui
