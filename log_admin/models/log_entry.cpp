#include "log_admin/models/log_entry.h"

#include "halvo_base/time/timestamps.h"
#include "log_admin/services/log_api_exception.h"

#include <QRegularExpression>

namespace log_admin {

using halvo_base::Json;

namespace {

[[noreturn]] void failLogField(std::string_view key, const char *expected)
{
    throw LogFormatException(u"\"%1\" is not %2"_qs.arg(QString::fromUtf8(key.data(), qsizetype(key.size())),
                                                          QString::fromLatin1(expected)));
}

std::optional<QString> logText(const Json &json, std::string_view key)
{
    const Json *value = halvo_base::readField(json, key);
    if (!value)
        return std::nullopt;
    if (!value->is_string())
        failLogField(key, "a text");
    return halvo_base::toQString(value->get_ref<const std::string &>());
}

std::optional<qint64> logInteger(const Json &json, std::string_view key)
{
    const Json *value = halvo_base::readField(json, key);
    if (!value)
        return std::nullopt;
    if (!value->is_number_integer())
        failLogField(key, "an integer");
    return value->get<qint64>();
}

std::optional<QDateTime> logTime(const Json &json, std::string_view key)
{
    const std::optional<QString> text = logText(json, key);
    if (!text)
        return std::nullopt;
    const std::optional<QDateTime> time = parseLogTime(*text);
    if (!time)
        failLogField(key, "an ISO 8601 time");
    return time;
}

// A JSON object, or a text holding one; anything else is nothing.
std::optional<Json> logExtra(const Json &json)
{
    const Json *value = halvo_base::readField(json, "extra");
    if (!value)
        return std::nullopt;
    if (value->is_object())
        return *value;
    if (value->is_string() && !value->get_ref<const std::string &>().empty()) {
        std::optional<Json> decoded = halvo_base::parseJson(std::string_view(value->get_ref<const std::string &>()));
        if (decoded && decoded->is_object())
            return decoded;
    }
    return std::nullopt;
}

const Json &requireLogObject(const Json &json, const char *what)
{
    if (!json.is_object())
        throw LogFormatException(u"%1 is not a JSON object"_qs.arg(QString::fromLatin1(what)));
    return json;
}

// The list under `key`: missing or null is empty, anything but a list fails.
const Json *logList(const Json &answer, std::string_view key)
{
    const Json *list = halvo_base::readField(answer, key);
    if (list && !list->is_array())
        failLogField(key, "a list");
    return list;
}

} // namespace

std::optional<QDateTime> parseLogTime(const QString &text)
{
    std::optional<QDateTime> time = halvo_base::parseTimestamp(text, halvo_base::ZonelessAs::Local);
    if (!time)
        return time;
    // A zone designator ("Z" or an offset) after the time of day: UTC.
    static const QRegularExpression zoned(uR"([T ]\d{2}:\d{2}.*([Zz]|[+-]\d{2}(:?\d{2})?)$)"_qs);
    if (zoned.match(text.trimmed()).hasMatch())
        return time->toUTC();
    return time;
}

LogEntry LogEntry::fromJson(const Json &json, const halvo_base::Clock &clock)
{
    requireLogObject(json, "a log entry");
    LogEntry entry;
    entry.id = logInteger(json, "id");
    entry.app = logText(json, "app").value_or(QString());
    entry.sessionId = logText(json, "session_id");
    entry.level = logText(json, "level").value_or(u"info"_qs);
    entry.source = logText(json, "source").value_or(QString());
    entry.event = logText(json, "event").value_or(QString());
    entry.message = logText(json, "message").value_or(QString());
    entry.extra = logExtra(json);
    std::optional<QDateTime> time = logTime(json, "client_ts");
    if (!time)
        time = logTime(json, "created_at");
    entry.timestamp = time ? *time : clock.now();
    return entry;
}

bool LogEntry::sameEntry(const LogEntry &other) const
{
    if (id && other.id)
        return *id == *other.id;
    return *this == other;
}

bool LogEntry::operator==(const LogEntry &other) const
{
    return id == other.id && app == other.app && sessionId == other.sessionId && level == other.level
        && source == other.source && event == other.event && message == other.message && extra == other.extra
        && timestamp == other.timestamp && timestamp.timeSpec() == other.timestamp.timeSpec();
}

LogQueryResult LogQueryResult::fromJson(const Json &json, const halvo_base::Clock &clock)
{
    requireLogObject(json, "the answer");
    LogQueryResult result;
    if (const Json *list = logList(json, "entries")) {
        for (const Json &element : *list)
            result.entries.append(LogEntry::fromJson(element, clock));
    }
    result.totalCount = logInteger(json, "total_count").value_or(result.entries.size());
    return result;
}

LogSession LogSession::fromJson(const Json &json, const halvo_base::Clock &clock)
{
    requireLogObject(json, "a session");
    LogSession session;
    session.sessionId = logText(json, "session_id").value_or(QString());
    session.app = logText(json, "app").value_or(QString());
    session.label = logText(json, "label");
    session.entryCount = logInteger(json, "entry_count").value_or(0);
    session.errorCount = logInteger(json, "error_count").value_or(0);
    session.firstSeen = logTime(json, "first_seen").value_or(clock.now());
    session.lastSeen = logTime(json, "last_seen").value_or(clock.now());
    return session;
}

QString LogSession::displayLabel() const
{
    return label ? *label : sessionId.left(8);
}

QList<LogSession> logSessionsFromJson(const Json &answer, const halvo_base::Clock &clock)
{
    requireLogObject(answer, "the answer");
    QList<LogSession> sessions;
    if (const Json *list = logList(answer, "sessions")) {
        for (const Json &element : *list)
            sessions.append(LogSession::fromJson(element, clock));
    }
    return sessions;
}

} // namespace log_admin
