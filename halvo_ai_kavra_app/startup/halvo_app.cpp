#include "halvo_ai_kavra_app/startup/halvo_app.h"

#include "feedback_admin/plugins/feedback_admin_plugins.h"
#include "grants_admin/plugins/grants_admin_plugins.h"
#include "grants_admin/services/grants_admin_service.h"
#include "halvo_auth/services/biometric_service.h"
#include "halvo_ai_kavra_app/agents/views/activation_inbox_screen.h"
#include "halvo_ai_kavra_app/agents/views/outbox_sheet.h"
#include "halvo_ai_kavra_app/agents/plugins/screen_agent_plugin.h"
#include "halvo_ai_kavra_app/agents/views/document_module.h"

#include "halvo_ai_kavra_app/auth/halvo_auth_gate_notifier.h"
#include "halvo_ai_kavra_app/preferences/services/font_prefs_service.h"
#include "halvo_ai_kavra_app/coordinator/services/kavra_api_service.h"
#include "halvo_ai_kavra_app/preferences/app_info.h"
#include "halvo_ai_kavra_app/preferences/state/settings_notifier.h"
#include "halvo_ai_kavra_app/coordinator/state/pending_attachments_notifier.h"
#include "halvo_ai_kavra_app/coordinator/state/core_providers.h"
#include "halvo_ai_kavra_app/coordinator/state/send_again.h"
#include "halvo_ai_kavra_app/home/plugins/home_plugins.h"
#include "halvo_ai_kavra_app/startup/kavra_app_plugins.h"
#include "halvo_ai_kavra_app/home/views/header_buttons.h"
#include "halvo_ai_kavra_app/home/views/knowledge_packs.h"
#include "halvo_ai_kavra_app/coordinator/state/activation_pending_count.h"
#include "halvo_ai_kavra_app/notifications/app_update_notifier.h"
#include "halvo_ai_kavra_app/users/plugins/user_management_plugin.h"
#include "halvo_ai_kavra_app/artifacts/plugins/goals_plugin.h"
#include "halvo_ai_kavra_app/artifacts/plugins/planning_plugins.h"
#include "halvo_ai_kavra_app/artifacts/views/todos_tab_screen.h"
#include "halvo_ai_kavra_app/preferences/services/pinned_plugins_service.h"
#include "halvo_ai_kavra_app/voice/views/chat_voice_composer.h"
#include "halvo_ai_kavra_app/voice/views/driving_mode.h"
#include "halvo_ai_kavra_app/voice/views/media_preview_screen.h"
#include "halvo_ai_kavra_app/voice/views/voice_screen.h"
#include "halvo_ai_kavra_app/voice/views/recording_screen.h"
#include "halvo_ai_kavra_app/auth/halvo_auth_session.h"
#include "halvo_feedback/longpress/global_long_press_feedback.h"
#include "halvo_feedback/longpress/web_view_capture_registry.h"
#include "halvo_feedback/state/feedback_session.h"
#include "halvo_feedback/views/halvo_feedback_overlay.h"
#include "halvo_ai_kavra_app/startup/long_press_feedback_sender.h"
#include "halvo_log/services/error_reporter.h"
#include "halvo_log_views/views/failure_notice.h"
#include "halvo_pluggable_ui/core/page_ways.h"
#include "platform/interfaces/platform_services.h"
#include "platform/net/http.h"
#include "halvo_log/services/detached_task.h"
#include "halvo_pluggable_ui/views/kit/back_steps.h"
#include "halvo_pluggable_ui/views/kit/unsaved_work.h"
#include "halvo_pluggable_ui/views/kit/dialog_guard.h"
#include "halvo_pluggable_ui/artefacts/artefact_entry_ui_plugin.h"
#include "halvo_pluggable_ui/chat/chat_image_loader.h"
#include "halvo_pluggable_ui/chat/chat_providers.h"
#include "halvo_pluggable_ui/core/auth.h"
#include "halvo_pluggable_ui/views/chat/bubble_style.h"
#include "halvo_pluggable_ui/views/chat/chat_panel.h"
#include "halvo_pluggable_ui/views/kit/color_scheme.h"
#include "halvo_pluggable_ui/views/kit/icon.h"
#include "halvo_pluggable_ui/views/kit/late_dialog.h"
#include "halvo_pluggable_ui/views/kit/message_bar.h"
#include "halvo_pluggable_ui/views/kit/page_bar.h"
#include "halvo_pluggable_ui/views/kit/submit_guard.h"
#include "halvo_pluggable_ui/views/kit/theme.h"
#include "halvo_pluggable_ui/views/shell/pluggable_app.h"
#include "halvo_pluggable_ui/views/shell/shell_style.h"
#include "halvo_pluggable_ui/core/context_providers.h"
#include "halvo_pluggable_ui/core/current_context.h"
#include "chat_test_admin/plugins/chat_test_admin_plugins.h"
#include "attention_admin/plugins/attention_admin_plugins.h"
#include "gateway_admin/plugins/gateway_admin_plugins.h"
#include "gateway_admin/views/pending_agents_banner.h"
#include "halvo_ai_kavra_app/startup/gateway_rejection_report.h"
#include "kavra_admin/plugins/kavra_admin_plugins.h"
#include "kavra_admin/services/kavra_api_client.h"
#include "kavra_admin/services/preview_host_client.h"
#include "kavra_admin/state/tmux_overlay_store.h"
#include "log_admin/plugins/log_admin_plugins.h"
#include "pwd_admin/plugins/pwd_admin_plugins.h"
#include "halvo_ai_kavra_app/map/views/nav_map_plugin.h"
#include "halvo_ai_kavra_app/preferences/services/recent_entities_service.h"
#include "halvo_ai_kavra_app/studio/plugins/strategy_studio_plugin.h"
#include "halvo_ai_kavra_app/studio/views/pending_attachments_header.h"
#include "halvo_ai_kavra_app/settings/plugins/settings_plugins.h"
#include "log_admin/state/log_connection_manager.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QNetworkAccessManager>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace halvo_ai_kavra_app {

using namespace halvo_pluggable_ui;

