#include "halvo_ai_kavra_app/startup/app_entry.h"

#include "halvo_ai_kavra_app/startup/app_info.h"
#include "halvo_pluggable_ui/views/kit/color_scheme.h"
#include "halvo_pluggable_ui/views/kit/css_color.h"
#include "halvo_pluggable_ui/views/kit/icon.h"
#include "halvo_pluggable_ui/views/kit/theme.h"

#include "halvo_pluggable_ui/chat/chat_image_loader.h"
#include "halvo_pluggable_ui/chat/chat_providers.h"
#include "halvo_pluggable_ui/views/chat/chat_panel.h"
#include "halvo_pluggable_ui/views/chat/media_preview.h"
#include "platform/interfaces/clipboard.h"

#include <QApplication>
#include <QLabel>
#include <QShortcut>
#include <QMainWindow>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QUrl>
#include <QVBoxLayout>

namespace halvo_ai_kavra_app {

using namespace halvo_pluggable_ui;

namespace {

const ColorScheme &scheme()
{
    return colorSchemeFor(preferredThemeMode());
}

// The application's mark: its icon on the primary container, with the
// build version as tooltip.
QWidget *makeLogo(const BuildContext &context)
{
    const ColorScheme &s = scheme();
    auto *logo = new QLabel(materialIconText(MaterialIcon("hub")), context.parent);
    logo->setObjectName(u"appLogo"_qs);
    logo->setFont(materialIconFont(22));
    logo->setAlignment(Qt::AlignCenter);
    logo->setFixedSize(32, 32);
    logo->setToolTip(AppInfo::buildVersion());
    logo->setStyleSheet(u"QLabel#appLogo { background-color: %1; color: %2; border-radius: 8px; }"_qs.arg(
        cssColor(s.primaryContainer), cssColor(s.onPrimaryContainer)));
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
    auto *version = new QLabel(u"Version "_qs + AppInfo::buildVersion(), header);
    version->setObjectName(u"drawerBuildVersion"_qs);
    QPalette palette = version->palette();
    palette.setColor(QPalette::WindowText, scheme().onSurfaceVariant);
    version->setPalette(palette);
    column->addWidget(version);
    return header;
}

// The chat beside every page. Until the application core brings the fleet
// settings, images are fetched without a fleet address and headers.
ChatPanelBuilder chatPanelBuilder(QMainWindow &window, const platform::PlatformServices &services,
                                  std::shared_ptr<QPointer<PluggableApp>> app)
{
    auto *nam = new QNetworkAccessManager(&window);
    auto *images = new ChatImageLoader(*nam, QUrl(), [] { return ImageHeaders{}; }, &window);
    std::shared_ptr<platform::Clipboard> clipboard = services.clipboard;
    return [images, clipboard, app](const BuildContext &context, const UIPluginRegistry &) -> QWidget * {
        ChatPanelOptions options;
        options.input.hintText = u"Nachricht…"_qs;
        options.imageLoader = images;
        options.clipboard = clipboard.get();
        options.onOpenFile = [images, app](QString url) -> QCoro::Task<void> {
            if (QPointer<PluggableApp> root = *app)
                co_await openMediaPreview(root->rootNavigator().dialogParent(), images, std::move(url));
        };
        options.onOpenWorker = [app](const ChatMessage &, const QString &worker) {
            if (QPointer<PluggableApp> root = *app) {
                root->router().go(u"/screen-agent?tmux_pane="_qs
                                  + encodeUriComponent(worker));
            }
        };
        return new ChatPanel(context.providers.read(chatProvider), std::move(options), context.parent);
    };
}

} // namespace

PluggableAppConfig appConfig()
{
    PluggableAppConfig config;
    config.title = AppInfo::title();
    config.initialRoute = u"/"_qs;
    config.loginRoute = u"/login"_qs;
    config.authRequired = false;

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

PluggableApp &startApp(QMainWindow &window, const platform::PlatformServices &services)
{
    Q_ASSERT(services.complete());
    window.setWindowTitle(AppInfo::title());
    window.setMinimumSize(AppInfo::minimumWidth(), AppInfo::minimumHeight());

    PluggableApp::Setup setup;
    setup.config = appConfig();
    auto root = std::make_shared<QPointer<PluggableApp>>();
    setup.chatPanelBuilder = chatPanelBuilder(window, services, root);
    setup.navigatorKey = std::make_shared<NavigatorKey>();
    auto *app = new PluggableApp(std::move(setup), &window);
    *root = app;
    window.setCentralWidget(app);

    // Ctrl+Q closes every window, and with the last one the application.
    // Spelled out: not every platform theme binds the standard Quit key.
    auto *quit = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q), &window);
    quit->setContext(Qt::ApplicationShortcut);
    QObject::connect(quit, &QShortcut::activated, &window, [] { QApplication::closeAllWindows(); });
    return *app;
}

} // namespace halvo_ai_kavra_app
