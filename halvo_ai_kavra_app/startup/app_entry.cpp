#include "halvo_ai_kavra_app/startup/app_entry.h"
#include "halvo_pluggable_ui/views/kit/kept_work.h"
#include "halvo_pluggable_ui/core/page_ways.h"
#include "halvo_pluggable_ui/views/kit/back_steps.h"
#include "halvo_pluggable_ui/views/kit/kit_question.h"
#include "halvo_pluggable_ui/views/kit/message_bar.h"
#include "halvo_pluggable_ui/views/kit/plain_label.h"
#include "halvo_ai_kavra_app/voice/state/earlier_machine_data.h"
#include "halvo_ai_kavra_app/voice/services/pending_voice_queue_service.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QPushButton>
#include <QVBoxLayout>

#include "halvo_ai_kavra_app/voice/state/voice_agent_providers.h"
#include "halvo_ai_kavra_app/voice/state/voice_providers.h"
#include "feedback_admin/services/feedback_api_client.h"


#include "halvo_ai_kavra_app/auth/halvo_auth_gate.h"
#include "halvo_ai_kavra_app/auth/halvo_auth_session.h"
#include "halvo_ai_kavra_app/notifications/attention_inbox_service.h"
#include "halvo_ai_kavra_app/preferences/services/chat_history_service.h"
#include "halvo_ai_kavra_app/coordinator/services/device_identity.h"
#include "halvo_ai_kavra_app/preferences/services/font_prefs_service.h"
#include "halvo_ai_kavra_app/coordinator/services/kavra_api_service.h"
#include "halvo_ai_kavra_app/notifications/notification_service.h"
#include "halvo_ai_kavra_app/preferences/services/pinned_plugins_service.h"
#include "halvo_ai_kavra_app/notifications/push_notification_service.h"
#include "halvo_ai_kavra_app/preferences/services/recent_entities_service.h"
#include "halvo_ai_kavra_app/preferences/services/storage_service.h"
#include "halvo_ai_kavra_app/preferences/app_info.h"
#include "halvo_ai_kavra_app/startup/coordinator_wiring.h"
#include "halvo_ai_kavra_app/startup/halvo_app.h"
#include "halvo_ai_kavra_app/startup/nav_snapshot_loader.h"
#include "halvo_ai_kavra_app/startup/user_scope.h"
#include "halvo_ai_kavra_app/notifications/app_update_notifier.h"
#include "halvo_ai_kavra_app/preferences/state/settings_notifier.h"
#include "halvo_ai_kavra_app/coordinator/state/core_providers.h"
#include "chat_test_admin/services/chat_test_api_client.h"
#include "halvo_ai_kavra_app/vault/grants_polling_service.h"
#include "halvo_ai_kavra_app/vault/kavra_app_credential_grants_provider.h"
#include "halvo_ai_kavra_app/vault/views/window_lifecycle_watcher.h"
#include "halvo_attention/services/halvo_attention_client.h"
#include "gateway_admin/state/gateway_locator.h"
#include "halvo_auth/services/auth_api_client.h"
#include "halvo_base/time/clock.h"
#include "halvo_log/services/detached_task.h"
#include "halvo_log/services/error_reporter.h"
#include "halvo_log/services/global_error_handlers.h"
#include "halvo_log/services/halvo_log.h"
#include "halvo_log_views/views/inline_error_view.h"
#include "platform/interfaces/conversation_client.h"
#include "platform/interfaces/clipboard_clear_service.h"
#include "platform/net/http.h"
#include "halvo_pwd_manager/state/vault_connection_manager.h"
#include "halvo_pluggable_ui/artefacts/halvo_nav_source.h"
#include "halvo_pluggable_ui/chat/chat_providers.h"
#include "halvo_pluggable_ui/core/artifact_renderer_registry.h"
#include "halvo_pluggable_ui/documents/diagram_renderer.h"
#include "halvo_pluggable_ui/toolbox/swiss_qr_decoder.h"
#include "halvo_pluggable_ui/views/kit/dialog_guard.h"
#include "halvo_pluggable_ui/views/shell/pluggable_app.h"
#include "kavra_admin/services/kavra_api_client.h"
#include "log_admin/state/log_connection_manager.h"

#include <QApplication>
#include <QMainWindow>
#include <QNetworkAccessManager>
#include <QKeyEvent>
#include <QTimer>
#include <QAction>
#include <qcoro/qcorosignal.h>
#include <QSessionManager>

