#pragma once

#include "testing/fake_http_service.h"

#include <QList>
#include <QObject>
#include <QString>
#include <nlohmann/json.hpp>

namespace testing {

// A stateful access gateway on loopback for tests and the stand-in program:
// its administration API with agents (and agents waiting for approval),
// protected services, access requests, grants and usage. Every request
// needs "Authorization: Bearer <admin key>" (else 401 {"error": ...}).
// Approving a request makes a grant; approving a pending agent activates it
// and grants its pending request; rejecting denies its pending requests.
// Tests script a route differently with `http().on(...)`, which takes
// precedence.
class FakeGatewayService final : public QObject
{
public:
    using Json = nlohmann::ordered_json;

    explicit FakeGatewayService(QString adminKey, QObject *parent = nullptr);
    ~FakeGatewayService() override;

    FakeHttpService &http() { return m_http; }
    const FakeHttpService &http() const { return m_http; }
    QUrl baseUrl() const { return m_http.baseUrl(); }
    const QString &adminKey() const { return m_adminKey; }

    // Records as the gateway answers them; missing required keys are not
    // filled in, so tests can hand over damaged records too.
    void addAgent(Json agent) { m_agents.append(std::move(agent)); }
    void addService(Json service) { m_services.append(std::move(service)); }
    void addRequest(Json request) { m_requests.append(std::move(request)); }
    void addGrant(Json grant) { m_grants.append(std::move(grant)); }
    void addUsageSummary(Json row) { m_summary.append(std::move(row)); }
    void addUsageEntry(Json entry) { m_entries.append(std::move(entry)); }
    // An agent waiting for approval on one machine's terminal session: the
    // agent record plus "pending_request_id", "pending_service_id", ...
    void addPendingAgent(const QString &machine, const QString &session, Json pendingAgent);

    const QList<Json> &agents() const { return m_agents; }
    const QList<Json> &services() const { return m_services; }
    const QList<Json> &requests() const { return m_requests; }
    const QList<Json> &grants() const { return m_grants; }

    // The sample installation the stand-in serves: three services (one
    // inactive), three agents, two pending requests (one with estimated
    // calls and budget), one approved and one denied request, grants and
    // usage rows.
    void addSampleData();

    // How the gateway takes and answers a request: a scripted route may hand
    // a request on to it and change only how the answer comes.
    ScriptedReply handle(const RecordedRequest &request);

private:
    struct Pending
    {
        QString machine;
        QString session;
        Json agent;
    };

    ScriptedReply approveRequest(const QString &id, const Json &body);
    ScriptedReply denyRequest(const QString &id);
    ScriptedReply approveAgent(const QString &id);
    ScriptedReply rejectAgent(const QString &id);
    Json *findById(QList<Json> &list, const QString &id);
    Json makeGrant(const QString &agentId, const QString &serviceId, const Json &fields);
    QString nextId(const char *prefix);

    FakeHttpService m_http;
    QString m_adminKey;
    QList<Json> m_agents;
    QList<Json> m_services;
    QList<Json> m_requests;
    QList<Json> m_grants;
    QList<Json> m_summary;
    QList<Json> m_entries;
    QList<Pending> m_pending;
    int m_nextId = 1;
};

} // namespace testing
