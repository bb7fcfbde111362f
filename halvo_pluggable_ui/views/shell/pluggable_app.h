#pragma once

#include "halvo_pluggable_ui/core/provider_container.h"
#include "halvo_pluggable_ui/core/router.h"
#include "halvo_pluggable_ui/core/shell_config.h"
#include "halvo_pluggable_ui/plugins/ui_plugin_registry.h"
#include "halvo_pluggable_ui/views/kit/theme_controller.h"

#include <QHash>
#include <QPointer>
#include <QStackedWidget>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

namespace halvo_pluggable_ui {

class PluggableShell;
class UnsavedWork;

struct PluggableAppConfig
{
    QString title;
    QString initialRoute = QStringLiteral("/");
    QString loginRoute = QStringLiteral("/login");
    ShellAppBarConfig appBarConfig;
    NavigationConfig navigationConfig;
    ChatPanelConfig chatPanelConfig;
    // The light and dark themes (seeded from blue when not given) and which
    // of them to show; the system mode follows the desktop while running.
    std::optional<ColorScheme> theme;
    std::optional<ColorScheme> darkTheme;
    AppThemeMode themeMode = AppThemeMode::system;
    // Leave a plug-in that needs a signed-in user for the sign-in page while
    // nobody is signed in.
    bool authRequired = false;
};

// Builds the chat panel beside every page: a new widget owned by the caller.
using ChatPanelBuilder = std::function<QWidget *(const BuildContext &, const UIPluginRegistry &)>;
// Wraps the root navigator, and with it every page, routed or pushed: takes
// the child, returns a new widget.
using AppWrapperBuilder = std::function<QWidget *(const BuildContext &, QWidget *child)>;

// The navigator above the whole application: full-screen pages pushed over
// the shell, and the parent for dialogs and sheets.
class RootNavigator : public QStackedWidget
{
    Q_OBJECT

public:
    explicit RootNavigator(QWidget *parent = nullptr);

    // Shows the page over everything; takes it over.
    void pushPage(QWidget *page);
    bool canPop() const { return count() > 1; }
    // Closes the topmost pushed page.
    void pop();
    // The parent of dialogs and sheets opened above the application: the
    // navigator, so that they go with the application (a user's shell goes
    // with the user); they are windows over its window all the same.
    QWidget *dialogParent() { return this; }

protected:
    void keyPressEvent(QKeyEvent *event) override;
};

// Lets code outside the shell reach the root navigator once the application
// has been built.
class NavigatorKey
{
public:
    RootNavigator *navigator() const { return m_navigator; }

private:
    friend class PluggableApp;
    QPointer<RootNavigator> m_navigator;
};

// The root of the framework: registers the plug-ins, builds one route per
// plug-in inside the shell (after the extra top-level routes), shows the
// routed page in the adaptive shell with the chat panel, and after each
// shown location records it as the current context's route, sets the chat
// mode the plug-in asks for, activates the plug-in and, when sign-in is
// required, leaves for the sign-in page. That follow-up work is queued for
// after the current event, never done while a view is being built.
class PluggableApp : public QWidget
{
    Q_OBJECT

public:
    struct Setup
    {
        QList<std::shared_ptr<UIPlugin>> plugins;
        ChatPanelBuilder chatPanelBuilder;
        PluggableAppConfig config;
        QList<Route> routes;                 // extra top-level routes, before the shell's
        std::vector<ProviderOverride> overrides;
        QList<std::shared_ptr<ActionPlugin>> actions; // after the plug-ins' own
        AppWrapperBuilder builder;
        std::shared_ptr<NavigatorKey> navigatorKey;
        // Whether the theme follows the desktop portal too (tests leave it out).
        bool usePortal = true;
    };

    explicit PluggableApp(Setup setup, QWidget *parent = nullptr);
    ~PluggableApp() override;

    ProviderContainer &providers() { return *m_providers; }
    UIPluginRegistry &registry() { return m_registry; }
    Router &router() { return *m_router; }
    RootNavigator &rootNavigator() { return *m_root; }
    PluggableShell *shell() const { return m_shell; }
    const PluggableAppConfig &config() const { return m_config; }
    ThemeController &theme() { return *m_theme; }
    // The user's unsaved work, kept while the shell lives (its views built
    // anew or not).
    UnsavedWork &unsavedWork() { return *m_unsaved; }
    // The page shown for the current location.
    QWidget *currentPage() const;

private:
    BuildContext context(QWidget *parent) { return {*m_providers, parent}; }
    // Builds the shell, the chat panel and the routed view; again after a
    // change of theme, since views take their colours when they are built.
    void buildViews();
    // Puts the wrapper round the root navigator, in place of the last one.
    void wrapRoot();
    // Builds the views anew for the theme, or, while what they show holds
    // text the user typed, once it no longer does.
    void rebuildForTheme();
    // Whether building the shell's views and the wrapper anew drops typed text.
    bool themeRebuildDropsTypedInput() const;
    void showLocation(bool followUps = true);
    void scheduleFollowUps();
    QWidget *buildPage(const std::optional<RouteMatch> &match, QWidget *parent);
    // Keeps the register's item of a chat session's draft as the draft is.
    void registerChatDraft(const QString &sessionKey);

    std::unique_ptr<ProviderContainer> m_providers;
    ChatPanelBuilder m_chatPanelBuilder;
    AppWrapperBuilder m_builder;
    ThemeController *m_theme = nullptr;
    UnsavedWork *m_unsaved = nullptr;
    UIPluginRegistry m_registry;
    PluggableAppConfig m_config;
    Router *m_router = nullptr;
    RootNavigator *m_root = nullptr;
    QPointer<QWidget> m_wrapper;
    QStackedWidget *m_routerView = nullptr;
    QStackedWidget *m_pages = nullptr;
    PluggableShell *m_shell = nullptr;
    QHash<quint64, QPointer<QWidget>> m_pageByKey;
    QPointer<QWidget> m_topLevelPage;
    quint64 m_topLevelKey = 0;
    bool m_themeRebuildWaiting = false;
};

} // namespace halvo_pluggable_ui