#include <cstdio>
#include <utility>

namespace halvo_ai_kavra_app {

using namespace halvo_pluggable_ui;

namespace {

// Ctrl+Q closes every window, and with the last one the application; where
// something typed would go with them, after asking once. Taken wherever the
// focus is in the window or a window over it, a modal dialog's included
// (where a shortcut of the window would be blocked). Spelled out: not every
// platform theme binds the standard Quit key.
class QuitKey final : public QObject
{
public:
    explicit QuitKey(QMainWindow &window)
        : QObject(&window)
        , m_window(&window)
    {
        setObjectName(u"quitKey"_qs);
        QCoreApplication::instance()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
            return false;
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() != Qt::Key_Q || key->modifiers() != Qt::ControlModifier || !inWindow(watched))
            return false;
        if (!key->isAutoRepeat())
            quitAfterAsking(m_window);
        return true;
    }

private:
    bool inWindow(QObject *watched) const
    {
        for (auto *w = static_cast<QWidget *>(watched); w; w = w->parentWidget()) {
            if (w == m_window)
                return true;
        }
        return false;
    }

    QMainWindow *m_window;
};

void addQuitShortcut(QMainWindow &window)
{
    if (window.findChild<QObject *>(u"quitKey"_qs, Qt::FindDirectChildrenOnly))
        return;
    new QuitKey(window);
    // The desktop session ending (a logout of the desktop) asks as the quit
    // key does, where the session manager lets the program ask.
    QObject::connect(
        qApp, &QGuiApplication::commitDataRequest, &window,
        [window = &window](QSessionManager &manager) {
            answerSessionEnd({[&manager] { return manager.allowsInteraction(); }, [&manager] { manager.cancel(); },
                              [&manager] { manager.release(); }},
                             window);
        },
        Qt::DirectConnection);
}

void prepareWindow(QMainWindow &window)
{
    window.setWindowTitle(AppInfo::title());
    window.setMinimumSize(AppInfo::minimumWidth(), AppInfo::minimumHeight());
    addQuitShortcut(window);
}

// Runs `work` once control is back in the event loop after the first paint
// of `widget`: start-up work the first frame does not need waits for it.
class AfterFirstPaint final : public QObject
{
public:
    AfterFirstPaint(QWidget *widget, std::function<void()> work)
        : QObject(widget)
        , m_work(std::move(work))
    {
        widget->installEventFilter(this);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && m_work) {
            watched->removeEventFilter(this);
            QTimer::singleShot(0, this, [this, work = std::exchange(m_work, {})] {
                work();
                deleteLater();
            });
        }
        return false;
    }

private:
    std::function<void()> m_work;
};

// A silent push's reload of the chat it names: one that cannot read the
// history leaves the chat as it is, and the next poll reads it again.
QCoro::Task<void> reloadChatQuietly(QPointer<halvo_pluggable_ui::ChatNotifier> chat, QString sessionKey)
{
    if (!chat)
        co_return;
    try {
        co_await chat->reloadIfActive(std::move(sessionKey));
    } catch (...) {
    }
}

} // namespace

void printInstallationNotices(const InstallationSettings &settings)
{
    for (const QString &line : settings.notices)
        std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
    std::fflush(stderr);
}

AppStartup::AppStartup(QMainWindow &window, platform::PlatformServices services, Options options, QObject *parent)
    : QObject(parent)
    , m_window(&window)
    , m_services(std::move(services))
    , m_options(std::move(options))
{
    prepareWindow(window);
}

AppStartup::~AppStartup()
{
    // The gate and with it the user's scope go first: the user's views and
    // services hold the clients made here.
    delete m_gate;
    delete m_scope.data();
    if (m_kavraApiClient) {
        PinnedPluginsService::instance().configure(nullptr, {});
        FontPrefsService::instance().configure(nullptr, {});
        RecentEntitiesService::instance().configure(nullptr, {});
        ChatHistoryService::instance().configure(nullptr, {});
    }
    // The reporter writes through the log client, which goes with this object.
    if (halvo_log::ErrorReporter::instance() && halvo_log::ErrorReporter::instance()->log() == m_log) {
        halvo_log::removeGlobalErrorHandlers();
        halvo_log::ErrorReporter::reset();
    }
}

HalvoAuthGate *AppStartup::gate() const
{
    return static_cast<HalvoAuthGate *>(m_gate.data());
}

