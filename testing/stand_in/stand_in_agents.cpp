#include "testing/stand_in/stand_in_agents.h"

#include "testing/stand_in/png_bytes.h"

#include "testing/fake_coordinator_service.h"
#include "testing/fake_fleet_content_service.h"

#include "halvo_ai_kavra_app/preferences/services/chat_history_service.h"
#include "halvo_ai_kavra_app/preferences/state/current_document_view_notifier.h"
#include "halvo_pluggable_ui/chat/chat_message.h"
#include "halvo_pluggable_ui/documents/document_view_state.h"
#include "halvo_pluggable_ui/documents/markdown_sections.h"

#include "testing/fake_http_service.h"

#include <QDateTime>
#include <QImage>
#include <QPainter>
#include <QUrl>
#include <QPdfWriter>

namespace testing {

namespace {

const char *kQuestionBody = R"(---
id: q-deploy
severity: question
sections:
  - type: markdown
    content: "Der Build **2025.03** ist grün. Bevor ich ausrolle, brauche ich ein paar Entscheidungen."
  - type: choice
    field: target
    label: Zielumgebung
    options: [staging, production]
  - type: multi_choice
    field: notify
    label: Wen benachrichtigen?
    options: [Team, Support, Kunden]
    optional: true
  - type: free_text
    field: note
    label: Hinweis für das Changelog
    placeholder: Was ist neu?
    min_lines: 2
    max_lines: 5
    optional: true
  - type: confirm
    field: migrate
    label: Datenbank-Migration jetzt ausführen?
    confirm_label: Ausführen
    deny_label: Später
  - type: form
    field: window
    label: Wartungsfenster
    schema:
      type: object
      properties:
        start:
          type: string
          title: Beginn
        minutes:
          type: integer
          title: Dauer (Minuten)
      required: [start]
  - type: form
    field: rollback
    label: Rollback-Plan
    form: rollback-plan
    form_version: "2"
  - type: rating
    field: mood
---
# Ausrollen von 2025.03

Bitte beantworte die Fragen unten.
)";

// A small picture of the exchange folder: a coloured card with a caption.
QByteArray activityPicture(const QColor &color, const QString &caption)
{
    QImage image(320, 200, QImage::Format_RGB32);
    image.fill(color);
    QPainter painter(&image);
    painter.setPen(Qt::white);
    QFont font = painter.font();
    font.setPixelSize(28);
    font.setBold(true);
    painter.setFont(font);
    painter.drawText(image.rect(), Qt::AlignCenter, caption);
    painter.end();
    return pngBytes(image);
}

} // namespace

