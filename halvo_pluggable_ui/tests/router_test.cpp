#include "halvo_pluggable_ui/chat/chat_providers.h"
#include "halvo_pluggable_ui/core/auth.h"
#include "halvo_pluggable_ui/core/context_providers.h"
#include "halvo_pluggable_ui/core/router.h"
#include "halvo_pluggable_ui/core/shell_layout.h"
#include "halvo_pluggable_ui/plugins/ui_plugin.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace halvo_pluggable_ui;

namespace {

Route route(const QString &path, QList<Route> children = {})
{
    return Route{path, path, {}, std::move(children)};
}

Router makeRouter(const QString &initial = u"/"_qs)
{
    return Router({route(u"/login"_qs)},
                  {route(u"/"_qs), route(u"/machines"_qs, {route(u":machine/panes/:pane"_qs)}),
                   route(u"/vault"_qs, {route(u"entries"_qs)})},
                  initial);
}

QStringList names(const RouteMatch &match)
{
    QStringList out;
    for (const Route &r : match.chain)
        out.append(r.name);
    return out;
}

} // namespace

TEST(Router, MatchesTopLevelRoutesFirstThenTheShellsWithParameters)
{
    const Router router = makeRouter();
    struct Case
    {
        QString location;
        QStringList chain; // empty: no route
        bool inShell;
    };
    const QList<Case> cases = {
        {u"/"_qs, {u"/"_qs}, true},
        {u""_qs, {u"/"_qs}, true},
        {u"/login?redirect=%2Fa"_qs, {u"/login"_qs}, false},
        {u"/machines/"_qs, {u"/machines"_qs}, true},
        {u"/machines/talvik/panes/3"_qs, {u"/machines"_qs, u":machine/panes/:pane"_qs}, true},
        {u"/vault/entries"_qs, {u"/vault"_qs, u"entries"_qs}, true},
        {u"/vault/other"_qs, {}, true},
        {u"/machines/talvik"_qs, {}, true},
        {u"/nowhere"_qs, {}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.location.toStdString());
        const auto match = router.match(c.location);
        if (c.chain.isEmpty()) {
            EXPECT_FALSE(match.has_value());
            continue;
        }
        ASSERT_TRUE(match.has_value());
        EXPECT_EQ(names(*match), c.chain);
        EXPECT_EQ(match->inShell, c.inShell);
    }

    const auto pane = router.match(u"/machines/tal%20vik/panes/a%2Fb?tab=log&q=x%20y"_qs);
    ASSERT_TRUE(pane.has_value());
    EXPECT_EQ(pane->pathParameters.value(u"machine"_qs), u"tal vik");
    EXPECT_EQ(pane->pathParameters.value(u"pane"_qs), u"a/b"); // an encoded "/" stays in its segment
    EXPECT_EQ(pane->queryParameters.value(u"tab"_qs), u"log");
    EXPECT_EQ(pane->queryParameters.value(u"q"_qs), u"x y");
    EXPECT_EQ(pane->chainLocations.first(), u"/machines");
}

TEST(Router, GoPushAndPop)
{
    Router router = makeRouter();
    QSignalSpy changes(&router, &Router::locationChanged);
    const quint64 start = router.pageKey();

    router.go(u"/"_qs); // already there: nothing happens
    EXPECT_EQ(changes.count(), 0);
    EXPECT_FALSE(router.canPop());

    router.push(u"/vault?sort=name"_qs);
    EXPECT_EQ(router.location(), u"/vault?sort=name");
    EXPECT_EQ(router.path(), u"/vault");
    EXPECT_EQ(router.queryParameters().value(u"sort"_qs), u"name");
    EXPECT_TRUE(router.canPop());
    router.pop();
    EXPECT_EQ(router.location(), u"/");
    EXPECT_EQ(router.pageKey(), start); // the page below is the one left there

    // A nested route pops to its parent route.
    router.go(u"/machines/talvik/panes/3"_qs);
    EXPECT_TRUE(router.canPop());
    router.pop();
    EXPECT_EQ(router.location(), u"/machines");
    EXPECT_FALSE(router.canPop());
    router.pop(); // nothing left to pop
    EXPECT_EQ(router.location(), u"/machines");

    // go replaces the whole stack.
    router.push(u"/vault"_qs);
    router.push(u"/vault"_qs);
    router.go(u"/"_qs);
    EXPECT_EQ(router.stack().size(), 1);
    EXPECT_EQ(changes.count(), 7);
}

