#include "halvo_ai_kavra_app/vault/grants_polling_service.h"
#include "halvo_pluggable_ui/views/kit/page_bar.h"
#include <QPointer>
#include "halvo_pwd_manager/crypto/crypto_service.h"
#include "halvo_pwd_manager/models/password_entry.h"
#include "halvo_ai_kavra_app/studio/views/entity_detail_screen.h"
#include "halvo_ai_kavra_app/studio/views/entity_list_screen.h"
#include "halvo_ai_kavra_app/studio/views/tenant_hub_screen.h"
#include "halvo_ai_kavra_app/studio/views/tenant_picker.h"
#include "grants_admin/views/audit_log_view.h"
#include "grants_admin/views/grants_list_view.h"
#include "grants_admin/views/pending_grants_screen.h"
#include "grants_admin/views/permissions_list_view.h"
#include "halvo_ai_kavra_app/agents/views/screen_agent_screen.h"
#include "halvo_ai_kavra_app/home/views/header_buttons.h"
#include "halvo_ai_kavra_app/startup/halvo_app.h"
#include "halvo_pwd_manager/state/vault_connection_manager.h"
#include "halvo_pwd_manager/views/vault_list.h"
#include "halvo_ai_kavra_app/notifications/attention_inbox_service.h"
#include "halvo_ai_kavra_app/preferences/app_info.h"
#include "halvo_ai_kavra_app/notifications/app_update_notifier.h"
#include "halvo_ai_kavra_app/coordinator/services/pending_text_submit_queue_service.h"
#include "halvo_ai_kavra_app/coordinator/state/core_providers.h"
#include "halvo_ai_kavra_app/preferences/services/storage_service.h"
#include "halvo_ai_kavra_app/preferences/state/settings_notifier.h"
#include "halvo_ai_kavra_app/voice/state/voice_agent_providers.h"
#include "halvo_ai_kavra_app/voice/views/voice_screen.h"
#include "halvo_pluggable_ui/views/kit/list_widgets.h"
#include "halvo_pluggable_ui/views/kit/markdown_view.h"
#include "halvo_pluggable_ui/views/kit/message_bar.h"
#include "halvo_pluggable_ui/views/kit/plain_label.h"
#include "halvo_pluggable_ui/views/kit/split_body.h"
#include "halvo_pluggable_ui/views/kit/color_scheme.h"
#include "halvo_pluggable_ui/views/kit/theme.h"
#include "testing/stand_in/stand_in_previews.h"
#include "testing/stand_in/stand_in_services.h"
#include "halvo_pluggable_ui/views/kit/back_steps.h"
#include "halvo_pluggable_ui/views/kit/state_marks.h"
#include "feedback_admin/views/reports_screen.h"
#include "attention_admin/views/inbox_view.h"
#include "chat_test_admin/views/run_detail_screen.h"
#include "chat_test_admin/views/test_definitions_screen.h"
#include "chat_test_admin/views/test_runs_screen.h"
#include "chat_test_admin/views/tts_cache_view.h"
#include "halvo_ai_kavra_app/auth/halvo_auth_gate.h"
#include "halvo_ai_kavra_app/startup/app_entry.h"
#include "halvo_ai_kavra_app/startup/user_scope.h"
#include "halvo_ai_kavra_app/auth/halvo_auth_session.h"
#include "halvo_ai_kavra_app/settings/views/account_screen.h"
#include "halvo_feedback/longpress/global_long_press_feedback.h"
#include "halvo_feedback/state/feedback_session.h"
#include "halvo_feedback/state/otp_auth.h"
#include "halvo_feedback/views/feedback_comment_dialog.h"
#include "halvo_feedback/views/feedback_login_dialog.h"
#include "halvo_feedback/views/halvo_feedback_overlay.h"
#include "halvo_ai_kavra_app/artifacts/views/artifacts_dialogs.h"
#include "halvo_pluggable_ui/views/kit/bottom_sheet.h"
#include "halvo_pluggable_ui/core/artifact_renderer_registry.h"
#include "halvo_ai_kavra_app/startup/installation_settings.h"
#include "halvo_ai_kavra_app/coordinator/services/transcript_history_service.h"
#include "halvo_ai_kavra_app/voice/state/voice_providers.h"
#include "halvo_ai_kavra_app/voice/state/earlier_machine_data.h"
#include <QFileInfo>
#include "halvo_pluggable_ui/views/kit/unsaved_work.h"
#include "halvo_ai_kavra_app/coordinator/state/pending_attachments_notifier.h"
#include "halvo_ai_kavra_app/coordinator/services/kavra_api_service.h"
#include "halvo_pluggable_ui/views/kit/overlay_owner.h"
#include "halvo_log/fakes/scoped_error_reporter.h"
#include "halvo_log/services/detached_task.h"
#include "halvo_log/services/halvo_log.h"
#include "halvo_pluggable_ui/chat/chat_providers.h"
#include "halvo_pluggable_ui/documents/diagram_renderer.h"
#include "halvo_pluggable_ui/toolbox/swiss_qr_decoder.h"
#include "halvo_pluggable_ui/plugins/build_context.h"
#include "halvo_pluggable_ui/plugins/navigation_item.h"
#include "halvo_pluggable_ui/plugins/ui_plugin_registry.h"
#include "halvo_pluggable_ui/views/shell/pluggable_app.h"
#include "kavra_admin/services/kavra_api_client.h"
#include "log_admin/state/log_connection_manager.h"
#include "log_admin/views/log_browser_view.h"
#include "log_admin/views/log_sessions_view.h"
#include "log_admin/views/log_stats_view.h"
#include "platform/fakes/fake_platform.h"
#include "testing/closing_ways.h"
#include "testing/page_state.h"
#include "testing/run_task.h"
#include "testing/shell_walk.h"
#include "halvo_ai_kavra_app/startup/tests/running_client.h"

#include <QAbstractButton>
#include <QApplication>
#include <QBuffer>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QAction>
#include <QImage>
#include <QLabel>
#include <QScopeGuard>
#include <QLineEdit>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QElapsedTimer>
#include <QHash>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace halvo_ai_kavra_app;
using namespace halvo_ai_kavra_app::tests;
using halvo_base::Json;
using halvo_pluggable_ui::chatProvider;
using halvo_pluggable_ui::ChatMessage;
using halvo_pluggable_ui::PluggableApp;

namespace {

int countOf(const QList<Json> &entries, const char *event)
{
    int n = 0;
    for (const Json &entry : entries)
        n += entry.value("event", "") == event ? 1 : 0;
    return n;
}

QString bearer(const testing::RecordedRequest &request)
{
    return QString::fromUtf8(request.header("Authorization"));
}

// The screen of type Screen on the shell's page at `route` (the page shown
// now when `route` is empty), or null.
template <typename Screen>
Screen *screenAt(PluggableApp *shell, const QString &route)
{
    if (!route.isEmpty())
        shell->router().go(route);
    QWidget *page = shell->currentPage();
    if (!page)
        return nullptr;
    if (auto *screen = qobject_cast<Screen *>(page))
        return screen;
    return page->findChild<Screen *>();
}

} // namespace

// The gateway's screens open from the shell and show the stand-in's
// gateway; its administration key went into the key store.
TEST(ClientStart, ShowsTheStandInsGatewayOnItsDashboard)
{
    RunningClient client;
    client.start();
    client.signIn();
    EXPECT_EQ(client.platform.keyStore->entries.value(QString::fromLatin1(InstallationSettings::kGatewayAdminKeyEntry)),
              client.standIn.gatewayAdminKey());
    PluggableApp *shell = client.startup->shell();
    ASSERT_NE(shell, nullptr);
    shell->router().go(u"/gw-dashboard"_qs);
    const auto cardValue = [&](const char *card) {
        QWidget *frame = client.window.findChild<QWidget *>(QString::fromLatin1(card));
        QLabel *value = frame ? frame->findChild<QLabel *>(u"cardValue"_qs) : nullptr;
        return value && value->isVisible() ? value->text() : QString();
    };
    EXPECT_TRUE(testing::waitUntil([&] {
        return cardValue("pendingCard") == u"2" && cardValue("servicesCard") == u"3" && cardValue("agentsCard") == u"3";
    }, std::chrono::seconds(20))) << cardValue("servicesCard").toStdString();
    EXPECT_EQ(client.standIn.gateway().http().lastRequest()->header("Authorization"),
              "Bearer " + client.standIn.gatewayAdminKey().toUtf8());
    ASSERT_TRUE(testing::drainEvents());
    const QString folder = QStringLiteral(HALVO_SCREENSHOT_DIR);
    ASSERT_TRUE(QDir().mkpath(folder));
    EXPECT_TRUE(client.window.grab().save(folder + u"/gw-dashboard-in-shell.png"_qs));

    // Every gateway entry opens its screen with the stand-in's data.
    const auto shown = [&](const char *name) {
        for (QLabel *label : client.window.findChildren<QLabel *>(QString::fromLatin1(name))) {
            if (label->isVisible())
                return label->text();
        }
        return QString();
    };
    const auto noPlaceholder = [&] {
        for (QLabel *label : client.window.findChildren<QLabel *>()) {
            if (label->isVisible() && label->text().startsWith(u"No view registered for"_qs))
                return false;
        }
        return true;
    };
    shell->router().go(u"/gw-services"_qs);
    EXPECT_TRUE(testing::waitUntil([&] { return shown("serviceCount") == u"3 services"; }, std::chrono::seconds(20)));
    shell->router().go(u"/gw-agents"_qs);
    EXPECT_TRUE(testing::waitUntil([&] { return shown("agentTitle") == u"Scout"; }, std::chrono::seconds(20)));
    shell->router().go(u"/gw-grants"_qs);
    EXPECT_TRUE(testing::waitUntil([&] { return !shown("grantTitle").isEmpty(); }, std::chrono::seconds(20)));
    shell->router().go(u"/gw-usage"_qs);
    EXPECT_TRUE(testing::waitUntil([&] { return shown("showingCount") == u"Showing 4 entries"; }, std::chrono::seconds(20))); // two agents
    EXPECT_TRUE(noPlaceholder());
    ASSERT_TRUE(testing::drainEvents());
    EXPECT_TRUE(client.window.grab().save(folder + u"/gw-usage-in-shell.png"_qs));
}

// The whole road: the client starts against the stand-in, the demo account
// signs in, a typed message goes to the coordinator and its reply shows in
// the chat. The window is drawn into the build tree for review.
TEST(ClientStart, SignsInToTheStandInAndShowsTheCoordinatorsReply)
{
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    QString output;
    {
        RunningClient client;
        client.start();
        client.signIn();

        // The keys went into the key store and out of the file.
        EXPECT_EQ(client.platform.keyStore->entries.value(
                      QString::fromLatin1(InstallationSettings::kDefaultOperatorKeyEntry)),
                  client.standIn.operatorKey());
        QFile file(client.installationPath);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray rewritten = file.readAll();
        EXPECT_FALSE(rewritten.contains("default_operator_key")) << rewritten.toStdString();
        EXPECT_TRUE(rewritten.contains("fleet_api = http://127.0.0.1:"));

        // After the sign-in the user's own preferences are loaded.
        const QString userId = client.standIn.demoUserId();
        for (const char *path : {"/api/talvik/user-prefs/pinned-plugins", "/api/talvik/user-prefs/font-prefs",
                                 "/api/talvik/user-prefs/recent-entities"}) {
            EXPECT_TRUE(testing::waitUntil([&] {
                const auto requests = client.fleetRequests(u"GET"_qs, QString::fromLatin1(path));
                return !requests.isEmpty() && requests.last().header("X-User-Id") == userId.toUtf8();
            }, std::chrono::seconds(20))) << path;
        }

        PluggableApp *shell = client.startup->shell();
        ASSERT_NE(shell, nullptr);
        auto *input = shell->findChild<QPlainTextEdit *>(u"chatInput"_qs);
        ASSERT_NE(input, nullptr);
        ASSERT_TRUE(input->isVisible());
        QTest::keyClicks(input, u"Wie geht es den Maschinen?"_qs);
        QTest::mouseClick(shell->findChild<QAbstractButton *>(u"sendButton"_qs), Qt::LeftButton);

        const auto &chat = shell->providers().read(chatProvider);
        const auto hasReply = [&] {
            for (const ChatMessage &message : chat.state().messages) {
                if (!message.isUser && message.content == testing::StandInServices::replyText())
                    return true;
            }
            return false;
        };
        EXPECT_TRUE(testing::waitUntil(hasReply, std::chrono::seconds(15)));
        const auto submissions = client.standIn.coordinator().submissions();
        ASSERT_EQ(submissions.size(), 1);
        EXPECT_EQ(submissions.first().value("target", ""), "coordination:main");

        ASSERT_TRUE(testing::drainEvents());
        const QString folder = QStringLiteral(HALVO_SCREENSHOT_DIR);
        ASSERT_TRUE(QDir().mkpath(folder));
        EXPECT_TRUE(client.window.grab().save(folder + u"/signed-in-reply.png"_qs));

        // No key reaches the central log.
        const QList<Json> log = client.uploadedLog();
        EXPECT_FALSE(log.isEmpty());
        for (const auto &request : client.standIn.logSink().requests()) {
            EXPECT_FALSE(request.body.contains(client.standIn.operatorKey().toUtf8()));
            EXPECT_FALSE(request.body.contains(client.standIn.logKey().toUtf8()));
        }
        output = QString::fromStdString(::testing::internal::GetCapturedStdout())
                 + QString::fromStdString(::testing::internal::GetCapturedStderr());
        // Nor any output of the program.
        EXPECT_FALSE(output.contains(client.standIn.operatorKey()));
        EXPECT_FALSE(output.contains(client.standIn.logKey()));
        EXPECT_FALSE(output.contains(client.standIn.demoPassword()));
        EXPECT_FALSE(output.contains(u"bundled snapshot load failed"_qs)) << output.toStdString();
    }
    EXPECT_TRUE(output.contains(u"installation: default_operator_key present (43 characters)"_qs)) << output.toStdString();
}