namespace {

// The application's mark: its icon on the primary container, with the
// build identifier as tooltip.
class AppLogo final : public QLabel
{
public:
    AppLogo(QWidget *parent)
        : QLabel(materialIconText(MaterialIcon("hub")), parent)
    {
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        {
            QPainter painter(this);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            painter.setBrush(shellScheme().primaryContainer);
            painter.drawRoundedRect(QRectF(rect()), 8, 8);
        }
        QLabel::paintEvent(event);
    }
};

// The loader of the chat's pictures and files, from the fleet API with its
// credentials.
ChatImageLoader *makeChatImageLoader(QObject *owner, const KavraApiService *api)
{
    auto *nam = platform::newNetworkAccess(owner);
    return new ChatImageLoader(
        *nam, QUrl(api ? api->baseUrl() : QString()),
        [api] {
            ImageHeaders headers;
            if (api) {
                for (const auto &[name, value] : api->imageAuthHeaders())
                    headers.insert(QString::fromLatin1(name), QString::fromLatin1(value));
            }
            return headers;
        },
        owner);
}

QWidget *makeLogo(const BuildContext &context)
{
    auto *logo = new AppLogo(context.parent);
    logo->setObjectName(u"appLogo"_qs);
    logo->setFont(materialIconFont(22));
    logo->setAlignment(Qt::AlignCenter);
    logo->setFixedSize(32, 32);
    logo->setToolTip(AppInfo::buildVersion());
    setTextColor(logo, shellScheme().onPrimaryContainer);
    return logo;
}

QWidget *makeDrawerHeader(const BuildContext &context)
{
    auto *header = new QWidget(context.parent);
    auto *column = new QVBoxLayout(header);
    column->setContentsMargins(24, 8, 16, 12);
    auto *title = new QLabel(AppInfo::title(), header);
    QFont font = title->font();
    font.setPixelSize(16);
    font.setWeight(QFont::DemiBold);
    title->setFont(font);
    column->addWidget(title);
    auto *version = new QLabel(AppInfo::buildVersion(), header);
    version->setObjectName(u"drawerBuildVersion"_qs);
    version->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPointSize(11);
    version->setFont(mono);
    QPalette palette = version->palette();
    palette.setColor(QPalette::WindowText, shellScheme().outline);
    version->setPalette(palette);
    column->addWidget(version);
    return header;
}

// What shows while a note goes out again from its failure dialog.
QString noteResendProgress(bool mayHaveArrived)
{
    return mayHaveArrived ? u"Es wird nachgesehen, ob die Notiz angekommen ist…"_qs
                          : u"Die Notiz wird noch einmal gesendet…"_qs;
}

// A dialog that goes when closed, with its title over a column of content.
QDialog *titledDialog(QWidget *parent, const QString &objectName, const QString &titleText)
{
    auto *dialog = new QDialog(parent);
    dialog->setObjectName(objectName);
    dialog->setWindowTitle(titleText);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Its words are German over whichever page it opens.
    halvo_pluggable_ui::setPageLanguage(dialog, halvo_pluggable_ui::PageLanguage::german);
    auto *column = new QVBoxLayout(dialog);
    auto *title = new QLabel(titleText, dialog);
    QFont titleFont = title->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.3);
    title->setFont(titleFont);
    column->addWidget(title);
    return dialog;
}

// The strip of the boot banner: warning icon, text, close button.
class BootBannerStrip final : public QFrame
{
public:
    explicit BootBannerStrip(QWidget *parent)
        : QFrame(parent)
    {
        setObjectName(u"bootConfigBanner"_qs);
        const ColorScheme &s = shellScheme();
        fillBackground(this, s.errorContainer);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(12, 6, 4, 6);
        auto *icon = new QLabel(materialIconText(MaterialIcon("warning_amber")), this);
        icon->setFont(materialIconFont(18));
        setTextColor(icon, s.onErrorContainer);
        row->addWidget(icon);
        m_text = new QLabel(this);
        m_text->setObjectName(u"bootConfigBannerText"_qs);
        m_text->setWordWrap(true);
        m_text->setTextFormat(Qt::PlainText);
        QFont font = m_text->font();
        font.setWeight(QFont::DemiBold);
        font.setPointSizeF(font.pointSizeF() * 0.9);
        m_text->setFont(font);
        setTextColor(m_text, s.onErrorContainer);
        row->addWidget(m_text, 1);
        auto *close = new QToolButton(this);
        close->setObjectName(u"bootConfigBannerClose"_qs);
        close->setToolTip(u"Ausblenden"_qs);
        close->setAccessibleName(u"Ausblenden"_qs);
        close->setAutoRaise(true);
        close->setIcon(materialQIcon(MaterialIcon("close"), s.onErrorContainer, 18));
        connect(close, &QToolButton::clicked, this, [] { BootConfigBanner::instance().set(std::nullopt); });
        row->addWidget(close);
        connect(&BootConfigBanner::instance(), &BootConfigBanner::changed, this, &BootBannerStrip::follow);
        follow();
    }

private:
    void follow()
    {
        const auto &text = BootConfigBanner::instance().text();
        m_text->setText(text.value_or(QString()));
        setVisible(text.has_value());
    }

    QLabel *m_text = nullptr;
};

// The boot configuration banner over the top edge of the pages (an empty box
// when there are none).
QWidget *withBootBanner(QWidget *page, QWidget *parent)
{
    auto *frame = new QWidget(parent);
    frame->setObjectName(u"bootBannerFrame"_qs);
    auto *column = new QVBoxLayout(frame);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new BootBannerStrip(frame));
    if (page)
        column->addWidget(page, 1);
    else
        column->addStretch(1);
    return frame;
}

// Round the root navigator, and so round every page, routed or pushed: a
// press beside the controls takes the focus away, and the pages follow the
// user's text scale.
class PageWrapper final : public QWidget
{
public:
    PageWrapper(QWidget *child, FontPrefsService *fontPrefs, QWidget *parent)
        : QWidget(parent)
        , m_fontPrefs(fontPrefs)
        , m_baseFont(QApplication::font())
    {
        setObjectName(u"pageWrapper"_qs);
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        column->addWidget(child, 1);
        if (m_fontPrefs) {
            connect(m_fontPrefs, &FontPrefsService::changed, this, &PageWrapper::applyScale);
            applyScale();
        }
    }

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        if (QWidget *focused = QApplication::focusWidget(); focused && isAncestorOf(focused))
            focused->clearFocus();
        QWidget::mousePressEvent(event);
    }

private:
    void applyScale()
    {
        const double scale = m_fontPrefs->prefs().textScale;
        QFont font = m_baseFont;
        // The user's family where it is installed; else the system font.
        if (const auto &family = m_fontPrefs->prefs().fontFamily; family && QFontDatabase::hasFamily(*family))
            font.setFamilies({*family});
        if (font.pointSizeF() > 0)
            font.setPointSizeF(m_baseFont.pointSizeF() * scale);
        else
            font.setPixelSize(qRound(m_baseFont.pixelSize() * scale));
        setFont(font);
    }

    FontPrefsService *m_fontPrefs = nullptr;
    QFont m_baseFont;
};

} // namespace