UserScope *AppStartup::userScope() const
{
    return m_scope && !m_scope->ended() ? m_scope.data() : nullptr;
}

HalvoApp *AppStartup::root() const
{
    UserScope *scope = userScope();
    return scope ? scope->root() : nullptr;
}

PluggableApp *AppStartup::shell() const
{
    UserScope *scope = userScope();
    return scope ? scope->shell() : nullptr;
}

halvo_pwd_manager::VaultConnectionManager *AppStartup::vaultConnections() const
{
    UserScope *scope = userScope();
    return scope ? scope->vaultConnections() : nullptr;
}

std::shared_ptr<KavraAppCredentialGrantsProvider> AppStartup::credentialGrants() const
{
    UserScope *scope = userScope();
    return scope ? scope->credentialGrants() : nullptr;
}

GrantsPollingService *AppStartup::grantsPolling() const
{
    UserScope *scope = userScope();
    return scope ? scope->grantsPolling() : nullptr;
}

log_admin::LogConnectionManager *AppStartup::logConnections() const
{
    UserScope *scope = userScope();
    return scope ? scope->logConnections() : nullptr;
}

QCoro::Task<void> AppStartup::run()
{
    if (m_running)
        co_return;
    m_running = true;
    QPointer self(this);

    // The installation's addresses and keys (the keys through the key store).
    InstallationSettings installation =
        co_await InstallationSettings::load(m_options.installationPath, m_services.keyStore.get());
    if (!self)
        co_return;
    m_installation = std::move(installation);
    printInstallationNotices(m_installation);

    // The build identifier.
    initHalvoVersion();

    // The sign-in session, whose getters the services read.
    m_session = std::make_shared<HalvoAuthSession>(m_services.keyStore);
    const std::function<QString()> userId = m_session->userIdGetter();
    const std::function<QString()> token = m_session->tokenGetter();

    // Central log and error reporter.
    m_log = new halvo_log::HalvoLog(
        halvo_log::HalvoLogConfig::standard(m_installation.logUrl, m_installation.logServiceKey),
        halvo_log::HalvoLog::generateUuid(), this);
    halvo_log::ErrorReporter::init(m_log, userId);
    halvo_log::installGlobalErrorHandlers();

    // The coordinator client and the settings with the operator key.
    m_deviceIdentity = std::make_shared<DeviceIdentity>(m_services.preferences);
    KavraApiServiceSettings coordinator;
    coordinator.baseUrl = m_installation.fleetApiUrl;
    coordinator.uploadAccountId = m_installation.uploadAccountId;
    coordinator.currentUserId = userId;
    coordinator.currentSessionToken = token;
    coordinator.endSession = [session = std::weak_ptr(m_session)] {
        if (auto alive = session.lock())
            halvo_log::runDetached(alive->logout(HalvoAuthSession::Cause::forced));
    };
    coordinator.deviceIdentity = m_deviceIdentity;
    coordinator.preferences = m_services.preferences;
    m_settings = std::make_unique<SettingsNotifier>(
        std::make_shared<StorageService>(m_services.preferences, m_services.keyStore), installationConfigFetcher(coordinator),
        m_installation.defaultOperatorKey);
    // Until the user chooses, the voice screen opens in a mode this system
    // can hold: without the voice agent's client, the command mode.
    if (!m_services.voiceRoom || !m_services.voiceRoom()->isAvailable())
        m_settings->setUnsetVoiceMode(VoiceMode::command);
    // A load that fails shows why, with a retry, instead of an empty window.
    for (;;) {
        std::optional<halvo_log::CaughtError> failed;
        try {
            co_await m_settings->load();
        } catch (...) {
            failed = halvo_log::CaughtError::current();
        }
        if (!self || !m_window)
            co_return;
        if (!failed)
            break;
        auto *retry = new QAction(this);
        auto *view = new halvo_log_views::InlineErrorView(
            {u"Die Einstellungen konnten nicht geladen werden."_qs, *failed, u"kavra_app.settings.load_failed"_qs,
             {}, [retry = QPointer<QAction>(retry)] { if (retry) retry->trigger(); }, std::nullopt},
            m_services.clipboard);
        view->setObjectName(u"settingsLoadError"_qs);
        m_window->setCentralWidget(view);
        co_await qCoro(retry, &QAction::triggered);
        if (!self)
            co_return;
        retry->deleteLater();
    }
    QString operatorKey = m_settings->state().apiKey.value_or(QString());
    if (operatorKey.isEmpty()) {
        operatorKey = m_installation.defaultOperatorKey;
        halvo_log::ErrorReporter::warn(u"kavra_app.boot"_qs, u"api_key_fallback"_qs,
                                       u"No operator key was stored at boot; the installation's default key is used"_qs);
    }
    m_kavraApiService = std::make_shared<KavraApiService>(coordinator);
    m_kavraApiService->configure(operatorKey);
    BootConfigBanner::instance().set(std::nullopt);

    // Local notifications, and the attention inbox, polled from here on
    // through them; every user's shell shares both. The notification
    // facility is set up after the sign-in's first frame (a notification
    // before that sets it up itself).
    m_notifications = std::make_shared<NotificationService>(m_services.localNotifications);
    m_attentionInbox = std::make_shared<AttentionInboxService>(*m_kavraApiService, *m_notifications,
                                                               m_services.preferences,
                                                               halvo_base::SystemClock::instance());
    m_attentionInbox->start();

    // The default artifact renderers, and the gateway administration's
    // client and contracts with the installation's address and
    // administration key.
    m_artifactRenderers = std::make_shared<ArtifactRendererRegistry>();
    registerDefaultArtifactRenderers(*m_artifactRenderers);
    gateway_admin::configureDependencies({m_installation.gatewayUrl, m_installation.gatewayAdminKey});

    // The service clients, once each.
    // Sign-in and resume wait no longer for an answer than the coordinator's calls do.
    m_authClient = std::make_shared<halvo_auth::AuthApiClient>(m_installation.authUrl, coordinator.receiveTimeout);
    // The user's central log servers and vault connections live in the
    // user's scope, made at each sign-in.
    // The feedback service's management client: the installation's address
    // and management token (from the key store; never logged or shown).
    m_feedbackClient = std::make_shared<feedback_admin::FeedbackApiClient>(m_installation.feedbackUrl,
                                                                           m_installation.feedbackServiceKey);
    // Always the installation's default key, whatever the settings hold.
    m_kavraApiClient = std::make_shared<kavra_admin::KavraApiClient>(m_installation.fleetApiUrl,
                                                                     m_installation.defaultOperatorKey);
    m_chatTestClient = std::make_shared<chat_test_admin::ChatTestApiClient>(m_installation.chatTestUrl);
    // The attention service knows the user by the recipient id, set once the user is known.
    m_attentionClient = std::make_shared<halvo_attention::HalvoAttentionClient>(
        halvo_attention::HalvoAttentionConfig(m_installation.attentionUrl));
    if (const QString id = userId(); !id.isEmpty())
        m_attentionClient->setRecipientId(id);
    // Whether the main window is in the foreground, for the credential-grant
    // polling of each user's scope.
    m_lifecycle = std::make_unique<AppLifecycleObserver>();
    m_lifecycleWatcher = std::make_unique<WindowLifecycleWatcher>(*m_lifecycle);
    m_lifecycleWatcher->watch(m_window);
    PinnedPluginsService::instance().configure(m_kavraApiClient.get(), userId);
    FontPrefsService::instance().configure(m_kavraApiClient.get(), userId);
    RecentEntitiesService::instance().configure(m_kavraApiClient.get(), userId);
    ChatHistoryService::instance().configure(m_kavraApiClient.get(), userId);
    m_push = std::make_unique<PushNotificationService>(m_services.pushChannel);
    m_push->start(m_kavraApiClient.get());
    // The QR-bill decoder (its key is read from the key store, where the
    // installation settings put it) and the diagram renderer; without an
    // address each reports that it is not configured.
    m_toolNetwork = platform::newNetworkAccess(this);
    m_swissQrDecoder = std::make_shared<SwissQrDecoderClient>(*m_toolNetwork, m_services.keyStore,
                                                              QUrl(m_installation.swissQrDecoderUrl));
    m_diagramRenderer = new DiagramRenderer(*m_toolNetwork, QUrl(m_installation.diagramRendererUrl), this);

    // The chat's way to the coordinator, through the thread pipeline that the
    // shell's provider container makes.
    auto shellHolder = std::make_shared<QPointer<PluggableApp>>();
    CoordinatorWiring wiring = wireCoordinator(m_services, userId, m_kavraApiService, ChatHistoryService::instance(),
                                               shellHolder);
    // A silent push reloads the chat session it names when it is shown.
    m_push->setOnSilent([shellHolder](const halvo_base::Json &payload) {
        QPointer<PluggableApp> app = *shellHolder;
        const auto key = payload.find("session_key");
        if (app && key != payload.end() && key->is_string())
            halvo_log::runDetached(reloadChatQuietly(&app->providers().read(chatProvider),
                                                     QString::fromStdString(key->get<std::string>())));
    });

    // The shipped navigation snapshot, with the local to-do artefact.
    const QString snapshotPath =
        m_options.snapshotPath.isEmpty() ? QString::fromLatin1(kBundledSnapshotPath) : m_options.snapshotPath;
    NavSnapshot snapshot = co_await loadBundledSnapshot(snapshotPath);
    if (!self || !m_window)
        co_return;

    // What every user's root application is built from, and the sign-in
    // gate, which makes the user's scope with it for each session.
    m_rootDeps = std::make_unique<HalvoAppDeps>();
    HalvoAppDeps &deps = *m_rootDeps;
    deps.snapshot = std::move(snapshot);
    deps.kavraApiClient = m_kavraApiClient.get();
    deps.kavraApiService = m_kavraApiService.get();
    deps.sendToCoordinator = wiring.sendToCoordinator;
    deps.session = m_session;
    deps.clipboard = m_services.clipboard;
    deps.fontPrefs = &FontPrefsService::instance();
    deps.fleetClient = m_kavraApiClient;
    deps.gatewayConsoleUrl = m_installation.gatewayConsoleUrl;
    deps.chatTestClient = m_chatTestClient;
    deps.ttsBaseUrl = m_installation.ttsUrl;
    deps.ttsApiKey = m_installation.ttsKey;
    deps.attentionClient = m_attentionClient;
    deps.feedbackClient = m_feedbackClient;
    deps.preferences = m_services.preferences;
    deps.urlOpener = m_services.urlOpener;
    deps.previewWebView = m_options.previewWebView;
    deps.feedbackUrl = m_installation.feedbackUrl;
    deps.tools.clipboard = m_services.clipboard;
    deps.tools.qrScanners = m_services.qrScanners;
    deps.tools.swissQrDecoder = m_swissQrDecoder;
    deps.share = m_services.share;
    deps.diagrams = m_diagramRenderer;
    deps.knowledgePackShareBaseUrl = m_installation.knowledgePackShareBaseUrl;
    deps.previewAuthorities = m_installation.previewAuthorities;
    deps.todoOperatorAccountId = m_installation.todoOperatorAccountId;
    deps.dateTimePicker = m_services.dateTimePicker;
    deps.captureWebView = m_options.captureWebView;
    deps.webCaptureStartUrl = m_installation.webCaptureStartUrl;
    deps.overrides = wiring.overrides;
    deps.logServerUrl = m_installation.logUrl;
    deps.authClient = m_authClient;
    deps.biometrics = m_services.biometrics;
    deps.vaultUrl = m_installation.vaultUrl;
    deps.keyStore = m_services.keyStore;
    // The services started above, the same for every shell.
    deps.overrides.push_back(notificationServiceProvider.overrideWithValue(m_notifications));
    deps.overrides.push_back(attentionInboxProvider.overrideWithValue(m_attentionInbox));
    deps.overrides.push_back(artifactRendererRegistryProvider.overrideWithValue(m_artifactRenderers));
    // The voice side: the installation's speech-to-text service with the
    // key of the settings, read at the moment of use.
    deps.overrides.push_back(voiceConfigProvider.overrideWith(
        [url = m_installation.speechToTextUrl, settings = QPointer<SettingsNotifier>(m_settings.get()),
         dataFolder = m_options.dataFolder](ProviderContainer &providers) {
            // The user's own notes and recordings: each shell is one user's.
            const QString userId = providers.read(currentUserIdProvider)();
            auto config = std::make_shared<VoiceConfig>(VoiceConfig::defaults(dataFolder, userId));
            config->speechToTextUrl = url;
            config->speechToTextKey = [settings] {
                return settings ? settings->state().deepgramApiKey.value_or(QString()) : QString();
            };
            return config;
        }));
    // The voice screen's assistants: the installation's language-model
    // provider and fleet API.
    deps.overrides.push_back(voiceAgentConfigProvider.overrideWith(
        [model = m_installation.languageModelUrl, fleet = m_installation.fleetApiUrl](ProviderContainer &) {
            auto config = std::make_shared<VoiceAgentConfig>(VoiceAgentConfig::defaults());
            config->languageModelUrl = model;
            config->fleetUrl = fleet;
            return config;
        }));
    deps.settings = m_settings.get();
    deps.overrides.push_back(halvoNavSourceProvider.overrideWith(
        [snapshotPath](ProviderContainer &) { return std::make_shared<PatchedAssetNavSource>(snapshotPath); }));
    // The update check reads the install site's version record from now on.
    m_appUpdates = std::make_shared<AppUpdateNotifier>(m_installation.installSiteUrl, AppInfo::sourceCommit());
    deps.overrides.push_back(appUpdateProvider.overrideWithValue(m_appUpdates));
    // A user's shell gets the chat's hooks; the send function and the push
    // handlers reach it from then on.
    m_shellBuilt = [shellHolder, installHooks = wiring.installHooks](PluggableApp &app) {
        *shellHolder = &app;
        installHooks(app);
    };

    connect(m_session.get(), &HalvoAuthSession::userChanged, this, &AppStartup::userChanged);
    AuthGateServices gateServices{m_authClient, m_session, m_services.keyStore, m_services.biometrics};
    auto *gate = new HalvoAuthGate(
        [self](QWidget *parent) { return self ? self->makeUserScope(parent) : nullptr; },
        [self](const QString &) {
            if (self)
                self->onAuthenticated();
        },
        std::move(gateServices), m_window);
    gate->setWorkKeeper([self](QWidget *) { return self ? self->keepUnsavedWork() : QString(); });
    m_gate = gate;
    m_window->setCentralWidget(m_gate);
    new AfterFirstPaint(m_gate, [notifications = m_notifications] { halvo_log::runDetached(notifications->init()); });
    emit started();
}