void seedAgentActivity(FakeCoordinatorService &coordinator)
{
    using Json = FakeCoordinatorService::Json;
    coordinator.setWorkerQueue(
        {Json{{"session", "coordination-tarvek-olund"},
              {"running", 1},
              {"queued", 2},
              {"jobs", Json::array({Json{{"status", "running"}, {"description", "Release-Notes für 2025.03 schreiben"}},
                                    Json{{"status", "pending"}, {"description", "Zertifikat von preview-03 erneuern"}},
                                    Json{{"status", "pending"}, {"description", "Backlog nach Duplikaten durchsuchen"}}})}},
         Json{{"session", "worker-build-7"},
              {"running", 2},
              {"queued", 0},
              {"jobs", Json::array({Json{{"status", "running"}, {"description", "Integrationstests auf orlek"}},
                                    Json{{"status", "running"}, {"description", "Artefakt signieren und hochladen"}},
                                    Json{{"status", "failed"}, {"description", "Lint der Web-Oberfläche"}},
                                    Json{{"status", "completed"}, {"description", "Abhängigkeiten aktualisiert"}}})}},
         Json{{"session", "worker-docs-2"}, {"running", 0}, {"queued", 0}, {"jobs", Json::array()}}});

    coordinator.addExchangeFile(u"last-interactions/login-form.png"_qs,
                                activityPicture(QColor(0x1E, 0x88, 0xE5), u"Login"_qs), "image/png");
    coordinator.addExchangeFile(u"webview-capture/s1/post-01/page.png"_qs,
                                activityPicture(QColor(0x43, 0xA0, 0x47), u"Capture"_qs), "image/png");
    coordinator.addExchangeFile(u"last-interactions/report.pdf"_qs, QByteArray("%PDF-1.4\n% stand-in\n"),
                                "application/pdf");
    const QString base = coordinator.baseUrl().toString(QUrl::StripTrailingSlash);
    const std::string picture = (base + u"/api/talvik/exchange/raw/last-interactions/login-form.png"_qs).toStdString();
    const std::string capture =
        (base + u"/api/talvik/exchange/file?subpath=webview-capture%2Fs1%2Fpost-01%2Fpage.png"_qs).toStdString();
    const std::string report = (base + u"/api/talvik/exchange/raw/last-interactions/report.pdf"_qs).toStdString();

    const QDateTime now = QDateTime::currentDateTimeUtc();
    int minutes = 0;
    const auto entry = [&](const char *source, std::string summary, const char *session, int status,
                           const char *method, const char *path) {
        Json json{{"summary", summary},
                  {"chat_session", session},
                  {"status", status},
                  {"created_at", now.addSecs(-60 * (minutes += 3)).toString(Qt::ISODate).toStdString()},
                  {"method", method},
                  {"path", path}};
        if (source)
            json["source"] = source;
        return json;
    };
    const auto add = [&](Json json) { coordinator.addOperatorActivity(json); };

    Json feedback = entry("chat",
                          "## Bug Feedback\n\n## Operator\nDer Speichern-Knopf im Login-Formular reagiert nicht.\n"
                          "Nach dem zweiten Klick kommt ein weisser Bildschirm.\n\n## Screenshot\n`login-form.png`",
                          "coordination-tarvek-olund", 200, "POST", "/api/talvik/process-content");
    feedback["attachments_json"] = Json::array({picture}).dump();
    add(feedback);
    add(entry("voice-audio", "Erinnere mich morgen an das Zertifikat von preview-03.", "coordination-tarvek-olund",
              200, "POST", "/api/talvik/process-content"));
    add(entry("chat", "Bitte fasse die offenen Requirements von halvo-login zusammen.", "coordination-tarvek-olund",
              200, "POST", "/api/talvik/process-content"));
    // The same submission twice: listed once.
    add(entry("chat", "  Bitte fasse die offenen Requirements von halvo-login zusammen.", "coordination-tarvek-olund",
              200, "POST", "/api/talvik/process-content"));
    add(entry("tmux-send", "npm run test -- --watch=false", "orlek:build", 200, "POST", "/api/orlek/tmux/send"));
    add(entry("overlay", "Ja, ausrollen", "", 200, "POST", "/api/talvik/chat/action"));
    add(entry("job-answer", "Staging zuerst, dann Produktion.", "", 200, "POST", "/api/talvik/jobs/job-12/answer"));
    add(entry("form", "{\"target\": \"staging\", \"migrate\": true}", "", 204, "POST",
              "/api/talvik/outbox/release-worker/q-deploy/handle"));
    Json upload = entry("upload", "Screenshot der Web-Capture und Bericht", "webview-capture", 200, "POST",
                        "/api/talvik/exchange/upload");
    upload["attachments_json"] = Json::array({capture, report}).dump();
    add(upload);
    add(entry("artifact", "Requirement R12 von halvo-login als erledigt markiert", "artifact:velmora/halvo-login", 200,
              "PATCH", "/api/talvik/artifacts/velmora/halvo-login/requirements/R12"));
    add(entry("external-feedback", "Kundin meldet: Export nach PDF bricht ab.", "", 502, "POST",
              "/api/talvik/feedback/external"));
    add(entry("chat-answer", "Option B", "coordination-tarvek-olund", 200, "POST", "/api/talvik/chat/answer"));
    add(entry("chat-session", "", "coordination-tarvek-olund", 200, "GET", "/api/talvik/chat-sessions/current"));
    add(entry("chat-history-write", "", "coordination-tarvek-olund", 200, "POST",
              "/api/talvik/user-prefs/demo/chat-coordination-tarvek-olund"));
    add(entry("user-pref", "", "", 200, "PUT", "/api/talvik/user-prefs/demo/pinned-plugins"));
    add(entry("user-pref", "", "", 200, "PUT", "/api/talvik/user-prefs/demo/font-prefs"));
    Json broken = entry(nullptr, "Unbekannte Quelle mit kaputtem Anhang", "", 0, "POST", "/api/talvik/misc");
    broken["attachments_json"] = "not json";
    add(broken);
}

