/*
 * Serves log queries from a list of entries in memory, on its own fake HTTP service or on one
 * passed in. Entries come in through addEntry() or ingestBulk(), which reduce them to a fixed set
 * of keys. Requests reach handle() as the HTTP service's fallback, so routes scripted there take
 * precedence; it checks method, path and key before choosing a query. Pages, session lists,
 * session details and duration statistics are computed anew from the entries for each request, so
 * a new entry shows up in the next answer.
 */
#include "testing/fake_log_query_server.h"

#include "testing/json_reply.h"

#include <QDateTime>
#include <QMap>

#include <algorithm>
#include <cmath>

namespace testing {

namespace {

using Json = FakeLogQueryServer::Json;

// A missing key, a value that is not a string and an empty string give the same result, so callers
// treat badly typed fields as absent.
QString logFakeText(const Json &json, const char *key)
{
    const auto it = json.find(key);
    if (it == json.end() || !it->is_string())
        return {};
    return QString::fromStdString(it->get<std::string>());
}

// The entry's time text: "client_ts", else "created_at".
QString entryTime(const Json &entry)
{
    const QString client = logFakeText(entry, "client_ts");
    return client.isEmpty() ? logFakeText(entry, "created_at") : client;
}

// Empty unless "extra" is an object with a numeric "duration_ms"; a duration sent as text, such as
// "12", does not count. Having a duration is what makes an entry a span in sessionDetail() and
// stats().
std::optional<double> entryDuration(const Json &entry)
{
    const auto extra = entry.find("extra");
    if (extra == entry.end() || !extra->is_object())
        return std::nullopt;
    const auto duration = extra->find("duration_ms");
    if (duration == extra->end() || !duration->is_number())
        return std::nullopt;
    return duration->get<double>();
}

// A value of the form-encoded query ("+" stands for a space).
QString queryText(const RecordedRequest &request, const QString &key)
{
    for (const QString &pair : request.rawQuery.split(u'&', Qt::SkipEmptyParts)) {
        const qsizetype equals = pair.indexOf(u'=');
        QString name = pair.left(equals < 0 ? pair.size() : equals);
        QString value = equals < 0 ? QString() : pair.mid(equals + 1);
        // "+" must be replaced before percent-decoding, or an encoded plus would become a space as
        // well: "a+b%2Bc" has to give "a b+c". If a key occurs twice, the first one counts.
        name.replace(u'+', u' ');
        value.replace(u'+', u' ');
        if (QUrl::fromPercentEncoding(name.toUtf8()) == key)
            return QUrl::fromPercentEncoding(value.toUtf8());
    }
    return {};
}

// An absent, malformed or overflowing number gives the fallback. A negative one parses and is
// returned as it is, so callers clamp it.
int queryInt(const RecordedRequest &request, const QString &key, int fallback)
{
    bool ok = false;
    const int value = queryText(request, key).toInt(&ok);
    return ok ? value : fallback;
}

} // namespace

// m_own has to be declared before m_http in the class: members are initialised in declaration
// order, and m_http takes its pointer from m_own.
FakeLogQueryServer::FakeLogQueryServer()
    : m_own(std::make_unique<FakeHttpService>())
    , m_http(m_own.get())
{
    install();
}

FakeLogQueryServer::FakeLogQueryServer(FakeHttpService &host)
    : m_http(&host)
{
    install();
}

FakeLogQueryServer::~FakeLogQueryServer() = default;

void FakeLogQueryServer::install()
{
    // Replaces a fallback set earlier on that service. The handler captures this object, so with a
    // host passed in, this object must live as long as the host takes requests.
    m_http->onAny([this](const RecordedRequest &request) { return handle(request); });
}

// Copies known keys and drops others; a missing key stays missing instead of getting a default.
// The sender's "ts" is stored as "client_ts", while "created_at" is this server's own UTC time,
// which entryTime() falls back on.
qint64 FakeLogQueryServer::addEntry(Json entry)
{
    const qint64 id = m_nextId++;
    Json stored = Json::object();
    stored["id"] = id;
    for (const char *key : {"app", "session_id", "level", "source", "event", "message"}) {
        const auto it = entry.find(key);
        if (it != entry.end())
            stored[key] = *it;
    }
    const auto extra = entry.find("extra");
    if (extra != entry.end() && extra->is_object())
        stored["extra"] = *extra;
    const auto ts = entry.find("ts");
    if (ts != entry.end() && ts->is_string())
        stored["client_ts"] = *ts;
    stored["created_at"] = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toStdString();
    m_entries.append(std::move(stored));
    return id;
}

void FakeLogQueryServer::ingestBulk(const QByteArray &body)
{
    // Parsing without exceptions gives a discarded value for malformed input, and that fails the
    // object test, so a bad body adds nothing. Within a good body, elements that are not objects
    // are skipped and the rest are stored.
    const Json json = Json::parse(body.toStdString(), nullptr, false);
    if (!json.is_object())
        return;
    const auto entries = json.find("entries");
    if (entries == json.end() || !entries->is_array())
        return;
    for (const Json &entry : *entries) {
        if (entry.is_object())
            addEntry(entry);
    }
}

ScriptedReply FakeLogQueryServer::handle(const RecordedRequest &request)
{
    if (request.method != u"GET")
        return ScriptedReply::text("no route", 404);
    if (request.path == u"/health")
        return jsonReply(Json{{"status", "ok"}});
    // Paths outside the query API are turned away before the key check, so they get 404 with or
    // without a key. An unknown path under the prefix gets 401 first if the key is wrong.
    if (!request.path.startsWith(u"/api/query/"))
        return ScriptedReply::text("no route", 404);
    // With no key configured, the check is off and requests are answered without the header.
    if (!m_key.isEmpty() && request.header("Authorization") != "Bearer " + m_key.toUtf8())
        return jsonReply(Json{{"detail", "invalid api key"}}, 401);
    if (request.path == u"/api/query/logs")
        return queryLogs(request);
    if (request.path == u"/api/query/sessions")
        return listSessions(request);
    if (request.path == u"/api/query/stats")
        return stats();
    const QString prefix = u"/api/query/sessions/"_qs;
    // Needs at least one character after the slash, so "/api/query/sessions/" ends in the 404
    // below. The path is already decoded, so the remainder can be compared with stored ids
    // directly.
    if (request.path.startsWith(prefix) && request.path.size() > prefix.size())
        return sessionDetail(request.path.mid(prefix.size()));
    return ScriptedReply::text("no route", 404);
}

ScriptedReply FakeLogQueryServer::queryLogs(const RecordedRequest &request) const
{
    const QString app = queryText(request, u"app"_qs);
    const QString level = queryText(request, u"level"_qs);
    const QString search = queryText(request, u"search"_qs);
    QList<const Json *> matches;
    // Walks backwards so that the entry added last comes first; the order is that of storing, not
    // of the time stamps. The filters must all hold, but a search needs a hit in just one of its
    // three fields. The pointers stay valid because the list does not change during the query.
    for (auto it = m_entries.crbegin(); it != m_entries.crend(); ++it) {
        if (!app.isEmpty() && logFakeText(*it, "app") != app)
            continue;
        if (!level.isEmpty() && logFakeText(*it, "level") != level)
            continue;
        if (!search.isEmpty() && !logFakeText(*it, "message").contains(search, Qt::CaseInsensitive)
            && !logFakeText(*it, "event").contains(search, Qt::CaseInsensitive)
            && !logFakeText(*it, "source").contains(search, Qt::CaseInsensitive))
            continue;
        matches.append(&*it);
    }
    const int limit = std::max(0, queryInt(request, u"limit"_qs, 50));
    const int offset = std::max(0, queryInt(request, u"offset"_qs, 0));
    Json page = Json::array();
    // With 120 matches, offset 100 and limit 50, this gives indexes 100 to 119, so 20 entries,
    // while total_count stays 120. The sum is done in qsizetype because an offset near the int
    // maximum plus the limit would overflow an int.
    for (qsizetype i = offset; i < matches.size() && i < qsizetype(offset) + limit; ++i)
        page.push_back(*matches.at(i));
    return jsonReply(Json{{"entries", page}, {"total_count", matches.size()}});
}

ScriptedReply FakeLogQueryServer::listSessions(const RecordedRequest &request) const
{
    const QString app = queryText(request, u"app"_qs);
    struct Session
    {
        Json row;
        QString last;
    };
    QMap<QString, Session> sessions;
    for (const Json &entry : m_entries) {
        const QString id = logFakeText(entry, "session_id");
        // Entries without a session belong to no row. With an app filter, the counts and times
        // cover that app's entries alone.
        if (id.isEmpty() || (!app.isEmpty() && logFakeText(entry, "app") != app))
            continue;
        const QString time = entryTime(entry);
        auto it = sessions.find(id);
        if (it == sessions.end()) {
            // The counts start at 0 because the entry that opens the row is counted below like
            // those after it. "app" and "first_seen" keep the values of this first entry.
            Json row{{"session_id", id.toStdString()}, {"app", entry.value("app", "")}, {"entry_count", 0},
                     {"error_count", 0}, {"first_seen", time.toStdString()}, {"last_seen", time.toStdString()}};
            it = sessions.insert(id, Session{row, time});
        }
        Json &row = it->row;
        row["entry_count"] = row["entry_count"].get<qint64>() + 1;
        const QString level = logFakeText(entry, "level");
        if (level == u"error" || level == u"fatal")
            row["error_count"] = row["error_count"].get<qint64>() + 1;
        // Overwritten without comparing, so it is the time of the entry stored last, even if an
        // earlier one carries a later stamp.
        row["last_seen"] = time.toStdString();
        it->last = time;
    }
    QList<Session> ordered = sessions.values();
    // Latest session first, compared as text, which follows real time only if the stamps share one
    // format and time zone. Sessions with equal times stay in id order, the order in which the map
    // hands them out.
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const Session &a, const Session &b) { return a.last > b.last; });
    const int limit = std::max(0, queryInt(request, u"limit"_qs, 50));
    Json list = Json::array();
    for (qsizetype i = 0; i < ordered.size() && i < limit; ++i)
        list.push_back(ordered.at(i).row);
    return jsonReply(Json{{"sessions", list}});
}