BootConfigBanner &BootConfigBanner::instance()
{
    static BootConfigBanner banner;
    return banner;
}

void BootConfigBanner::set(std::optional<QString> text)
{
    if (m_text == text)
        return;
    m_text = std::move(text);
    emit changed();
}

HalvoApp::HalvoApp(HalvoAppDeps deps, QObject *parent)
    : QObject(parent)
    , m_deps(std::move(deps))
{
}

HalvoApp::~HalvoApp() = default;

PluggableAppConfig HalvoApp::config()
{
    PluggableAppConfig config;
    config.title = AppInfo::title();
    config.initialRoute = u"/"_qs;
    config.loginRoute = u"/login"_qs;
    config.authRequired = false; // the sign-in gate stands in front of everything

    config.appBarConfig.logo = makeLogo;
    config.appBarConfig.title = AppInfo::title();
    config.appBarConfig.useDrawerMenu = false;

    NavigationConfig &nav = config.navigationConfig;
    nav.style = NavigationStyle::adaptive;
    nav.compactBreakpoint = 600.0;
    nav.railWidth = 72;
    nav.extendedRailWidth = 256;
    nav.drawerWidth = 280;
    nav.drawerHeaderBuilder = makeDrawerHeader;

    config.chatPanelConfig = ChatPanelConfig{0.6, 0.3, 0.7, 600.0};

    config.theme = lightColorScheme();
    config.darkTheme = darkColorScheme();
    config.themeMode = AppThemeMode::system;
    return config;
}

