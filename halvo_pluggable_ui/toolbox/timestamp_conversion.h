#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace halvo_pluggable_ui {

// The three forms of one instant that the timestamp converter keeps in
// step. Years are counted astronomically (the year before 1 is 0), as ISO
// 8601 does.

// Seconds since the epoch, a decimal number with sign, fraction and
// exponent; refused when it is no finite number or lies more than 10^8 days
// from the epoch.
std::optional<QDateTime> parseEpochSeconds(const QString &text);
// ISO 8601: a date (4 to 6 digit year, dashes optional), optionally a time
// after "T" or a space with optional seconds and fraction, and a zone "Z"
// or offset; without a zone it is local time.
std::optional<QDateTime> parseIsoTimestamp(const QString &text);
// "d.m.yyyy h:mm" with optional ":ss", local time; values beyond their range
// carry into the next larger unit (day 32 of January is 1 February).
std::optional<QDateTime> parseLocalTimestamp(const QString &text);

// Whole seconds since the epoch, rounded.
QString formatEpochSeconds(const QDateTime &time);
// "2025-03-07T08:05:09Z": UTC without fraction.
QString formatIsoUtc(const QDateTime &time);
// "07.03.2025 09:05:09" in local time.
QString formatLocalTimestamp(const QDateTime &time);

} // namespace halvo_pluggable_ui
