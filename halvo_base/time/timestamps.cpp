/*
 * Turns ISO 8601 text into points in time and back. Parsing runs in one forward pass: the scanner
 * takes date, time and zone designator in turn, and the first part that does not fit ends it with
 * no result. Both parseTimestamp overloads share that pass and differ only in where the local zone
 * comes from. UtcTime builds on it, adding the microseconds that QDateTime cannot hold, and relies
 * on floor division to split them off again.
 */
#include "halvo_base/time/timestamps.h"

#include "halvo_base/time/local_zone.h"

#include <QRegularExpression>
#include <QTimeZone>

#include <cstdlib>

namespace halvo_base {

namespace {

// A reader over the time stamp's characters; digits are ASCII only.
class Scanner
{
public:
    explicit Scanner(QStringView text)
        : m_text(text)
    {
    }

    bool atEnd() const { return m_at >= m_text.size(); }
    QChar peek() const { return atEnd() ? QChar() : m_text[m_at]; }
    bool take(char16_t c)
    {
        if (peek() != c)
            return false;
        ++m_at;
        return true;
    }
    // Exactly `count` digits.
    std::optional<int> number(int count)
    {
        // On failure the digits already read stay consumed, so the caller has to give up on the
        // text rather than try another reading from here.
        int value = 0;
        for (int i = 0; i < count; ++i) {
            const char16_t c = peek().unicode();
            if (c < u'0' || c > u'9')
                return std::nullopt;
            value = value * 10 + (c - u'0');
            ++m_at;
        }
        return value;
    }
    // Milliseconds from a fraction of any length (at least one digit), truncated.
    std::optional<int> fractionMsecs()
    {
        int msecs = 0;
        int digits = 0;
        for (char16_t c = peek().unicode(); c >= u'0' && c <= u'9'; c = peek().unicode()) {
            if (digits < 3)
                msecs = msecs * 10 + (c - u'0');
            ++digits;
            ++m_at;
        }
        if (digits == 0)
            return std::nullopt;
        // Short fractions are scaled up: ".5" gives 5 after one digit, then 50, then 500. In
        // ".1239" the 9 is stepped over and 123 stays.
        for (; digits < 3; ++digits)
            msecs *= 10;
        return msecs;
    }
    void skipSpaces()
    {
        while (!atEnd() && peek().isSpace())
            ++m_at;
    }

private:
    QStringView m_text;
    qsizetype m_at = 0;
};

} // namespace

namespace {

// yyyy-MM-dd[(T| )hh:mm[:ss[(.|,)fraction]]][spaces][Z|z|(+|-)hh[[:]mm]]
// `zone` is asked for the local zone only for a zoneless time read as local.
template <typename LocalZone>
std::optional<QDateTime> parseIso(QStringView input, ZonelessAs zoneless, LocalZone zone)
{
    Scanner scan(input.trimmed());
    const auto year = scan.number(4);
    const bool dashed = year && scan.take(u'-');
    const auto month = dashed ? scan.number(2) : std::nullopt;
    const auto day = month && scan.take(u'-') ? scan.number(2) : std::nullopt;
    if (!day)
        return std::nullopt;
    const QDate date(*year, *month, *day);
    if (!date.isValid())
        return std::nullopt;

    int hour = 0, minute = 0, second = 0, msecs = 0;
    // A "T" or space commits the text to a time, so "2024-05-01T" is malformed. Trailing spaces
    // were trimmed before, so a date followed only by spaces is still a date alone.
    if (scan.take(u'T') || scan.take(u' ')) {
        const auto h = scan.number(2);
        const auto m = h && scan.take(u':') ? scan.number(2) : std::nullopt;
        if (!m)
            return std::nullopt;
        hour = *h;
        minute = *m;
        if (scan.take(u':')) {
            const auto s = scan.number(2);
            if (!s)
                return std::nullopt;
            second = *s;
            if (scan.take(u'.') || scan.take(u',')) {
                const auto fraction = scan.fractionMsecs();
                if (!fraction)
                    return std::nullopt;
                msecs = *fraction;
            }
        }
    }
    // Fields were checked only for their number of digits; hour 24 or second 60 is refused here.
    const QTime time(hour, minute, second, msecs);
    if (!time.isValid())
        return std::nullopt;

    scan.skipSpaces();
    if (scan.atEnd())
        return zoneless == ZonelessAs::Utc ? QDateTime(date, time, Qt::UTC) : localDateTime(date, time, zone());
    if (scan.take(u'Z') || scan.take(u'z'))
        return scan.atEnd() ? std::optional(QDateTime(date, time, Qt::UTC)) : std::nullopt;
    // Without a sign the 0 leaves `hours` empty, which also refuses stray text after the time.
    const int sign = scan.take(u'-') ? -1 : (scan.take(u'+') ? 1 : 0);
    const auto hours = sign ? scan.number(2) : std::nullopt;
    if (!hours)
        return std::nullopt;
    int minutes = 0;
    if (!scan.atEnd()) {
        // The colon is optional: "+0530" and "+05:30" both give 19800 s, while "+05:" fails for
        // want of digits.
        scan.take(u':');
        const auto mm = scan.number(2);
        if (!mm || !scan.atEnd())
            return std::nullopt;
        minutes = *mm;
    }
    // Offsets in use span -12:00 to +14:00; a time zone holds at most 14 hours
    // either way, and a larger offset would give an invalid time, not none.
    const int offset = sign * (*hours * 3600 + minutes * 60);
    // The minutes need a check of their own: "+13:60" adds up to exactly 14 hours and would pass
    // the bound.
    if (minutes > 59 || std::abs(offset) > 14 * 3600)
        return std::nullopt;
    QDateTime result(date, time, QTimeZone(offset));
    if (!result.isValid())
        return std::nullopt;
    return result;
}

} // namespace

std::optional<QDateTime> parseTimestamp(const QString &text, ZonelessAs zoneless)
{
    return parseIso(text, zoneless, [] { return localZone(); });
}

std::optional<QDateTime> parseTimestamp(QStringView text, ZonelessAs zoneless, const QTimeZone &local)
{
    // Returns a reference so that the caller's zone is not copied through the lambda; it is used
    // only during this call.
    return parseIso(text, zoneless, [&local]() -> const QTimeZone & { return local; });
}

QString formatUtcIso(const QDateTime &time)
{
    return time.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + u'Z';
}

QString formatLocalIso(const QDateTime &time)
{
    return toLocalZone(time).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

namespace {

// C++ division rounds towards zero, which would move times before 1970 forward. Rounding down
// keeps the remainder at 0 to 999: -1 divided by 1000 gives -1, leaving 999.
qint64 floorDivide(qint64 value, qint64 divisor)
{
    const qint64 quotient = value / divisor;
    return (value % divisor != 0 && value < 0) ? quotient - 1 : quotient;
}

} // namespace

std::optional<UtcTime> UtcTime::parse(const QString &text, ZonelessAs zoneless)
{
    const std::optional<QDateTime> time = parseTimestamp(text, zoneless);
    if (!time)
        return std::nullopt;
    // The fraction's fourth to sixth digits: below the millisecond.
    static const QRegularExpression fraction(u"^\\s*\\d{4}-\\d{2}-\\d{2}[T ]\\d{2}:\\d{2}:\\d{2}[.,]\\d{3}(\\d{1,3})"_qs);
    int micros = 0;
    const QRegularExpressionMatch match = fraction.match(text);
    if (match.hasMatch()) {
        // The digits are decimal places, not a count: in ".12345" the captured "45" means 450
        // microseconds, hence the zeros on the right.
        QString digits = match.captured(1);
        while (digits.size() < 3)
            digits.append(u'0');
        micros = digits.toInt();
    }
    // Adding is right before 1970 too, since the fraction runs forward in time: 23:59:58.000250 on
    // 1969-12-31 is -2000000 + 250 = -1999750.
    return UtcTime{time->toMSecsSinceEpoch() * 1000 + micros};
}

UtcTime UtcTime::fromDateTime(const QDateTime &time)
{
    return UtcTime{time.toMSecsSinceEpoch() * 1000};
}

QDateTime UtcTime::toDateTime() const
{
    return QDateTime::fromMSecsSinceEpoch(floorDivide(usecsSinceEpoch, 1000), Qt::UTC);
}

QString UtcTime::toIso() const
{
    const qint64 msecs = floorDivide(usecsSinceEpoch, 1000);
    const qint64 micros = usecsSinceEpoch - msecs * 1000;
    QString text = QDateTime::fromMSecsSinceEpoch(msecs, Qt::UTC).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    // Padded on the left to three places, so 7 microseconds follow the milliseconds as "007" and
    // not as "7", which would read as 700.
    if (micros != 0)
        text += QString::number(micros).rightJustified(3, u'0');
    return text + u'Z';
}

} // namespace halvo_base
