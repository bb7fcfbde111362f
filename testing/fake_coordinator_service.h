#pragma once

#include "testing/fake_artifacts_service.h"
#include "testing/fake_fleet_content_service.h"
#include "testing/fake_strategy_service.h"
#include "testing/fake_http_service.h"
#include "testing/fake_users_service.h"
#include "testing/fake_project_files_service.h"
#include "testing/fake_todos_service.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <optional>

namespace testing {

// A stateful stand-in of the coordinator's routes on a loopback server:
// machines with health, terminal sessions, agents and pane captures, the
// request log and the scheduler, submissions that open jobs whose answers
// follow a script, the attention inbox, the agents' outbox, answers and
// actions from chat bubbles (taken and recorded as requests), the uploads,
// and the per-user content store (chat histories, preferences) of the same
// server. Scripted routes of the underlying service (`http().on(...)`) win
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
    // with "name", "pane_id" and optionally "current_command". A session is
    // listed with its number of agents as "windows" and with "attached".
    void addMachine(const QString &name, const QString &description = {}, bool healthy = true);
    // The machine's "status" in the machine list ("online", ...).
    void setMachineStatus(const QString &machine, const QString &status);
    void addSession(const QString &machine, const QString &session, const QList<Json> &agents = {},
                    bool attached = false);

    // The fleet's request log (GET /api/logs), entries as they are listed.
    void addLog(const Json &entry);

    // The scheduler on the machine "parvel": its state, its tasks (objects
    // with at least "id") and their runs. Creating, editing, toggling,
    // triggering (a "running" run by "manual") and deleting change them.
    void setSchedulerStatus(const Json &status) { m_schedulerStatus = status; }
    void addScheduledTask(const Json &task);
    void addTaskRun(qint64 taskId, const Json &run);
    QList<Json> scheduledTasks() const { return m_tasks; }

    // What the jobs of later submissions answer, one entry per poll (the last
    // repeats). Each answer is a job object ({"status": ..., ...}).
    void setJobScript(QList<Json> answers);
    // How long every job answer takes.
    void setJobDelayMs(int ms) { m_jobDelayMs = ms; }
    // Submissions answer without "job_id".
    void setSubmissionsWithoutJob(bool on) { m_withoutJob = on; }
    // A submission is stored (and listed in the operator activity) at once
    // and answered this much later, as by a coordinator that takes its time.
    void setSubmissionAnswerDelayMs(int ms) { m_submissionDelayMs = ms; }
    // The next `count` submissions are refused with `status` and not taken.
    void refuseSubmissions(int count, int status = 503);
    int refusedSubmissions() const { return m_refused; }
    // The coordinator answers in the chat: every accepted submission whose
    // context names a chat ("extra"."chat_session_key") gets an agent line
    // with `text` in that chat's topic (`topicFor` of the key), for the user
    // of the request's "X-User-Id", once its job is polled as completed (at
    // once for submissions without a job).
    void answerInChat(QString text, std::function<QString(const QString &sessionKey)> topicFor);

    // The chat histories and preference documents under /api/talvik/user-prefs/.
    FakeFleetContentService &content() { return m_content; }
    // The artifact catalogue under /api/talvik/artifacts/ (the navigation map).
    FakeArtifactsService &artifacts() { return m_artifacts; }
    // The strategy studio's records (project files, entities, roll-ups,
    // feedback, dashboard, entity write); asked before the catalogue.
    FakeStrategyService &strategy() { return m_strategy; }
    // The user administration under /api/talvik/users (users, audit, matrix).
    FakeUsersService &users() { return m_users; }
    // The users' personal to-dos and tenants under /api/talvik/users/<slug>/.
    FakeTodosService &todos() { return m_todos; }
    // The repositories' files under /api/talvik/files/.
    FakeProjectFilesService &projectFiles() { return m_projectFiles; }

    // The bodies of all submissions, in order.
    const QList<Json> &submissions() const { return m_submissions; }
    // How many times the job was polled.
    int jobPolls(const QString &jobId) const;
    int totalJobPolls() const;
    // The largest number of job requests that were waiting at the same time.
    int maxConcurrentJobPolls() const { return m_maxConcurrent; }

    // The preview-port pool of a machine ({"pool_first", "pool_last",
    // "listeners"}); a kill takes the port's listeners out. Unset machines
    // answer an empty pool of 3000-3009.
    void setPreviewPorts(const QString &machine, const Json &snapshot);
    Json previewPorts(const QString &machine) const;

    // The questions an agent published over its terminal pane (items with
    // "slot_id", "title", "markdown", "etag" and "ts"), listed for the pane
    // of that machine, session and window; other panes list none.
    void setOverlays(const QString &machine, const QString &session, const QString &window, const Json &items);

    void addAttention(const Json &entry);
    void addOutboxMessage(const QString &machine, const Json &detail);
    // Agent activation requests waiting for a decision; a decision removes
    // the request and is recorded (its body with the "id").
    void addActivation(const Json &request);
    const QList<Json> &activationDecisions() const { return m_activationDecisions; }
    // A form schema served under GET /api/<machine>/forms/<slug>/schema.
    void setFormSchema(const QString &slug, const Json &schema);

    // The coordinator's active workstreams (GET /api/talvik/workstreams/active
    // ?limit=N answers the first N, as added).
    void addWorkstream(const Json &workstream);
    // Knowledge packs (list, one pack, POST .../regenerate?audience=default,
    // .../snapshots/<version> as markdown text). Regenerating raises the
    // version ("v1", "v2", ...), sets "generated_at" and stores a snapshot.
    void addKnowledgePack(const Json &pack, const QString &snapshotMarkdown = {});
    int knowledgePackRegenerations() const { return m_packRegenerations; }