PluggableApp *HalvoApp::build(QWidget *parent)
{
    PluggableApp::Setup setup;
    setup.config = config();
    // A new shell has a container of its own, and a count of its own.
    m_pendingCountWatch.reset();

    // The chat's pictures and the activity feed's come from the fleet API,
    // with the operator key only for the fleet's own address.
    const KavraApiService *api = m_deps.kavraApiService;
    auto *images = makeChatImageLoader(this, api);

    // The header pair (quick actions, account), made by one builder: in the
    // shell's app bar and in the screens that draw their own header.
    QPointer<HalvoApp> headerOwner(this);
    const HeaderActionsBuilder headerActions = [headerOwner](const BuildContext &context) -> QList<QWidget *> {
        return headerOwner ? headerOwner->makeHeaderActions(context) : QList<QWidget *>{};
    };
    setup.config.appBarConfig.actions.append([headerActions](const BuildContext &context) -> QWidget * {
        auto *pair = new QWidget(context.parent);
        pair->setObjectName(u"headerActions"_qs);
        auto *row = new QHBoxLayout(pair);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        for (QWidget *control : headerActions(context.withParent(pair)))
            row->addWidget(control);
        return pair;
    });

    // The plug-ins in their fixed order. The administration packages'
    // artefact plug-ins come last, turned into shell plug-ins through the
    // snapshot; the home page goes first and gets the whole list.
    QList<std::shared_ptr<UIPlugin>> plugins;
    QList<std::shared_ptr<ArtefactPlugin>> artefactPlugins;
    // One set of gateway lists for the gateway screens and the banners.
    auto gateway = std::make_shared<gateway_admin::GatewayProviders>();
    setup.overrides.push_back(gateway_admin::gatewayProvidersProvider.overrideWithValue(gateway));

    // 1. The application's own plug-ins. Features that arrive on their own
    // fill their maker here (screen agent, strategy studio, users, settings,
    // account, personal to-dos, bubble gallery); an empty maker leaves its
    // place out.
    KavraAppPluginServices own;
    own.fleetClient = m_deps.fleetClient;
    own.headerActions = headerActions;
    own.settings = m_deps.settings;
    own.tools = m_deps.tools;
    own.interactions.api = m_deps.kavraApiService;
    own.interactions.images = images;
    own.interactions.clipboard = m_deps.clipboard;
    KavraAppPluginFactories factories;
    // The personal to-dos and the operator's document folders.
    artifacts::PlanningPluginServices planning;
    planning.todos.client = m_deps.fleetClient;
    planning.todos.userSlug = [session = m_deps.session, account = m_deps.todoOperatorAccountId] {
        return artifacts::todoUserSlug(session ? session->currentUserId() : QString(), account);
    };
    planning.todos.preferences = m_deps.preferences;
    planning.todos.picker = m_deps.dateTimePicker;
    planning.todos.clipboard = m_deps.clipboard;
    planning.share = m_deps.share;
    planning.diagrams = m_deps.diagrams;
    if (m_deps.fleetClient) {
        factories.personalTodos = [planning]() -> std::shared_ptr<UIPlugin> {
            return std::make_shared<artifacts::PersonalTodosPlugin>(planning);
        };
        // The user administration, for the signed-in user.
        factories.userManagement = [client = m_deps.fleetClient,
                                    userId = m_deps.session ? m_deps.session->userIdGetter() : std::function<QString()>{},
                                    clipboard = m_deps.clipboard]() -> std::shared_ptr<UIPlugin> {
            return std::make_shared<UserManagementPlugin>(client, userId, clipboard, u"AI Kavra"_qs);
        };
        // The strategy studio, with a fleet client of its own from the
        // operator key of the settings.
        studio::StudioEnvironment studioEnvironment;
        studioEnvironment.settings = m_deps.settings;
        studioEnvironment.fleetApiUrl = m_deps.fleetClient->baseUrl();
        studioEnvironment.services.clipboard = m_deps.clipboard;
        studioEnvironment.services.share = m_deps.share;
        studioEnvironment.services.diagrams = m_deps.diagrams;
        studioEnvironment.services.recent = &RecentEntitiesService::instance();
        if (const KavraApiService *service = m_deps.kavraApiService) {
            studioEnvironment.services.fetchFormSchema = [service](QString machine, QString slug) {
                return service->fetchFormSchema(machine, slug);
            };
        }
        factories.strategyStudio = [studioEnvironment]() -> std::shared_ptr<UIPlugin> {
            return std::make_shared<studio::KavraStrategyStudioPlugin>(studioEnvironment);
        };
    }

    kavra_admin::FleetScreenServices fleet;
    kavra_admin::PreviewScreenServices previews;
    if (m_deps.fleetClient) {
        // One current context and one overlay store for the shell and the
        // fleet screens.
        auto currentContext = std::make_shared<CurrentContextNotifier>();
        auto overlays = std::make_shared<kavra_admin::TmuxOverlayStore>();
        setup.overrides.push_back(currentContextProvider.overrideWithValue(currentContext));
        setup.overrides.push_back(kavra_admin::tmuxOverlayProvider.overrideWithValue(overlays));

        fleet.pane = {m_deps.fleetClient, m_deps.preferences, m_deps.clipboard, overlays, currentContext, {}};
        const kavra_admin::TmuxPaneServices screenAgentPane = fleet.pane;
        // A pane's text sent again after an unknown outcome is looked up first.
        fleet.host.onSendToCoordinator = sendFromPaneLookingFirst(m_deps.kavraApiService, m_deps.sendToCoordinator);
        QPointer<HalvoApp> host(this);
        fleet.host.menuButton = [host](QWidget *parent) { return host ? host->makeMenuButton(parent) : nullptr; };
        // Above each full-screen pane: the agents of its session waiting at
        // the gateway; a rejection is typed into that session.
        fleet.host.pendingBannerBuilder = [gateway, report = gatewayRejectionReport(m_deps.fleetClient),
                                           console = m_deps.gatewayConsoleUrl](QWidget *parent, QString machine,
                                                                               QString session) -> QWidget * {
            return new gateway_admin::PendingAgentsBanner(gateway, machine, session, report, console, parent);
        };
        fleet.host.openFullscreenPane = [host](QWidget *, QString machine, QString session, QString window) {
            if (host)
                host->openDrivingScreen(machine, session, window);
        };
        fleet.host.openOutbox = [host](QWidget *context, std::optional<QString> machine) {
            if (host)
                host->openOutbox(context, machine.value_or(QString()));
        };
        previews.client = m_deps.fleetClient;
        previews.hosts = std::make_shared<kavra_admin::PreviewHostClient>(m_deps.previewAuthorities);
        previews.urlOpener = m_deps.urlOpener;
        previews.clipboard = m_deps.clipboard;
        // A shown preview page is painted into long-press captures.
        previews.webView = halvo_feedback::attachingWebViews(m_deps.previewWebView);
        // 2. The application's own previews screen, in the "AI Kavra" group.
        plugins.append(std::make_shared<kavra_admin::KavraPreviewsPlugin>(previews, u"AI Kavra"_qs, u"talvik"_qs));
        // 3. The operator's document folders, the artifacts and the goals.
        plugins.append(std::make_shared<artifacts::ProjectFolderPlugin>(artifacts::ProjectFolder::todos, planning));
        plugins.append(std::make_shared<artifacts::ProjectFolderPlugin>(artifacts::ProjectFolder::knowhow, planning));
        plugins.append(std::make_shared<artifacts::ProjectFolderPlugin>(artifacts::ProjectFolder::concepts, planning));
        plugins.append(std::make_shared<artifacts::ArtifactsPlugin>(planning));
        plugins.append(std::make_shared<artifacts::GoalsPlugin>(planning));
        // 4. The navigation map.
        plugins.append(std::make_shared<map::NavMapPlugin>(m_deps.fleetClient, m_deps.urlOpener));
        // The screen agent's workspace, fourth of the application's own.
        ScreenAgentServices agentServices = screenAgentServices(screenAgentPane, images);
        // Its TODOs tab is the personal to-do list.
        agentServices.todosTab = [todos = planning.todos](QWidget *parent) -> QWidget * {
            return new artifacts::TodosTabScreen(todos, u"talvik"_qs, parent);
        };
        factories.screenAgent = [services = std::move(agentServices), headerActions]() -> std::shared_ptr<UIPlugin> {
            return std::make_shared<ScreenAgentPlugin>(services, headerActions, u"AI Kavra"_qs);
        };
    }
    // Settings with the bubble gallery (reached by its route only), and the
    // account: places of the application's own list.
    if (m_deps.settings) {
        factories.settings = [settings = m_deps.settings, fontPrefs = m_deps.fontPrefs,
                              host = m_deps.kavraApiService ? QUrl(m_deps.kavraApiService->baseUrl()).host()
                                                            : QString()]() -> std::shared_ptr<UIPlugin> {
            return std::make_shared<KavraSettingsPlugin>(settings, PinnedPluginsService::instance(),
                                                         fontPrefs ? *fontPrefs : FontPrefsService::instance(), host,
                                                         u"AI Kavra"_qs);
        };
        factories.bubbleGallery = []() -> std::shared_ptr<UIPlugin> { return std::make_shared<BubbleGalleryPlugin>(); };
    }
    if (m_deps.session) {
        factories.account = [session = m_deps.session, settings = m_deps.settings,
                             clipboard = m_deps.clipboard]() -> std::shared_ptr<UIPlugin> {
            return std::make_shared<KavraAccountPlugin>(session, settings, clipboard, u"AI Kavra"_qs);
        };
    }
    // 1. The application's own plug-ins first.
    plugins = KavraAppPlugins::all(own, factories) + plugins;
    // 5. The application's own agent vault, in the "Security" group.
    // The vault screens' desktop services.
    pwd_admin::PwdAdminServices vault;
    vault.screens.clipboard = m_deps.clipboard;
    vault.screens.secretClipboard = m_deps.vaultClipboard;
    vault.screens.biometrics = m_deps.biometrics;
    vault.screens.keyStore = m_deps.keyStore;
    vault.defaultVaultUrl = m_deps.vaultUrl;
    if (m_deps.vaultConnections)
        plugins.append(std::make_shared<pwd_admin::AgentVaultPlugin>(m_deps.vaultConnections, vault, u"Security"_qs));
    // 6. The web-page capture.
    if (m_deps.kavraApiService) {
        WebCaptureServices capture;
        capture.api = m_deps.kavraApiService;
        capture.vaults = m_deps.vaultConnections;
        capture.clipboard = {m_deps.clipboard, m_deps.vaultClipboard};
        capture.webView = m_deps.captureWebView;
        capture.startUrl = m_deps.webCaptureStartUrl;
        plugins.append(std::make_shared<WebviewCapturePlugin>(std::move(capture), u"AI Kavra"_qs));
    }

    // 7. The administration packages' entries, in their fixed order: fleet,
    // attention, central logs, feedback, gateway, password vault, chat tests,
    // grants.
    if (m_deps.fleetClient)
        artefactPlugins.append(kavra_admin::KavraAdminPlugins::asArtefact(std::move(fleet), std::move(previews)));
    if (m_deps.attentionClient)
        artefactPlugins.append(attention_admin::AttentionAdminPlugins::asArtefact(m_deps.attentionClient));
    if (m_deps.logConnections)
        artefactPlugins.append(log_admin::LogAdminPlugins::asArtefact(m_deps.logConnections, m_deps.logServerUrl));
    if (m_deps.feedbackClient)
        artefactPlugins.append(feedback_admin::FeedbackAdminPlugins::asArtefact(m_deps.feedbackClient));
    artefactPlugins.append(gateway_admin::GatewayAdminPlugins::asArtefact(m_deps.clipboard));
    if (m_deps.vaultConnections)
        artefactPlugins.append(pwd_admin::PwdAdminPlugins::asArtefact(m_deps.vaultConnections, vault));
    if (m_deps.chatTestClient)
        artefactPlugins.append(chat_test_admin::ChatTestAdminPlugins::asArtefact(m_deps.chatTestClient,
                                                                                m_deps.ttsBaseUrl, m_deps.ttsApiKey));
    // The grants administration, last of the administration artefacts. Its
    // service reads the session token at every call: this list is built
    // before anyone signs in. The credential-grant provider over the vaults
    // comes in through m_deps.credentialGrants (start-up sets it).
    {
        std::function<QString()> token = m_deps.session ? m_deps.session->tokenGetter() : std::function<QString()>();
        auto grantsService = std::make_shared<grants_admin::GrantsAdminService>(
            m_deps.authClient, [token]() -> std::optional<QString> {
                if (!token)
                    return std::nullopt;
                return token();
            });
        // Pending grants are listed from unlocked vaults: the way to unlock one.
        auto openVaults = [self = QPointer<HalvoApp>(this)] {
            if (self && self->m_app)
                self->m_app->router().push(u"/pwd-vaults"_qs);
        };
        artefactPlugins.append(grants_admin::GrantsAdminPlugins::asArtefact(
            std::make_shared<halvo_auth::BiometricService>(m_deps.biometrics), m_deps.credentialGrants,
            std::move(grantsService), m_deps.clipboard, std::move(openVaults)));
    }
    plugins.append(shimArtefactPlugins(artefactPlugins, m_deps.snapshot));

    // 8. The home page on "/", first, with the whole list.
    auto home = std::make_shared<KavraHomePlugin>(PinnedPluginsService::instance());
    home->setPlugins(plugins);
    plugins.prepend(home);
    setup.plugins = plugins;

    // The chat beside every page, with images from the fleet API.
    std::shared_ptr<platform::Clipboard> clipboard = m_deps.clipboard;
    QPointer<HalvoApp> self(this);
    setup.chatPanelBuilder = [images, clipboard, self, api](const BuildContext &context, const UIPluginRegistry &) -> QWidget * {
        ChatPanelOptions options;
        options.input.hintText = u"Nachricht…"_qs;
        options.imageLoader = images;
        options.clipboard = clipboard.get();
        // The files staged for the next message, above the input.
        options.input.attachmentsHeader =
            new PendingAttachmentsHeader(context.providers.read(pendingAttachmentsProvider), images, context.parent);
        // The staged attachments go up before the message and travel in its
        // metadata; nothing when none is staged or none got through.
        if (api) {
            ProviderContainer *providers = &context.providers;
            options.input.onBeforeSend = [providers, api](QString) -> QCoro::Task<std::optional<Json>> {
                auto &pending = providers->read(pendingAttachmentsProvider);
                if (pending.state().isEmpty())
                    co_return std::nullopt;
                const QString sessionKey = providers->read(chatProvider).state().sessionKey;
                const QList<Json> uploaded = co_await pending.flushUploads(*api, sessionKey);
                if (uploaded.isEmpty())
                    co_return std::nullopt;
                Json metadata = Json::object();
                metadata["attachments"] = Json::array();
                for (const Json &attachment : uploaded)
                    metadata["attachments"].push_back(attachment);
                co_return metadata;
            };
        }
        // The dictation control and the file preview need the platform's
        // services; a shell without them (its own tests) goes without.
        std::shared_ptr<platform::FileDialogs> fileDialogs;
        try {
            fileDialogs = context.providers.read(platformServicesProvider).fileDialogs;
        } catch (const UnimplementedError &) {
        }
        if (fileDialogs)
            options.input.composer = new ChatVoiceComposer(context.providers, self ? self->composerHost() : VoiceComposerHost{},
                                                           context.parent);
        options.onOpenFile = [images, self, fileDialogs](QString url) -> QCoro::Task<void> {
            if (self && self->m_app && fileDialogs)
                co_await openMediaPreview(self->m_app->rootNavigator().dialogParent(), images, fileDialogs,
                                          std::move(url));
        };
        options.onOpenWorker = [self](const ChatMessage &, const QString &worker) {
            if (self && self->m_app)
                self->m_app->router().go(u"/screen-agent?tmux_pane="_qs + encodeUriComponent(worker));
        };
        return new ChatPanel(context.providers.read(chatProvider), std::move(options), context.parent);
    };

    std::vector<ProviderOverride> overrides = m_deps.overrides;
    if (m_deps.session) {
        overrides.push_back(authProvider.overrideWith(
            [session = m_deps.session](ProviderContainer &) { return std::make_shared<HalvoAuthGateNotifier>(session); }));
    }
    // After the overrides made above (gateway lists, fleet context), which
    // the start-up's own may replace.
    for (auto &override : overrides)
        setup.overrides.push_back(std::move(override));
    FontPrefsService *fontPrefs = m_deps.fontPrefs;
    auto navigatorKey = std::make_shared<NavigatorKey>();
    setup.builder = [fontPrefs, self, navigatorKey](const BuildContext &context, QWidget *child) -> QWidget * {
        // `child` is the root navigator, which holds the shell and every page
        // pushed over it. Innermost, the boot banner over the pages; round it
        // the long-press capture, inside the feedback overlay.
        child = withBootBanner(child, context.parent);
        if (self)
            child = self->wrapInLongPressFeedback(child, context, navigatorKey);
        // The feedback overlay round the pages and the chat panel.
        if (self && self->m_deps.session)
            child = self->wrapInFeedbackOverlay(child, navigatorKey);
        return new PageWrapper(child, fontPrefs, context.parent);
    };
    setup.navigatorKey = navigatorKey;

    m_app = new PluggableApp(std::move(setup), parent);
    connect(m_app, &QObject::destroyed, this, [this] { m_app = nullptr; });
    registerStagedFiles(*m_app);
    // Feedback collected in a session that ended unasked comes back into
    // the draft it belongs to.
    if (m_feedback) {
        m_app->unsavedWork().setRestorer(
            u"feedback:"_qs,
            [state = std::weak_ptr<halvo_feedback::FeedbackOverlayState>(m_feedback)](const QString &,
                                                                                    const QVariant &kept) {
                const auto held = state.lock();
                if (!held)
                    return;
                const QVariantMap map = kept.toMap();
                QList<halvo_feedback::CapturedScreenshot> shots;
                for (const QVariant &each : map.value(u"screenshots"_qs).toList()) {
                    const QVariantMap shot = each.toMap();
                    shots.append({shot.value(u"png"_qs).toByteArray(), shot.value(u"comment"_qs).toString(),
                                  shot.value(u"sequenceIndex"_qs).toInt()});
                }
                held->session().restore(map.value(u"reportId"_qs).toString(), std::move(shots),
                                        map.value(u"comment"_qs).toString());
                held->notify();
            });
    }
    return m_app;
}

