/*
 * Brings up a group of fake services that agree with one another on accounts, keys and sample
 * data, and writes the settings file through which a client finds them. The constructor does
 * nearly all of this: it makes the random keys, registers the demo user, and then seeds service
 * after service with the same user id and keys. The request handlers it installs capture the
 * object and read its members when a request arrives. writeInstallation saves the preview
 * authority first and then the text from installationText, which refers to that authority by its
 * path.
 */
#include "testing/stand_in/stand_in_services.h"

#include "testing/stand_in/png_bytes.h"

#include "testing/stand_in/stand_in_agents.h"
#include "testing/stand_in/stand_in_artifacts.h"
#include "testing/stand_in/stand_in_goals.h"
#include "testing/stand_in/stand_in_home.h"
#include "testing/stand_in/stand_in_grants.h"

#include "halvo_ai_kavra_app/preferences/services/chat_history_service.h"
#include "halvo_ai_kavra_app/preferences/app_info.h"
#include "testing/stand_in/stand_in_feedback.h"
#include "testing/stand_in/stand_in_map.h"
#include "testing/stand_in/stand_in_previews.h"
#include "testing/stand_in/stand_in_studio.h"
#include "testing/stand_in/stand_in_users.h"
#include "testing/stand_in/stand_in_settings.h"

#include "halvo_base/time/timestamps.h"

#include <QBuffer>
#include <QDateTime>
#include <QImage>
#include <QPainter>

#include <QRandomGenerator>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