void seedGoalsChat(FakeCoordinatorService &coordinator, const QString &userId)
{
    const QString subpath = u"chat-attachments/"_qs
                            + halvo_ai_kavra_app::ChatHistoryService::topicFor(u"plugin:goals"_qs)
                            + u"/burndown.png"_qs;
    coordinator.addExchangeFile(subpath, activityPicture(QColor(0x8E, 0x24, 0xAA), u"Burndown"_qs), "image/png");
    const QString url = coordinator.baseUrl().toString(QUrl::StripTrailingSlash) + u"/api/talvik/exchange/raw/"_qs + subpath;
    halvo_pluggable_ui::ChatMessage answer;
    answer.id = u"goals-burndown"_qs;
    answer.content = u"Hier der Burndown der Quartalsziele: zwei Ziele liegen hinter dem Plan."_qs;
    answer.timestamp = QDateTime::currentDateTime().addSecs(-3 * 3600);
    answer.metadata = FakeCoordinatorService::Json{
        {"attachments",
         FakeCoordinatorService::Json::array(
             {{{"url", url.toStdString()}, {"name", "burndown.png"}, {"mime_type", "image/png"}}})}};
    coordinator.content().appendLine(userId, halvo_ai_kavra_app::ChatHistoryService::topicFor(u"plugin:goals"_qs),
                                     answer.toJson());
}

void seedAgentInbox(FakeCoordinatorService &coordinator)
{
    using Json = FakeCoordinatorService::Json;
    const double now = double(QDateTime::currentSecsSinceEpoch());
    coordinator.addOutboxMessage(
        QStringLiteral("talvik"),
        Json{{"slug", "release-worker"}, {"id", "r-101"}, {"severity", "info"}, {"audience", "coordinator"},
             {"subject", "Nächtlicher Build fertig"}, {"state", "open"}, {"modified_at", now - 3600},
             {"body", "Alle 412 Tests sind grün; das Artefakt liegt im Exchange-Ordner."}});
    coordinator.addOutboxMessage(
        QStringLiteral("talvik"),
        Json{{"slug", "infra-worker"}, {"id", "b-7"}, {"severity", "blocker"}, {"audience", "coordinator"},
             {"subject", "Zertifikat läuft in 3 Tagen ab"}, {"state", "open"}, {"modified_at", now - 600},
             {"body", "Das TLS-Zertifikat von preview-03 läuft ab. Ich brauche die Freigabe für die Erneuerung."}});
    coordinator.addOutboxMessage(QStringLiteral("talvik"),
                                 Json{{"slug", "release-worker"}, {"id", "q-deploy"}, {"severity", "question"},
                                      {"audience", "coordinator"}, {"subject", "Ausrollen von 2025.03"},
                                      {"state", "open"}, {"modified_at", now - 120},
                                      {"body", "Bitte beantworte die Fragen zum Ausrollen."},
                                      {"raw_body", kQuestionBody}});
    coordinator.setFormSchema(
        QStringLiteral("rollback-plan"),
        Json{{"type", "object"},
             {"properties",
              Json{{"strategy", Json{{"type", "string"}, {"title", "Strategie"}, {"enum", Json::array({"revert", "hotfix"})}}},
                   {"owner", Json{{"type", "string"}, {"title", "Verantwortlich"}}}}}});
    coordinator.addActivation(Json{{"id", "act-1"},
                                   {"title", "Gateway-Zugang für den Build-Agenten"},
                                   {"body", "Der Agent möchte das Artefakt-Repository über das Gateway lesen."},
                                   {"detail", "Dienst: artifact-store · geschätzt 40 Aufrufe"},
                                   {"agent_id", "orlek/build-agent"},
                                   {"kind", "gateway"}});
    coordinator.addActivation(Json{{"id", "act-2"},
                                   {"title", "Schreibrecht auf den Kalender"},
                                   {"body", "Zum Eintragen des Wartungsfensters."},
                                   {"agent_id", "talvik/concierge"}});
}