// The operator key of the settings drives the coordinator client, the
// installation's default key always the fleet client; a missing stored key
// is healed with the default once.
TEST(ClientStart, OperatorKeysOfTheCoordinatorAndTheFleetClient)
{
    struct Case
    {
        const char *name;
        QString storedKey;
        int healed;
    };
    for (const Case &c : {Case{"stored", u"halvokavra_00000000000000000000000000000001"_qs, 0},
                          Case{"none stored", QString(), 1}}) {
        SCOPED_TRACE(c.name);
        RunningClient client;
        if (!c.storedKey.isEmpty())
            client.platform.keyStore->entries.insert(QString::fromLatin1(StorageService::kApiKey), c.storedKey);
        client.start();
        ASSERT_TRUE(client.reachesGate(GateStage::passwordForm));
        const QString expected = c.storedKey.isEmpty() ? client.standIn.operatorKey() : c.storedKey;

        const auto config = client.fleetRequests(u"GET"_qs, u"/api/config"_qs);
        ASSERT_FALSE(config.isEmpty());
        EXPECT_EQ(bearer(config.last()), u"Bearer "_qs + expected);
        EXPECT_EQ(client.startup->settings()->state().apiKey, expected);

        testing::runTask(client.startup->kavraApiClient()->listMachines());
        const auto machines = client.fleetRequests(u"GET"_qs, u"/api/machines"_qs);
        ASSERT_FALSE(machines.isEmpty());
        EXPECT_EQ(bearer(machines.last()), u"Bearer "_qs + client.standIn.operatorKey());

        const QList<Json> log = client.uploadedLog();
        EXPECT_EQ(countOf(log, "api_key_healed"), c.healed);
        EXPECT_EQ(countOf(log, "api_key_fallback"), 0);
    }
}

// This system has no client of the voice agent: until the user chooses,
// the voice screen opens in the command mode, which it can hold.
TEST(ClientStart, TheVoiceModeStartsAsOneThisSystemCanHold)
{
    RunningClient client;
    ASSERT_FALSE(client.platform.services().voiceRoom()->isAvailable());
    client.start();
    ASSERT_TRUE(client.reachesGate(GateStage::passwordForm));
    EXPECT_EQ(client.startup->settings()->state().voiceMode, VoiceMode::command);
}

// The QR-bill decoder and the diagram renderer come from the installation
// settings; the decoder's key goes into the key store, out of the file.
TEST(ClientStart, TheQrBillDecoderAndTheDiagramRendererComeFromTheInstallation)
{
    RunningClient client;
    client.start();
    ASSERT_TRUE(client.reachesGate(GateStage::passwordForm));

    halvo_pluggable_ui::SwissQrDecoderClient *decoder = client.startup->swissQrDecoder();
    ASSERT_NE(decoder, nullptr);
    EXPECT_TRUE(decoder->isConfigured());
    EXPECT_EQ(decoder->baseUrl().toString(QUrl::StripTrailingSlash),
              client.standIn.swissQrDecoder().baseUrl().toString(QUrl::StripTrailingSlash));
    EXPECT_EQ(client.platform.keyStore->entries.value(
                  QString::fromLatin1(halvo_pluggable_ui::SwissQrDecoderClient::defaultKeyName)),
              client.standIn.swissQrDecoderKey());
    QFile file(client.installationPath);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_FALSE(file.readAll().contains(client.standIn.swissQrDecoderKey().toUtf8()));
    const halvo_pluggable_ui::SwissQrDecodeResult bill = testing::runTask(decoder->decode(u"SPC\n0200"_qs));
    EXPECT_FALSE(bill.error.has_value()) << bill.error.value_or(QString()).toStdString();
    ASSERT_TRUE(bill.parsed.has_value());
    EXPECT_EQ(halvo_base::readString(*bill.parsed, "iban"), u"CH4431999123000889012");

    halvo_pluggable_ui::DiagramRenderer *diagrams = client.startup->diagramRenderer();
    ASSERT_NE(diagrams, nullptr);
    const std::optional<QByteArray> png =
        testing::runTask(diagrams->fetch(diagrams->imageUrl(u"graph TD; A-->B"_qs)));
    ASSERT_TRUE(png.has_value());
    EXPECT_TRUE(png->startsWith("\x89PNG"));
}

// Settings that cannot be loaded leave no empty window: the error shows with
// a retry, and the retry goes on to the sign-in.
TEST(ClientStart, AFailedSettingsLoadShowsTheErrorWithARetry)
{
    RunningClient client;
    client.platform.keyStore->failingReads.insert(QString::fromLatin1(StorageService::kApiKey));
    client.start();
    QWidget *error = nullptr;
    ASSERT_TRUE(testing::waitUntil([&] { return (error = client.find<QWidget>("settingsLoadError")); },
                                   std::chrono::seconds(10)));
    EXPECT_EQ(client.window.centralWidget(), error);
    EXPECT_EQ(client.startup->gate(), nullptr);
    QAbstractButton *retry = nullptr;
    for (QAbstractButton *button : error->findChildren<QAbstractButton *>()) {
        if (button->text() == u"Erneut versuchen")
            retry = button;
    }
    ASSERT_NE(retry, nullptr);

    client.platform.keyStore->failingReads.clear();
    retry->click();
    ASSERT_TRUE(client.reachesGate(GateStage::passwordForm));
    EXPECT_EQ(client.startup->settings()->state().apiKey, client.standIn.operatorKey());
}

// Before anyone signs in, the attention inbox is polled (its first poll of a
// device only acknowledges) and the install site's version record is read.
TEST(ClientStart, PollsTheAttentionInboxAndReadsTheInstallSitesVersionFromTheStart)
{
    RunningClient client;
    const QString waiting = client.standIn.addAttentionPing(u"Agent"_qs, u"schon da"_qs);
    client.standIn.setPublishedCommit(u"0000000000000000000000000000000000000001"_qs);
    client.start();
    ASSERT_TRUE(client.reachesGate(GateStage::passwordForm));

    // Nobody is signed in: start-up itself polls.
    EXPECT_EQ(client.startup->shell(), nullptr);
    ASSERT_TRUE(client.startup->attentionInbox());
    auto &inbox = *client.startup->attentionInbox();
    EXPECT_TRUE(testing::waitUntil([&] {
        return !client.fleetRequests(u"POST"_qs, u"/api/talvik/attention/"_qs + waiting + u"/ack"_qs).isEmpty()
               && !inbox.isPolling();
    }));
    EXPECT_TRUE(client.platform.localNotifications->shown.isEmpty());

    // A ping after that is shown.
    client.standIn.addAttentionPing(u"Agent"_qs, u"bitte schauen"_qs);
    testing::runTask(inbox.poll());
    ASSERT_EQ(client.platform.localNotifications->shown.size(), 1);
    EXPECT_EQ(client.platform.localNotifications->shown.at(0).body, u"Agent: bitte schauen"_qs);

    ASSERT_TRUE(client.startup->appUpdates());
    const auto &update = *client.startup->appUpdates();
    EXPECT_TRUE(testing::waitUntil([&] { return update.state().latestCommit.has_value(); }));
    EXPECT_EQ(update.state().currentCommit, AppInfo::sourceCommit());
    EXPECT_EQ(update.state().updateAvailable(), AppInfo::sourceCommit().has_value());

    // The signed-in user's shell shares them, and the notifications and
    // renderers that start-up made.
    client.signIn();
    PluggableApp *shell = client.startup->shell();
    ASSERT_NE(shell, nullptr);
    EXPECT_EQ(&shell->providers().read(attentionInboxProvider), &inbox);
    EXPECT_EQ(&shell->providers().read(appUpdateProvider), &update);
    EXPECT_EQ(&shell->providers().read(notificationServiceProvider), client.startup->notifications());
    EXPECT_EQ(&shell->providers().read(halvo_pluggable_ui::artifactRendererRegistryProvider),
              client.startup->artifactRenderers());
}

// Nothing configured and no snapshot: the window still reaches the gate.
TEST(ClientStart, WithoutInstallationFileOrSnapshotTheGateIsStillShown)
{
    ::testing::internal::CaptureStderr();
    RunningClient client;
    client.installationPath = client.dir.filePath(u"missing.ini"_qs);
    client.start(client.dir.filePath(u"missing-snapshot.json"_qs));
    EXPECT_TRUE(client.reachesGate(GateStage::passwordForm));
    const QString err = QString::fromStdString(::testing::internal::GetCapturedStderr());
    EXPECT_TRUE(err.contains(u"bundled snapshot load failed: "_qs)) << err.toStdString();
    EXPECT_TRUE(err.contains(u"no fleet API address"_qs));
    // Nobody can sign in here; the scope a user would get has, with no
    // snapshot, no artefact's entries: the home page first, the
    // application's fifteen in their order (the bubble gallery last of them),
    // the previews, the folders, artifacts and goals, the map, the agent
    // vault and the web-page capture.
    EXPECT_EQ(client.startup->shell(), nullptr);
    UserScope scope(u"nobody"_qs, client.startup->userScopeSetup());
    QStringList plugins;
    for (const auto &plugin : scope.shell()->registry().plugins())
        plugins.append(plugin->id());
    const QStringList expected{
        u"kavra-home"_qs,         u"kavra-voice"_qs,        u"kavra-recording"_qs,  u"kavra-strategy-studio"_qs,
        u"screen-agent"_qs,       u"active-workstreams"_qs, u"user-management"_qs,  u"last-interactions"_qs,
        u"worker-queue"_qs,       u"kavra-settings"_qs,     u"driving-mode"_qs,     u"kavra-account"_qs,
        u"toolbox"_qs,            u"swiss-qr-scanner"_qs,   u"personal-todos"_qs,   u"debug-bubbles"_qs,
        u"kavra-previews"_qs,     u"todos"_qs,              u"knowhow"_qs,          u"concepts"_qs,
        u"artifacts"_qs,          u"goals"_qs,              u"nav-map"_qs,          u"pwd-agent-vault"_qs,
        u"webview-capture"_qs};
    EXPECT_EQ(plugins, expected) << plugins.join(u' ').toStdString();
}

// The voice screen is offered and built over the installation's services.
TEST(ClientStart, TheVoiceScreenIsBuiltOverTheInstallationsServices)
{
    RunningClient client;
    client.start();
    client.signIn();
    PluggableApp *shell = client.startup->shell();
    ASSERT_NE(shell, nullptr);
    const VoiceAgentConfig &config = shell->providers().read(voiceAgentConfigProvider);
    EXPECT_TRUE(config.fleetUrl.startsWith(u"http://127.0.0.1:"_qs)) << config.fleetUrl.toStdString();
    EXPECT_TRUE(config.languageModelUrl.isEmpty());
    std::shared_ptr<halvo_pluggable_ui::UIPlugin> voice;
    for (const auto &plugin : shell->registry().plugins()) {
        if (plugin->id() == u"kavra-voice"_qs)
            voice = plugin;
    }
    ASSERT_TRUE(voice);
    QWidget parent;
    QWidget *screen = voice->build({shell->providers(), &parent});
    ASSERT_NE(qobject_cast<VoiceScreen *>(screen), nullptr);
    // The stand-in hands out no voice agent id: the screen says what is missing.
    EXPECT_NE(screen->findChild<QWidget *>(u"voiceNotConfigured"_qs), nullptr);
}