namespace testing {

namespace {

using Json = FakeCoordinatorService::Json;

// Draws each character independently from the system's generator. bounded() excludes its upper
// limit, so the index stays inside the alphabet, which must not be empty. A length of zero gives
// an empty string.
QString randomText(const QString &alphabet, int length)
{
    QString out;
    for (int i = 0; i < length; ++i)
        out.append(alphabet.at(QRandomGenerator::system()->bounded(int(alphabet.size()))));
    return out;
}

// The length counts hexadecimal digits, not bytes: 32 gives 32 characters, which is 128 random
// bits.
QString randomHex(int length)
{
    return randomText(u"0123456789abcdef"_qs, length);
}

// The central log's query side takes the service key, and holds a few
// measured spans of an earlier run so that its statistics show something
// before the client's own log arrives.
void seedLogQuery(FakeLogQueryServer &logs, const QString &key)
{
    logs.requireKey(key);
    const QDateTime start = QDateTime::currentDateTimeUtc().addSecs(-3600);
    // "chat.send" occurs three times, with 41, 38 and 57 ms (about 45 on average), so that a
    // statistic per event has more than one value to work with.
    const struct
    {
        const char *event;
        int durationMs;
    } spans[] = {{"startup", 812}, {"chat.send", 41}, {"chat.send", 38}, {"tmux.capture", 96}, {"chat.send", 57}};
    // Advanced by seven before each use, so the five entries lie 7, 14, 21, 28 and 35 seconds
    // after the start, in order and all in the past.
    int second = 0;
    for (const auto &span : spans) {
        logs.addEntry(Json{{"app", "halvo_stand_in"},
                           {"session_id", "stand-in-demo-run"},
                           {"level", "info"},
                           {"source", "stand_in.demo"},
                           {"event", span.event},
                           {"message", std::string("Measured ") + span.event},
                           {"ts", halvo_base::formatUtcIso(start.addSecs(second += 7)).toStdString()},
                           {"extra", Json{{"duration_ms", span.durationMs}}}});
    }
}

} // namespace

// Members are initialised in the order the class declares them, not in the order of this list.
// m_gateway takes m_gatewayAdminKey and m_ttsCache takes m_ttsKey, so each key must stay declared
// above its service in the header; otherwise the service would be given a string that is not yet
// constructed.
StandInServices::StandInServices(int jobDelayMs, QObject *parent, int vaultIterations)
    : QObject(parent)
    , m_gatewayAdminKey(u"gwadmin_"_qs + randomHex(32))
    , m_gateway(m_gatewayAdminKey)
    , m_password(randomText(u"abcdefghjkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789"_qs, 16))
    , m_operatorKey(u"halvokavra_"_qs + randomHex(32))
    , m_logKey(u"halvolog_"_qs + randomHex(32))
    , m_ttsKey(u"halvotts_"_qs + randomHex(32))
    , m_ttsCache(m_ttsKey)
    , m_swissQrKey(u"qrbill_"_qs + randomHex(32))
{
    // The id ties the demo data together: connections, agent comments, the goals chat, users,
    // attention and grants below all take it, so the user has to be added before them.
    m_userId = m_auth.addUser(demoEmail(), m_password, u"Demo Operator"_qs);

    // The alphabet leaves out i, l, o, I, O, 0 and 1, which are easily confused when a password is
    // typed by hand. The vault password is drawn separately from the account's.
    m_vaultPassword = randomText(u"abcdefghjkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789"_qs, 20);
    // The account and the entries seeded next get the same e-mail, password and iteration count.
    // Keep them equal: keys derived from differing values would not match.
    m_vault.addAccount(demoEmail(), m_vaultPassword, vaultIterations);
    // Entries for the web-page capture's vault picker.
    seedStandInVaultEntries(m_vault, demoEmail(), m_vaultPassword, vaultIterations);
    m_auth.addConnectionForUser(m_userId, u"vault_server"_qs, u"Demo vault"_qs,
                         m_vault.baseUrl().toString(QUrl::StripTrailingSlash));
    // A second vault connection whose settings are stored as JSON text,
    // remembering the demo e-mail.
    m_auth.addConnectionForUser(m_userId, u"vault_server"_qs, u"Team vault"_qs,
                         m_vault.baseUrl().toString(QUrl::StripTrailingSlash),
                         Json(Json{{"savedEmail", demoEmail().toStdString()}}.dump()));

    // The machine names recur further on: the previews are listed under talvik, the request log
    // mentions all three machines, and the gateway's pending agent belongs to the session "build"
    // on orlek. Renaming one here means renaming it there as well.
    m_coordinator.addMachine(u"talvik"_qs, u"Coordinator"_qs);
    m_coordinator.addSession(u"talvik"_qs, u"coordination"_qs,
                             {Json{{"name", "main"}, {"pane_id", "%1"}, {"current_command", "claude"}}});
    // The coordinator's agent waits in its terminal for an answer to its
    // questions.
    m_coordinator.setOverlays(
        u"talvik"_qs, u"coordination"_qs, u"main"_qs,
        Json::array({Json{{"slot_id", "main"},
                          {"title", "Rollout 2025.03: zwei Fragen vor dem Staging"},
                          {"markdown", "Der Build für Staging ist bereit. Bevor ich ihn ausrolle:\n\n"
                                       "## 1. Wann soll der Rollout auf Staging starten?\n\n"
                                       "- [ ] Sofort — der Build ist getestet\n"
                                       "- [ ] Heute Abend — nach dem Ende der Bürozeiten\n\n"
                                       "## 2. Wer gibt den Canary-Schritt frei?\n\n"
                                       "Zehn Prozent der Nutzer bekommen die neue Version für einen Tag.\n"},
                          {"etag", "rollout-1"},
                          {"ts", halvo_base::formatUtcIso(QDateTime::currentDateTimeUtc().addSecs(-240)).toStdString()}}}));
    m_coordinator.addMachine(u"parvel"_qs, u"Scheduler"_qs);
    m_coordinator.addMachine(u"orlek"_qs, u"Build machine"_qs);
    m_coordinator.addSession(u"orlek"_qs, u"build"_qs, {Json{{"name", "agent"}, {"pane_id", "%2"}}});
    // The content store here and the artifacts and users further down take the same operator key.
    // installationText writes it as default_operator_key, so a client set up from that file needs
    // one key for all three.
    m_coordinator.content().requireApiKey(m_operatorKey);

    // Something for the fleet's screens to show: a scheduled task with its
    // runs and a few entries of the request log.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // Takes an age in seconds, so a negative value lies in the future: stamp(-6 * 3600) is six
    // hours ahead. All stamps count from the one "now", which keeps their distances exact.
    const auto stamp = [&now](qint64 secondsAgo) {
        return halvo_base::formatUtcIso(now.addSecs(-secondsAgo)).toStdString();
    };
    m_coordinator.setSchedulerStatus(Json{{"running", true}, {"active_slots", 0}, {"max_slots", 2}});
    // The embedded last_run repeats the id and status of run 2 below and has to be changed
    // together with it. The next run is six hours ahead and run 2 began 18 hours ago, so they are
    // 24 hours apart, as the daily schedule asks.
    m_coordinator.addScheduledTask(Json{{"id", 1},
                                        {"name", "nightly-backup"},
                                        {"cron", "0 3 * * *"},
                                        {"task_type", "shell"},
                                        {"command", "bash /opt/scripts/backup.sh"},
                                        {"working_dir", "/opt/projects"},
                                        {"timeout_seconds", 900},
                                        {"enabled", true},
                                        {"next_run_at", stamp(-6 * 3600)},
                                        {"last_run", Json{{"id", 2}, {"task_id", 1}, {"status", "completed"}}}});
    m_coordinator.addTaskRun(1, Json{{"id", 2},
                                     {"task_id", 1},
                                     {"status", "completed"},
                                     {"started_at", stamp(18 * 3600)},
                                     {"duration_seconds", 42.5},
                                     {"output", "backup of 3 projects written"},
                                     {"triggered_by", "scheduler"}});
    // Began 24 hours before run 2. It carries an error instead of output and was triggered by
    // hand, so that both outcomes and both triggers are represented.
    m_coordinator.addTaskRun(1, Json{{"id", 1},
                                     {"task_id", 1},
                                     {"status", "failed"},
                                     {"started_at", stamp(42 * 3600)},
                                     {"duration_seconds", 3},
                                     {"error", "exit status 2"},
                                     {"triggered_by", "manual"}});
    // The three requests are one, five and fifteen minutes old. The oldest has status 500, so that
    // a failed request is among them.
    m_coordinator.addLog(Json{{"method", "GET"}, {"path", "/api/machines"}, {"machine", "talvik"},
                              {"status_code", 200}, {"timestamp", stamp(60)}});
    m_coordinator.addLog(Json{{"method", "POST"}, {"path", "/api/parvel/scheduler/tasks/1/trigger"},
                              {"machine", "parvel"}, {"status_code", 200}, {"timestamp", stamp(300)}});
    m_coordinator.addLog(Json{{"method", "GET"}, {"path", "/api/orlek/tmux/capture"}, {"machine", "orlek"},
                              {"status_code", 500}, {"timestamp", stamp(900)}});
    seedStandInMap(m_coordinator.artifacts(), m_operatorKey);
    seedStandInStudio(m_coordinator.strategy(), m_operatorKey);
    // The script has a single step, so the first state a job reports is already "completed"; the
    // delay set next holds that back.
    m_coordinator.setJobScript({Json{{"status", "completed"}, {"result", Json{{"summary", "answered in the chat"}}}}});
    m_coordinator.setJobDelayMs(jobDelayMs);
    // The client's own topicFor is passed in so that a reply's topic is worked out by the client's
    // rule. With a separate copy of that rule the two could drift apart, and replies would miss
    // the chat they belong to.
    m_coordinator.answerInChat(replyText(), &halvo_ai_kavra_app::ChatHistoryService::topicFor);
    seedAgentInbox(m_coordinator);
    seedAgentActivity(m_coordinator);
    seedScreenAgent(m_coordinator, this);
    seedScreenAgentComments(m_coordinator, m_userId);
    seedGoalsChat(m_coordinator, m_userId);
    seedStandInHome(m_coordinator);
    // Needs talvik's machine entry from above, since the constructor reads that machine's preview
    // pool, adds to it and stores it again.
    m_previews = std::make_unique<StandInPreviews>(m_coordinator);
    m_coordinator.users().requireApiKey(m_operatorKey);
    // Id, e-mail and password are those registered with the authentication service, so both
    // services describe the same account.
    seedStandInUsers(m_coordinator.users(), m_userId, demoEmail(), m_password);
    seedStandInTodos(m_coordinator);
    seedStandInProjectFiles(m_coordinator);
    seedStandInArtifacts(m_coordinator);
    seedStandInFleetParts(m_coordinator);
    seedStandInGoals(m_coordinator.artifacts());

    // Connects the two halves of the log: what a client uploads to the sink is passed to the query
    // server, which can then answer from it. The body is ingested only after the key has matched;
    // otherwise the reply is 401 and nothing is stored.
    m_logSink.onHandler(u"POST"_qs, u"/api/log/bulk"_qs, [this](const RecordedRequest &request) {
        // The whole header is compared, so the scheme must be written exactly "Bearer", followed
        // by one space and the key.
        if (request.header("Authorization") != "Bearer " + m_logKey.toUtf8())
            return ScriptedReply::json(R"({"detail":"unauthorized"})", 401);
        m_logQuery.ingestBulk(request.body);
        return ScriptedReply::empty(204);
    });
    // Queries take the same key as uploads, so the one api_key in the connection below serves
    // both.
    seedLogQuery(m_logQuery, m_logKey);
    // The connection names the sink's address because the query server is built on the sink and
    // answers there. Unlike the vault connections, this one is added by e-mail rather than by user
    // id.
    m_auth.addConnection(demoEmail(), u"log_server"_qs, u"Stand-in central log"_qs,
                         m_logSink.baseUrl().toString(QUrl::StripTrailingSlash),
                         Json{{"api_key", m_logKey.toStdString()}});

    m_chatTest.addSampleData();
    m_ttsCache.addSampleData();

    m_attention.seedDemo(m_userId);

    m_gateway.addSampleData();
    // A request of a second agent, so that the request log's agent filter
    // has something to leave out.
    m_gateway.addUsageEntry(Json{{"id", "usage-scout-1"},
                                 {"agent_id", "agent-scout"},
                                 {"service_id", "openai-tts"},
                                 {"method", "POST"},
                                 {"path", "/v1/audio/speech"},
                                 {"status_code", 200},
                                 {"latency_ms", 280},
                                 {"cost_amount", 0.0041},
                                 {"input_units", 400},
                                 {"created_at", halvo_base::formatUtcIso(QDateTime::currentDateTimeUtc().addSecs(-300))
                                                    .toStdString()},
                                 {"agent_name", "Scout"},
                                 {"service_name", "Speech synthesis"}});
    // The agent is inactive and carries the details of one open request, so there is something
    // waiting for a decision. Machine and session are those of orlek's "build" session added
    // above.
    m_gateway.addPendingAgent(u"orlek"_qs, u"build"_qs,
                              Json{{"id", "agent-linter"},
                                   {"name", "linter"},
                                   {"is_active", false},
                                   {"created_at", halvo_base::formatUtcIso(QDateTime::currentDateTimeUtc()).toStdString()},
                                   {"pending_request_id", "req-linter"},
                                   {"pending_service_id", "claude-messages"},
                                   {"pending_service_name", "Language model"},
                                   {"pending_reason", "Review the build warnings"}});

    seedStandInFeedback(m_feedback);
    seedStandInGrants(m_auth, m_userId, m_vault, demoEmail());
    // The authentication service is asked anew at each check, so a token it issues after start-up
    // is recognised too.
    m_feedback.setAppTokenCheck([this](const QString &token) { return m_auth.tokenOwner(token); });

    m_swissQrDecoder.onHandler(u"POST"_qs, u"/decode"_qs, [this](const RecordedRequest &request) {
        // The key is checked before anything else, and a mismatch gets a JSON error with status
        // 401, so a client's handling of a wrong key can be tried out.
        if (request.header("x-api-key") != m_swissQrKey.toUtf8())
            return ScriptedReply::json(R"({"ok":false,"error":"invalid api key"})", 401);
        // The uploaded code is not looked at. Reference type QRR requires a QR-IBAN, whose bank
        // number lies between 30000 and 31999; here it is 31999, the five digits after "CH44". If
        // the IBAN is replaced by an ordinary one, the reference has to change with it.
        return ScriptedReply::json(R"({"ok":true,"parsed":{
          "amount":1949.75,"currency":"CHF","iban":"CH4431999123000889012",
          "creditor":{"name":"Muster AG","street":"Seestrasse","buildingNumber":"12",
                      "postalCode":"8001","city":"Zürich","country":"CH"},
          "ultimateDebtor":{"name":"Demo Operator","street":"Bahnhofplatz","buildingNumber":"1",
                            "postalCode":"3011","city":"Bern","country":"CH"},
          "reference":{"type":"QRR","value":"210000000003139471430009017"},
          "additionalInfo":"Rechnung aus dem Stand-in"}})");
    });
    m_diagramRenderer.onAny([](const RecordedRequest &request) {
        // Only the method and the path's prefix are checked. The rest of the path is not decoded,
        // so a malformed diagram gets the drawing too.
        if (request.method != u"GET" || !request.path.startsWith(u"/img/"))
            return ScriptedReply::empty(404);
        // Whatever the diagram: one small drawing.
        QImage image(240, 120, QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setPen(QPen(QColor(0x36, 0x61, 0x8E), 3));
        // The left box spans x = 12 to 92 and the right one starts at 148, so the line from 92 to
        // 148 joins them. Its y = 60 is the middle of both: 36 + 48 / 2.
        painter.drawRoundedRect(QRect(12, 36, 80, 48), 8, 8);
        painter.drawRoundedRect(QRect(148, 36, 80, 48), 8, 8);
        painter.drawLine(92, 60, 148, 60);
        // Painting has to be finished before the image is encoded.
        painter.end();
        ScriptedReply reply;
        reply.headers = {{"Content-Type", "image/png"}};
        reply.body = pngBytes(image);
        return reply;
    });

    m_publishedCommit = halvo_ai_kavra_app::AppInfo::sourceCommit();
    // Taken once, so that repeated requests for the version record report the same build time.
    m_builtAt = halvo_base::formatUtcIso(QDateTime::currentDateTimeUtc());
    // The page the web-page capture opens first.
    m_captureStartUrl = seedStandInCapturePage(m_installSite);
    // The record is put together at each request, so a commit set later through setPublishedCommit
    // shows up in the next reply, while built_at stays as it was.
    m_installSite.onHandler(u"GET"_qs, u"/version.json"_qs, [this](const RecordedRequest &) {
        Json record = Json::object();
        if (m_publishedCommit)
            record["commit"] = m_publishedCommit->toStdString();
        record["built_at"] = m_builtAt.toStdString();
        return ScriptedReply::json(QByteArray::fromStdString(record.dump()));
    });
}