QByteArray standInPdf(int pages, int noiseSide)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setTitle(QStringLiteral("Architekturentscheidung"));
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setResolution(72);
        QPainter painter(&writer);
        for (int page = 1; page <= pages; ++page) {
            if (page > 1)
                writer.newPage();
            QFont heading = painter.font();
            heading.setPixelSize(28);
            heading.setBold(true);
            painter.setFont(heading);
            painter.drawText(QRect(40, 40, 500, 40), Qt::AlignLeft, QStringLiteral("Entscheidung ADR-%1").arg(page));
            QFont body = painter.font();
            body.setPixelSize(13);
            body.setBold(false);
            painter.setFont(body);
            for (int line = 0; line < 24; ++line)
                painter.drawText(40, 120 + line * 22,
                                 QStringLiteral("Zeile %1 der Seite %2: Begründung, Optionen und Folgen.")
                                     .arg(line + 1)
                                     .arg(page));
            painter.setPen(QPen(QColor(0x1e, 0x88, 0xe5), 3));
            painter.drawRect(40, 700, 515, 60);
            painter.drawText(QRect(40, 700, 515, 60), Qt::AlignCenter, QStringLiteral("Seite %1 von %2").arg(page).arg(pages));
            if (noiseSide > 0) {
                // Noise does not compress: each page carries its full size.
                QImage noise(noiseSide, noiseSide, QImage::Format_RGB32);
                quint32 state = 2463534242u + quint32(page);
                for (int y = 0; y < noiseSide; ++y) {
                    auto *line = reinterpret_cast<QRgb *>(noise.scanLine(y));
                    for (int x = 0; x < noiseSide; ++x) {
                        state ^= state << 13;
                        state ^= state >> 17;
                        state ^= state << 5;
                        line[x] = 0xff000000u | (state & 0xffffffu);
                    }
                }
                painter.drawImage(QRect(40, 620, 60, 60), noise);
            }
        }
    }
    return buffer.data();
}

QByteArray standInPng()
{
    QImage image(480, 300, QImage::Format_ARGB32);
    image.fill(QColor(0xf5, 0xf7, 0xfb));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const QList<int> values{40, 90, 65, 140, 120, 180, 160};
    for (qsizetype i = 0; i < values.size(); ++i) {
        painter.setBrush(QColor(0x1e, 0x88, 0xe5));
        painter.setPen(Qt::NoPen);
        painter.drawRoundedRect(QRectF(40 + i * 60, 260 - values.at(i), 40, values.at(i)), 4, 4);
    }
    painter.setPen(QColor(0x33, 0x33, 0x33));
    painter.drawText(QRect(0, 8, 480, 24), Qt::AlignCenter, QStringLiteral("Antwortzeiten pro Woche"));
    painter.end();
    return pngBytes(image);
}

namespace {

const QString kRolloutPath = QStringLiteral("/opt/projects/chat-sessions/coordination-tarvek-olund/concept-rollout.md");

QString rolloutConcept()
{
    return QStringLiteral("# Rollout 2025.03\n\nDer Rollout geht in drei Schritten.\n\n"
                          "## Schritt 1: Staging\n\nBuild auf Staging, Smoke-Tests, "
                          "Freigabe durch das Team.\n\n## Schritt 2: Canary\n\n"
                          "Zehn Prozent der Nutzer für einen Tag.\n\n"
                          "## Schritt 3: Produktion\n\n- Migration ausführen\n"
                          "- Monitoring beobachten\n- Changelog veröffentlichen\n");
}

} // namespace