QString AppStartup::keptWorkFile(const QString &userId) const
{
    return QDir(userDataFolder(m_options.dataFolder, userId)).filePath(u"kept_work"_qs);
}

QString AppStartup::keepUnsavedWork()
{
    UserScope *scope = userScope();
    PluggableApp *app = scope ? scope->shell() : nullptr;
    if (!app || scope->userId().isEmpty())
        return {};
    const halvo_pluggable_ui::KeptWorkSummary summary = halvo_pluggable_ui::keepUnsavedWork(
        app->unsavedWork(), m_window, app->router().path(), keptWorkFile(scope->userId()));
    return summary.isEmpty() ? QString() : halvo_pluggable_ui::keptWorkWords(summary);
}

QWidget *AppStartup::makeUserScope(QWidget *parent)
{
    if (!m_rootDeps || !m_session)
        return nullptr;
    // One user's scope at a time: one that is still there (its deletion
    // waits for the event loop) ends now, before the next user's is built.
    delete m_scope.data();
    m_scope = new UserScope(m_session->currentUserId(), userScopeSetup(), parent);
    return m_scope;
}

UserScopeSetup AppStartup::userScopeSetup() const
{
    UserScopeSetup setup;
    if (m_rootDeps)
        setup.app = *m_rootDeps;
    setup.authClient = m_authClient;
    setup.session = m_session;
    setup.lifecycle = m_lifecycle.get();
    setup.vaultOptions.allowInsecureHttp = m_installation.allowInsecureHttp;
    setup.logOptions.allowInsecureHttp = m_installation.allowInsecureHttp;
    setup.shellBuilt = m_shellBuilt;
    return setup;
}