// The chat-test administration is offered through the bundled snapshot, and
// each of its entries opens over the stand-in's chat-test worker and
// text-to-speech cache; the cache's key moves into the key store and shows
// nowhere.
TEST(ClientStart, EveryChatTestEntryOpensWithTheStandInsData)
{
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    QString output;
    QString ttsKey;
    {
        RunningClient client;
        ttsKey = client.standIn.ttsKey();
        client.start();
        client.signIn();
        EXPECT_EQ(client.platform.keyStore->entries.value(QString::fromLatin1(InstallationSettings::kTtsKeyEntry)),
                  ttsKey);
        QFile file(client.installationPath);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_FALSE(file.readAll().contains("tts_key"));

        PluggableApp *shell = client.startup->shell();
        ASSERT_NE(shell, nullptr);
        const auto pageOf = [&]<typename Screen>(const QString &route, Screen *) -> Screen * {
            shell->router().go(route);
            QWidget *page = shell->currentPage();
            if (!page)
                return nullptr;
            if (auto *screen = qobject_cast<Screen *>(page))
                return screen;
            return page->findChild<Screen *>();
        };
        const QString folder = QStringLiteral(HALVO_SCREENSHOT_DIR);
        QDir().mkpath(folder);

        auto *definitions = pageOf(u"/chat-test-definitions"_qs, static_cast<chat_test_admin::TestDefinitionsScreen *>(nullptr));
        ASSERT_NE(definitions, nullptr);
        EXPECT_TRUE(testing::waitUntil([&] { return !definitions->isLoading(); }));
        EXPECT_EQ(definitions->definitions().size(), 4);
        EXPECT_FALSE(definitions->error().has_value());
        EXPECT_TRUE(client.window.grab().save(folder + u"/app-chat-test-definitions.png"_qs));

        auto *runs = pageOf(u"/chat-test-runs"_qs, static_cast<chat_test_admin::TestRunsScreen *>(nullptr));
        ASSERT_NE(runs, nullptr);
        EXPECT_TRUE(testing::waitUntil([&] { return !runs->isLoading(); }));
        EXPECT_EQ(runs->runs().size(), 5);

        auto *detail = pageOf(u"/chat-test-run-detail"_qs, static_cast<chat_test_admin::RunDetailScreen *>(nullptr));
        ASSERT_NE(detail, nullptr);
        detail->findChild<QLineEdit *>(u"runIdField"_qs)->setText(u"run-voice-1"_qs);
        testing::runTask(detail->submit());
        ASSERT_TRUE(detail->events().has_value());
        EXPECT_EQ(detail->events()->size(), 5);
        EXPECT_TRUE(detail->evaluation().has_value());
        EXPECT_TRUE(client.window.grab().save(folder + u"/app-chat-test-run-detail.png"_qs));

        auto *cache = pageOf(u"/chat-test-tts-cache"_qs, static_cast<chat_test_admin::TtsCacheView *>(nullptr));
        ASSERT_NE(cache, nullptr);
        EXPECT_TRUE(testing::waitUntil([&] { return !cache->isLoading(); }));
        EXPECT_FALSE(cache->error().has_value()) << cache->error().value_or(QString()).toStdString();
        EXPECT_EQ(cache->artifacts().size(), 5);
        for (const auto &request : client.standIn.ttsCache().http().requests())
            EXPECT_EQ(request.header("Authorization"), "Bearer " + ttsKey.toUtf8());
        for (const auto &request : client.standIn.logSink().requests())
            EXPECT_FALSE(request.body.contains(ttsKey.toUtf8()));
        output = QString::fromStdString(::testing::internal::GetCapturedStdout())
                 + QString::fromStdString(::testing::internal::GetCapturedStderr());
    }
    EXPECT_FALSE(output.contains(ttsKey));
    EXPECT_TRUE(output.contains(u"installation: tts_key present (41 characters)"_qs)) << output.toStdString();
}

// After sign-in the stand-in's central log is among the user's log servers;
// picking it opens the browser, the sessions and the statistics on the
// client's own log.
TEST(ClientStart, BrowsesItsOwnLogOnTheStandInsLogServer)
{
    RunningClient client;
    client.start();
    client.signIn();
    log_admin::LogConnectionManager *servers = client.startup->logConnections();
    ASSERT_TRUE(servers);
    ASSERT_TRUE(testing::waitUntil([&] { return servers->connections().size() == 1; }));
    const QList<Json> uploaded = client.uploadedLog();
    ASSERT_FALSE(uploaded.isEmpty());
    const QString ownSession = QString::fromStdString(uploaded.first().value("session_id", ""));

    PluggableApp *app = client.startup->shell();
    app->router().go(u"/log-browser"_qs);
    ASSERT_TRUE(testing::waitUntil([&] { return client.window.findChild<QWidget *>(u"logGatePlaceholder"_qs); }));
    app->router().go(u"/log-servers"_qs);
    QWidget *card = nullptr;
    ASSERT_TRUE(testing::waitUntil([&] { return (card = client.window.findChild<QWidget *>(u"serverCard"_qs)); }));
    QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(8, 8));
    EXPECT_TRUE(servers->activeConnection());

    app->router().go(u"/log-browser"_qs);
    log_admin::LogBrowserView *browser = nullptr;
    ASSERT_TRUE(testing::waitUntil([&] {
        browser = client.window.findChild<log_admin::LogBrowserView *>();
        return browser && !browser->isLoading() && !browser->entries().isEmpty();
    }));
    EXPECT_EQ(browser->entries().first().sessionId, ownSession);
    app->router().go(u"/log-sessions"_qs);
    log_admin::LogSessionsView *sessions = nullptr;
    ASSERT_TRUE(testing::waitUntil([&] {
        sessions = client.window.findChild<log_admin::LogSessionsView *>();
        return sessions && !sessions->isLoading() && !sessions->sessions().isEmpty();
    }));
    EXPECT_TRUE(std::any_of(sessions->sessions().begin(), sessions->sessions().end(),
                            [&](const log_admin::LogSession &s) { return s.sessionId == ownSession; }));
    app->router().go(u"/log-stats"_qs);
    ASSERT_TRUE(testing::waitUntil([&] {
        auto *stats = client.window.findChild<log_admin::LogStatsView *>();
        return stats && !stats->isLoading() && client.window.findChild<QWidget *>(u"logSpanCard"_qs);
    }));
    QDir().mkpath(QStringLiteral(HALVO_SCREENSHOT_DIR));
    EXPECT_TRUE(client.window.grab().save(QStringLiteral(HALVO_SCREENSHOT_DIR) + u"/client_log_stats_1280x800.png"_qs));
}

namespace {

// What opens on a click in `list` (the pointing hand), top to bottom; a
// control inside such a row (a switch) is the row's own.
QList<QWidget *> recordsOf(QWidget *list)
{
    const auto opens = [](const QWidget *widget) {
        return widget->testAttribute(Qt::WA_SetCursor) && widget->cursor().shape() == Qt::PointingHandCursor;
    };
    QList<QWidget *> rows;
    for (QWidget *widget : list->findChildren<QWidget *>()) {
        if (!widget->isVisible() || !opens(widget) || widget->height() < 24)
            continue;
        bool inner = false;
        for (QWidget *up = widget->parentWidget(); up && up != list; up = up->parentWidget())
            inner = inner || opens(up);
        if (!inner)
            rows.append(widget);
    }
    std::sort(rows.begin(), rows.end(), [list](QWidget *a, QWidget *b) {
        return a->mapTo(list, QPoint(0, 0)).y() < b->mapTo(list, QPoint(0, 0)).y();
    });
    return rows;
}

// Clicks the records of the body's list from the top until one opens its
// detail (a tree opens a level first).
bool openARecord(halvo_pluggable_ui::SplitBody *body)
{
    for (int i = 0; i < 6; ++i) {
        const QList<QWidget *> rows = recordsOf(body->list());
        if (i >= rows.size())
            return false;
        QTest::mouseClick(rows.at(i), Qt::LeftButton, {}, QPoint(24, 12));
        // Open as the body shows it: in the pane, or on its page.
        if (testing::waitUntil([&] { return body->hasOpenDetail() && (body->isWide() || body->showsDetailPage()); },
                               std::chrono::milliseconds(1500)))
            return true;
    }
    return false;
}

} // namespace

// Every list with its detail beside it, as the client builds it for its
// navigation over the stand-in: a record opened beside the list stays open
// on its page where the window narrows past the split, goes back into its
// pane where it widens (no page left over), and one opened while the list
// stands alone goes into the pane too.
TEST(ClientStart, EveryListKeepsItsOpenRecordThroughAFoldAndAnUnfold)
{
    using halvo_pluggable_ui::SplitBody;
    RunningClient client;
    client.start();
    client.signIn();
    PluggableApp *shell = client.startup->shell();
    ASSERT_NE(shell, nullptr);
    // The log screens show the picked log server's.
    shell->router().go(u"/log-servers"_qs);
    QWidget *card = nullptr;
    ASSERT_TRUE(testing::waitUntil([&] { return (card = client.window.findChild<QWidget *>(u"serverCard"_qs)); }));
    QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(8, 8));
    ASSERT_TRUE(client.startup->logConnections()->activeConnection());

    const QSize wide(1920, 1080);
    const QSize narrow(800, 600);
    const auto resize = [&](QSize size) {
        client.window.resize(size);
        ASSERT_TRUE(testing::waitUntil([&] { return client.window.size() == size; })) << "not resized";
        ASSERT_TRUE(testing::drainEvents());
    };
    const auto inPane = [](SplitBody *body) {
        return !body->showsDetailPage() && body->detail()->isVisible()
               && body->detail()->parentWidget() == body->list()->parentWidget()
               && body->findChildren<QWidget *>(u"splitDetailPage"_qs).isEmpty();
    };
    const auto onPage = [](SplitBody *body) {
        return body->showsDetailPage() && body->detailPage()->isVisible() && body->detail()->isVisible()
               && body->detailPage()->isAncestorOf(body->detail()) && !body->list()->isVisible();
    };
    testing::PaintLog paints;
    QStringList splits;
    for (const halvo_pluggable_ui::NavigationItem &item : everyEntry(shell)) {
        SCOPED_TRACE(item.route.toStdString());
        resize(wide);
        EXPECT_EQ(openSettled(shell, paints, item.route), QString());
        QList<SplitBody *> bodies;
        for (SplitBody *body : shell->currentPage()->findChildren<SplitBody *>()) {
            if (body->isVisible())
                bodies.append(body);
        }
        for (SplitBody *body : bodies) {
            splits << item.route;
            ASSERT_TRUE(body->isWide());
            ASSERT_TRUE(openARecord(body)) << "no record opens";
            EXPECT_TRUE(inPane(body));
            resize(narrow);
            ASSERT_FALSE(body->isWide());
            EXPECT_TRUE(onPage(body)) << "the open record did not stay open";
            resize(wide);
            EXPECT_TRUE(inPane(body)) << "the record did not go back into its pane";

            // Opened while the list stands alone.
            resize(narrow);
            ASSERT_TRUE(body->showsDetailPage());
            body->detailPage()->findChild<QAbstractButton *>(u"backButton"_qs)->click();
            ASSERT_TRUE(testing::waitUntil([&] { return !body->showsDetailPage() && body->list()->isVisible(); }));
            ASSERT_TRUE(openARecord(body)) << "no record opens while folded";
            EXPECT_TRUE(onPage(body));
            resize(wide);
            EXPECT_TRUE(inPane(body)) << "the record opened while folded did not go into its pane";
        }
    }
    // The walk reached the splits; each new one is found the same way.
    for (const QString &route : {u"/log-browser"_qs, u"/log-sessions"_qs, u"/fb-reports"_qs, u"/kavra-machines"_qs,
                                 u"/kavra-scheduler"_qs, u"/attention-inbox"_qs, u"/attention-escalation"_qs,
                                 u"/attention-recipients"_qs, u"/attention-digests"_qs})
        EXPECT_TRUE(splits.contains(route)) << route.toStdString() << " " << splits.join(u", "_qs).toStdString();
}

// Signed in to the stand-in, the attention inbox shows the demo account's
// items: the client names the signed-in user as the recipient.
TEST(ClientStart, TheAttentionInboxShowsTheSignedInRecipientsItems)
{
    RunningClient client;
    client.start();
    client.signIn();
    PluggableApp *shell = client.startup->shell();
    ASSERT_NE(shell, nullptr);
    shell->router().go(u"/attention-inbox"_qs);
    auto *inbox = shell->currentPage() ? shell->currentPage()->findChild<attention_admin::InboxContent *>() : nullptr;
    ASSERT_NE(inbox, nullptr);
    ASSERT_TRUE(testing::waitUntil([inbox] { return !inbox->isLoading(); }));
    EXPECT_FALSE(inbox->errorText()) << inbox->errorText().value_or(QString()).toStdString();
    EXPECT_EQ(inbox->entries().size(), 7);
    const auto loads = client.standIn.attention().http().requestsTo(
        u"GET"_qs, testing::FakeAttentionService::path(u"/inbox"_qs));
    ASSERT_FALSE(loads.isEmpty());
    EXPECT_EQ(loads.last().header("X-Recipient-ID"), client.standIn.demoUserId().toUtf8());
    inbox->select(inbox->entries().first().id);
    ASSERT_TRUE(testing::drainEvents());
    const QString folder = QStringLiteral(HALVO_SCREENSHOT_DIR);
    QDir().mkpath(folder);
    EXPECT_TRUE(client.window.grab().save(folder + u"/client-attention-inbox.png"_qs));
    testing::PaintLog paints;
    EXPECT_EQ(openSettled(shell, paints, u"/attention-alerts"_qs), QString());
    EXPECT_TRUE(client.window.grab().save(folder + u"/client-attention-alerts.png"_qs));
}