QString StandInServices::addAttentionPing(const QString &title, const QString &body)
{
    const QString id = u"stand-in-ping-"_qs + QString::number(m_nextPing++);
    // The time is given in seconds with a fraction: 1500 ms becomes 1.5.
    m_coordinator.addAttention(Json{{"id", id.toStdString()},
                                    {"created_at", double(QDateTime::currentMSecsSinceEpoch()) / 1000.0},
                                    {"title", title.toStdString()},
                                    {"body", body.toStdString()}});
    return id;
}

// Defined here, where StandInPreviews is a complete type; the header only declares it, and
// unique_ptr could not delete it there.
StandInServices::~StandInServices() = default;

// The constructor hands this same text to the coordinator as its chat answer, so a caller can
// compare a received reply with it.
QString StandInServices::replyText()
{
    return u"Stand-in-Coordinator: Nachricht erhalten. Hier antworten sonst die Agenten der Flotte."_qs;
}

// Builds the text from the running services, without checking that the authority file exists. The
// keys are random for each instance, so a file written for one instance does not fit the next.
QString StandInServices::installationText(const QString &previewAuthorityPath) const
{
    // A setting belongs to the section heading above it, so a new line has to go under the right
    // heading. Base addresses lose their trailing slash so that paths such as "/console" can be
    // appended without doubling it. The feedback key comes from the service itself, while the
    // other keys are members made at construction.
    QStringList lines;
    lines << u"; Written by the stand-in of the organisation's services."_qs
          << u"[services]"_qs
          << u"fleet_api = "_qs + m_coordinator.baseUrl().toString(QUrl::StripTrailingSlash)
          << u"auth = "_qs + m_auth.baseUrl().toString(QUrl::StripTrailingSlash)
          << u"log = "_qs + m_logSink.baseUrl().toString(QUrl::StripTrailingSlash)
          << u"install_site = "_qs + m_installSite.baseUrl().toString(QUrl::StripTrailingSlash)
          << u"chat_test = "_qs + m_chatTest.baseUrl().toString(QUrl::StripTrailingSlash)
          << u"tts = "_qs + m_ttsCache.baseUrl().toString(QUrl::StripTrailingSlash)
          << u"attention = "_qs + m_attention.baseUrl().toString(QUrl::StripTrailingSlash)
          << u"gateway = "_qs + m_gateway.baseUrl().toString(QUrl::StripTrailingSlash)
          << u"gateway_console = "_qs + m_gateway.baseUrl().toString(QUrl::StripTrailingSlash) + u"/console"_qs
          << u"feedback = "_qs + m_feedback.baseUrl().toString(QUrl::StripTrailingSlash)
          << u"swiss_qr_decoder = "_qs + m_swissQrDecoder.baseUrl().toString(QUrl::StripTrailingSlash)
          << u"diagram_renderer = "_qs + m_diagramRenderer.baseUrl().toString(QUrl::StripTrailingSlash)
          << u"vault = "_qs + m_vault.baseUrl().toString(QUrl::StripTrailingSlash)
          << u"[previews]"_qs
          << u"extra_authorities = "_qs + previewAuthorityPath
          << u"[upload]"_qs
          << u"account_id = 00000000-0000-4000-8000-000000000001"_qs
          << u"[knowledge_packs]"_qs
          << u"share_base_url = "_qs + m_coordinator.baseUrl().toString(QUrl::StripTrailingSlash) + u"/shared-packs"_qs
          << u"[todos]"_qs
          << u"operator_account_id = "_qs + m_userId
          << u"[web_capture]"_qs
          << u"start_url = "_qs + m_captureStartUrl
          << u"[keys]"_qs
          << u"default_operator_key = "_qs + m_operatorKey
          << u"log_service_key = "_qs + m_logKey
          << u"tts_key = "_qs + m_ttsKey
          << u"gateway_admin_key = "_qs + m_gatewayAdminKey
          << u"feedback_service_key = "_qs + m_feedback.managementToken()
          << u"swiss_qr_decoder_key = "_qs + m_swissQrKey;
    return lines.join(u'\n') + u'\n';
}

// Writes the authority first, so the settings file is not replaced unless the certificate it names
// has been stored. If the second step fails, the new authority file stays behind. The target
// directory must already exist.
bool StandInServices::writeInstallation(const QString &path) const
{
    const QString authorityPath = QFileInfo(path).absoluteDir().filePath(u"stand-in-preview-authority.pem"_qs);
    QSaveFile authority(authorityPath);
    if (!authority.open(QIODevice::WriteOnly))
        return false;
    // The result of write() need not be tested here: QSaveFile remembers a failed write, and
    // commit() then returns false and leaves the existing file as it was.
    authority.write(m_previews->authorityPem());
    if (!authority.commit())
        return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // Set before the text is written, so that the keys do not first land in a file with wider
    // permissions.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(installationText(authorityPath).toUtf8());
    // Only this call puts the new file in place of the old one; on the earlier returns the
    // previous settings remain.
    return file.commit();
}

} // namespace testing