void AppStartup::userChanged()
{
    if (m_attentionClient && m_session) {
        if (const QString id = m_session->userIdGetter()(); !id.isEmpty())
            m_attentionClient->setRecipientId(id);
    }
}

QWidget *AppStartup::makeVaultApprovals()
{
    UserScope *scope = userScope();
    return scope ? scope->makeVaultApprovals() : nullptr;
}

void AppStartup::onAuthenticated()
{
    // Started, not awaited: the user's pins, fonts and recent entities.
    auto pins = []() -> QCoro::Task<void> {
        try {
            co_await PinnedPluginsService::instance().getAll();
        } catch (const UserPrefNotRead &) {
            // The pages that show the pins read them again and say it.
        }
    };
    auto recent = [] () -> QCoro::Task<void> { co_await RecentEntitiesService::instance().getAll(); };
    halvo_log::runDetached(pins());
    halvo_log::runDetached(FontPrefsService::instance().load());
    halvo_log::runDetached(recent());
    // The user's scope, made as the session began, has started loading the
    // log servers and vault connections; its grants polling starts now.
    if (UserScope *scope = userScope()) {
        scope->start();
        // What the user's last session kept when it ended unasked comes back
        // where it was, on the page it was on.
        if (PluggableApp *app = scope->shell()) {
            const QString route =
                halvo_pluggable_ui::restoreKeptWork(app->unsavedWork(), keptWorkFile(scope->userId()));
            if (!route.isEmpty())
                app->router().go(route);
            offerEarlierMachineData(*app, scope->userId());
        }
    }
}