// The feedback administration opens from the shell with the stand-in's
// reports, through the management token that start-up moved into the key
// store.
TEST(ClientStart, ShowsTheStandInsFeedbackReports)
{
    RunningClient client;
    client.start();
    client.signIn();
    EXPECT_EQ(client.platform.keyStore->entries.value(
                  QString::fromLatin1(InstallationSettings::kFeedbackServiceKeyEntry)),
              client.standIn.feedback().managementToken());
    PluggableApp *shell = client.startup->shell();
    ASSERT_NE(shell, nullptr);
    shell->router().go(u"/fb-reports"_qs);
    feedback_admin::FeedbackReportsScreen *screen = nullptr;
    ASSERT_TRUE(testing::waitUntil([&] {
        screen = shell->findChild<feedback_admin::FeedbackReportsScreen *>();
        return screen && !screen->isLoading();
    }));
    EXPECT_FALSE(screen->error()) << screen->error()->toStdString();
    EXPECT_EQ(screen->reports().size(), client.standIn.feedback().reports().size());
    EXPECT_GE(screen->reports().size(), 3);
}

// Feedback from the running program: signed in to the stand-in, the shortcut
// exchanges the session for a feedback token, the screenshot goes up with
// its comment, and the submitted report is on the stand-in's service.
TEST(ClientStart, FeedbackGoesFromTheShortcutToASubmittedReport)
{
    RunningClient client;
    client.start();
    client.signIn();
    const int before = int(client.standIn.feedback().reports().size());
    QTest::keyClick(&client.window, Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
    QWidget *comment = nullptr;
    ASSERT_TRUE(testing::waitUntil([&] {
        comment = client.find<QWidget>("feedbackCommentDialog");
        return comment && comment->isVisible();
    }));
    QTest::keyClicks(comment->findChild<QPlainTextEdit *>(u"feedbackCommentInput"_qs), u"Chat input overlaps"_qs);
    comment->findChild<QPushButton *>(u"feedbackSend"_qs)->click();
    QWidget *review = nullptr;
    ASSERT_TRUE(testing::waitUntil([&] { return (review = client.find<QWidget>("reviewScreen")) != nullptr; }));
    ASSERT_TRUE(testing::drainEvents());
    EXPECT_TRUE(review->grab().save(QStringLiteral(HALVO_SCREENSHOT_DIR) + u"/feedback-review-in-app.png"_qs));
    review->findChild<QPushButton *>(u"reviewSubmit"_qs)->click();
    ASSERT_TRUE(testing::waitUntil([&] {
        auto *bar = halvo_pluggable_ui::MessageBar::current(&client.window);
        return bar && bar->text() == u"Feedback submitted! Thank you."_qs;
    }));
    const QList<Json> reports = client.standIn.feedback().reports();
    ASSERT_EQ(int(reports.size()), before + 1);
    const Json &sent = reports.front();
    EXPECT_EQ(sent.value("status", ""), "new");
    EXPECT_EQ(sent.value("viewport_width", 0), 1280);
    const QList<Json> shots = client.standIn.feedback().screenshotsOf(QString::fromStdString(sent.value("id", "")));
    ASSERT_EQ(shots.size(), 1);
    EXPECT_EQ(shots[0].value("comment", ""), "Chat input overlaps");
}

// The vault servers are not known before the sign-in and are read from the
// authentication service after it: the stand-in's two, both on its vault.
TEST(ClientStart, SignInLoadsTheVaultConnections)
{
    RunningClient client;
    client.start();
    ASSERT_TRUE(client.reachesGate(GateStage::passwordForm));
    // Before the sign-in there is no user and so nothing of one.
    EXPECT_EQ(client.startup->vaultConnections(), nullptr);
    EXPECT_EQ(client.startup->grantsPolling(), nullptr);
    // The credential grants are polled from the sign-in on.
    client.signIn();
    halvo_pwd_manager::VaultConnectionManager *vaults = client.startup->vaultConnections();
    ASSERT_TRUE(vaults);
    ASSERT_TRUE(client.startup->grantsPolling());
    EXPECT_TRUE(testing::waitUntil([&] { return client.startup->grantsPolling()->isTimerActive(); }));
    ASSERT_TRUE(testing::waitUntil([&] { return vaults->connections().size() == 2; }));
    const auto &list = vaults->connections();
    EXPECT_EQ(list[0]->name(), u"Demo vault"_qs);
    EXPECT_EQ(list[1]->name(), u"Team vault"_qs);
    EXPECT_EQ(list[1]->savedEmail(), testing::StandInServices::demoEmail());
    EXPECT_EQ(list[0]->url(), client.standIn.vault().baseUrl().toString(QUrl::StripTrailingSlash));
    EXPECT_TRUE(testing::runTask(list[1]->apiClient()->checkHealth()));
    EXPECT_TRUE(client.startup->userScope()->vaultClipboard());
    // The installation file names the address a new vault connection starts with.
    EXPECT_EQ(client.startup->installation().vaultUrl, client.standIn.vault().baseUrl().toString(QUrl::StripTrailingSlash));
}

// The previews screen reaches the stand-in's preview hosts over HTTPS, their
// certificate checked against the authority the installation file names.
TEST(ClientStart, ThePreviewsScreenShowsTheStandInsHostsOverTheInstallationsAuthority)
{
    RunningClient client;
    client.start();
    client.signIn();
    PluggableApp *shell = client.startup->shell();
    ASSERT_NE(shell, nullptr);
    shell->router().go(u"/previews"_qs);
    const auto shownMarkdown = [&] {
        auto *view = client.window.findChild<halvo_pluggable_ui::MarkdownView *>(u"previewMarkdown"_qs);
        return view ? view->markdown() : QString();
    };
    EXPECT_TRUE(testing::waitUntil([&] { return shownMarkdown().startsWith(u"# Release notes 4.2"_qs); },
                                   std::chrono::seconds(15)));
    EXPECT_FALSE(client.standIn.previews().notes().requestsTo(u"GET"_qs, u"/raw"_qs).isEmpty());
}

// Without the authority, the same hosts are refused: nothing else trusts them.
TEST(ClientStart, PreviewHostsOfAnUnknownAuthorityAreRefused)
{
    RunningClient client;
    QFile file(client.installationPath);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QString text = QString::fromUtf8(file.readAll());
    file.close();
    text.replace(QRegularExpression(u"\nextra_authorities = [^\n]*"_qs), QString());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text.toUtf8());
    file.close();
    client.start();
    client.signIn();
    client.startup->shell()->router().go(u"/previews"_qs);
    EXPECT_TRUE(testing::waitUntil([&] { return client.window.findChild<QWidget *>(u"previewFetchError"_qs); },
                                   std::chrono::seconds(15)));
    auto *view = client.window.findChild<halvo_pluggable_ui::MarkdownView *>(u"previewMarkdown"_qs);
    EXPECT_TRUE(!view || view->markdown().isEmpty());
    EXPECT_TRUE(client.standIn.previews().notes().requestsTo(u"GET"_qs, u"/raw"_qs).isEmpty());
}

// Every entry of the navigation opens its page, signed in to the stand-in:
// none is missing its view, every route finds its plug-in. One picture per
// entry at 1280 x 800 and a few at 800 x 600.
TEST(ClientStart, EveryNavigationEntryOpensItsPage)
{
    RunningClient client;
    PluggableApp *shell = client.signedInShell();
    ASSERT_NE(shell, nullptr);
    const QList<halvo_pluggable_ui::NavigationItem> items = everyEntry(shell);
    ASSERT_GT(items.size(), 30);
    const QString folder = QStringLiteral(HALVO_SCREENSHOT_DIR) + u"/navigation"_qs;
    QDir().mkpath(folder);
    const QStringList smallToo{u"/"_qs, u"/kavra-voice"_qs, u"/previews"_qs, u"/nav-map"_qs};
    // The pages that draw their own header carry the quick actions and the
    // account there.
    const QStringList ownHeader{u"/screen-agent"_qs, u"/worker-queue"_qs, u"/last-interactions"_qs};
    testing::PaintLog paints;
    QSet<QString> seen;
    for (const halvo_pluggable_ui::NavigationItem &item : items) {
        SCOPED_TRACE(item.route.toStdString());
        EXPECT_FALSE(seen.contains(item.id)) << "twice: " << item.id.toStdString();
        seen.insert(item.id);
        ASSERT_TRUE(shell->registry().getPluginForRoute(item.route)) << "no plug-in for the route";
        // Until the stand-in's first answers are on the page, so the pictures show data.
        EXPECT_EQ(openSettled(shell, paints, item.route), QString());
        EXPECT_EQ(testing::shownFailures(&client.window), QStringList());
        if (ownHeader.contains(item.route)) {
            // The screen agent shares its page with the last interactions:
            // its own header is looked at alone.
            QWidget *page = shell->currentPage();
            ASSERT_NE(page, nullptr);
            if (item.route == u"/screen-agent") {
                page = page->findChild<ScreenAgentScreen *>();
                ASSERT_NE(page, nullptr);
            }
            const auto shownOne = [&](auto *widget) { return widget && widget->isVisible(); };
            EXPECT_TRUE(shownOne(page->findChild<HeaderQuickActionsButton *>()));
            EXPECT_TRUE(shownOne(page->findChild<HeaderAccountButton *>()));
        }
        QString name = item.id;
        name.replace(QRegularExpression(u"[^A-Za-z0-9_-]"_qs), u"_"_qs);
        EXPECT_TRUE(client.window.grab().save(folder + u'/' + name + u"_1280x800.png"_qs));
        if (smallToo.contains(item.route)) {
            const quint64 mark = paints.mark();
            client.window.resize(800, 600);
            EXPECT_TRUE(testing::waitUntil(
                [&] { return paints.paintedAfter(&client.window, mark) && testing::laidOut(&client.window); }))
                << "not painted and laid out at 800 x 600";
            EXPECT_TRUE(client.window.grab().save(folder + u'/' + name + u"_800x600.png"_qs));
            client.window.resize(1280, 800);
        }
    }
}

namespace {

// Records every label that is shown while it lives, with the format it is
// shown in: a label shown for a moment (an error, a placeholder) counts as
// much as one that stays.
class ShownLabelRecorder : public QObject
{
public:
    ShownLabelRecorder() { qApp->installEventFilter(this); }
    ~ShownLabelRecorder() override { qApp->removeEventFilter(this); }

    // Labels that rendered markup although they are not a markup view, as
    // "where: object name: text".
    QStringList rich;
    QString where;

    void look(QLabel *label)
    {
        if (label->textFormat() == Qt::PlainText || label->text().isEmpty() || label->inherits("QTipLabel"))
            return;
        if (halvo_pluggable_ui::isMarkupView(label))
            return;
        const QString entry = where + u": "_qs + label->objectName() + u": "_qs + label->text().left(80);
        if (!rich.contains(entry))
            rich << entry;
    }

    void lookAtVisible(QWidget *root)
    {
        for (QLabel *label : root->findChildren<QLabel *>()) {
            if (label->isVisible())
                look(label);
        }
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show) {
            if (auto *label = qobject_cast<QLabel *>(watched))
                look(label);
        }
        return false;
    }
};

// The first record of a list on the page: a row, card or tile of which the
// page shows more than one (a list's records open their detail).
QWidget *firstRecordOn(QWidget *page)
{
    static const QRegularExpression record(u"(Row|Card|Tile)$"_qs);
    QHash<QString, QList<QWidget *>> byName;
    QStringList order;
    for (QWidget *widget : page->findChildren<QWidget *>()) {
        if (widget->isVisible() && record.match(widget->objectName()).hasMatch()
            && !qobject_cast<QAbstractButton *>(widget) && !qobject_cast<QLineEdit *>(widget)) {
            if (!byName.contains(widget->objectName()))
                order << widget->objectName();
            byName[widget->objectName()] << widget;
        }
    }
    for (const QString &name : order) {
        if (byName.value(name).size() > 1)
            return byName.value(name).first();
    }
    return nullptr;
}

// The names of the widgets shown in the widget: a detail shown beside its
// list brings names of its own.
QSet<QString> shownNames(const QWidget *widget)
{
    QSet<QString> names;
    for (const QWidget *child : widget->findChildren<QWidget *>()) {
        if (child->isVisible() && !child->objectName().isEmpty())
            names.insert(child->objectName());
    }
    return names;
}

} // namespace

