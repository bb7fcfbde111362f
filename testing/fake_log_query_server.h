#pragma once

#include "testing/fake_http_service.h"

#include <QList>
#include <QString>
#include <nlohmann/json.hpp>

#include <memory>

namespace testing {

// A central log server's query API on loopback, answering from the entries
// it holds: "/health", the log query with its filters and paging (newest
// first), the sessions with their counts, one session's spans and timeline,
// and span statistics (entries whose "extra" has a numeric "duration_ms").
// Entries come from `addEntry` or from bulk ingest bodies (`ingestBulk`, as
// the client's own log sends them). With a key set, the query routes answer
// 401 to any other bearer token. Scripted routes of the underlying service
// (`http().on(...)`) win, and every request is recorded there.
class FakeLogQueryServer
{
public:
    using Json = nlohmann::ordered_json;

    // On a loopback service of its own.
    FakeLogQueryServer();
    // On `host`, beside its other routes (a log sink, say); `host` must
    // outlive this object.
    explicit FakeLogQueryServer(FakeHttpService &host);
    ~FakeLogQueryServer();

    FakeHttpService &http() { return *m_http; }
    QUrl baseUrl() const { return m_http->baseUrl(); }

    void requireKey(QString key) { m_key = std::move(key); }
    // One entry as the bulk ingest takes it ("app", "session_id", "level",
    // "source", "event", "message", "ts", "extra"); it gets an id and
    // "created_at". Answers the id.
    qint64 addEntry(Json entry);
    // The "entries" of a bulk ingest body; malformed bodies add nothing.
    void ingestBulk(const QByteArray &body);
    const QList<Json> &entries() const { return m_entries; }
    // Forgets the entries stored after the first `count`.
    void keepFirst(qsizetype count) { m_entries.resize(std::min(count, m_entries.size())); }

private:
    void install();
    ScriptedReply handle(const RecordedRequest &request);
    ScriptedReply queryLogs(const RecordedRequest &request) const;
    ScriptedReply listSessions(const RecordedRequest &request) const;
    ScriptedReply sessionDetail(const QString &sessionId) const;
    ScriptedReply stats() const;

    std::unique_ptr<FakeHttpService> m_own;
    FakeHttpService *m_http = nullptr;
    QString m_key;
    QList<Json> m_entries;
    qint64 m_nextId = 1;
};

} // namespace testing