HALVO_DIALOG_WAY({"earlierMachineDataQuestion", "anywhere", ""});
QDialog *openEarlierMachineDataQuestion(QWidget *over, const QString &what)
{
    QVBoxLayout *column = nullptr;
    QDialog *dialog = halvo_pluggable_ui::kitQuestion(over, u"earlierMachineDataQuestion"_qs,
                                                      u"Daten einer früheren Version übernehmen?"_qs, &column);
    auto *text = new halvo_pluggable_ui::PlainLabel(
        u"Auf diesem Computer liegen aus einer früheren Version %1, die keinem Benutzer zugeordnet sind. Sie "
        u"können einem anderen Benutzer dieses Computers gehören. Übernimmst du sie, sind sie ab jetzt deine; "
        u"legst du sie beiseite, bleiben sie erhalten, werden aber niemandem gezeigt."_qs.arg(what),
        dialog);
    text->setObjectName(u"earlierMachineDataText"_qs);
    text->setWordWrap(true);
    text->setMinimumWidth(320);
    column->addWidget(text);
    auto *buttons = new QDialogButtonBox(dialog);
    QPushButton *aside = buttons->addButton(u"Beiseitelegen"_qs, QDialogButtonBox::RejectRole);
    aside->setObjectName(u"earlierMachineDataAside"_qs);
    QPushButton *take = buttons->addButton(u"Übernehmen"_qs, QDialogButtonBox::AcceptRole);
    take->setObjectName(u"earlierMachineDataTake"_qs);
    column->addWidget(buttons);
    halvo_pluggable_ui::makeSafeAnswerDefault(aside);
    dialog->open();
    return dialog;
}

