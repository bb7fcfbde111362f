#pragma once

#include "testing/fake_fleet_content_service.h"
#include "testing/fake_http_service.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <nlohmann/json.hpp>

#include <functional>
#include <memory>

namespace testing {

// A stateful stand-in of the coordinator's routes on a loopback server:
// machines with health and terminal agents, submissions that open jobs whose
// answers follow a script, the attention inbox, the agents' outbox and the
// uploads. Scripted routes of the underlying service (`http().on(...)`) win
// over the stand-in, so a test can still make any route fail.
class FakeCoordinatorService
{
public:
    using Json = nlohmann::ordered_json;

    FakeCoordinatorService();
    ~FakeCoordinatorService();

    FakeHttpService &http() { return *m_http; }
    QUrl baseUrl() const { return m_http->baseUrl(); }

    // Machines and their terminal sessions and agents. Agents are objects
    // with "name", "pane_id" and optionally "current_command".
    void addMachine(const QString &name, const QString &description = {}, bool healthy = true);
    void addSession(const QString &machine, const QString &session, const QList<Json> &agents = {});

    // What the jobs of later submissions answer, one entry per poll (the last
    // repeats). Each answer is a job object ({"status": ..., ...}).
    void setJobScript(QList<Json> answers);
    // How long every job answer takes.
    void setJobDelayMs(int ms) { m_jobDelayMs = ms; }
    // Submissions answer without "job_id".
    void setSubmissionsWithoutJob(bool on) { m_withoutJob = on; }

    // The bodies of all submissions, in order.
    const QList<Json> &submissions() const { return m_submissions; }
    // How many times the job was polled.
    int jobPolls(const QString &jobId) const;
    int totalJobPolls() const;
    // The largest number of job requests that were waiting at the same time.
    int maxConcurrentJobPolls() const { return m_maxConcurrent; }

    void addAttention(const Json &entry);

    // The fleet's per-user content store on the same server (preferences and
    // chat histories), made on first use; the coordinator's routes stay.
    FakeFleetContentService &contentStore();
    // Called after each accepted submission with the request and its body.
    using SubmissionHook = std::function<void(const RecordedRequest &request, const Json &body)>;
    void setSubmissionHook(SubmissionHook hook) { m_submissionHook = std::move(hook); }
    void addOutboxMessage(const QString &machine, const Json &detail);

private:
    struct Job
    {
        QList<Json> script;
        int polls = 0;
        bool cancelled = false;
    };
    struct Session
    {
        QString name;
        QList<Json> agents;
    };
    struct MachineEntry
    {
        QString name;
        QString description;
        bool healthy = true;
        QList<Session> sessions;
        QList<Json> outbox;
    };

    ScriptedReply dispatch(const RecordedRequest &request);
    ScriptedReply machineRoute(MachineEntry *machine, const QString &machineName, const QStringList &rest,
                               const RecordedRequest &request);
    MachineEntry *findMachine(const QString &name);

    std::unique_ptr<FakeHttpService> m_http;
    std::unique_ptr<FakeFleetContentService> m_content;
    SubmissionHook m_submissionHook;
    QList<MachineEntry> m_machines;
    QList<Json> m_jobScript;
    QMap<QString, Job> m_jobs;
    QList<Json> m_submissions;
    QList<Json> m_attention;
    int m_jobDelayMs = 0;
    bool m_withoutJob = false;
    int m_nextId = 1;
    int m_inFlight = 0;
    int m_maxConcurrent = 0;
};

} // namespace testing