ScriptedReply FakeLogQueryServer::sessionDetail(const QString &sessionId) const
{
    Json spans = Json::array();
    Json timeline = Json::array();
    bool found = false;
    for (const Json &entry : m_entries) {
        if (logFakeText(entry, "session_id") != sessionId)
            continue;
        found = true;
        // An entry with a duration appears in both lists, one without in the timeline alone. Both
        // keep the order of storing.
        if (const auto duration = entryDuration(entry))
            spans.push_back(Json{{"event", entry.value("event", "")}, {"duration_ms", *duration}});
        timeline.push_back(Json{{"ts", entryTime(entry).toStdString()},
                                {"level", entry.value("level", "")},
                                {"event", entry.value("event", "")}});
    }
    if (!found)
        return jsonReply(Json{{"detail", "session not found"}}, 404);
    return jsonReply(Json{{"session_id", sessionId.toStdString()}, {"spans", spans}, {"timeline", timeline}});
}

ScriptedReply FakeLogQueryServer::stats() const
{
    QMap<QString, QList<double>> durations;
    QStringList order;
    for (const Json &entry : m_entries) {
        const auto duration = entryDuration(entry);
        if (!duration)
            continue;
        const QString event = logFakeText(entry, "event");
        // The map sorts by name, so this list keeps the order in which events first appeared with
        // a duration. An event is added together with its first value, so the divisions and the
        // rank below never meet an empty list.
        if (!durations.contains(event))
            order.append(event);
        durations[event].append(*duration);
    }
    Json spans = Json::array();
    for (const QString &event : order) {
        QList<double> values = durations.value(event);
        std::sort(values.begin(), values.end());
        double sum = 0;
        for (double value : values)
            sum += value;
        // Nearest-rank percentile on the sorted values: for 10 values, 9.5 rounds up to rank 10,
        // which is index 9, the largest. A single value gives rank 1 and index 0. The clamp keeps
        // the index inside the list.
        const qsizetype rank = std::clamp<qsizetype>(qsizetype(std::ceil(0.95 * values.size())) - 1, 0,
                                                     values.size() - 1);
        spans.push_back(Json{{"event", event.toStdString()},
                             {"count", values.size()},
                             {"avg_ms", sum / values.size()},
                             {"p95_ms", values.at(rank)}});
    }
    return jsonReply(Json{{"spans", spans}});
}

} // namespace testing
