#pragma once

#include "halvo_pluggable_ui/core/shell_config.h"
#include "halvo_pluggable_ui/plugins/navigation_item.h"

#include <QList>
#include <QString>

#include <optional>

namespace halvo_pluggable_ui {

class AuthNotifier;
class AuthState;
class ProviderContainer;
class UIPlugin;

// The decisions the shell takes on every rebuild, apart from its widgets.

bool isCompactWidth(qreal width, qreal breakpoint);
// `adaptive` is the drawer on compact layouts and the rail otherwise.
NavigationStyle effectiveNavigationStyle(NavigationStyle style, bool compact);
// The bottom bar holds at most five items; with more, that style shows no
// navigation at all.
bool showsBottomNav(NavigationStyle effectiveStyle, qsizetype itemCount);
constexpr int kMaxBottomNavItems = 5;
// The item with the longest route that is a plain text prefix of the path
// (the first of equals), else 0.
int selectedNavigationIndex(const QList<NavigationItem> &items, const QString &path);

// Items grouped by their group name: the ungrouped ones first (only when
// there are any), then the named groups in the order of their first item.
struct NavGroup
{
    std::optional<QString> name;
    QList<int> indexes; // into the visible items
};
QList<NavGroup> groupNavigationItems(const QList<NavigationItem> &items);
bool hasNamedGroup(const QList<NavGroup> &groups);

// What the guard shows in front of a plug-in's view.
struct GuardDecision
{
    enum class Kind { showView, signIn, missingPermission };
    Kind kind = Kind::showView;
    QString permission; // the first refused one
};
GuardDecision guardFor(const UIPlugin *plugin, const AuthNotifier &auth);

// The least width a page can rely on beside the chat panel, and the least
// the chat panel keeps for itself. When both do not fit, the page's least
// width yields first (down to what is left beside the chat's).
constexpr int kContentMinWidth = 480;
constexpr int kChatMinWidth = 224;

// The widths of a side-by-side split of `width`: the content's share (at
// least its least width, where the chat keeps its own), the divider, and
// the chat panel taking the rest.
struct SplitWidths
{
    int content = 0;
    int divider = 0;
    int chat = 0;
};
constexpr int kSplitDividerWidth = 8;
// `chatLeast` is what the chat panel needs for its input to read whole (at
// least kChatMinWidth): the content's share stops there, unless the page
// would then have less than its own least width.
SplitWidths splitWidths(int width, qreal fraction, int chatLeast = kChatMinWidth);
// The content's share after a horizontal drag of `delta` pixels: within the
// configured bounds, never below the content's least width, and not past
// where the chat keeps `chatLeast`.
qreal draggedFraction(qreal fraction, qreal delta, int width, const ChatPanelConfig &config,
                      int chatLeast = kChatMinWidth);

// Whether the rail may show extended in a shell `shellWidth` wide: beside
// it (and its line) and the chat panel, when that stands beside the page,
// the page keeps its least width. Otherwise the rail shows collapsed, the
// user's choice kept for when there is room again.
bool railFitsExtended(int shellWidth, const NavigationConfig &config, bool chatBeside);

// Follow-ups of a shown location, run after the shell was built:
// records the path as the current context's route and, when a plug-in was
// found, sets the chat mode it asks for (closed when it shows no chat
// panel, and where the chat has no room beside the page with the rail as it
// shows: an arrival never changes the rail's width, the chat's button
// opens it). Nothing when the route is already recorded, so that a mode the
// user chose stays until the path changes.
void recordShownLocation(ProviderContainer &providers, const QString &path, const UIPlugin *plugin,
                         bool chatHasRoom = true);

// Whether the path must be left for the sign-in page: sign-in is required by
// the application, the path is not the sign-in page, and its plug-in needs a
// signed-in user while nobody is.
bool needsSignInRedirect(bool authRequired, const QString &loginRoute, const QString &path, const UIPlugin *plugin,
                         const AuthState &auth);
// The sign-in page with the path to return to, encoded as one URI component:
// "/login?redirect=%2Fa%20b%2Fc" for "/a b/c".
QString signInLocation(const QString &loginRoute, const QString &path);

} // namespace halvo_pluggable_ui
