#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace halvo_base {

// How to read a time text that carries no zone designator.
enum class ZonelessAs { Local, Utc };

// Parses an ISO 8601 time stamp ("2024-05-01T10:00:00", with optional
// fraction of any length, "Z" or "+hh:mm"). A date alone is midnight. Empty or
// malformed text gives nothing.
std::optional<QDateTime> parseTimestamp(const QString &text, ZonelessAs zoneless);

// "2024-05-01T08:00:00.000Z"
QString formatUtcIso(const QDateTime &time);
// Local time without designator: "2024-05-01T10:00:00.000"
QString formatLocalIso(const QDateTime &time);

} // namespace halvo_base