// Every page the stand-in's data opens shows its labels as plain text: each
// navigation entry's page, and the page or pane its first record opens. Only
// the markdown views render markup.
TEST(ClientStart, EveryPageShowsItsLabelsAsPlainText)
{
    // The program's look, as the runner sets it up before the start.
    halvo_pluggable_ui::applyTheme(*qApp, halvo_pluggable_ui::preferredThemeMode());
    RunningClient client;
    client.start();
    ShownLabelRecorder recorder;
    recorder.where = u"sign-in"_qs;
    client.signIn();
    PluggableApp *shell = client.startup->shell();
    ASSERT_NE(shell, nullptr);
    const QList<halvo_pluggable_ui::NavigationItem> items = everyEntry(shell);
    ASSERT_GT(items.size(), 30);
    const auto closeOpened = [&] {
        while (shell->rootNavigator().canPop())
            shell->rootNavigator().pop();
        for (QWidget *top : QApplication::topLevelWidgets()) {
            if (top != &client.window && top->isVisible() && !top->inherits("QTipLabel"))
                top->close();
        }
        QApplication::processEvents();
    };
    testing::PaintLog paints;
    // Whatever a click opened: a page pushed on a navigator, or a window
    // (a dialog, a sheet).
    const auto openedCount = [&] {
        qsizetype count = 0;
        for (auto *navigator : client.window.findChildren<halvo_pluggable_ui::RootNavigator *>())
            count += navigator->count();
        for (QWidget *top : QApplication::topLevelWidgets()) {
            if (top != &client.window && top->isVisible() && !top->inherits("QTipLabel"))
                ++count;
        }
        return count;
    };
    // Lists whose records have no detail of their own: what a record offers
    // stands on it (its buttons, its menu, its figures).
    const QSet<QString> withoutDetail{
        u"/kavra-logs"_qs,  u"/fb-stats"_qs,  u"/gw-requests"_qs,         u"/gw-services"_qs,
        u"/gw-agents"_qs,   u"/gw-grants"_qs, u"/chat-test-tts-cache"_qs, u"/grants-browser"_qs,
    };
    QStringList notOpened;
    for (const halvo_pluggable_ui::NavigationItem &item : items) {
        recorder.where = item.route;
        // Until the stand-in's answers are on the page, so that it shows its records.
        EXPECT_EQ(openSettled(shell, paints, item.route), QString()) << item.route.toStdString();
        recorder.lookAtVisible(&client.window);
        QWidget *page = shell->currentPage();
        QWidget *record = page ? firstRecordOn(page) : nullptr;
        if (!record)
            continue;
        recorder.where = item.route + u" > "_qs + record->objectName();
        const qsizetype before = openedCount();
        const QSet<QString> namesBefore = shownNames(page);
        const quint64 mark = paints.mark();
        testing::clickAsUser(record, record->rect().center());
        // The record's detail: a page or window that opens, or a pane beside
        // the list that shows what it did not show before; it settles.
        QWidget *detail = nullptr;
        const auto opened = [&] { return openedCount() > before || !(shownNames(page) - namesBefore).isEmpty(); };
        // A detail may load before it shows: a busy machine gets the whole
        // bound. A list whose records open nothing is looked at once the
        // click and what it loaded are through.
        bool didOpen = false;
        if (withoutDetail.contains(item.route)) {
            EXPECT_TRUE(testing::drainEvents()) << recorder.where.toStdString();
            EXPECT_TRUE(testing::waitUntil([&] { return !testing::showsLoading(page); })) << recorder.where.toStdString();
            EXPECT_TRUE(testing::drainEvents()) << recorder.where.toStdString();
            didOpen = opened();
        } else {
            didOpen = testing::waitUntil(opened);
        }
        if (didOpen) {
            detail = shell->rootNavigator().count() > 1 ? shell->rootNavigator().currentWidget() : nullptr;
            for (QWidget *top : QApplication::topLevelWidgets()) {
                if (!detail && top != &client.window && top->isVisible() && !top->inherits("QTipLabel"))
                    detail = top;
            }
            if (!detail)
                detail = page;
            EXPECT_EQ(testing::waitSettled(detail, paints, mark), QString()) << recorder.where.toStdString();
        } else if (!withoutDetail.contains(item.route)) {
            notOpened << recorder.where;
        }
        recorder.lookAtVisible(&client.window);
        for (QWidget *top : QApplication::topLevelWidgets()) {
            if (top != &client.window && top->isVisible())
                recorder.lookAtVisible(top);
        }
        closeOpened();
    }
    // Every list that holds records opens the detail of its first.
    EXPECT_TRUE(notOpened.isEmpty()) << notOpened.join(u", "_qs).toStdString();
    EXPECT_TRUE(recorder.rich.isEmpty()) << recorder.rich.join(u'\n').toStdString();
}

// The grants administration is offered through the bundled snapshot: signed
// in to the stand-in, its permissions, grants and audit trail show under the
// session's token, and the header's quick action "grants" opens the pending
// credential grants.
TEST(ClientStart, GrantsAdministrationOpensWithTheStandInsData)
{
    RunningClient client;
    client.start();
    client.signIn();
    PluggableApp *shell = client.startup->shell();
    ASSERT_NE(shell, nullptr);
    const QString folder = QStringLiteral(HALVO_SCREENSHOT_DIR);
    QDir().mkpath(folder);
    auto *permissions = screenAt<grants_admin::PermissionsListView>(shell, u"/permissions-browser"_qs);
    ASSERT_NE(permissions, nullptr);
    ASSERT_TRUE(testing::waitUntil([&] { return !permissions->isLoading(); }));
    EXPECT_FALSE(permissions->errorText().has_value()) << permissions->errorText().value_or(QString()).toStdString();
    EXPECT_GE(permissions->permissions().size(), 7);
    EXPECT_TRUE(client.window.grab().save(folder + u"/app-grants-permissions.png"_qs));

    auto *grants = screenAt<grants_admin::GrantsListView>(shell, u"/grants-browser"_qs);
    ASSERT_NE(grants, nullptr);
    ASSERT_TRUE(testing::waitUntil([&] { return !grants->isLoading(); }));
    EXPECT_FALSE(grants->errorText().has_value());
    EXPECT_GE(grants->grants().size(), 4);

    auto *audit = screenAt<grants_admin::AuditLogView>(shell, u"/audit-log"_qs);
    ASSERT_NE(audit, nullptr);
    ASSERT_TRUE(testing::waitUntil([&] { return !audit->isLoading(); }));
    EXPECT_FALSE(audit->errorText().has_value());
    EXPECT_GE(audit->entries().size(), 5);

    client.startup->root()->runQuickAction(u"grants"_qs);
    auto *pending = screenAt<grants_admin::PendingGrantsScreen>(shell, QString());
    ASSERT_NE(pending, nullptr);
    ASSERT_TRUE(testing::waitUntil([&] { return !pending->isLoading(); }));
    EXPECT_TRUE(client.window.grab().save(folder + u"/app-grants-pending.png"_qs));
    for (const auto &request : client.standIn.auth().http().requests()) {
        if (request.path == u"/permissions" || request.path == u"/grants" || request.path == u"/audit") {
            EXPECT_TRUE(request.header("Authorization").startsWith("Bearer ")) << request.path.toStdString();
        }
    }
}

// The strategy studio in the running client: picker, a tenant's hub, a
// layer's list and an entity's detail over the stand-in's records, with the
// chat bound to the tenant.
TEST(ClientStart, TheStrategyStudioReachesAnEntityThroughTheHub)
{
    RunningClient client;
    client.start();
    client.signIn();
    PluggableApp *shell = client.startup->shell();
    ASSERT_NE(shell, nullptr);
    shell->router().go(u"/strategy-studio"_qs);
    studio::TenantPicker *picker = nullptr;
    ASSERT_TRUE(testing::waitUntil([&] { return (picker = shell->findChild<studio::TenantPicker *>()) != nullptr; }));
    auto *hub = qobject_cast<studio::TenantHubScreen *>(picker->openTenant(studio::studioTenants().at(1)));
    ASSERT_NE(hub, nullptr);
    const auto &chat = shell->providers().read(chatProvider);
    EXPECT_TRUE(testing::waitUntil([&] { return chat.state().sessionKey == u"strategy-studio:tenant=velmora"; }));
    auto *list = qobject_cast<studio::EntityListScreen *>(hub->openLayer(studio::entityLayers().at(1)));
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(testing::waitUntil([&] { return !list->isLoading(); }));
    ASSERT_FALSE(list->entries().isEmpty());
    EXPECT_EQ(list->entries().first().title, u"Grow recurring revenue");
    auto *detail = qobject_cast<studio::EntityDetailScreen *>(list->openDetail(list->entries().first()));
    ASSERT_NE(detail, nullptr);
    EXPECT_TRUE(testing::waitUntil([&] { return detail->findChild<QLabel *>(u"childrenHeading"_qs) != nullptr; }));
    // The visit is kept for the recent strip.
    EXPECT_TRUE(testing::waitUntil([&] {
        return !client.fleetRequests(u"PUT"_qs, u"/api/talvik/user-prefs/recent-entities"_qs).isEmpty();
    }));
}

TEST(ClientStart, OpensThePlanningScreensWithTheStandInsData)
{
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    {
        RunningClient client;
        client.start();
        client.signIn();
        PluggableApp *shell = client.startup->shell();
        ASSERT_NE(shell, nullptr);
        const auto showsA = [&](const QString &name) {
            return testing::waitUntil([&] {
                for (QWidget *widget : client.window.findChildren<QWidget *>(name)) {
                    if (widget->isVisible())
                        return true;
                }
                return false;
            });
        };
        // The signed-in demo user is the operator behind the to-do routes.
        shell->router().go(u"/personal-todos"_qs);
        EXPECT_TRUE(showsA(u"todoRow"_qs));
        shell->router().go(u"/concepts"_qs);
        EXPECT_TRUE(showsA(u"projectFileRow"_qs));
        shell->router().go(u"/artifacts"_qs);
        EXPECT_TRUE(showsA(u"rootArtifactCard"_qs));
    }
    ::testing::internal::GetCapturedStdout();
    ::testing::internal::GetCapturedStderr();
}

// "/pwd-vaults" lists the stand-in's vaults; the demo account opens one and
// an entry added there reaches the vault service. "/pwd-generator" and
// "/pwd-agent-vault" open too.
TEST(ClientStart, OpensTheDemoVaultAndTheGenerator)
{
    RunningClient client;
    client.start();
    client.signIn();
    halvo_pwd_manager::VaultConnectionManager *vaults = client.startup->vaultConnections();
    ASSERT_TRUE(testing::waitUntil([&] { return vaults->connections().size() == 2; }));
    PluggableApp *app = client.startup->shell();
    app->router().go(u"/pwd-vaults"_qs);
    QWidget *card = nullptr;
    ASSERT_TRUE(testing::waitUntil([&] { return (card = client.window.findChild<QWidget *>(u"vaultCard"_qs)); }));
    QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(8, 8));
    ASSERT_TRUE(vaults->activeConnection());
    QLineEdit *email = nullptr;
    ASSERT_TRUE(testing::waitUntil([&] { return (email = client.window.findChild<QLineEdit *>(u"loginEmail"_qs)); }));
    email->setText(testing::StandInServices::demoEmail());
    client.window.findChild<QLineEdit *>(u"loginPassword"_qs)->setText(client.standIn.demoVaultPassword());
    client.window.findChild<QPushButton *>(u"loginSubmit"_qs)->click();
    ASSERT_TRUE(testing::waitUntil([&] { return client.window.findChild<QWidget *>(u"vaultList"_qs); },
                                   std::chrono::seconds(60)));
    auto &entries = vaults->activeConnection()->vaultController();
    ASSERT_TRUE(testing::waitUntil([&] { return entries.vault().has_value(); }));
    halvo_pwd_manager::PasswordEntry entry;
    entry.id = u"0123456789abcdef0123456789abcdef"_qs;
    entry.title = u"Router"_qs;
    entry.createdAt = entry.updatedAt = halvo_pwd_manager::VaultTime::fromDateTime(QDateTime::currentDateTime());
    EXPECT_TRUE(testing::runTask(
        entries.addEntry(entry, vaults->activeConnection()->authController().unlockedKeys())));
    EXPECT_GT(client.standIn.vault().vault(testing::StandInServices::demoEmail()).version, 0);
    QDir().mkpath(QStringLiteral(HALVO_SCREENSHOT_DIR));
    EXPECT_TRUE(client.window.grab().save(QStringLiteral(HALVO_SCREENSHOT_DIR) + u"/client_vault_1280x800.png"_qs));

    app->router().go(u"/pwd-generator"_qs);
    ASSERT_TRUE(testing::waitUntil([&] { return client.window.findChild<QWidget *>(u"generatorPage"_qs); }));
    // With the demo vault open the agent vault shows the requests, not the
    // locked panel.
    app->router().go(u"/pwd-agent-vault"_qs);
    ASSERT_TRUE(testing::waitUntil([&] {
        auto *body = client.window.findChild<QWidget *>(u"agentVaultBody"_qs);
        return body && body->isVisible();
    }));

    // The agent's pending request for the mail server's login waits on the
    // open vault; approved on "/pending-grants" it reaches the vault service.
    grants_admin::PendingGrantsScreen *pending = nullptr;
    ASSERT_TRUE(testing::waitUntil([&] {
        pending = screenAt<grants_admin::PendingGrantsScreen>(app, u"/pending-grants"_qs);
        return pending && !pending->isLoading() && !pending->grants().isEmpty();
    }));
    ASSERT_EQ(pending->grants().size(), 1);
    EXPECT_EQ(pending->grants().first().grantId, u"cg-demo-1");
    EXPECT_EQ(pending->grants().first().entryTitle, u"Mail server");
    ASSERT_TRUE(testing::drainEvents());
    EXPECT_TRUE(client.window.grab().save(QStringLiteral(HALVO_SCREENSHOT_DIR) + u"/client_pending_grant.png"_qs));
    QPushButton *approve = nullptr;
    for (QWidget *card : pending->findChildren<QWidget *>(u"pendingGrantCard"_qs)) {
        if (card->property("grantId").toString() == u"cg-demo-1")
            approve = card->findChild<QPushButton *>(u"approveGrant"_qs);
    }
    ASSERT_NE(approve, nullptr);
    approve->click();
    const auto grantStatus = [&] {
        for (const auto &grant : client.standIn.vault().grants(testing::StandInServices::demoEmail())) {
            if (grant.value("id", std::string()) == "cg-demo-1")
                return QString::fromStdString(grant.value("status", std::string()));
        }
        return QString();
    };
    EXPECT_TRUE(testing::waitUntil([&] { return grantStatus() == u"approved"; })) << grantStatus().toStdString();
    EXPECT_TRUE(testing::waitUntil([&] { return !pending->isLoading() && pending->grants().isEmpty(); }));
    // The list ends in its empty state, which says so.
    auto *state = pending->findChild<halvo_pluggable_ui::LoadStateView *>(u"pendingGrantsState"_qs);
    ASSERT_TRUE(state);
    EXPECT_TRUE(testing::waitUntil([&] { return state->isEmptyShown(); }));
    auto *emptyText = state->findChild<QLabel *>(u"emptyText"_qs);
    ASSERT_TRUE(emptyText);
    EXPECT_TRUE(emptyText->isVisible());
    EXPECT_EQ(emptyText->text(), u"No pending grants."_qs);
    EXPECT_TRUE(client.window.grab().save(QStringLiteral(HALVO_SCREENSHOT_DIR) + u"/client_pending_grant_approved.png"_qs));
}

