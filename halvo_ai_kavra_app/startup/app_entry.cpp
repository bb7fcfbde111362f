#include "halvo_ai_kavra_app/startup/app_entry.h"

#include "halvo_ai_kavra_app/startup/app_info.h"
#include "halvo_pluggable_ui/views/kit/color_scheme.h"
#include "halvo_pluggable_ui/views/kit/css_color.h"
#include "halvo_pluggable_ui/views/kit/icon.h"
#include "halvo_pluggable_ui/views/kit/theme.h"

#include <QLabel>
#include <QMainWindow>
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

// Stands beside every page until the chat panel joins the program.
QWidget *makeChatPanelPlaceholder(const BuildContext &context, const UIPluginRegistry &)
{
    const ColorScheme &s = scheme();
    auto *panel = new QLabel(u"Chat"_qs, context.parent);
    panel->setObjectName(u"chatPanel"_qs);
    panel->setAlignment(Qt::AlignCenter);
    panel->setAutoFillBackground(true);
    QPalette palette = panel->palette();
    palette.setColor(QPalette::Window, s.surfaceContainerLow);
    palette.setColor(QPalette::WindowText, s.onSurfaceVariant);
    panel->setPalette(palette);
    return panel;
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
    return config;
}

PluggableApp &startApp(QMainWindow &window, const platform::PlatformServices &services)
{
    Q_ASSERT(services.complete());
    window.setWindowTitle(AppInfo::title());
    window.setMinimumSize(AppInfo::minimumWidth(), AppInfo::minimumHeight());

    PluggableApp::Setup setup;
    setup.config = appConfig();
    setup.chatPanelBuilder = makeChatPanelPlaceholder;
    setup.navigatorKey = std::make_shared<NavigatorKey>();
    auto *app = new PluggableApp(std::move(setup), &window);
    window.setCentralWidget(app);
    return *app;
}

} // namespace halvo_ai_kavra_app
