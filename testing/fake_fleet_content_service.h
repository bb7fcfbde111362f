#pragma once

#include "testing/fake_http_service.h"

#include <QHash>
#include <QList>
#include <QString>
#include <nlohmann/json.hpp>

#include <optional>

namespace testing {

// The fleet's per-user content store on the coordinator, as the client sees
// it: preference documents, document-view states and JSON-lines topics (the
// chat histories), each kept per user id. Stateful: what a client stores it
// reads back. Serves the routes under /api/talvik/user-prefs/:
//
//   GET  <key>                      the document, 404 when none is stored
//   PUT  <key>                      stores the body (a JSON object)
//   GET  document-view/<key>        as GET <key>, for document-view states
//   PUT  document-view/<key>        as PUT <key>
//   GET  <topic>/jsonl              {"lines": [...], "has_more": bool}; the
//                                   newest `limit` lines, or those before the
//                                   first line whose "id" is `before_id`
//                                   (none for an unknown id)
//   POST <topic>/jsonl              appends the body (a JSON object) as a line,
//                                   every one as it comes (a message posted
//                                   twice stands in the topic twice)
//
// Every request must carry "X-User-Id" (400 without), and the bearer key
// when one is set (401 otherwise). Tests override single routes on the HTTP
// service itself to script failures: exact routes win over this store.
class FakeFleetContentService
{
public:
    using Json = nlohmann::ordered_json;

    // Answers every request of `http` that no exact route takes.
    explicit FakeFleetContentService(FakeHttpService &http);
    // A store whose owner hands it the requests (`handle`), so that one
    // server can serve it beside other routes.
    FakeFleetContentService() = default;

    // The reply for one request, or nothing when the route is not ours.
    std::optional<ScriptedReply> handle(const RecordedRequest &request);

    // Only requests with "Authorization: Bearer <key>" are served.
    void requireApiKey(const QString &key) { m_apiKey = key; }
    // Answers wait this long (slow network, saves still in flight).
    void setReplyDelayMs(int ms) { m_delayMs = ms; }

    // The stored documents, by user id and key ("pinned-plugins",
    // "document-view/<key>", ...).
    void putDocument(const QString &userId, const QString &key, Json document);
    std::optional<Json> document(const QString &userId, const QString &key) const;

    // The lines of one topic ("chat-default", ...), oldest first. Lines go in
    // as they are: a malformed message line is stored like any other.
    void appendLine(const QString &userId, const QString &topic, Json line);
    QList<Json> lines(const QString &userId, const QString &topic) const;

    // How many writes (PUT and POST) the store has taken.
    int writeCount() const { return m_writes; }

private:
    ScriptedReply serveDocument(const RecordedRequest &request, const QString &userId, const QString &key);
    ScriptedReply serveTopic(const RecordedRequest &request, const QString &userId, const QString &topic);
    ScriptedReply delayed(ScriptedReply reply) const;

    QString m_apiKey;
    int m_delayMs = 0;
    int m_writes = 0;
    QHash<QString, QHash<QString, Json>> m_documents;   // user, key
    QHash<QString, QHash<QString, QList<Json>>> m_topics; // user, topic
};

} // namespace testing