void seedScreenAgentComments(FakeCoordinatorService &coordinator, const QString &userId)
{
    using halvo_pluggable_ui::DocComment;
    const QString documentPath = halvo_ai_kavra_app::CurrentDocumentViewNotifier::relativiseChatSessionsPath(kRolloutPath);
    halvo_pluggable_ui::DocumentViewState state = halvo_pluggable_ui::DocumentViewState::empty(documentPath);
    QString canary;
    for (const halvo_pluggable_ui::MdSection &section : halvo_pluggable_ui::splitMarkdownSections(rolloutConcept()).sections) {
        if (section.title.contains(u"Canary"))
            canary = section.anchor;
    }
    const QDateTime now = QDateTime::currentDateTimeUtc();
    state.comments.append({canary,
                           {DocComment{u"c-canary-1"_qs, u"Zehn Prozent sind zu viel für den ersten Tag, lieber fünf."_qs,
                                       now.addSecs(-2 * 3600), now.addSecs(-2 * 3600)},
                            DocComment{u"c-canary-2"_qs, u"Rollback-Plan für den Canary ergänzen."_qs,
                                       now.addSecs(-40 * 60), now.addSecs(-40 * 60)}}});
    coordinator.content().putDocument(
        userId, u"document-view/"_qs + halvo_pluggable_ui::sanitiseDocumentPath(documentPath), state.toJson());
}

void seedScreenAgent(FakeCoordinatorService &coordinator, QObject *owner)
{
    using Json = FakeCoordinatorService::Json;
    const QString topic = QStringLiteral("chat-coordination-tarvek-olund");
    coordinator.pinChatDocument(topic,
                                Json{{"path", kRolloutPath.toStdString()},
                                     {"title", "Konzept: Rollout 2025.03"},
                                     {"mime_type", "text/markdown"}},
                                rolloutConcept().toUtf8());
    coordinator.pinChatDocument(topic,
                                Json{{"path", "/opt/projects/chat-sessions/coordination-tarvek-olund/ADR Entscheidungen.PDF"},
                                     {"title", "Architekturentscheidungen"},
                                     {"mime_type", "application/pdf"}},
                                standInPdf(3));
    coordinator.pinChatDocument(topic,
                                Json{{"path", "/opt/projects/chat-sessions/coordination-tarvek-olund/latency-chart.png"},
                                     {"title", "Antwortzeiten"},
                                     {"mime_type", "image/png"}},
                                standInPng());

    // Two web previews, each a small page on a loopback server of its own.
    Json listeners = Json::array();
    const QStringList commands{QStringLiteral("vite dev"), QStringLiteral("python3 -m http.server")};
    int slot = 0;
    for (const QString &command : commands) {
        auto *server = new FakeHttpService(owner);
        const quint16 port = server->port();
        const QByteArray html = "<!doctype html><html><head><meta charset='utf-8'><title>" + command.toUtf8()
                                + "</title></head><body style='font-family:sans-serif'><h1>Preview " + command.toUtf8()
                                + "</h1><p>Served by the stand-in on port " + QByteArray::number(port) + ".</p></body></html>";
        ScriptedReply reply = ScriptedReply::text(html);
        reply.headers = {{QByteArrayLiteral("Content-Type"), QByteArrayLiteral("text/html; charset=utf-8")}};
        server->on(QStringLiteral("GET"), QStringLiteral("/"), reply);
        // The pool's entry names the server's own port, in the host name too:
        // the previews show "https://" and the host name.
        listeners.push_back(Json{{"port", port},
                                 {"slot", slot++},
                                 {"hostname", "127.0.0.1:" + std::to_string(port)},
                                 {"url", server->baseUrl().toString().toStdString() + "/"},
                                 {"pid", 4200 + slot},
                                 {"command", command.toStdString()},
                                 {"user", "operator"}});
    }
    coordinator.setPreviewPorts(QStringLiteral("talvik"),
                                Json{{"pool_first", 3000}, {"pool_last", 9000}, {"listeners", listeners}});
    coordinator.addSession(QStringLiteral("talvik"), QStringLiteral("coordination-tarvek-olund"),
                           {Json{{"name", "main"}, {"pane_id", "%7"}, {"current_command", "claude"}}}, true);
}

} // namespace testing
