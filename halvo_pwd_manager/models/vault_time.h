#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>

#include <compare>
#include <optional>

namespace halvo_pwd_manager {

// A vault time stamp: local wall time to the microsecond, written as
// "2026-03-01T14:05:09.123" (".123456" when the microseconds are not zero),
// without a zone designator. A text with "Z" or an offset is read as that
// instant. Held exactly, so a stamp written and read back compares equal.
class VaultTime
{
public:
    VaultTime() = default;

    // The local wall time of an instant (milliseconds from QDateTime).
    static VaultTime fromDateTime(const QDateTime &time);
    static std::optional<VaultTime> parse(const QString &text);

    bool isValid() const { return m_date.isValid(); }
    QString toString() const;
    // The instant, in microseconds since 1970 (UTC).
    qint64 toEpochMicros() const;
    QDateTime toDateTime() const;

    // Instants are compared.
    std::strong_ordering operator<=>(const VaultTime &other) const
    {
        return toEpochMicros() <=> other.toEpochMicros();
    }
    bool operator==(const VaultTime &other) const { return toEpochMicros() == other.toEpochMicros(); }

private:
    QDate m_date;
    qint64 m_microsOfDay = 0;
    // Seconds east of UTC when the text named a zone; none for local time.
    std::optional<int> m_offsetSeconds;
};

} // namespace halvo_pwd_manager