void HalvoApp::registerStagedFiles(PluggableApp &app)
{
    // Files staged for the next chat message are the user's work until the
    // message goes or the user removes them.
    PendingAttachmentsNotifier &pending = app.providers().read(pendingAttachmentsProvider);
    using halvo_pluggable_ui::UnsavedItem;
    const auto keep = [work = QPointer<halvo_pluggable_ui::UnsavedWork>(&app.unsavedWork()),
                       pending = QPointer(&pending)] {
        if (!work || !pending)
            return;
        const QString key = u"chat:attachments"_qs;
        if (pending->state().isEmpty()) {
            work->drop(key);
            return;
        }
        UnsavedItem item;
        item.key = key;
        item.pageName = u"chatPanel"_qs;
        item.pageTitle = u"Chat"_qs;
        item.language = halvo_pluggable_ui::PageLanguage::german;
        item.discard = [pending] {
            if (!pending)
                return;
            const QList<halvo_pluggable_ui::ChatAttachment> staged = pending->state();
            for (const halvo_pluggable_ui::ChatAttachment &file : staged)
                pending->remove(file.id);
        };
        // The files themselves, for a session that ends unasked.
        item.keep = [pending] {
            QVariantList files;
            if (pending) {
                for (const halvo_pluggable_ui::ChatAttachment &file : pending->state())
                    files.append(QVariantMap{{u"id"_qs, file.id},
                                             {u"name"_qs, file.name},
                                             {u"mimeType"_qs, file.mimeType},
                                             {u"size"_qs, file.size},
                                             {u"localPath"_qs, file.localPath.value_or(QString())},
                                             {u"bytes"_qs, file.bytes.value_or(QByteArray())}});
            }
            return QVariant(files);
        };
        work->put(std::move(item));
    };
    connect(&pending, &PendingAttachmentsNotifier::changed, &app, keep);
    keep();
    app.unsavedWork().setRestorer(u"chat:attachments"_qs, [pending = QPointer(&pending)](const QString &,
                                                                                          const QVariant &kept) {
        if (!pending)
            return;
        for (const QVariant &each : kept.toList()) {
            const QVariantMap file = each.toMap();
            halvo_pluggable_ui::ChatAttachment attachment;
            attachment.id = file.value(u"id"_qs).toString();
            attachment.name = file.value(u"name"_qs).toString();
            attachment.mimeType = file.value(u"mimeType"_qs).toString();
            attachment.size = file.value(u"size"_qs).toLongLong();
            if (const QString path = file.value(u"localPath"_qs).toString(); !path.isEmpty())
                attachment.localPath = path;
            attachment.bytes = file.value(u"bytes"_qs).toByteArray();
            pending->add(attachment);
        }
    });
}