// A sign-out from the account screen whose token the key store fails to
// delete still ends the user's scope; the failure is shown over the window.
TEST(ClientStart, ASignOutEndsTheUsersScopeWhateverTheKeyStoreAnswers)
{
    RunningClient client;
    client.start();
    client.signIn();
    client.platform.keyStore->failingRemoves.insert(QString::fromLatin1(auth_keys::kToken));
    QPointer<UserScope> scope = client.startup->userScope();
    ASSERT_TRUE(scope);
    client.startup->root()->openAccount();
    AccountScreen *account = nullptr;
    ASSERT_TRUE(testing::waitUntil([&] { return (account = client.window.findChild<AccountScreen *>()); }));

    testing::runTask([&]() -> QCoro::Task<void> {
        auto signOut = account->signOut();
        account->confirmDialog()->findChild<QPushButton *>(u"logoutConfirm"_qs)->click();
        co_await std::move(signOut);
    }());
    EXPECT_TRUE(client.reachesGate(GateStage::passwordForm));
    EXPECT_TRUE(!scope || scope->ended());
    EXPECT_EQ(client.startup->shell(), nullptr);
    EXPECT_EQ(client.startup->vaultConnections(), nullptr);
    QWidget *failed = nullptr;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == u"logoutFailedDialog" && widget->isVisible())
            failed = widget;
    }
    ASSERT_NE(failed, nullptr);
    // Words first: the session ended, the stored sign-in is still there.
    const QString said = failed->findChild<QLabel *>(u"logoutFailureText"_qs)->text();
    EXPECT_TRUE(said.contains(u"Schlüsselbund"_qs)) << said.toStdString();
    EXPECT_FALSE(said.contains(u"key store"_qs)) << said.toStdString();
    delete failed;
}

// A session the coordinator ends (a 401) cannot ask before the shell goes:
// what the user had not saved (drafts of two conversations, a terminal's
// draft with its "may have run" mark, staged files, collected feedback with
// its comment, a dialog's typed text) is kept in the user's own files, and
// the sign-in page says so. Another user who signs in meets none of it; the
// same user, after a restart, finds each piece where it was, on the page
// they were on.
TEST(ClientStart, WorkOfASessionEndedUnaskedComesBackToItsUserOnly)
{
    using halvo_pluggable_ui::UnsavedItem;
    RunningClient client;
    const QString beaEmail = u"bea@halvo.example"_qs;
    const QString beaPassword = u"bea-password-1"_qs;
    client.standIn.auth().addUser(beaEmail, beaPassword, u"Bea"_qs);
    client.start();
    client.signIn();
    PluggableApp *shell = client.startup->shell();
    ASSERT_TRUE(shell);
    const QString adaId = client.startup->gate()->currentUserId();

    auto &chat = shell->providers().read(halvo_pluggable_ui::chatProvider);
    chat.setDraft(u"session-one"_qs, u"Entwurf eins"_qs);
    chat.setDraft(u"session-two"_qs, u"Entwurf zwei"_qs);
    const QVariantMap terminalDraft{{u"text"_qs, u"ls -la"_qs},
                                    {u"unknownText"_qs, u"make deploy"_qs},
                                    {u"unknownTarget"_qs, u"dev:editor"_qs},
                                    {u"unknownSentAt"_qs, QDateTime(QDate(2026, 12, 18), QTime(11, 0))},
                                    {u"unknownToCoordinator"_qs, false}};
    {
        UnsavedItem item;
        item.key = u"terminal:talvik/dev/editor"_qs;
        item.pageTitle = u"talvik · dev:editor"_qs;
        item.data = terminalDraft;
        shell->unsavedWork().put(std::move(item));
    }
    auto &pending = shell->providers().read(pendingAttachmentsProvider);
    halvo_pluggable_ui::ChatAttachment staged;
    staged.id = u"f1"_qs;
    staged.name = u"plan.txt"_qs;
    staged.mimeType = u"text/plain"_qs;
    staged.size = 4;
    staged.bytes = QByteArray("plan");
    pending.add(staged);

    QTest::keyClick(&client.window, Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
    QWidget *comment = nullptr;
    ASSERT_TRUE(testing::waitUntil([&] {
        comment = client.find<QWidget>("feedbackCommentDialog");
        return comment && comment->isVisible();
    }));
    QTest::keyClicks(comment->findChild<QPlainTextEdit *>(u"feedbackCommentInput"_qs), u"Knopf fehlt"_qs);
    comment->findChild<QPushButton *>(u"feedbackSend"_qs)->click();
    halvo_feedback::FeedbackOverlayState *feedback = client.startup->root()->feedbackState();
    ASSERT_TRUE(testing::waitUntil([&] { return feedback->session().screenshotCount() == 1; }));
    const QString reportId = feedback->session().reportId().value_or(QString());
    ASSERT_FALSE(reportId.isEmpty());

    shell->router().go(u"/settings"_qs);
    ASSERT_TRUE(testing::waitUntil([&] { return shell->router().path() == u"/settings"; }));
    const auto openNote = [&] {
        auto *dialog = new QDialog(&client.window);
        dialog->setObjectName(u"noteDialog"_qs);
        dialog->setWindowTitle(u"Notiz"_qs);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        auto *field = new QLineEdit(dialog);
        field->setObjectName(u"noteField"_qs);
        halvo_pluggable_ui::belongToOverlayOwner(dialog, client.startup->shell());
        dialog->show();
        return field;
    };
    QLineEdit *note = openNote();
    QTest::keyClicks(note, u"halb getippt"_qs);

    // Every request to the coordinator from now on: the session is not
    // taken any more.
    client.standIn.coordinator().http().failWhere([](const testing::RecordedRequest &) { return true; },
                                                  testing::ScriptedReply::json(R"({"detail":"expired"})", 401));
    try {
        testing::runTask(shell->providers().read(kavraApiServiceProvider).listWorkerQueue());
    } catch (...) {
    }
    ASSERT_TRUE(client.reachesGate(GateStage::passwordForm));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    auto *kept = client.find<QLabel>("authKeptWork");
    ASSERT_TRUE(kept && kept->isVisible());
    for (const QString &place : {u"talvik · dev:editor"_qs, u"Notiz"_qs, u"Review Feedback (1)"_qs})
        EXPECT_TRUE(kept->text().contains(place)) << kept->text().toStdString();
    EXPECT_FALSE(kept->text().contains(u"Nicht aufbewahrt"_qs)) << kept->text().toStdString();
    const QFileInfo file(QDir(client.dataFolder()).filePath(u"users"_qs));
    QStringList keptFiles;
    for (const QFileInfo &each : QDir(file.filePath()).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QFileInfo keptFile(QDir(each.filePath()).filePath(u"kept_work"_qs));
        if (keptFile.exists()) {
            keptFiles.append(keptFile.filePath());
            EXPECT_EQ(keptFile.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup
                                                | QFile::WriteOther),
                      QFile::Permissions());
        }
    }
    EXPECT_EQ(keptFiles.size(), 1);

    // Bea signs in instead: none of it.
    client.standIn.coordinator().http().clearFailures();
    client.submitSignIn(beaEmail, beaPassword);
    ASSERT_TRUE(client.reachesGate(GateStage::authenticated));
    PluggableApp *beas = client.startup->shell();
    ASSERT_TRUE(beas);
    EXPECT_TRUE(beas->unsavedWork().isEmpty());
    EXPECT_TRUE(beas->providers().read(halvo_pluggable_ui::chatProvider).draft(u"session-one"_qs).isEmpty());
    EXPECT_TRUE(beas->providers().read(pendingAttachmentsProvider).state().isEmpty());
    EXPECT_FALSE(client.startup->root()->feedbackState()->session().hasScreenshots());
    EXPECT_NE(beas->router().path(), u"/settings"_qs);
    QLineEdit *beasNote = openNote();
    EXPECT_TRUE(beasNote->text().isEmpty());
    beasNote->window()->close();
    testing::runTask(client.startup->gate()->session()->logout());
    ASSERT_TRUE(client.reachesGate(GateStage::passwordForm));

    // A restart: a new client over the same stored state; Ada signs in.
    client.startup.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    client.start();
    ASSERT_TRUE(client.reachesGate(GateStage::passwordForm));
    client.submitSignIn(testing::StandInServices::demoEmail(), client.standIn.demoPassword());
    ASSERT_TRUE(client.reachesGate(GateStage::authenticated));
    PluggableApp *back = client.startup->shell();
    ASSERT_TRUE(back);
    ASSERT_EQ(client.startup->gate()->currentUserId(), adaId);
    auto &chatBack = back->providers().read(halvo_pluggable_ui::chatProvider);
    EXPECT_EQ(chatBack.draft(u"session-one"_qs), u"Entwurf eins"_qs);
    EXPECT_EQ(chatBack.draft(u"session-two"_qs), u"Entwurf zwei"_qs);
    const UnsavedItem *terminal = back->unsavedWork().find(u"terminal:talvik/dev/editor"_qs);
    ASSERT_TRUE(terminal);
    EXPECT_EQ(terminal->data.toMap(), terminalDraft);
    const auto files = back->providers().read(pendingAttachmentsProvider).state();
    ASSERT_EQ(files.size(), 1);
    EXPECT_EQ(files.first().name, u"plan.txt"_qs);
    EXPECT_EQ(files.first().bytes, QByteArray("plan"));
    halvo_feedback::FeedbackSession &feedbackBack = client.startup->root()->feedbackState()->session();
    EXPECT_EQ(feedbackBack.reportId(), std::optional<QString>(reportId));
    ASSERT_EQ(feedbackBack.screenshotCount(), 1);
    EXPECT_EQ(feedbackBack.screenshots().first().comment, u"Knopf fehlt"_qs);
    EXPECT_TRUE(testing::waitUntil([&] { return back->router().path() == u"/settings"; }));
    QLineEdit *noteBack = openNote();
    EXPECT_EQ(noteBack->text(), u"halb getippt"_qs);
    EXPECT_TRUE(halvo_pluggable_ui::isTyped(noteBack));
    noteBack->window()->close();
    // Taken back: nothing is kept twice.
    EXPECT_EQ(QDir(file.filePath()).entryList({u"kept_work"_qs}, QDir::Files).size(), 0);
    EXPECT_FALSE(QFile::exists(keptFiles.value(0)));
}

// What an earlier version kept for the whole machine is offered, counted,
// to the user who signs in; set aside, it is shown to nobody and not
// offered again; nothing of it reached the user unasked.
TEST(ClientStart, WhatTheMachineKeptIsOfferedNotGiven)
{
    RunningClient client;
    const VoiceConfig machine = VoiceConfig::defaults(client.dataFolder());
    for (const QString &name : {u"1.json"_qs, u"1.m4a"_qs, u"2.json"_qs}) {
        QDir().mkpath(machine.queueDirectory);
        QFile note(QDir(machine.queueDirectory).filePath(name));
        ASSERT_TRUE(note.open(QIODevice::WriteOnly));
        note.write("{}");
    }
    TranscriptEntry sent;
    sent.id = u"thread-1"_qs;
    sent.at = QDateTime::currentDateTime();
    sent.text = u"ein früherer Auftrag"_qs;
    TranscriptHistoryService(client.platform.preferences).record(sent);

    client.start();
    client.signIn();
    const QString userId = client.startup->gate()->currentUserId();
    QWidget *question = nullptr;
    ASSERT_TRUE(testing::waitUntil([&] {
        question = client.find<QWidget>("earlierMachineDataQuestion");
        return question && question->isVisible();
    }));
    const QString said = question->findChild<QLabel *>(u"earlierMachineDataText"_qs)->text();
    EXPECT_TRUE(said.contains(u"2 Sprachnotizen und 1 Eintrag im Verlauf"_qs)) << said.toStdString();
    EXPECT_TRUE(TranscriptHistoryService(client.platform.preferences, userId).getAll().isEmpty());
    EXPECT_FALSE(QFile::exists(QDir(VoiceConfig::defaults(client.dataFolder(), userId).queueDirectory)
                                   .filePath(u"1.json"_qs)));

    question->findChild<QPushButton *>(u"earlierMachineDataAside"_qs)->click();
    ASSERT_TRUE(testing::waitUntil([&] { return !client.find<QWidget>("earlierMachineDataQuestion"); }));
    EXPECT_TRUE(EarlierMachineData(client.dataFolder(), client.platform.preferences).count().isEmpty());
    EXPECT_TRUE(QFile::exists(QDir(client.dataFolder()).filePath(u"earlier_version_set_aside/voice_queue/2.json"_qs)));
    EXPECT_TRUE(TranscriptHistoryService(client.platform.preferences, userId).getAll().isEmpty());

    testing::runTask(client.startup->gate()->session()->logout());
    ASSERT_TRUE(client.reachesGate(GateStage::passwordForm));
    client.submitSignIn(testing::StandInServices::demoEmail(), client.standIn.demoPassword());
    ASSERT_TRUE(client.reachesGate(GateStage::authenticated));
    QCoreApplication::processEvents();
    EXPECT_EQ(client.find<QWidget>("earlierMachineDataQuestion"), nullptr);
}

