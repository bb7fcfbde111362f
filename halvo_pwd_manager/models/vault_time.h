#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>

#include <compare>
#include <optional>

namespace halvo_pwd_manager {

// A vault time stamp: an instant to the microsecond. Written as the local
// wall time without a zone designator, "2026-03-01T14:05:09.123" (".123456"
// when the microseconds are not zero), the form every copy of the vault
// reads. A text with "Z" or an offset is read as that instant and written
// back with the same offset. Where the local wall time names two instants
// (the hour repeated when the clocks go back), the local offset is written
// with it, so a stamp written and read back is always the same instant.
class VaultTime
{
public:
    VaultTime() = default;

    // The instant of `time` (milliseconds from QDateTime).
    static VaultTime fromDateTime(const QDateTime &time);
    static std::optional<VaultTime> parse(const QString &text);

    bool isValid() const { return m_valid; }
    QString toString() const;
    // The instant, in microseconds since 1970 (UTC).
    qint64 toEpochMicros() const;
    // The instant as local time.
    QDateTime toDateTime() const;

    // Instants are compared.
    std::strong_ordering operator<=>(const VaultTime &other) const
    {
        return toEpochMicros() <=> other.toEpochMicros();
    }
    bool operator==(const VaultTime &other) const { return toEpochMicros() == other.toEpochMicros(); }

private:
    bool m_valid = false;
    qint64 m_epochMicros = 0;
    // Seconds east of UTC when the text named a zone; none for local time.
    std::optional<int> m_offsetSeconds;
};

} // namespace halvo_pwd_manager
