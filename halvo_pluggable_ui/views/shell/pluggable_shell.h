#pragma once

#include "halvo_pluggable_ui/core/shell_config.h"
#include "halvo_pluggable_ui/core/shell_layout.h"

#include <QPointer>
#include <QStackedWidget>
#include <QWidget>

#include <functional>
#include <memory>

class QTabBar;
class QVBoxLayout;
class QHBoxLayout;

namespace halvo_pluggable_ui {

class AuthNotifier;
class Router;
class ShellAppBar;
class ShellBottomNav;
class ShellDrawer;
class ShellNavigationRail;
class SplitPaneLayout;
class UIPlugin;
class UIPluginRegistry;

// Shows the routed view, or in its place the sign-in request or the missing
// permission of the current plug-in. Keeps the routed view either way.
class ShellGuard : public QStackedWidget
{
    Q_OBJECT

public:
    ShellGuard(QWidget *child, std::shared_ptr<AuthNotifier> auth, QWidget *parent = nullptr);
    void setDecision(const GuardDecision &decision);

private:
    std::shared_ptr<AuthNotifier> m_auth;
    QWidget *m_blocked = nullptr;
    GuardDecision m_decision;
};

// The frame around every page: app bar, navigation in the configured (or
// the width's) style, the guard in front of the routed view and the split
// pane with the chat panel. It follows the router's location, the sign-in
// state and the window's width, and recomputes items, selection and style on
// each change; controls that keep state of their own (the rail, the drawer,
// the split pane) stay as long as they are shown.
class PluggableShell : public QWidget
{
    Q_OBJECT

public:
    struct Setup
    {
        BuildContext context;
        UIPluginRegistry &registry;
        Router &router;
        QWidget *child = nullptr;     // the routed view, taken over
        QWidget *chatPanel = nullptr; // taken over
        ShellAppBarConfig appBarConfig;
        NavigationConfig navigationConfig;
        ChatPanelConfig chatPanelConfig;
    };

    explicit PluggableShell(Setup setup, QWidget *parent = nullptr);
    ~PluggableShell() override;

    NavigationStyle effectiveStyle() const { return m_model.style; }
    bool isCompact() const { return m_model.compact; }
    // The user's choice; the rail shows collapsed while the window has no
    // room for it extended beside the chat panel and the page's least width.
    // Only the user (the rail's toggle, opening or closing the chat) and a
    // resize of the window change the width the rail shows, never a
    // navigation: entries stay where the pointer rests.
    bool railExtended() const { return m_railExtended; }
    bool railShownExtended() const { return m_model.railExtended; }
    // Whether the chat panel, opened beside the page, leaves the page its
    // least width with the rail as it shows now (in a compact window the
    // chat stands below the page: it always has room).
    bool chatHasRoomBeside() const;
    // Runs `settle`, what follows an arrival at a page (setting the chat the
    // page asks for), with the rail keeping the width it shows.
    void arrive(const std::function<void()> &settle);
    std::shared_ptr<UIPlugin> plugin() const { return m_plugin; }
    QList<NavigationItem> items() const { return m_model.items; }
    int selectedIndex() const { return m_model.selected; }
    SplitPaneLayout *splitPane() const { return m_split; }
    ShellGuard *guard() const { return m_guard; }
    bool hasDrawer() const;
    bool isDrawerOpen() const;

    void openDrawer();
    void closeDrawer();
    // Recomputes the shell for the current location, sign-in and width.
    void rebuild();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Model
    {
        bool compact = false;
        NavigationStyle style = NavigationStyle::rail;
        QString path;
        const UIPlugin *plugin = nullptr;
        bool canPop = false;
        QList<NavigationItem> items;
        int selected = 0;
        bool hasDrawer = false;
        bool showsAppBar = true;
        bool railExtended = false; // as shown
        bool railRoom = true;      // room to show it extended
        bool chatBeside = false;   // the chat panel beside the page
        GuardDecision::Kind guard = GuardDecision::Kind::showView;
        QString refusedPermission;

        bool operator==(const Model &) const = default;
    };

    // Whether the rail shows as the user chose, where there is room
    // (`follow`), or keeps the width it shows (a navigation).
    enum class RailWidth { follow, keep };
    Model compute(RailWidth rail) const;
    void rebuild(RailWidth rail);
    bool chatBeside(bool compact, const UIPlugin *plugin) const;
    void navigate(const QString &route);
    void navigateToItem(int index);
    void goBack();
    // The page of the route shown.
    QWidget *routedPage() const;
    void placeDrawer();
    void orderTabStops();

    BuildContext m_context;
    UIPluginRegistry &m_registry;
    Router &m_router;
    std::shared_ptr<AuthNotifier> m_auth;
    ShellAppBarConfig m_appBarConfig;
    NavigationConfig m_navigationConfig;

    Model m_model;
    bool m_built = false;
    bool m_railExtended = false;
    // Inside arrive(): changes of the chat keep the rail's width.
    bool m_arriving = false;
    std::shared_ptr<UIPlugin> m_plugin;

    QVBoxLayout *m_column = nullptr;
    QHBoxLayout *m_row = nullptr;
    // Right of the rail: the app bar above the split pane, so that the rail
    // keeps its place whether or not a page shows the app bar.
    QVBoxLayout *m_pageColumn = nullptr;
    ShellGuard *m_guard = nullptr;
    // The routed view: the stack of the route's pages, or one view.
    QPointer<QWidget> m_routed;
    SplitPaneLayout *m_split = nullptr;
    QPointer<ShellAppBar> m_appBar;
    QPointer<ShellNavigationRail> m_rail;
    QPointer<QWidget> m_railLine;
    QPointer<ShellBottomNav> m_bottomNav;
    QPointer<QTabBar> m_tabBar;
    QPointer<ShellDrawer> m_drawer;
    QPointer<QWidget> m_scrim;
};

} // namespace halvo_pluggable_ui