// What belongs to a user ends with the user's session. A signs in, unlocks
// the demo vault, keeps a feedback draft with a screenshot and picks a log
// server; A signs out and B signs in: B's shell is a new one that shows none
// of it, A's vault is locked with its keys gone, and every request to the
// authentication and feedback services carries B's token.
TEST(ClientStart, TheNextUserFindsNothingOfTheLastOne)
{
    RunningClient client;
    const QString beaEmail = u"bea@halvo.example"_qs;
    const QString beaPassword = u"bea-password-1"_qs;
    const QString beaId = client.standIn.auth().addUser(beaEmail, beaPassword, u"Bea"_qs);
    client.start();
    ASSERT_TRUE(client.reachesGate(GateStage::passwordForm));
    QSet<QWidget *> widgetsBeforeSignIn;
    for (QWidget *widget : QApplication::allWidgets())
        widgetsBeforeSignIn.insert(widget);
    client.signIn();
    const QString adaToken = client.startup->gate()->currentToken();

    // A's vault, unlocked.
    halvo_pwd_manager::VaultConnectionManager *vaults = client.startup->vaultConnections();
    ASSERT_TRUE(vaults);
    ASSERT_TRUE(testing::waitUntil([&] { return vaults->connections().size() == 2; }));
    const halvo_pwd_manager::VaultConnectionPtr adaVault = vaults->connections().first();
    vaults->setActive(adaVault->id());
    testing::runTask(adaVault->authController().unlock(testing::StandInServices::demoEmail(),
                                                       client.standIn.demoVaultPassword()),
                     std::chrono::seconds(120));
    ASSERT_TRUE(adaVault->authController().isUnlocked());
    ASSERT_TRUE(adaVault->authController().unlockedKeys());

    // A's log server, picked.
    log_admin::LogConnectionManager *servers = client.startup->logConnections();
    ASSERT_TRUE(servers);
    ASSERT_TRUE(testing::waitUntil([&] { return servers->connections().size() == 1; }));
    servers->setActive(servers->connections().first()->id());
    ASSERT_TRUE(servers->activeConnection());

    // A's feedback draft with its screenshot, under review and not sent.
    QTest::keyClick(&client.window, Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
    QWidget *comment = nullptr;
    ASSERT_TRUE(testing::waitUntil([&] {
        comment = client.find<QWidget>("feedbackCommentDialog");
        return comment && comment->isVisible();
    }));
    QTest::keyClicks(comment->findChild<QPlainTextEdit *>(u"feedbackCommentInput"_qs), u"Ada's draft"_qs);
    comment->findChild<QPushButton *>(u"feedbackSend"_qs)->click();
    ASSERT_TRUE(testing::waitUntil([&] { return client.find<QWidget>("reviewScreen") != nullptr; }));
    halvo_feedback::FeedbackOverlayState *adaFeedback = client.startup->root()->feedbackState();
    ASSERT_TRUE(adaFeedback);
    ASSERT_TRUE(adaFeedback->session().hasScreenshots());
    ASSERT_TRUE(adaFeedback->auth().isAuthenticated());

    QPointer<UserScope> adaScope = client.startup->userScope();
    QPointer<PluggableApp> adaShell = client.startup->shell();
    QPointer<GrantsPollingService> adaPolling = client.startup->grantsPolling();
    ASSERT_TRUE(adaScope && adaShell && adaPolling);

    // A's vault password, copied from the entry's detail.
    const QString secret = u"ada-router-secret"_qs;
    halvo_pwd_manager::PasswordEntry entry;
    entry.id = u"0123456789abcdef0123456789abcdef"_qs;
    entry.title = u"Router"_qs;
    entry.password = secret;
    entry.createdAt = entry.updatedAt = halvo_pwd_manager::VaultTime::fromDateTime(QDateTime::currentDateTime());
    testing::runTask(adaVault->vaultController().loadVault(adaVault->authController().unlockedKeys()),
                     std::chrono::seconds(60));
    ASSERT_TRUE(adaVault->vaultController().vault().has_value());
    ASSERT_TRUE(testing::runTask(adaVault->vaultController().addEntry(entry, adaVault->authController().unlockedKeys())));
    adaShell->router().go(u"/pwd-vaults"_qs);
    // The entry's row as shown: the page keeps the lists it does not show
    // hidden, and other lists (the log browser's) name their rows alike.
    QWidget *row = nullptr;
    ASSERT_TRUE(testing::waitUntil([&] {
        QWidget *page = adaShell->currentPage();
        for (QWidget *candidate : page ? page->findChildren<QWidget *>(u"entryRow"_qs) : QList<QWidget *>()) {
            if (candidate->isVisible() && candidate->property("entryId").toString() == entry.id)
                row = candidate;
        }
        return row != nullptr;
    }, std::chrono::seconds(30)));
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(8, 8));
    QWidget *copy = nullptr;
    ASSERT_TRUE(testing::waitUntil([&] {
        copy = client.find<QWidget>("passwordCopy");
        return copy && copy->isVisible();
    }));
    qobject_cast<QAbstractButton *>(copy)->click();
    ASSERT_EQ(client.platform.clipboard->text(), secret);

    // Every page of A's navigation, built.
    QList<QPointer<QWidget>> adaPages;
    QHash<QString, QWidget *> adaPageAt;
    for (const halvo_pluggable_ui::NavigationItem &item : everyEntry(adaShell)) {
        adaShell->router().go(item.route);
        ASSERT_TRUE(testing::drainEvents());
        if (QWidget *page = adaShell->currentPage()) {
            adaPages.append(page);
            adaPageAt.insert(item.route, page);
        }
    }
    ASSERT_GT(adaPages.size(), 30);
    // The pages' first requests answered: one sent before the sign-out may
    // arrive after it.
    qsizetype requestsSeen = -1;
    QElapsedTimer quiet;
    ASSERT_TRUE(testing::waitUntil([&] {
        const qsizetype now =
            client.standIn.auth().http().requests().size() + client.standIn.feedback().http().requests().size();
        if (now != requestsSeen) {
            requestsSeen = now;
            quiet.start();
        }
        return quiet.elapsed() > 1000;
    }, std::chrono::seconds(60)));
    // Everything built for A from the sign-in on.
    QList<QPointer<QWidget>> builtForAda;
    for (QWidget *widget : QApplication::allWidgets()) {
        if (!widgetsBeforeSignIn.contains(widget))
            builtForAda.append(widget);
    }

    // Sign-out: the scope ends at once and goes right after.
    testing::runTask(client.startup->gate()->session()->logout());
    ASSERT_TRUE(client.reachesGate(GateStage::passwordForm));
    EXPECT_FALSE(adaVault->authController().isUnlocked());
    EXPECT_FALSE(adaVault->authController().unlockedKeys());
    EXPECT_FALSE(adaVault->apiClient()->token().has_value());
    EXPECT_FALSE(adaPolling);
    EXPECT_EQ(client.startup->shell(), nullptr);
    EXPECT_EQ(client.startup->vaultConnections(), nullptr);
    EXPECT_EQ(client.startup->logConnections(), nullptr);
    // The clipboard no longer holds the password A copied.
    EXPECT_TRUE(client.platform.clipboard->text().isEmpty());
    EXPECT_TRUE(testing::waitUntil([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return adaScope.isNull() && adaShell.isNull();
    }));
    // Every page and widget built for A went with A's scope.
    for (const QPointer<QWidget> &page : adaPages)
        EXPECT_TRUE(page.isNull()) << "a page of A's kept: " << page->metaObject()->className();
    for (const QPointer<QWidget> &widget : builtForAda) {
        if (!widget)
            continue;
        QString chain;
        for (QObject *o = widget; o; o = o->parent())
            chain += QString::fromLatin1(o->metaObject()->className()) + u':' + o->objectName() + u" < "_qs;
        ADD_FAILURE() << "a widget built for A is still there: " << chain.toStdString();
    }
    const qsizetype authMark = client.standIn.auth().http().requests().size();
    const auto exchanges = [&] {
        return client.standIn.feedback().http().requestsTo(u"POST"_qs, u"/api/auth/from-halvo-auth"_qs);
    };
    const qsizetype exchangeMark = exchanges().size();

    // B signs in.
    client.submitSignIn(beaEmail, beaPassword);
    ASSERT_TRUE(client.reachesGate(GateStage::authenticated));
    const QString beaToken = client.startup->gate()->currentToken();
    ASSERT_EQ(client.startup->gate()->currentUserId(), beaId);
    ASSERT_NE(beaToken, adaToken);

    PluggableApp *shell = client.startup->shell();
    ASSERT_NE(shell, nullptr);
    // B's own (empty) lists, loaded with B's token.
    const auto loadsSinceMark = [&] {
        int n = 0;
        const auto requests = client.standIn.auth().http().requests();
        for (qsizetype i = authMark; i < requests.size(); ++i)
            n += requests.at(i).method == u"GET" && requests.at(i).path == u"/me/connections" ? 1 : 0;
        return n;
    };
    ASSERT_TRUE(testing::waitUntil([&] { return loadsSinceMark() >= 2; }));
    EXPECT_TRUE(testing::waitUntil([&] { return !client.startup->logConnections()->loading(); }));
    EXPECT_TRUE(client.startup->vaultConnections()->connections().isEmpty());
    EXPECT_FALSE(client.startup->vaultConnections()->activeConnection());
    EXPECT_TRUE(client.startup->logConnections()->connections().isEmpty());
    EXPECT_FALSE(client.startup->logConnections()->activeConnection());
    // No feedback sign-in and no draft.
    halvo_feedback::FeedbackOverlayState *beaFeedback = client.startup->root()->feedbackState();
    ASSERT_TRUE(beaFeedback);
    EXPECT_NE(beaFeedback, adaFeedback);
    EXPECT_FALSE(beaFeedback->session().hasScreenshots());
    EXPECT_TRUE(beaFeedback->session().globalComment().isEmpty());
    EXPECT_FALSE(beaFeedback->auth().isAuthenticated());
    EXPECT_EQ(client.find<QWidget>("reviewScreen"), nullptr);
    // B's pages are built anew.
    for (auto it = adaPageAt.cbegin(); it != adaPageAt.cend(); ++it) {
        shell->router().go(it.key());
        QWidget *page = shell->currentPage();
        EXPECT_TRUE(page && page != it.value()) << it.key().toStdString();
    }
    // The vault pages show no vault of A's.
    {
        testing::PaintLog paints;
        EXPECT_EQ(openSettled(shell, paints, u"/pwd-vaults"_qs), QString());
    }
    for (QWidget *card : client.window.findChildren<QWidget *>(u"vaultCard"_qs)) {
        QString chain;
        for (QObject *o = card; o; o = o->parent())
            chain += QString::fromLatin1(o->metaObject()->className()) + u':' + o->objectName() + u" < "_qs;
        ADD_FAILURE() << "a vault shown to the next user: " << card->property("vaultId").toString().toStdString()
                      << " in " << chain.toStdString();
    }
    EXPECT_EQ(client.window.findChild<halvo_pwd_manager::VaultList *>(), nullptr);

    // B's feedback goes out as B.
    QTest::keyClick(&client.window, Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(testing::waitUntil([&] { return exchanges().size() > exchangeMark; }));

    // Every request since A left carries B's token, or none (the sign-in).
    const auto carried = [&](const QList<testing::RecordedRequest> &requests, qsizetype from) {
        QStringList wrong;
        for (qsizetype i = from; i < requests.size(); ++i) {
            const QString auth = bearer(requests.at(i));
            if (!auth.isEmpty() && auth != u"Bearer "_qs + beaToken)
                wrong.append(requests.at(i).method + u' ' + requests.at(i).path);
        }
        return wrong;
    };
    EXPECT_EQ(carried(client.standIn.auth().http().requests(), authMark), QStringList{});
    EXPECT_EQ(carried(exchanges(), exchangeMark), QStringList{});
    for (const auto &request : client.standIn.vault().http().requests())
        EXPECT_FALSE(bearer(request).contains(beaToken));
}

// Every dialog and sheet with a text field, opened as its page opens it:
// Escape, the window's close (a sheet: Escape, a click beside it, a drag
// down) ask once something was typed, and "Bleiben" keeps it open with the
// text; "Verwerfen" closes it. Nothing typed, or its own Cancel, closes it
// at once.
TEST(ClientStart, EveryDialogAndSheetAsksBeforeDroppingWhatWasTyped)
{
    using halvo_pluggable_ui::BottomSheet;
    RunningClient client;
    client.start();
    client.signIn();
    PluggableApp *app = client.startup->shell();
    QMainWindow &window = client.window;
    const auto openedBy = [&](const std::function<void()> &trigger) { return testing::openedBy(&window, trigger); };
    const auto fromPage = [&](const QString &route, const QString &control) {
        return [&, route, control]() -> QWidget * {
            app->router().go(route);
            QAbstractButton *button = nullptr;
            if (!testing::waitUntil([&] {
                    button = nullptr;
                    for (auto *candidate : window.findChildren<QAbstractButton *>(control)) {
                        if (candidate->isVisible() && candidate->isEnabled())
                            button = candidate;
                    }
                    return button != nullptr;
                })) {
                ADD_FAILURE() << "no " << control.toStdString() << " on " << route.toStdString();
                return nullptr;
            }
            return openedBy([button] { button->click(); });
        };
    };
    const auto opened = [](QDialog *dialog) -> QWidget * {
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->open();
        return dialog;
    };
    struct Case
    {
        const char *name;
        std::function<QWidget *()> open;
        // It has a button of its own that cancels ("Cancel", "Abbrechen",
        // "Discard"); without one Escape and the window's close are the ways.
        bool hasCancel = true;
        // It holds the user's work as it opens (the screenshot of a comment).
        bool holdsWorkAsOpened = false;
    };
    const Case cases[] = {
        {"Add Vault", fromPage(u"/pwd-vaults"_qs, u"addVaultButton"_qs)},
        {"Add Log Server", fromPage(u"/log-servers"_qs, u"addServerButton"_qs)},
        {"Create grant", fromPage(u"/gw-grants"_qs, u"createGrant"_qs), false},
        {"new grant of the grants browser", fromPage(u"/grants-browser"_qs, u"newGrant"_qs)},
        {"agent registration", fromPage(u"/gw-agents"_qs, u"registerAgent"_qs), false},
        {"Add Service", fromPage(u"/gw-services"_qs, u"addService"_qs), false},
        {"New Escalation Policy", fromPage(u"/attention-escalation"_qs, u"attention-new-policy"_qs), false},
        {"New Recipient", fromPage(u"/attention-recipients"_qs, u"attention-add-recipient"_qs), false},
        {"Spontane Notiz",
         [&] {
             return openedBy([&] {
                 auto *actions = window.findChild<HeaderQuickActionsButton *>();
                 ASSERT_TRUE(actions);
                 actions->choose(u"note"_qs);
             });
         }},
        {"feedback sign-in",
         [&] {
             auto *overlay = window.findChild<halvo_feedback::HalvoFeedbackOverlay *>();
             return opened(new halvo_feedback::FeedbackLoginDialog(overlay->state().auth(), &window));
         }},
        {"Add Comment",
         [&] {
             QByteArray png;
             QBuffer buffer(&png);
             buffer.open(QIODevice::WriteOnly);
             window.grab().save(&buffer, "PNG");
             return opened(new halvo_feedback::FeedbackCommentDialog(png, &window));
         },
         true, true},
        // The feedback sheet of a press held still on the page.
        {"long-press feedback",
         [&] {
             return openedBy([&] {
                 QWidget *page = app->currentPage();
                 const QPoint at(8, page->height() - 8);
                 // Held until the hold has fired, as long as that takes.
                 QTest::mousePress(page, Qt::LeftButton, {}, at);
                 auto *hold = window.findChild<halvo_feedback::GlobalLongPressFeedback *>();
                 EXPECT_TRUE(testing::waitUntil([&] { return hold && hold->isBusy(); })) << "the hold did not fire";
                 QTest::mouseRelease(page, Qt::LeftButton, {}, at);
             });
         }},
        {"text question",
         [&] {
             return openedBy([&] {
                 halvo_log::runDetached([](QWidget *parent) -> QCoro::Task<void> {
                     co_await halvo_ai_kavra_app::artifacts::askText(parent, u"Neuen Ordner anlegen"_qs,
                                                                      u"Name des Ordners"_qs, {}, u"Abbrechen"_qs,
                                                                      u"Anlegen"_qs);
                 }(&window));
             });
         }},
    };

    const auto cancelOf = [](QWidget *closable) -> QAbstractButton * {
        for (QAbstractButton *button : closable->findChildren<QAbstractButton *>()) {
            const QString text = button->text().remove(u'&');
            if (button->isVisible()
                && (text == u"Cancel" || text == u"Abbrechen" || text == u"Discard" || text == u"Verwerfen"))
                return button;
        }
        return nullptr;
    };
    const QString typed = u"Notiz an Anna"_qs;
    // Opened, with the field to type into once it shows.
    QPointer<QWidget> closable;
    QWidget *field = nullptr;
    const auto openCase = [&](const Case &c) {
        closable = c.open();
        ASSERT_TRUE(closable) << "not opened";
        ASSERT_TRUE(testing::waitUntil([&] { return (field = testing::typableField(closable)) != nullptr; }))
            << "no text field";
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(openCase(c));
        QTest::keyClicks(field, typed);
        const QString held = testing::fieldText(field);
        ASSERT_TRUE(held.contains(typed)) << held.toStdString();
        const std::vector<testing::ClosingWay> ways = testing::closingWaysOf(closable);
        ASSERT_FALSE(ways.empty());
        for (const testing::ClosingWay &way : ways) {
            SCOPED_TRACE(way.name);
            way.take(closable, field);
            ASSERT_TRUE(testing::waitUntil([] { return testing::dropQuestion() != nullptr; }))
                << "closed without asking";
            ASSERT_NO_FATAL_FAILURE(testing::answerDropQuestion("dropInputStay"));
            ASSERT_TRUE(testing::drainEvents());
            ASSERT_FALSE(testing::isClosed(closable)) << "closed after Bleiben";
            EXPECT_EQ(testing::fieldText(field), held);
        }
        ways.front().take(closable, field);
        ASSERT_TRUE(testing::waitUntil([] { return testing::dropQuestion() != nullptr; }));
        ASSERT_NO_FATAL_FAILURE(testing::answerDropQuestion("dropInputDiscard"));
        ASSERT_TRUE(testing::waitUntil([&] { return testing::isClosed(closable); }));
        // Gone, so that its page opens a new one.
        ASSERT_TRUE(testing::drainEvents());

        // Nothing typed: at once, unless it holds the user's work anyway.
        ASSERT_NO_FATAL_FAILURE(openCase(c));
        ways.front().take(closable, field);
        if (c.holdsWorkAsOpened) {
            ASSERT_TRUE(testing::waitUntil([] { return testing::dropQuestion() != nullptr; }));
            ASSERT_NO_FATAL_FAILURE(testing::answerDropQuestion("dropInputDiscard"));
        }
        EXPECT_TRUE(testing::waitUntil([&] { return testing::isClosed(closable); }));
        EXPECT_EQ(testing::dropQuestion(), nullptr);
        ASSERT_TRUE(testing::drainEvents());

        // Its own Cancel closes it as it says.
        if (!c.hasCancel)
            continue;
        ASSERT_NO_FATAL_FAILURE(openCase(c));
        QTest::keyClicks(field, typed);
        QAbstractButton *cancel = cancelOf(closable);
        EXPECT_TRUE(cancel) << "no Cancel";
        if (cancel) {
            cancel->click();
            EXPECT_TRUE(testing::waitUntil([&] { return testing::isClosed(closable); }));
            EXPECT_EQ(testing::dropQuestion(), nullptr);
        }
        if (!testing::isClosed(closable)) {
            if (auto *dialog = qobject_cast<QDialog *>(closable.data()))
                dialog->reject();
            else if (auto *sheet = qobject_cast<BottomSheet *>(closable.data()))
                sheet->close();
        }
        ASSERT_TRUE(testing::drainEvents());
    }
}

// The sign-in keeps its own light frame through the desktop's switch between
// light and dark, which carries the rest of the window over to the new look,
// and what was typed into it stays.
TEST(ClientStart, TheSignInKeepsItsLightFrameThroughADesktopSwitch)
{
    using halvo_pluggable_ui::ThemeMode;
    RunningClient client;
    client.start();
    ASSERT_TRUE(client.reachesGate(GateStage::passwordForm));
    auto *email = client.find<QLineEdit>("authEmail");
    auto *version = client.find<QLabel>("authBuildVersion");
    auto *toggle = client.find<QAction>("authPasswordToggle");
    ASSERT_TRUE(email && version && toggle);
    QTest::keyClicks(email, u"ada@example.org"_qs);
    const halvo_pluggable_ui::ColorScheme &light = halvo_pluggable_ui::lightColorScheme();
    const ThemeMode first = halvo_pluggable_ui::preferredThemeMode();
    const auto backAgain = qScopeGuard([&] { halvo_pluggable_ui::applyTheme(*qApp, first); });
    for (const ThemeMode mode : {ThemeMode::Dark, ThemeMode::Light, ThemeMode::Dark}) {
        SCOPED_TRACE(mode == ThemeMode::Dark ? "dark" : "light");
        halvo_pluggable_ui::applyTheme(*qApp, mode);
        EXPECT_EQ(version->palette().color(QPalette::WindowText).rgb(), light.onSurfaceVariant.rgb());
        const QImage glyph = toggle->icon().pixmap(24).toImage();
        bool lightInk = false;
        for (int y = 0; y < glyph.height(); ++y) {
            for (int x = 0; x < glyph.width(); ++x) {
                if (qAlpha(glyph.pixel(x, y)) == 255)
                    lightInk = lightInk || (glyph.pixel(x, y) & 0xFFFFFF) == (light.onSurfaceVariant.rgb() & 0xFFFFFF);
            }
        }
        EXPECT_TRUE(lightInk) << "the password toggle's ink changed";
        EXPECT_EQ(email->text(), u"ada@example.org");
    }
}

// Texts queued before whose send may have arrived are looked up at every
// sign-in, the signed-in user's only: after A signs out, B's text that had
// arrived leaves B's list at B's sign-in, and A's, which had arrived too,
// stays stored as it was until A signs in.
TEST(ClientStart, EachUsersQueuedTextsAreLookedUpAtTheirOwnSignIn)
{
    RunningClient client;
    const QString beaEmail = u"bea@halvo.example"_qs;
    const QString beaPassword = u"bea-password-1"_qs;
    const QString beaId = client.standIn.auth().addUser(beaEmail, beaPassword, u"Bea"_qs);
    ASSERT_TRUE(client.signedInShell());
    testing::runTask(client.startup->gate()->session()->logout());
    ASSERT_TRUE(client.reachesGate(GateStage::passwordForm));

    // Meanwhile each has a text queued whose send ended without an answer,
    // and the coordinator lists both as taken.
    const QDateTime sentAt = QDateTime::currentDateTimeUtc().addSecs(-60);
    const auto queueOf = [&](const QString &userId, const QString &text) {
        const QString sessionKey = u"chat-"_qs + userId;
        const Json item{{"id", "1"},
                        {"content", text.toStdString()},
                        {"session_key", sessionKey.toStdString()},
                        {"ts", sentAt.toString(Qt::ISODateWithMs).toStdString()},
                        {"retries", 0},
                        {"context", Json{{"extra", Json{{"chat_session_key", sessionKey.toStdString()}}}}},
                        {"outcome_unknown", true}};
        const QString key = PendingTextSubmitQueueService::storageKeyFor(userId);
        client.platform.preferences->setValue(key, QString::fromStdString(Json::array({item}).dump()));
        client.standIn.coordinator().addOperatorActivity(
            Json{{"summary", text.toStdString()},
                 {"path", "/api/talvik/process-content"},
                 {"chat_session", sessionKey.toStdString()},
                 {"status", 200},
                 {"created_at", sentAt.addSecs(1).toString(Qt::ISODateWithMs).toStdString()}});
        return key;
    };
    const QString adaKey = queueOf(client.standIn.demoUserId(), u"Bitte die Backups pruefen"_qs);
    const QString beaKey = queueOf(beaId, u"Bitte die Zertifikate erneuern"_qs);
    const QString adaStored = client.platform.preferences->value(adaKey).toString();

    client.submitSignIn(beaEmail, beaPassword);
    ASSERT_TRUE(client.reachesGate(GateStage::authenticated));
    ASSERT_EQ(client.startup->gate()->currentUserId(), beaId);
    const PendingTextSubmitQueueService &queue =
        client.startup->shell()->providers().read(pendingTextSubmitQueueProvider);
    EXPECT_TRUE(testing::waitUntil([&] { return queue.items().isEmpty(); })) << "B's arrived text is still listed";
    EXPECT_EQ(client.platform.preferences->value(beaKey).toString(), u"[]"_qs);
    EXPECT_EQ(client.platform.preferences->value(adaKey).toString(), adaStored) << "A's list changed at B's sign-in";
    EXPECT_TRUE(client.fleetRequests(u"POST"_qs, u"/api/talvik/process-content"_qs).isEmpty())
        << "looking up sent something";
}
