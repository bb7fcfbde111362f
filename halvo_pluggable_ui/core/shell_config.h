#pragma once

#include "halvo_pluggable_ui/plugins/build_context.h"

#include <QList>
#include <QString>

#include <functional>

class QWidget;

namespace halvo_pluggable_ui {

// Builds a control or view of the shell: a new widget owned by the caller.
using ShellWidgetBuilder = std::function<QWidget *(const BuildContext &)>;

enum class NavigationStyle { drawer, rail, bottomNav, tabs, railAndDrawer, adaptive };

struct NavigationConfig
{
    NavigationStyle style = NavigationStyle::adaptive;
    // Widths below this (logical pixels) are compact; exactly this is not.
    qreal compactBreakpoint = 600.0;
    int railWidth = 72;
    int extendedRailWidth = 256;
    int drawerWidth = 280;
    // Placed at the top of the drawer, when given.
    ShellWidgetBuilder drawerHeaderBuilder = {};
    bool collapsedRailShowsLabels = true;
    bool railShowsExtendToggle = true;
    bool railStartsExtended = false;
    // Whether named groups get headers; off, every list is flat.
    bool groupsItems = true;
};

struct ShellAppBarConfig
{
    // The home control; none when not given.
    ShellWidgetBuilder logo = {};
    // Shown when no plug-in gives a title.
    QString title;
    // Placed after the plug-in's own app-bar controls.
    QList<ShellWidgetBuilder> actions = {};
    // Compact layouts and the drawer style get a drawer, opened from a menu
    // button in the app bar.
    bool useDrawerMenu = false;
};

struct ChatPanelConfig
{
    // The content's share of the width when the split pane is first built,
    // and the range the divider can be dragged in.
    qreal initialFraction = 0.6;
    qreal minFraction = 0.3;
    qreal maxFraction = 0.7;
    // Widths below this (logical pixels) get the compact layout.
    qreal compactBreakpoint = 600.0;
};

} // namespace halvo_pluggable_ui