ScreenAgentServices HalvoApp::screenAgentServices(kavra_admin::TmuxPaneServices pane, ChatImageLoader *images)
{
    ScreenAgentServices services;
    services.client = m_deps.fleetClient;
    // Its preview pages are painted into long-press captures too.
    services.webView = halvo_feedback::attachingWebViews(m_deps.agentWebView ? m_deps.agentWebView
                                                                            : UrlWebViewFactory(createUrlWebView));
    services.pane = std::move(pane);
    services.diagrams = m_deps.diagrams;
    if (m_deps.fleetClient) {
        services.knowledgePacks = [client = m_deps.fleetClient, shareBaseUrl = m_deps.knowledgePackShareBaseUrl](
                                      std::shared_ptr<platform::Clipboard> clipboard,
                                      std::shared_ptr<platform::Share> share, const QString &machine,
                                      QWidget *parent) -> QWidget * {
            return new ActiveKnowledgePacksSection(
                KnowledgePackServices{client, std::move(clipboard), std::move(share), shareBaseUrl}, machine, parent);
        };
    }
    QPointer<HalvoApp> self(this);
    services.composer = [self](ProviderContainer &providers, QWidget *parent) -> QWidget * {
        try {
            if (!providers.read(platformServicesProvider).fileDialogs)
                return nullptr;
        } catch (const UnimplementedError &) {
            return nullptr;
        }
        return new ChatVoiceComposer(providers, self ? self->composerHost() : VoiceComposerHost{}, parent);
    };
    // The workspace's bubbles load their pictures through the chat panel's loader.
    services.imageLoader = images;
    services.openFile = [images](QWidget *context, std::shared_ptr<platform::FileDialogs> dialogs,
                                 QString url) -> QCoro::Task<void> {
        if (context && dialogs)
            co_await openMediaPreview(context, images, dialogs, std::move(url));
    };
    return services;
}

QWidget *HalvoApp::wrapInFeedbackOverlay(QWidget *child, std::shared_ptr<NavigatorKey> navigatorKey)
{
    halvo_feedback::HalvoFeedbackConfig config;
    config.serviceUrl = m_deps.feedbackUrl;
    config.appId = u"halvo-ai-kavra"_qs;
    config.halvoAuthTokenProvider = [token = m_deps.session->tokenGetter()]() -> std::optional<QString> {
        QString value = token();
        if (value.isEmpty())
            return std::nullopt;
        return value;
    };
    config.log = [](const QString &source, const QString &event, const QString &message, const Json &extra) {
        halvo_log::ErrorReporter::info(source, event, message, extra);
    };
    // A rebuild (theme, fonts) takes over the overlay's state as it is.
    auto *overlay = new halvo_feedback::HalvoFeedbackOverlay(std::move(config), child, std::move(navigatorKey), nullptr,
                                                             m_feedback);
    m_feedback = overlay->sharedState();
    return overlay;
}

