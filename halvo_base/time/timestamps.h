#pragma once

#include <QDateTime>
#include <QString>
#include <QTimeZone>

#include <optional>

namespace halvo_base {

// How to read a time text that carries no zone designator.
enum class ZonelessAs { Local, Utc };

// Parses an ISO 8601 time stamp ("2024-05-01T10:00:00", with optional
// fraction of any length, "Z" or "+hh:mm"). A date alone is midnight. Empty or
// malformed text gives nothing.
std::optional<QDateTime> parseTimestamp(const QString &text, ZonelessAs zoneless);
// The same with the local zone given (ZonelessAs::Local reads the time in
// `localZone`), for passes over many time stamps.
std::optional<QDateTime> parseTimestamp(QStringView text, ZonelessAs zoneless, const QTimeZone &localZone);

// "2024-05-01T08:00:00.000Z"
QString formatUtcIso(const QDateTime &time);
// Local time without designator: "2024-05-01T10:00:00.000"
QString formatLocalIso(const QDateTime &time);

// A point in time in UTC to the microsecond (QDateTime stops at the
// millisecond), for services that write microseconds.
struct UtcTime
{
    qint64 usecsSinceEpoch = 0;

    // Parses as parseTimestamp does, keeping the fraction's first six digits.
    static std::optional<UtcTime> parse(const QString &text, ZonelessAs zoneless = ZonelessAs::Utc);
    static UtcTime fromDateTime(const QDateTime &time);
    // Truncated to the millisecond, in UTC.
    QDateTime toDateTime() const;
    // "2024-05-01T08:00:00.000Z", or "2024-05-01T08:00:00.000250Z" when the
    // microseconds are not zero.
    QString toIso() const;

    friend auto operator<=>(const UtcTime &, const UtcTime &) = default;
};

} // namespace halvo_base
