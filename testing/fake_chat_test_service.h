#pragma once

#include "testing/fake_http_service.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <nlohmann/json.hpp>

namespace testing {

// A stateful chat-test service on loopback for tests and the stand-in
// program: test definitions (listed with "limit", "offset" and an optional
// "language"; created and deleted), runs (filtered by "chat_mode" and
// "status"), each run's events and at most one evaluation per run (404
// without one). No authentication, as the real service. Tests script a
// route differently with `http().on(...)`, which takes precedence.
class FakeChatTestService final : public QObject
{
public:
    using Json = nlohmann::ordered_json;

    explicit FakeChatTestService(QObject *parent = nullptr);
    ~FakeChatTestService() override;

    FakeHttpService &http() { return m_http; }
    QUrl baseUrl() const { return m_http.baseUrl(); }

    // Records as the service would store them; missing "id", "created_at"
    // and "updated_at" are filled in. Answer the id.
    QString addDefinition(Json definition);
    QString addRun(Json run);
    void addEvent(const QString &runId, Json event);
    void setEvaluation(const QString &runId, Json evaluation);

    QList<Json> definitions() const { return m_definitions; }
    QList<Json> runs() const { return m_runs; }

    // Definitions in the four languages and three modes, runs in every
    // status, and one run ("run-voice-1") with events of all four directions
    // and an evaluation.
    void addSampleData();

private:
    ScriptedReply handle(const RecordedRequest &request);
    QString nextId(const char *prefix);

    FakeHttpService m_http;
    QList<Json> m_definitions;
    QList<Json> m_runs;
    QHash<QString, QList<Json>> m_events;
    QHash<QString, Json> m_evaluations;
    int m_nextId = 1;
};

} // namespace testing