void AppStartup::offerEarlierMachineData(PluggableApp &app, const QString &userId)
{
    auto earlier = std::make_shared<EarlierMachineData>(m_options.dataFolder, m_services.preferences);
    const EarlierMachineData::Count count = earlier->count();
    if (count.isEmpty() || userId.isEmpty())
        return;
    // Asked, not given: on a shared computer it may be another user's. A
    // question closed unanswered is asked again at the next sign-in.
    QDialog *dialog = openEarlierMachineDataQuestion(&app, EarlierMachineData::describe(count));
    auto *aside = dialog->findChild<QPushButton *>(u"earlierMachineDataAside"_qs);
    auto *take = dialog->findChild<QPushButton *>(u"earlierMachineDataTake"_qs);
    const auto answer = [earlier, userId, app = QPointer(&app), dialog](bool taken) {
        const bool whole = taken ? earlier->takeInto(userId) : earlier->setAside();
        if (app && taken) {
            app->providers().read(pendingVoiceQueueProvider).reload();
        }
        if (!whole && app)
            halvo_pluggable_ui::MessageBar::showFailure(
                app, taken ? u"Ein Teil der Daten konnte nicht übernommen werden; er wird beim nächsten Anmelden "
                             u"wieder angeboten."_qs
                           : u"Ein Teil der Daten konnte nicht beiseitegelegt werden; er wird beim nächsten "
                             u"Anmelden wieder angeboten."_qs);
        dialog->done(taken ? QDialog::Accepted : QDialog::Rejected);
    };
    connect(take, &QPushButton::clicked, dialog, [answer] { answer(true); });
    connect(aside, &QPushButton::clicked, dialog, [answer] { answer(false); });
}

PluggableApp &openShell(QMainWindow &window, const platform::PlatformServices &services)
{
    Q_ASSERT(services.complete());
    prepareWindow(window);
    HalvoAppDeps deps;
    deps.clipboard = services.clipboard;
    deps.tools.clipboard = services.clipboard;
    deps.tools.qrScanners = services.qrScanners;
    auto *root = new HalvoApp(std::move(deps), &window);
    PluggableApp *app = root->build(&window);
    window.setCentralWidget(app);
    return *app;
}

} // namespace halvo_ai_kavra_app