QWidget *HalvoApp::wrapInLongPressFeedback(QWidget *child, const BuildContext &context,
                                           std::shared_ptr<NavigatorKey> navigatorKey)
{
    QPointer<HalvoApp> self(this);
    halvo_feedback::LongPressFeedbackEnv env;
    env.sender = longPressFeedbackSender(m_deps.kavraApiService);
    env.navigatorKey = std::move(navigatorKey);
    env.clipboard = m_deps.clipboard;
    auto currentContext = context.providers.readShared(currentContextProvider);
    auto uiContext = context.providers.readShared(uiContextProvider);
    auto chat = context.providers.readShared(chatProvider);
    env.contextRoute = [currentContext] { return currentContext->state().route; };
    env.routerLocation = [self]() -> std::optional<QString> {
        if (self && self->m_app)
            return self->m_app->router().location();
        return std::nullopt;
    };
    env.uiContext = [uiContext] { return uiContext->state(); };
    env.sessionKey = [chat] { return chat->state().sessionKey; };
    return new halvo_feedback::GlobalLongPressFeedback(child, std::move(env));
}

HALVO_PAGE_WAY({"drivingModeOverlay", "goals", "inputOptions>drivingMode"});
VoiceComposerHost HalvoApp::composerHost()
{
    QPointer<HalvoApp> self(this);
    VoiceComposerHost host;
    host.navigate = [self](QString route) {
        if (self && self->m_app)
            self->m_app->router().go(route);
    };
    host.hasRoute = [self](QString route) {
        return self && self->m_app && self->m_app->router().match(route).has_value();
    };
    host.openDrivingMode = [self] {
        if (!self || !self->m_app)
            return;
        try {
            pushDrivingPage(self->m_app->rootNavigator(), new DrivingModeOverlay(self->m_app->providers()));
        } catch (const UnimplementedError &) {
            // A shell without the platform's services (its own tests).
        }
    };
    return host;
}

QWidget *HalvoApp::makeMenuButton(QWidget *parent)
{
    // The menu's driving row opens the driving screen towards the coordinator.
    VoiceComposerHost host = composerHost();
    QPointer<HalvoApp> self(this);
    host.openDrivingMode = [self] {
        if (self)
            self->openDrivingScreen();
    };
    return new KavraMenuButton(std::move(host), parent);
}

QWidget *HalvoApp::openDrivingScreen(std::optional<QString> machine, std::optional<QString> session,
                                     std::optional<QString> window)
{
    if (!m_app)
        return nullptr;
    try {
        auto *screen =
            new DrivingModeScreen(m_app->providers(), std::move(machine), std::move(session), std::move(window));
        pushDrivingPage(m_app->rootNavigator(), screen); // no way: asked for by no page shown today
        return screen;
    } catch (const UnimplementedError &) {
        // A shell without the platform's services (its own tests).
        return nullptr;
    }
}

HALVO_PAGE_WAY({"vaultApprovalDialog", "header:vault", ""});
void HalvoApp::runQuickAction(const QString &value)
{
    if (!m_app)
        return;
    // Routes are pushed: back returns to the screen of the menu.
    if (value == u"note")
        openNoteDialog();
    else if (value == u"grants")
        m_app->router().push(u"/pending-grants"_qs);
    else if (value == u"pwd-query")
        m_app->router().push(u"/pwd-vaults"_qs);
    else if (value == u"pwd-add")
        m_app->router().push(u"/pwd-generator"_qs);
    else if (value == u"activation")
        openActivationInbox();
    else if (value == u"vault" && m_deps.vaultApprovals)
        halvo_pluggable_ui::pushPage(&m_app->rootNavigator(), m_deps.vaultApprovals());
}

QList<QWidget *> HalvoApp::makeHeaderActions(const BuildContext &context)
{
    ActivationPendingCount *count = nullptr;
    AppUpdateNotifier *updates = nullptr;
    try {
        count = &context.providers.read(activationPendingCountProvider);
        // Polled for as long as the application shows its header, so that
        // the badge keeps its number while one page's header gives way to
        // the next.
        if (!m_pendingCountWatch)
            m_pendingCountWatch = count->watch();
        m_pendingCount = count;
    } catch (const UnimplementedError &) {
        // Without the coordinator client there is nothing to count.
    }
    try {
        updates = &context.providers.read(appUpdateProvider);
    } catch (const UnimplementedError &) {
    }
    QPointer<HalvoApp> self(this);
    const auto run = [self](const char *value) {
        return [self, value] {
            if (self)
                self->runQuickAction(QString::fromLatin1(value));
        };
    };
    QuickActions actions;
    actions.activation = run("activation");
    // The vault's approvals come with the vault; until then the entry is off.
    if (m_deps.vaultApprovals)
        actions.vault = run("vault");
    actions.grants = run("grants");
    actions.note = run("note");
    actions.pwdQuery = run("pwd-query");
    actions.pwdAdd = run("pwd-add");
    auto *quick = new HeaderQuickActionsButton(std::move(actions), count, context.parent);
    auto *account = new HeaderAccountButton(
        updates,
        [self] {
            if (self)
                self->openAccount();
        },
        m_deps.urlOpener, context.parent);
    return {quick, account};
}

void HalvoApp::openAccount()
{
    if (!m_app)
        return;
    if (m_app->router().match(u"/account"_qs))
        m_app->router().push(u"/account"_qs);
    else
        MessageBar::show(m_app, u"Mein Account ist in dieser Version nicht verfügbar."_qs);
}

QWidget *HalvoApp::openOutbox(QWidget *context, const QString &machine)
{
    if (!m_deps.kavraApiService || !context)
        return nullptr;
    return OutboxSheet::show(context, machine.isEmpty() ? QString::fromLatin1(KavraApiService::kCoordinator) : machine,
                             OutboxServices{m_deps.kavraApiService, m_deps.clipboard});
}

HALVO_PAGE_WAY({"activationInbox", "header:activation", ""});
QWidget *HalvoApp::openActivationInbox()
{
    if (!m_app || !m_deps.kavraApiService)
        return nullptr;
    auto *screen = new ActivationInboxScreen(QString::fromLatin1(KavraApiService::kCoordinator),
                                             *m_deps.kavraApiService, m_deps.clipboard, m_pendingCount);
    halvo_pluggable_ui::pushPage(&m_app->rootNavigator(), screen);
    return screen;
}

