#pragma once

#include "halvo_base/json/json_reader.h"
#include "halvo_base/time/clock.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace log_admin {

// The page size of the log servers' lists.
inline constexpr int kLogPageSize = 50;

// One entry of a central log server. Missing or null fields take their
// defaults; a field of the wrong kind, or a time that is not ISO 8601,
// fails with LogFormatException.
struct LogEntry
{
    std::optional<qint64> id;
    QString app;
    std::optional<QString> sessionId;
    // "error", "warn", "info", "debug" are the known ones; "info" when missing.
    QString level = u"info"_qs;
    QString source;
    QString event;
    QString message;
    // Only a JSON object (or a text holding one) is kept.
    std::optional<halvo_base::Json> extra;
    // "client_ts", else "created_at", else the device's current time. A text
    // without zone is local time, one with a zone UTC; neither is converted.
    QDateTime timestamp;

    static LogEntry fromJson(const halvo_base::Json &json,
                             const halvo_base::Clock &clock = halvo_base::SystemClock::instance());

    // Whether two entries are the same one: by id when both have one, else
    // by every field.
    bool sameEntry(const LogEntry &other) const;
    bool operator==(const LogEntry &other) const;
};

// One page of a log query.
struct LogQueryResult
{
    QList<LogEntry> entries;
    // The server's "total_count", else the number of entries of this page.
    qint64 totalCount = 0;

    static LogQueryResult fromJson(const halvo_base::Json &json,
                                   const halvo_base::Clock &clock = halvo_base::SystemClock::instance());
};

// One run session of an application as the server knows it.
struct LogSession
{
    QString sessionId;
    QString app;
    std::optional<QString> label;
    qint64 entryCount = 0;
    qint64 errorCount = 0;
    QDateTime firstSeen;
    QDateTime lastSeen;

    static LogSession fromJson(const halvo_base::Json &json,
                               const halvo_base::Clock &clock = halvo_base::SystemClock::instance());
    // The label, else the first eight characters of the id.
    QString displayLabel() const;
};

// The sessions of an answer's "sessions" list (missing or null: none).
QList<LogSession> logSessionsFromJson(const halvo_base::Json &answer,
                                      const halvo_base::Clock &clock = halvo_base::SystemClock::instance());

// A time of a log server: zoneless text as local time, zoned text as UTC.
// Nothing for text that is not ISO 8601.
std::optional<QDateTime> parseLogTime(const QString &text);

} // namespace log_admin