TEST(ShellLayout, CompactBelowTheBreakpointAndTheStyleFollowsIt)
{
    struct Case
    {
        NavigationStyle style;
        qreal width;
        NavigationStyle effective;
    };
    const QList<Case> cases = {
        {NavigationStyle::adaptive, 599.9, NavigationStyle::drawer},
        {NavigationStyle::adaptive, 600.0, NavigationStyle::rail},
        {NavigationStyle::adaptive, 1280.0, NavigationStyle::rail},
        {NavigationStyle::tabs, 320.0, NavigationStyle::tabs},
        {NavigationStyle::bottomNav, 1280.0, NavigationStyle::bottomNav},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.width);
        EXPECT_EQ(effectiveNavigationStyle(c.style, isCompactWidth(c.width, 600.0)), c.effective);
    }
}

TEST(ShellLayout, DividerStaysBetweenItsBounds)
{
    const ChatPanelConfig config;
    const SplitWidths initial = splitWidths(1000, config.initialFraction);
    EXPECT_EQ(initial.content, 600);
    EXPECT_EQ(initial.divider, 8);
    EXPECT_EQ(initial.chat, 392);
    // The page keeps its least width (480 of 1000).
    EXPECT_DOUBLE_EQ(draggedFraction(0.6, -900, 1000, config), 0.48);
    EXPECT_DOUBLE_EQ(draggedFraction(0.6, 900, 1000, config), 0.7);
    EXPECT_DOUBLE_EQ(draggedFraction(0.6, 50, 1000, config), 0.65);
}

namespace {

class GuardedPlugin : public UIPlugin
{
public:
    QString id() const override { return u"vault"_qs; }
    QString displayName() const override { return u"Vault"_qs; }
    QList<NavigationItem> navigationItems() const override { return {}; }
    QWidget *build(const BuildContext &) const override { return nullptr; }
    bool requiresAuth() const override { return true; }
    bool showsChatPanel() const override { return false; }
};

} // namespace

TEST(ShellLayout, SignInRedirectCarriesThePathAsOneComponent)
{
    EXPECT_EQ(signInLocation(u"/login"_qs, u"/a b/c"_qs), u"/login?redirect=%2Fa%20b%2Fc");
    EXPECT_EQ(RouteLocation::parse(signInLocation(u"/login"_qs, u"/a b/c?x&y=%"_qs)).queryParameters.value(u"redirect"_qs),
              u"/a b/c?x&y=%");

    const GuardedPlugin guarded;
    const AuthState out = UnauthenticatedState{};
    const AuthState in = AuthenticatedState{};
    EXPECT_TRUE(needsSignInRedirect(true, u"/login"_qs, u"/vault"_qs, &guarded, out));
    EXPECT_FALSE(needsSignInRedirect(false, u"/login"_qs, u"/vault"_qs, &guarded, out));
    EXPECT_FALSE(needsSignInRedirect(true, u"/login"_qs, u"/login"_qs, &guarded, out));
    EXPECT_FALSE(needsSignInRedirect(true, u"/login"_qs, u"/vault"_qs, &guarded, in));
    EXPECT_FALSE(needsSignInRedirect(true, u"/login"_qs, u"/vault"_qs, nullptr, out));
}

TEST(ShellLayout, ShownLocationSetsTheChatModeOnlyWhenThePathChanges)
{
    ProviderContainer providers;
    auto &chat = providers.read(chatProvider);
    const GuardedPlugin withoutChat;

    chat.setPanelMode(ChatPanelMode::fullscreen);
    recordShownLocation(providers, u"/vault"_qs, &withoutChat);
    EXPECT_EQ(providers.read(currentContextProvider).state().route, u"/vault");
    EXPECT_EQ(chat.state().panelMode, ChatPanelMode::closed);

    chat.setPanelMode(ChatPanelMode::bottomPeek); // chosen by hand
    recordShownLocation(providers, u"/vault"_qs, &withoutChat);
    EXPECT_EQ(chat.state().panelMode, ChatPanelMode::bottomPeek);

    recordShownLocation(providers, u"/elsewhere"_qs, nullptr); // no plug-in: the mode stays
    EXPECT_EQ(providers.read(currentContextProvider).state().route, u"/elsewhere");
    EXPECT_EQ(chat.state().panelMode, ChatPanelMode::bottomPeek);
}