HALVO_DIALOG_WAY({"spontaneousNoteDialog", "header:note", ""});
QWidget *HalvoApp::openNoteDialog()
{
    if (!m_app)
        return nullptr;
    auto *dialog = titledDialog(m_app->rootNavigator().dialogParent(), u"spontaneousNoteDialog"_qs,
                                u"Spontane Notiz"_qs);
    auto *column = static_cast<QVBoxLayout *>(dialog->layout());
    auto *field = new QPlainTextEdit(dialog);
    field->setObjectName(u"noteText"_qs);
    field->setAccessibleName(u"Notiz"_qs);
    field->setPlaceholderText(u"An den Coordinator…"_qs);
    field->setTabChangesFocus(true);
    const int line = field->fontMetrics().lineSpacing();
    field->setMinimumHeight(line * 3 + 12);
    field->setMaximumHeight(line * 6 + 12);
    field->setMinimumWidth(420);
    column->addWidget(field);
    auto *buttons = new QDialogButtonBox(dialog);
    QPushButton *cancel = buttons->addButton(u"Abbrechen"_qs, QDialogButtonBox::RejectRole);
    cancel->setObjectName(u"noteCancel"_qs);
    QPushButton *send = buttons->addButton(u"Senden"_qs, QDialogButtonBox::AcceptRole);
    send->setObjectName(u"noteSend"_qs);
    column->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    // The dialog stays while the note goes out, its controls held and its
    // button saying so; it closes once the send has ended.
    auto *guard = new halvo_pluggable_ui::SubmitGuard(dialog);
    guard->addControl(field);
    guard->addControl(cancel);
    guard->addButton(send, u"Wird gesendet…"_qs);
    connect(buttons, &QDialogButtonBox::accepted, dialog, [this, dialog, field, guard] {
        const QString text = field->toPlainText().trimmed();
        if (text.isEmpty()) {
            dialog->accept();
            return;
        }
        // Being sent, the note is lost by no close of the dialog: it goes
        // out, and where it fails the failure shows it again.
        field->document()->setModified(false);
        QPointer<QDialog> composing(dialog);
        guard->run([this, text, composing] { return sendNote(text, {}, false, composing); });
    });
    dialog->setModal(true);
    dialog->open();
    field->setFocus();
    return dialog;
}

HALVO_DIALOG_WAY({"noteFailedDialog", "anywhere", ""});
HALVO_SUBMISSION_WAY("note");
QCoro::Task<void> HalvoApp::sendNote(QString text, QDateTime since, bool mayHaveArrived, QPointer<QDialog> composing)
{
    QPointer self(this);
    if (!since.isValid())
        since = QDateTime::currentDateTimeUtc();
    std::optional<halvo_log::CaughtError> failure;
    SendAgainResult result = SendAgainResult::sent;
    try {
        if (!m_deps.sendToCoordinator)
            throw std::runtime_error("the coordinator is not connected");
        const SendToCoordinator send = m_deps.sendToCoordinator;
        // A note whose earlier send may have arrived is looked up first.
        result = co_await sendAgainOnce(m_deps.kavraApiService, EarlierSend{text, since, mayHaveArrived, {QString::fromLatin1(KavraApiService::kCoordinator)}, {}}, [send, text] {
            return send(text, QString::fromLatin1(KavraApiService::kCoordinator), u"coordination"_qs, u"main"_qs);
        });
    } catch (...) {
        failure = halvo_log::CaughtError::current();
    }
    if (composing)
        composing->accept();
    if (!self || !m_app)
        co_return;
    if (!failure) {
        MessageBar::show(m_app,
                         result == SendAgainResult::alreadyTaken
                             ? u"Die Notiz ist schon angekommen; sie wird nicht noch einmal gesendet."_qs
                             : u"Notiz an Coordinator gesendet"_qs,
                         std::chrono::seconds(4));
        co_return;
    }
    // The progress of a try from the failure dialog gives way to the next one.
    if (MessageBar *bar = MessageBar::current(m_app); bar && bar->text() == noteResendProgress(mayHaveArrived))
        bar->hide();
    // Once it may have arrived, it may have for every later try as well.
    mayHaveArrived = mayHaveArrived || failure->outcomeUnknown;
    auto *dialog = titledDialog(m_app->rootNavigator().dialogParent(), u"noteFailedDialog"_qs,
                                u"Notiz konnte nicht gesendet werden"_qs);
    auto *column = static_cast<QVBoxLayout *>(dialog->layout());
    // The words first; what the send threw is the detail for support.
    halvo_log::CaughtError shown = *failure;
    shown.outcomeUnknown = mayHaveArrived;
    auto *notice = new halvo_log_views::FailureNotice(
        u"noteFailure"_qs, shown, u"sendToCoordinator threw:\n\n"_qs + failure->text,
        mayHaveArrived ? u"Die Notiz ist vielleicht trotzdem angekommen. „Erneut senden“ sieht zuerst in „Last "
                         u"Interactions“ nach und sendet sie nur, wenn sie dort fehlt."_qs
                       : QString(),
        dialog);
    QFont mono = notice->details()->font();
    mono.setPointSize(12);
    notice->details()->setFont(mono);
    column->addWidget(notice);
    // The note is kept nowhere else: it stands here as the user typed it, and
    // Escape or the window's close drop it only when the user says so.
    auto *note = new QPlainTextEdit(dialog);
    note->setObjectName(u"noteFailedText"_qs);
    note->setAccessibleName(u"Notiz"_qs);
    note->setTabChangesFocus(true);
    note->setPlainText(text);
    halvo_pluggable_ui::markAsTyped(note);
    const int line = note->fontMetrics().lineSpacing();
    note->setMinimumHeight(line * 2 + 12);
    note->setMaximumHeight(line * 6 + 12);
    column->addWidget(note);
    auto *buttons = new QDialogButtonBox(dialog);
    QPushButton *close = buttons->addButton(u"Schliessen"_qs, QDialogButtonBox::RejectRole);
    close->setObjectName(u"noteFailureClose"_qs);
    QPushButton *again = buttons->addButton(u"Erneut senden"_qs, QDialogButtonBox::AcceptRole);
    again->setObjectName(u"noteFailureRetry"_qs);
    // "Schliessen" does not say that the note goes with the dialog: it asks,
    // as Escape and the window's close do.
    connect(buttons, &QDialogButtonBox::rejected, dialog, [dialog] {
        halvo_pluggable_ui::closeAfterAskingAboutWork(dialog, [dialog] { dialog->reject(); });
    });
    connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    connect(dialog, &QDialog::accepted, this, [this, text, since, mayHaveArrived, note = QPointer(note)] {
        // Changed here, it is a note of its own.
        const QString now = note ? note->toPlainText().trimmed() : text;
        const bool same = now == text;
        if (now.isEmpty())
            return;
        // Shown until the outcome replaces it.
        if (m_app)
            MessageBar::show(m_app, noteResendProgress(same && mayHaveArrived), std::chrono::seconds(60));
        halvo_log::runDetached(same ? sendNote(text, since, mayHaveArrived) : sendNote(now, {}, false));
    });
    column->addWidget(buttons);
    dialog->setModal(true);
    // It comes up long after "Senden" was pressed, maybe under the pointer.
    halvo_pluggable_ui::openLateDialog(dialog, close);
}

} // namespace halvo_ai_kavra_app
