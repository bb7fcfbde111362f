/*
 * Holds the shell's layout and access decisions as free functions, mostly plain calculations on
 * their arguments. They choose the navigation style, group and mark entries, divide the width
 * between content and chat, and decide whether a plug-in's page may be shown. The split and the
 * dragging of its divider share the same least widths, so a dragged fraction agrees with what
 * splitWidths then lays out. Only recordShownLocation changes state, through the providers.
 */
#include "halvo_pluggable_ui/core/shell_layout.h"

#include "halvo_pluggable_ui/chat/chat_providers.h"
#include "halvo_pluggable_ui/core/auth.h"
#include "halvo_pluggable_ui/core/context_providers.h"
#include "halvo_pluggable_ui/core/router.h"
#include "halvo_pluggable_ui/plugins/ui_plugin.h"

#include <algorithm>
#include <cmath>

namespace halvo_pluggable_ui {

bool isCompactWidth(qreal width, qreal breakpoint)
{
    return width < breakpoint;
}

NavigationStyle effectiveNavigationStyle(NavigationStyle style, bool compact)
{
    if (style != NavigationStyle::adaptive)
        return style;
    return compact ? NavigationStyle::drawer : NavigationStyle::rail;
}

bool showsBottomNav(NavigationStyle effectiveStyle, qsizetype itemCount)
{
    return effectiveStyle == NavigationStyle::bottomNav && itemCount <= kMaxBottomNavItems;
}

int selectedNavigationIndex(const QList<NavigationItem> &items, const QString &path)
{
    // The entry of the page shown: the longest route that the location
    // starts with, so that the start page ("/", a prefix of every location)
    // is marked only on itself or where no other entry matches.
    int selected = -1;
    // Starts below zero so that even an empty route can match. Among routes of equal length the
    // first stays. For "/machines/7", "/" matches with length 1, then "/machines" replaces it with
    // length 9.
    qsizetype matched = -1;
    for (int i = 0; i < items.size(); ++i) {
        const QString &route = items.at(i).route;
        if (route.size() > matched && path.startsWith(route)) {
            selected = i;
            matched = route.size();
        }
    }
    // Also 0 for an empty list, so the result is a valid index only where there are items.
    return selected < 0 ? 0 : selected;
}

QList<NavGroup> groupNavigationItems(const QList<NavigationItem> &items)
{
    // Groups hold indexes into `items`, not copies. Named groups keep the order in which they
    // first appear, after the ungrouped entries: items in groups A, none, B, A give ungrouped [1],
    // A [0, 3], B [2].
    NavGroup ungrouped;
    QList<NavGroup> named;
    for (int i = 0; i < items.size(); ++i) {
        const auto &group = items.at(i).group;
        if (!group || group->isEmpty()) {
            ungrouped.indexes.append(i);
            continue;
        }
        auto it = std::find_if(named.begin(), named.end(), [&](const NavGroup &g) { return g.name == group; });
        if (it == named.end()) {
            named.append(NavGroup{group, {}});
            // Appending can move the list's storage, so the iterator is taken afresh.
            it = std::prev(named.end());
        }
        it->indexes.append(i);
    }
    QList<NavGroup> groups;
    if (!ungrouped.indexes.isEmpty())
        groups.append(ungrouped);
    groups.append(named);
    return groups;
}

bool hasNamedGroup(const QList<NavGroup> &groups)
{
    return std::any_of(groups.cbegin(), groups.cend(), [](const NavGroup &g) { return g.name.has_value(); });
}

GuardDecision guardFor(const UIPlugin *plugin, const AuthNotifier &auth)
{
    if (!plugin || !plugin->requiresAuth())
        return {};
    // Signing in comes before permissions; after that, the first missing permission is the one
    // reported.
    if (!auth.state().isAuthenticated())
        return {GuardDecision::Kind::signIn, {}};
    for (const QString &permission : plugin->requiredPermissions()) {
        if (!auth.hasPermission(permission))
            return {GuardDecision::Kind::missingPermission, permission};
    }
    return {};
}

namespace {

// The content's least width in a split of `width`, leaving the chat its own.
int contentFloor(int width)
{
    // Negative when the width cannot hold even the divider and the chat's minimum; both callers
    // bound it from below.
    return std::min(kContentMinWidth, width - kSplitDividerWidth - kChatMinWidth);
}

} // namespace

SplitWidths splitWidths(int width, qreal fraction, int chatLeast)
{
    SplitWidths widths;
    widths.divider = kSplitDividerWidth;
    const int most = width - kSplitDividerWidth - std::max(chatLeast, kChatMinWidth);
    // At width 1000 a fraction of 0.6 asks for 600, cut to `most` if the chat needs more. The
    // content's floor is applied last and so wins over `chatLeast`, though never over
    // kChatMinWidth while there is room for it.
    widths.content = std::max({0, std::min(int(std::lround(fraction * width)), most), contentFloor(width)});
    widths.chat = std::max(0, width - widths.content - widths.divider);
    return widths;
}

qreal draggedFraction(qreal fraction, qreal delta, int width, const ChatPanelConfig &config, int chatLeast)
{
    // Without a width there is nothing to divide by, so the fraction stays.
    if (width <= 0)
        return fraction;
    const qreal least = std::max(config.minFraction, qreal(contentFloor(width)) / width);
    const int most = width - kSplitDividerWidth - std::max(chatLeast, kChatMinWidth);
    const qreal highest = std::min(config.maxFraction, qreal(most) / width);
    // `delta` is in pixels: 50 at width 1000 moves 0.6 to 0.65. The upper limit is raised to
    // `least` because std::clamp is undefined when its limits cross, as they can in a narrow
    // window.
    return std::clamp(fraction + delta / width, least, std::max(least, highest));
}

bool railFitsExtended(int shellWidth, const NavigationConfig &config, bool chatBeside)
{
    constexpr int kRailLine = 1;
    const int chat = chatBeside ? kSplitDividerWidth + kChatMinWidth : 0;
    // With the default extended width of 256 and no chat, the shell needs 257 plus
    // kContentMinWidth.
    return shellWidth - config.extendedRailWidth - kRailLine - chat >= kContentMinWidth;
}

void recordShownLocation(ProviderContainer &providers, const QString &path, const UIPlugin *plugin,
                         bool chatHasRoom)
{
    auto &current = providers.read(currentContextProvider);
    // A repeated call for the same path ends here, so a chat panel mode set since then is not
    // reset.
    if (current.state().route == path)
        return;
    current.patch(std::nullopt, path);
    if (plugin) {
        providers.read(chatProvider)
            .setPanelMode(plugin->showsChatPanel() && chatHasRoom ? plugin->defaultChatMode() : ChatPanelMode::closed);
    }
}

bool needsSignInRedirect(bool authRequired, const QString &loginRoute, const QString &path, const UIPlugin *plugin,
                         const AuthState &auth)
{
    // Excluding the sign-in page itself keeps the redirect from leading back to itself.
    return authRequired && path != loginRoute && plugin && plugin->requiresAuth() && !auth.isAuthenticated();
}

QString signInLocation(const QString &loginRoute, const QString &path)
{
    // Encoded so that the path stays one query value: "/login" and "/machines/7" give
    // "/login?redirect=%2Fmachines%2F7".
    return loginRoute + u"?redirect="_qs + encodeUriComponent(path);
}

} // namespace halvo_pluggable_ui
