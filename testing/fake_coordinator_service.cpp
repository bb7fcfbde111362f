/*
 * Answers the coordinator's HTTP API from memory. The constructor routes requests to `dispatch`,
 * which asks the separate stores first, then the fixed routes, and last takes the second path
 * segment as a machine name; the first answer wins, so the order matters. Setup methods fill the
 * lists that the routes read, and several POST, PATCH and DELETE routes change them, so later
 * requests see the effect. A submission normally creates a job, whose polls step through a script,
 * and the first poll that reports completion writes the chat answer.
 */
#include "testing/fake_coordinator_service.h"

#include "testing/json_reply.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QTimer>

#include <algorithm>
#include <utility>

namespace testing {
namespace {

// The part named "file" of a multipart/form-data body: its file name and
// bytes; false when there is none.
bool readMultipartFile(const RecordedRequest &request, QString &filename, QByteArray &bytes)
{
    const QByteArray type = request.header("Content-Type");
    const int at = type.indexOf("boundary=");
    if (at < 0)
        return false;
    // 9 is the length of "boundary=".
    QByteArray boundary = type.mid(at + 9);
    // A quoted boundary ends at its closing quote: for "abc" with quotes that quote is at 4, so
    // `mid(1, 3)` gives abc.
    if (boundary.startsWith('"'))
        boundary = boundary.mid(1, boundary.indexOf('"', 1) - 1);
    // In the body each boundary is preceded by two dashes that the header does not show.
    const QByteArray delimiter = "--" + boundary;
    const QByteArray &body = request.body;
    qsizetype start = body.indexOf(delimiter);
    while (start >= 0) {
        const qsizetype headersStart = start + delimiter.size() + 2; // after CRLF
        // No header block follows the closing delimiter, so the search normally ends here when no
        // part matched.
        const qsizetype headersEnd = body.indexOf("\r\n\r\n", headersStart);
        if (headersEnd < 0)
            return false;
        // The line break before the next delimiter belongs to the delimiter, not to the content,
        // so it is searched for as one piece and left out of `bytes`.
        const qsizetype next = body.indexOf("\r\n" + delimiter, headersEnd + 4);
        if (next < 0)
            return false;
        const QByteArray headers = body.mid(headersStart, headersEnd - headersStart);
        if (headers.contains("name=\"file\"")) {
            const int nameAt = headers.indexOf("filename=\"");
            // Without a file name the part still counts, and `filename` keeps the caller's value.
            // 10 is the length of the searched text up to and including the opening quote.
            if (nameAt >= 0) {
                const int nameEnd = headers.indexOf('"', nameAt + 10);
                filename = QString::fromUtf8(headers.mid(nameAt + 10, nameEnd - nameAt - 10));
            }
            bytes = body.mid(headersEnd + 4, next - headersEnd - 4);
            return true;
        }
        // `next` points at the line break, so two bytes further is the delimiter itself, as the
        // loop expects of `start`.
        start = next + 2;
    }
    return false;
}

using Json = FakeCoordinatorService::Json;

std::string text(const QString &value)
{
    return value.toStdString();
}

ScriptedReply notFound()
{
    return jsonReply(Json{{"detail", "not found"}}, 404);
}

// The `false` turns exceptions off: malformed input gives a discarded value, for which
// `is_object()` is false. Callers that need an object have to check.
Json parsed(const QByteArray &body)
{
    return Json::parse(body.toStdString(), nullptr, false);
}

// A missing key, a value of another type and an empty string all come back as an empty string.
QString field(const Json &object, const char *key)
{
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

} // namespace

FakeCoordinatorService::FakeCoordinatorService()
    : m_http(std::make_unique<FakeHttpService>())
{
    // By default the first poll of a job says running, and the second and later ones say
    // completed.
    m_jobScript = {Json{{"status", "running"}},
                   Json{{"status", "completed"}, {"result", Json{{"summary", "done"}}}}};
    m_http->onAny([this](const RecordedRequest &request) { return dispatch(request); });
    // The artifacts store works with the same project files that `dispatch` serves.
    m_artifacts.setProjectFiles(&m_projectFiles);
}

FakeCoordinatorService::~FakeCoordinatorService() = default;

void FakeCoordinatorService::addMachine(const QString &name, const QString &description, bool healthy)
{
    m_machines.append(MachineEntry{name, description, healthy, {}, {}, {}});
}

// The machine must have been added before; an unknown name is ignored without notice. The same
// holds for `addSession` and `addOutboxMessage`.
void FakeCoordinatorService::setMachineStatus(const QString &machine, const QString &status)
{
    if (MachineEntry *entry = findMachine(machine))
        entry->status = status;
}

void FakeCoordinatorService::addSession(const QString &machine, const QString &session, const QList<Json> &agents,
                                        bool attached)
{
    if (MachineEntry *entry = findMachine(machine))
        entry->sessions.append(Session{session, agents, attached});
}

void FakeCoordinatorService::addLog(const Json &entry)
{
    m_logs.append(entry);
}

void FakeCoordinatorService::addScheduledTask(const Json &task)
{
    m_tasks.append(task);
    // Keeps the next id above the ones in use: after a task with id 7, a task created over HTTP
    // gets at least 8. A task without an id counts as 0 here.
    m_nextTaskId = qMax(m_nextTaskId, task.value("id", qint64(0)) + 1);
}

// Appends in call order, whereas a trigger over HTTP puts its run in front. To list seeded runs
// newest first, add the newest first.
void FakeCoordinatorService::addTaskRun(qint64 taskId, const Json &run)
{
    m_runs[taskId].append(run);
}

// Each job takes a copy of the script when it is submitted, so a change affects later submissions
// only.
void FakeCoordinatorService::setJobScript(QList<Json> answers)
{
    m_jobScript = std::move(answers);
}

int FakeCoordinatorService::jobPolls(const QString &jobId) const
{
    return m_jobs.value(jobId).polls;
}

int FakeCoordinatorService::totalJobPolls() const
{
    int total = 0;
    for (const auto &job : m_jobs)
        total += job.polls;
    return total;
}

// The next `count` submissions get `status` and leave no trace but the refusal count; after that
// they are accepted again.
void FakeCoordinatorService::refuseSubmissions(int count, int status)
{
    m_toRefuse = count;
    m_refuseStatus = status;
}

// An empty text switches the answer off. `topicFor` turns a chat session key into the topic whose
// content receives the line.
void FakeCoordinatorService::answerInChat(QString text, std::function<QString(const QString &)> topicFor)
{
    m_chatAnswer = std::move(text);
    m_topicFor = std::move(topicFor);
}

// Appends the coordinator's answer to the user's chat content. It needs both
// context.extra.chat_session_key in the submission and an X-User-Id header; if either is missing
// it does nothing, and the submission itself is unaffected.
void FakeCoordinatorService::writeChatAnswer(const RecordedRequest &request, const Json &submission,
                                             const std::string &threadId)
{
    if (!m_topicFor || !submission.is_object())
        return;
    const auto context = submission.find("context");
    if (context == submission.end() || !context->is_object())
        return;
    const auto extra = context->find("extra");
    if (extra == context->end() || !extra->is_object())
        return;
    const QString sessionKey = field(*extra, "chat_session_key");
    const QString userId = QString::fromUtf8(request.header("X-User-Id"));
    if (sessionKey.isEmpty() || userId.isEmpty())
        return;
    const QString stamp = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
    // The id and "thread_ref" both carry the thread id, so a client can match the line to its
    // submission: thread-5 gives "answer-thread-5".
    m_content.appendLine(userId, m_topicFor(sessionKey),
                         Json{{"id", "answer-" + threadId},
                              {"content", text(m_chatAnswer)},
                              {"isUser", false},
                              {"timestamp", text(stamp)},
                              {"context", Json::object()},
                              {"metadata", Json{{"sender", "coordinator"}}},
                              {"status", "sent"},
                              {"kind", "message"},
                              {"thread_ref", threadId}});
}

void FakeCoordinatorService::addAttention(const Json &entry)
{
    m_attention.append(entry);
}

void FakeCoordinatorService::addActivation(const Json &request)
{
    m_activations.append(request);
}

void FakeCoordinatorService::setFormSchema(const QString &slug, const Json &schema)
{
    m_formSchemas.insert(slug, schema);
}

// `detail` is the full message. The outbox list derives its shortened entries from it, so the body
// belongs here.
void FakeCoordinatorService::addOutboxMessage(const QString &machine, const Json &detail)
{
    if (MachineEntry *entry = findMachine(machine))
        entry->outbox.append(detail);
}

// The pointer refers into `m_machines` and must not be kept across `addMachine`, which may move
// the entries. With duplicate names the first one wins.
FakeCoordinatorService::MachineEntry *FakeCoordinatorService::findMachine(const QString &name)
{
    for (auto &machine : m_machines) {
        if (machine.name == name)
            return &machine;
    }
    return nullptr;
}

void FakeCoordinatorService::setPreviewPorts(const QString &machine, const Json &snapshot)
{
    m_previewPorts.insert(machine, snapshot);
}

// A machine without a snapshot gets a pool of ten ports, 3000 to 3009, with nothing listening.
FakeCoordinatorService::Json FakeCoordinatorService::previewPorts(const QString &machine) const
{
    return m_previewPorts.value(machine, Json{{"pool_first", 3000}, {"pool_last", 3009}, {"listeners", Json::array()}});
}

// The key, such as "box:main:0", must be built just as the overlay list route builds it, or the
// items are not found.
void FakeCoordinatorService::setOverlays(const QString &machine, const QString &session, const QString &window,
                                         const Json &items)
{
    m_overlays.insert(machine + u':' + session + u':' + window, items);
}

// The order of the checks is the precedence of the routes. Names such as "logs" or "config" are
// matched before machine names, so on those exact paths they hide a machine called the same.
ScriptedReply FakeCoordinatorService::dispatch(const RecordedRequest &request)
{
    if (auto stored = m_content.handle(request))
        return *stored;
    if (auto strategy = m_strategy.handle(request))
        return *strategy;
    if (auto artifact = m_artifacts.handle(request))
        return *artifact;
    if (auto users = m_users.handle(request))
        return *users;
    if (auto todo = m_todos.handle(request))
        return *todo;
    if (auto file = m_projectFiles.handle(request))
        return *file;
    // Empty segments are dropped, so a doubled or trailing slash does not matter. The size check
    // below makes `parts.at(1)` valid from there on.
    const QStringList parts = request.path.split(u'/', Qt::SkipEmptyParts);
    if (parts.size() < 2 || parts.at(0) != u"api")
        return notFound();
    if (request.method == u"GET" && parts.size() == 2 && parts.at(1) == u"machines") {
        Json machines = Json::array();
        for (const auto &machine : m_machines) {
            Json entry{{"name", text(machine.name)}, {"description", text(machine.description)}};
            // The key is left out, not sent empty, until a status is set.
            if (!machine.status.isEmpty())
                entry["status"] = text(machine.status);
            machines.push_back(entry);
        }
        return jsonReply(Json{{"machines", machines}});
    }
    if (request.method == u"GET" && parts.size() == 2 && parts.at(1) == u"logs") {
        Json logs = Json::array();
        for (const auto &entry : m_logs)
            logs.push_back(entry);
        return jsonReply(Json{{"logs", logs}});
    }
    if (parts.size() >= 3 && parts.at(1) == u"parvel" && parts.at(2) == u"scheduler")
        return schedulerRoute(parts.mid(3), request);
    if (request.method == u"GET" && parts.size() == 2 && parts.at(1) == u"config")
        return jsonReply(Json::object());
    if (request.method == u"POST" && parts.size() == 3 && parts.at(1) == u"audio" && parts.at(2) == u"upload") {
        const QByteArray sha = QCryptographicHash::hash(request.body, QCryptographicHash::Sha256).toHex();
        // `m_nextId` is shared by audio keys, submissions and triggered runs, so the numbers of
        // one kind can have gaps.
        return jsonReply(Json{{"r2_key", "audio/" + std::to_string(m_nextId++) + ".m4a"},
                              {"bytes", request.body.size()},
                              {"sha256", sha.toStdString()}});
    }
    // `agentsRoute` compares the full path, while the two routes after it get the path without its
    // first two segments.
    if (auto reply = agentsRoute(parts, request))
        return *reply;
    // "talvik" is a route prefix and can also be a machine name: if both routes decline, the
    // request goes on to `machineRoute`.
    if (parts.at(1) == u"talvik") {
        if (auto reply = homeRoute(parts.mid(2), request))
            return *reply;
        if (auto reply = chatDocumentRoute(parts.mid(2), request))
            return *reply;
    }
    const QString machineName = parts.at(1);
    // May be null. The name is passed along as well, because several machine routes work without a
    // registered machine.
    MachineEntry *machine = findMachine(machineName);
    return machineRoute(machine, machineName, parts.mid(2), request);
}

// `machine` is null for an unregistered name. Routes above the null check use only `machineName`
// and the shared lists; a route that reads the machine's own data must stay below it.
ScriptedReply FakeCoordinatorService::machineRoute(MachineEntry *machine, const QString &machineName,
                                                   const QStringList &rest, const RecordedRequest &request)
{
    const QString route = rest.join(u'/');
    const bool get = request.method == u"GET";
    const bool post = request.method == u"POST";

    // The machine's transcription of an uploaded voice note: a made-up text
    // that names the size of the audio part.
    if (post && (route == u"transcribe/single" || route == u"transcribe/compare")) {
        const std::string text =
            "Stand-in transcript of " + std::to_string(request.body.size()) + " bytes of audio";
        const Json single{{"transcript", text}, {"error", nullptr}, {"duration_ms", 420}};
        if (route == u"transcribe/single")
            return jsonReply(Json{{"transcript", text}});
        // Both keys carry the same result, so a comparison shows no difference.
        return jsonReply(Json{{"deepgram", single}, {"whisper", single}});
    }
    if (post && route == u"process-content") {
        // Comes before the body is parsed or stored, so a refused submission is neither recorded
        // nor logged and uses up no id.
        if (m_toRefuse > 0) {
            --m_toRefuse;
            ++m_refused;
            return jsonReply(Json{{"detail", "coordinator unavailable"}}, m_refuseStatus);
        }
        const Json body = parsed(request.body);
        m_submissions.append(body);
        logSubmission(request, body);
        // One number serves both ids: 5 gives thread-5 and job-5.
        const int n = m_nextId++;
        const std::string threadId = "thread-" + std::to_string(n);
        const std::string jobId = "job-" + std::to_string(n);
        Json answer{{"thread_id", threadId}, {"status", "pending"}};
        std::function<void()> answerInChat;
        // Captures copies of the request, body and thread id, because the answer may be written
        // long after this call has returned.
        if (!m_chatAnswer.isEmpty())
            answerInChat = [this, request, body, threadId] { writeChatAnswer(request, body, threadId); };
        // With a job the chat answer waits for the poll that reports completion. Without one there
        // is nothing to poll, so it is written before the reply is sent.
        if (!m_withoutJob) {
            answer["job_id"] = jobId;
            m_jobs.insert(QString::fromStdString(jobId), Job{m_jobScript, 0, false, std::move(answerInChat)});
        } else if (answerInChat) {
            answerInChat();
        }
        ScriptedReply reply = jsonReply(answer);
        reply.delayMs = m_submissionDelayMs;
        return reply;
    }
    // Jobs are found by id alone; the machine in the path is not compared.
    if (rest.size() >= 2 && rest.at(0) == u"jobs") {
        auto it = m_jobs.find(rest.at(1));
        if (it == m_jobs.end())
            return notFound();
        // The flag overrides the script from the next poll on, so a job cancelled before
        // completion no longer writes its chat answer.
        if (post && rest.size() == 3 && rest.at(2) == u"cancel") {
            it->cancelled = true;
            return jsonReply(Json{{"status", "cancelled"}});
        }
        if (!get || rest.size() != 2)
            return notFound();
        // The last step repeats: with two steps, polls 0, 1, 2 and 3 read steps 0, 1, 1 and 1. An
        // empty script gives index -1, for which `value()` falls back to an empty object.
        Json job = it->cancelled ? Json{{"status", "cancelled"}}
                                 : it->script.value(qMin(it->polls, int(it->script.size()) - 1), Json::object());
        job["job_id"] = text(rest.at(1));
        ++it->polls;
        // `std::exchange` clears the callback before it runs, so later polls that also say
        // completed do not write the answer again.
        if (job.value("status", "") == "completed" && it->onCompleted)
            std::exchange(it->onCompleted, {})();
        ScriptedReply reply = jsonReply(job);
        reply.delayMs = m_jobDelayMs;
        // Requests waiting at once: counted from arrival to answer.
        ++m_inFlight;
        m_maxConcurrent = qMax(m_maxConcurrent, m_inFlight);
        // The count drops once the reply's delay has passed. Using the server as context cancels
        // the timer when the server is destroyed, so the lambda cannot run after that.
        QTimer::singleShot(m_jobDelayMs, m_http.get(), [this] { --m_inFlight; });
        return reply;
    }
    if (rest.size() >= 2 && rest.at(0) == u"ports" && rest.at(1) == u"preview") {
        if (get && rest.size() == 2)
            return jsonReply(previewPorts(machineName));
        if (post && rest.size() == 4 && rest.at(3) == u"kill") {
            // A working copy: the stored snapshot changes only through the insert below, so a port
            // that is not found leaves it as it was.
            Json pool = previewPorts(machineName);
            Json kept = Json::array();
            bool found = false;
            for (const auto &listener : pool["listeners"]) {
                // A listener without "port" counts as port 0.
                if (listener.value("port", 0) == rest.at(2).toInt())
                    found = true;
                else
                    kept.push_back(listener);
            }
            if (!found)
                return jsonReply(Json{{"detail", "no process on that port"}}, 404);
            pool["listeners"] = kept;
            m_previewPorts.insert(machineName, pool);
            return jsonReply(Json{{"ok", true}, {"port", rest.at(2).toInt()}});
        }
    }
    if (machineName == u"talvik" && rest.size() >= 2 && rest.at(0) == u"attention") {
        if (get && rest.at(1) == u"pending")
        {
            Json entries = Json::array();
            for (const auto &entry : m_attention)
                entries.push_back(entry);
            return jsonReply(Json{{"entries", entries}});
        }
        if (post && rest.size() == 3 && rest.at(2) == u"ack") {
            // Removes every entry with this id and answers ok even when there was none, unlike the
            // activation grant below, which answers 404.
            m_attention.removeIf([&](const Json &entry) { return field(entry, "id") == rest.at(1); });
            return jsonReply(Json{{"ok", true}});
        }
    }
    if (machineName == u"talvik" && get && route == u"agents/activation-pending") {
        Json requests = Json::array();
        // Any other status, or none, gives an empty list rather than an error.
        if (request.query().queryItemValue(u"status"_qs) == u"pending") {
            for (const auto &entry : m_activations)
                requests.push_back(entry);
        }
        return jsonReply(Json{{"requests", requests}});
    }
    if (machineName == u"talvik" && post && rest.size() == 3 && rest.at(0) == u"agents"
        && rest.at(1) == u"activation-grant") {
        const qsizetype before = m_activations.size();
        m_activations.removeIf([&](const Json &entry) { return field(entry, "id") == rest.at(2); });
        // An unchanged size means that no request had this id. A second grant for the same id
        // therefore gets 404 and records no decision.
        if (m_activations.size() == before)
            return notFound();
        Json decision = parsed(request.body);
        // The id from the path replaces any "id" in the body, so the recorded decision names the
        // request that was removed.
        decision["id"] = text(rest.at(2));
        m_activationDecisions.append(decision);
        return jsonReply(Json{{"ok", true}});
    }
    if (get && rest.size() == 3 && rest.at(0) == u"forms" && rest.at(2) == u"schema") {
        const auto found = m_formSchemas.constFind(rest.at(1));
        return found == m_formSchemas.constEnd() ? notFound() : jsonReply(*found);
    }
    if (machineName == u"talvik" && post
        && (route == u"chat/answer" || route == u"chat/action"
            || (rest.size() == 3 && rest.at(0) == u"rfv" && rest.at(2) == u"answer"))) {
        // Acknowledged only: this route changes no state.
        return jsonReply(Json{{"ok", true}});
    }
    if (machineName == u"talvik" && post && route == u"exchange/upload") {
        const QString subpath = request.query().queryItemValue(u"subpath"_qs, QUrl::FullyDecoded);
        ExchangeUpload upload;
        upload.subpath = subpath;
        upload.overwrite = request.query().queryItemValue(u"overwrite"_qs) == u"true";
        // Fills the upload in place; without a file part the request gets 422 and nothing is
        // stored.
        if (!readMultipartFile(request, upload.filename, upload.bytes))
            return jsonReply(Json{{"detail", "no file part"}}, 422);
        m_exchangeUploads.append(std::move(upload));
        // The answered path ends in "upload" whatever the file was called: subpath "a" gives
        // "/opt/projects/exchange/a/upload".
        return jsonReply(Json{{"path", text(u"/opt/projects/exchange/"_qs + subpath + u"/upload"_qs)},
                              {"url", text(u"/exchange/"_qs + subpath + u"/upload"_qs)}});
    }
    // From here on `machine` may be used without a check.
    if (!machine)
        return notFound();
    if (get && route == u"health")
        return machine->healthy ? jsonReply(Json{{"status", "ok"}}) : jsonReply(Json{{"status", "down"}}, 503);
    if (get && route == u"tmux/sessions") {
        Json sessions = Json::array();
        // The number of windows is taken from the number of agents, one window for each.
        for (const auto &session : machine->sessions)
            sessions.push_back(Json{{"name", text(session.name)},
                                    {"windows", session.agents.size()},
                                    {"attached", session.attached}});
        return jsonReply(Json{{"sessions", sessions}});
    }
    if (get && route == u"tmux/agents") {
        const QString asked = request.query().queryItemValue(u"session"_qs);
        Json agents = Json::array();
        for (const auto &session : machine->sessions) {
            // No session asked for means the agents of all sessions. An unknown session gives an
            // empty list, not a 404.
            if (asked.isEmpty() || session.name == asked) {
                for (const auto &agent : session.agents)
                    agents.push_back(agent);
            }
        }
        Json answer{{"agents", agents}};
        if (!asked.isEmpty())
            answer["session"] = text(asked);
        return jsonReply(answer);
    }
    if (post && route == u"tmux/send")
        return jsonReply(Json{{"ok", true}});
    if (get && route == u"tmux/capture") {
        const QString target = request.query().queryItemValue(u"target"_qs, QUrl::FullyDecoded);
        return jsonReply(Json{{"output", text(u"$ tmux attach -t "_qs + target + u"\nready on "_qs + machineName)}});
    }
    if (get && route == u"tmux/overlay/list") {
        const QUrlQuery query = request.query();
        const QString pane = machineName + u':' + query.queryItemValue(u"session"_qs, QUrl::FullyDecoded) + u':'
                             + query.queryItemValue(u"window"_qs, QUrl::FullyDecoded);
        // The answer is the bare stored value, without an enclosing object, and an empty array
        // when nothing was set.
        return jsonReply(m_overlays.value(pane, Json::array()));
    }
    if (get && route == u"outbox/list") {
        const QString state = request.query().queryItemValue(u"state"_qs);
        const QString severity = request.query().queryItemValue(u"severity"_qs);
        Json messages = Json::array();
        for (const auto &detail : machine->outbox) {
            // The filters combine, and an absent one lets everything through. A message without
            // the field fails a filter that is given.
            if ((state.isEmpty() || field(detail, "state") == state)
                && (severity.isEmpty() || field(detail, "severity") == severity)) {
                // Works on a copy, so the stored message keeps its full body for the message
                // route. The list carries only the first 80 characters.
                Json entry = detail;
                entry.erase("body");
                entry.erase("raw_body");
                entry["body_preview"] = text(field(detail, "body").left(80));
                messages.push_back(entry);
            }
        }
        return jsonReply(Json{{"messages", messages}});
    }
    if (rest.size() >= 4 && rest.at(0) == u"outbox" && rest.at(1) == u"message") {
        for (auto &detail : machine->outbox) {
            // Slug and id must both match, so the same id may occur under different slugs.
            if (field(detail, "slug") != rest.at(2) || field(detail, "id") != rest.at(3))
                continue;
            if (get && rest.size() == 4)
                return jsonReply(detail);
            if (post && rest.size() == 5 && rest.at(4) == u"handle") {
                // Changes the stored message, so the "state" filter of the list sees it at once.
                detail["state"] = "handled";
                return jsonReply(Json{{"ok", true}});
            }
        }
        return notFound();
    }
    return notFound();
}

ScriptedReply FakeCoordinatorService::schedulerRoute(const QStringList &rest, const RecordedRequest &request)
{
    const QString &method = request.method;
    if (method == u"GET" && rest == QStringList{u"status"_qs})
        return jsonReply(m_schedulerStatus);
    if (rest.isEmpty() || rest.at(0) != u"tasks")
        return notFound();
    if (rest.size() == 1) {
        if (method == u"GET") {
            Json tasks = Json::array();
            for (const auto &task : m_tasks)
                tasks.push_back(task);
            return jsonReply(Json{{"tasks", tasks}});
        }
        if (method == u"POST") {
            Json task = parsed(request.body);
            if (!task.is_object())
                return jsonReply(Json{{"detail", "body must be a JSON object"}}, 422);
            // Set after parsing, so an id or "enabled" sent by the client is overwritten: a new
            // task starts enabled under a fresh id.
            task["id"] = m_nextTaskId++;
            task["enabled"] = true;
            m_tasks.append(task);
            return jsonReply(task, 201);
        }
        return notFound();
    }
    bool ok = false;
    const qint64 id = rest.at(1).toLongLong(&ok);
    const auto found = std::find_if(m_tasks.begin(), m_tasks.end(),
                                    [&](const Json &task) { return task.value("id", qint64(-1)) == id; });
    // `ok` matters because a failed conversion gives 0: without the check, "abc" would find a task
    // with id 0.
    if (!ok || found == m_tasks.end())
        return notFound();
    if (rest.size() == 2 && method == u"PATCH") {
        const Json changes = parsed(request.body);
        // Mentioning "name" is enough to be refused, even with the current value, and none of the
        // other changes are applied.
        if (!changes.is_object() || changes.contains("name"))
            return jsonReply(Json{{"detail", "a task's name cannot change"}}, 422);
        // Merges at the top level: keys in the request replace the stored ones, and the others
        // stay.
        found->update(changes);
        return jsonReply(*found);
    }
    if (rest.size() == 2 && method == u"DELETE") {
        // `found` is invalid after this. The runs go too, so that none are left under an id that
        // no longer has a task.
        m_tasks.erase(found);
        m_runs.remove(id);
        return ScriptedReply::empty(204);
    }
    // Only the exact text "true" enables the task; any other value, or a missing item, disables
    // it.
    if (rest.size() == 3 && rest.at(2) == u"toggle" && method == u"PATCH") {
        (*found)["enabled"] = request.query().queryItemValue(u"enabled"_qs) == u"true";
        return jsonReply(*found);
    }
    if (rest.size() == 3 && rest.at(2) == u"trigger" && method == u"POST") {
        // Started now, as the scheduler stamps a run.
        const Json run{{"id", m_nextId++},
                       {"task_id", id},
                       {"status", "running"},
                       {"started_at", QDateTime::currentDateTimeUtc().toString(Qt::ISODate).toStdString()},
                       {"triggered_by", "manual"}};
        // In front, so the list reads newest first. "last_run" is a separate copy, so a later
        // change to one does not show in the other.
        m_runs[id].prepend(run);
        (*found)["last_run"] = run;
        return jsonReply(Json{{"ok", true}});
    }
    if (rest.size() == 3 && rest.at(2) == u"runs" && method == u"GET") {
        Json runs = Json::array();
        // `value()` gives an empty list for a task that has never run, so the answer is an empty
        // array.
        for (const auto &run : m_runs.value(id))
            runs.push_back(run);
        return jsonReply(Json{{"runs", runs}});
    }
    return notFound();
}

} // namespace testing