    // The worker queue (GET /api/talvik/agents/queue answers {"workers": ...}).
    void setWorkerQueue(QList<Json> workers) { m_workers = std::move(workers); }
    // The operator's activity log (GET /api/operator-activity?limit=N answers
    // the newest N as {"activity": ...}). Every accepted submission is logged
    // there too, newest first, the way the coordinator logs what the client
    // sends.
    void addOperatorActivity(const Json &entry) { m_activity.append(entry); }
    const QList<Json> &operatorActivity() const { return m_activity; }
    // A file of the exchange folder, served under GET
    // /api/talvik/exchange/file?subpath=<subpath> and
    // /api/talvik/exchange/raw/<subpath>.
    void addExchangeFile(const QString &subpath, const QByteArray &bytes, const QByteArray &contentType);
    // Documents pinned to a chat topic ("chat-<session>"): the entry as the
    // pinned list shows it ("path", "title", "mime_type") and its content,
    // served as markdown text (GET .../chat-sessions/read?path=), as a PDF
    // (GET .../chat-sessions/pdf?path=) and as a file below
    // "/opt/projects/" (GET /api/talvik/files/<relative path>). A topic
    // without documents answers 404, as the coordinator does.
    void pinChatDocument(const QString &topic, const Json &entry, const QByteArray &content);
    // One file uploaded to the exchange area (POST /api/talvik/exchange/upload).
    struct ExchangeUpload
    {
        QString subpath;
        QString filename;
        QByteArray bytes;
        bool overwrite = false;
    };
    // Every upload taken, in order (a file part named "file" each).
    const QList<ExchangeUpload> &exchangeUploads() const { return m_exchangeUploads; }

private:
    // Chat-session documents and project files; nothing when the route is
    // not one of them.
    std::optional<ScriptedReply> chatDocumentRoute(const QStringList &rest, const RecordedRequest &request);

    struct Job
    {
        QList<Json> script;
        int polls = 0;
        bool cancelled = false;
        std::function<void()> onCompleted; // run once, at the first "completed" answer
    };
    struct Session
    {
        QString name;
        QList<Json> agents;
        bool attached = false;
    };
    struct MachineEntry
    {
        QString name;
        QString description;
        bool healthy = true;
        QString status;
        QList<Session> sessions;
        QList<Json> outbox;
    };

    ScriptedReply dispatch(const RecordedRequest &request);
    ScriptedReply machineRoute(MachineEntry *machine, const QString &machineName, const QStringList &rest,
                               const RecordedRequest &request);
    ScriptedReply schedulerRoute(const QStringList &rest, const RecordedRequest &request);
    // The worker queue and the activity log; nothing for other routes.
    std::optional<ScriptedReply> agentsRoute(const QStringList &parts, const RecordedRequest &request);
    void logSubmission(const RecordedRequest &request, const Json &submission);
    // Workstreams and knowledge packs; nothing when the route is not one of them.
    std::optional<ScriptedReply> homeRoute(const QStringList &rest, const RecordedRequest &request);
    MachineEntry *findMachine(const QString &name);
    void writeChatAnswer(const RecordedRequest &request, const Json &submission, const std::string &threadId);

    std::unique_ptr<FakeHttpService> m_http;
    FakeFleetContentService m_content;
    FakeArtifactsService m_artifacts;
    FakeStrategyService m_strategy;
    FakeUsersService m_users;
    FakeTodosService m_todos;
    FakeProjectFilesService m_projectFiles;
    QList<MachineEntry> m_machines;
    QList<Json> m_jobScript;
    QMap<QString, Job> m_jobs;
    QList<Json> m_submissions;
    QList<Json> m_attention;
    QList<Json> m_activations;
    QList<Json> m_activationDecisions;
    QMap<QString, Json> m_formSchemas;
    QMap<QString, Json> m_previewPorts;
    // By "<machine>:<session>:<window>".
    QMap<QString, Json> m_overlays;
    QList<Json> m_logs;
    Json m_schedulerStatus = Json{{"running", true}, {"active_slots", 0}, {"max_slots", 2}};
    QList<Json> m_tasks;
    QMap<qint64, QList<Json>> m_runs;
    qint64 m_nextTaskId = 1;
    int m_jobDelayMs = 0;
    bool m_withoutJob = false;
    int m_submissionDelayMs = 0;
    int m_toRefuse = 0;
    int m_refuseStatus = 503;
    int m_refused = 0;
    QString m_chatAnswer;
    std::function<QString(const QString &)> m_topicFor;
    int m_nextId = 1;
    int m_inFlight = 0;
    int m_maxConcurrent = 0;
    QList<Json> m_workers;
    QList<Json> m_activity;
    QMap<QString, QPair<QByteArray, QByteArray>> m_exchangeFiles; // subpath -> bytes, type
    QList<Json> m_workstreams;
    QList<ExchangeUpload> m_exchangeUploads;
    QList<Json> m_packs;
    QMap<QString, QString> m_packSnapshots; // "<slug>/<version>" -> markdown
    int m_packRegenerations = 0;
    struct PinnedChatDocument
    {
        QString topic;
        Json entry;
        QByteArray content;
    };
    QList<PinnedChatDocument> m_pinnedDocuments;
};

} // namespace testing
