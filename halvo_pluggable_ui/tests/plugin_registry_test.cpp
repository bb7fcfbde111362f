/*
 * Checks the plug-in registry, the defaults a plug-in inherits, and what activating one does to
 * the shared providers. Plug-ins are registered in order, and that order settles ties: the first
 * holder of an id, a route or a navigation route wins. Navigation items are then filtered by
 * sign-in and permissions at each call. The later tests build a ProviderContainer and read the UI
 * context and the chat from it, to see that activation and sending act on the state held there.
 */
#include "halvo_pluggable_ui/chat/chat_providers.h"
#include "halvo_pluggable_ui/core/context_providers.h"
#include "halvo_pluggable_ui/core/provider_container.h"
#include "halvo_pluggable_ui/plugins/ui_plugin_registry.h"

#include "testing/run_task.h"

#include <gtest/gtest.h>

using namespace halvo_pluggable_ui;

namespace {

// The id serves as label and, behind a slash, as route. Tests that need two items on one route
// make both from the same id and change the id afterwards.
NavigationItem item(const QString &id, bool requiresAuth = false, QStringList permissions = {})
{
    return {.id = id, .label = id, .icon = MaterialIcon("home"), .selectedIcon = MaterialIcon("home"),
            .route = u"/"_qs + id, .requiresAuth = requiresAuth, .requiredPermissions = std::move(permissions)};
}

// A plug-in whose answers are fixed at construction. Members it does not override keep the
// behaviour of UIPlugin, which is what the DefaultMembers test relies on.
class TestPlugin : public UIPlugin
{
public:
    TestPlugin(QString id, std::optional<QString> routePath = std::nullopt, QList<NavigationItem> items = {},
               QList<std::shared_ptr<ActionPlugin>> actions = {})
        : m_id(std::move(id))
        , m_routePath(std::move(routePath))
        , m_items(std::move(items))
        , m_actions(std::move(actions))
    {
    }
    QString id() const override { return m_id; }
    QString displayName() const override { return u"Plug-in "_qs + m_id; }
    // No value falls back to the base class, while an empty string is a value of its own and
    // stands for the root route "/".
    QString routePath() const override { return m_routePath.value_or(UIPlugin::routePath()); }
    QList<NavigationItem> navigationItems() const override { return m_items; }
    QWidget *build(const BuildContext &) const override { return nullptr; }
    QList<std::shared_ptr<ActionPlugin>> actions() const override { return m_actions; }

private:
    QString m_id;
    std::optional<QString> m_routePath;
    QList<NavigationItem> m_items;
    QList<std::shared_ptr<ActionPlugin>> m_actions;
};

// Reduces items to their ids, in order, so that a failed comparison prints readable names.
QStringList ids(const QList<NavigationItem> &items)
{
    QStringList out;
    for (const auto &i : items)
        out.append(i.id);
    return out;
}

} // namespace

TEST(UIPluginRegistry, DuplicateIdKeepsTheFirst)
{
    // Actions and plug-ins are compared as shared pointers, so the expectations below are about
    // the very same objects, not equal ones. This one is offered by both plug-ins that are kept.
    const auto shared = std::make_shared<ActionPlugin>();
    const auto first = std::make_shared<ActionPlugin>();
    const auto dropped = std::make_shared<ActionPlugin>();
    const auto a = std::make_shared<TestPlugin>(u"logs"_qs, std::nullopt, QList{item(u"a"_qs)}, QList{first, shared});
    // Everything about the twin but its id differs from the first, so any part of it that slipped
    // into the registry would show in the items, the actions or the routes.
    const auto twin = std::make_shared<TestPlugin>(u"logs"_qs, u"other"_qs, QList{item(u"twin"_qs)}, QList{dropped});
    const auto b = std::make_shared<TestPlugin>(u"vault"_qs, std::nullopt, QList{item(u"b"_qs)}, QList{shared});

    UIPluginRegistry registry;
    registry.registerAll({a, twin, b});

    EXPECT_EQ(registry.plugins(), (QList<std::shared_ptr<UIPlugin>>{a, b}));
    // All permissions are granted and the user is signed in, so an item can be absent only because
    // its plug-in was not kept.
    EXPECT_EQ(ids(registry.getNavigationItems([](const QString &) { return true; }, true)),
              (QStringList{u"a"_qs, u"b"_qs}));
    // Each action once, in order of first appearance; the twin's never.
    EXPECT_EQ(registry.actionRegistry().actions(), (QList<std::shared_ptr<ActionPlugin>>{first, shared}));
    EXPECT_EQ(registry.getPluginForRoute(u"/other"_qs), nullptr);

    registry.clear();
    EXPECT_TRUE(registry.plugins().isEmpty());
    EXPECT_TRUE(registry.actionRegistry().actions().isEmpty());
}

TEST(UIPluginRegistry, PluginForRouteMatchesTheFirstSegment)
{
    const auto home = std::make_shared<TestPlugin>(u"home"_qs, u""_qs);
    const auto machines = std::make_shared<TestPlugin>(u"kavra-machines"_qs);
    const auto nested = std::make_shared<TestPlugin>(u"nested"_qs, u"gateway/agents"_qs);
    const auto gateway = std::make_shared<TestPlugin>(u"gateway"_qs);
    // Has the same empty route path as home but is registered later, so no location in the table
    // leads to it.
    const auto shadowed = std::make_shared<TestPlugin>(u"second-home"_qs, u""_qs);
    UIPluginRegistry registry;
    registry.registerAll({home, machines, nested, gateway, shadowed});

    // The leading slash is optional, and a query or fragment ends the segment:
    // "/kavra-machines?machine=talvik" is looked up as "kavra-machines". The match is exact, so
    // neither another case nor the mere beginning "kavra" finds it. In "//kavra-machines" the
    // first segment is the empty one between the slashes, which belongs to home.
    const std::vector<std::pair<QString, std::shared_ptr<UIPlugin>>> cases{
        {u"/"_qs, home},
        {u""_qs, home},
        {u"/kavra-machines"_qs, machines},
        {u"kavra-machines"_qs, machines},
        {u"/kavra-machines/talvik/main"_qs, machines},
        {u"/kavra-machines?machine=talvik"_qs, machines},
        {u"/kavra-machines#top"_qs, machines},
        {u"/kavra-machines/"_qs, machines},
        {u"/Kavra-Machines"_qs, nullptr},
        {u"/kavra"_qs, nullptr},
        // Only the first segment is compared: a route path with "/" is never found.
        {u"/gateway/agents"_qs, gateway},
        {u"//kavra-machines"_qs, home},
        {u"/?x=1"_qs, home},
        {u"/unknown/page"_qs, nullptr},
    };
    for (const auto &[location, plugin] : cases)
        EXPECT_EQ(registry.getPluginForRoute(location), plugin) << location.toStdString();

    // The root has no fallback: unless a plug-in has the empty route path, "/" finds nothing.
    UIPluginRegistry withoutRoot;
    withoutRoot.registerPlugin(machines);
    EXPECT_EQ(withoutRoot.getPluginForRoute(u"/"_qs), nullptr);
}

TEST(UIPluginRegistry, NavigationItemsFollowSignInAndPermissions)
{
    UIPluginRegistry registry;
    registry.registerAll({
        std::make_shared<TestPlugin>(u"one"_qs, std::nullopt,
                                     QList{item(u"open"_qs), item(u"signedIn"_qs, true),
                                           item(u"readLogs"_qs, false, {u"logs.read"_qs})}),
        std::make_shared<TestPlugin>(u"two"_qs, std::nullopt,
                                     QList{item(u"readAndWrite"_qs, false, {u"logs.read"_qs, u"logs.write"_qs}),
                                           item(u"signedInWrite"_qs, true, {u"logs.write"_qs})}),
    });

    struct Case
    {
        bool signedIn;
        QStringList granted;
        QStringList visible;
    };
    // An item needs every permission it lists, and a sign-in if it asks for one; neither replaces
    // the other. With only logs.write granted, readAndWrite stays hidden for want of logs.read,
    // while signedInWrite shows because the user is signed in. Signed out, it stays hidden even
    // with both permissions.
    const QList<Case> cases{
        {false, {}, {u"open"_qs}},
        {false, {u"logs.read"_qs, u"logs.write"_qs}, {u"open"_qs, u"readLogs"_qs, u"readAndWrite"_qs}},
        {true, {}, {u"open"_qs, u"signedIn"_qs}},
        {true, {u"logs.read"_qs}, {u"open"_qs, u"signedIn"_qs, u"readLogs"_qs}},
        {true, {u"logs.write"_qs}, {u"open"_qs, u"signedIn"_qs, u"signedInWrite"_qs}},
        {true, {u"logs.read"_qs, u"logs.write"_qs},
         {u"open"_qs, u"signedIn"_qs, u"readLogs"_qs, u"readAndWrite"_qs, u"signedInWrite"_qs}},
    };
    for (const Case &c : cases) {
        const auto granted = [&](const QString &p) { return c.granted.contains(p); };
        EXPECT_EQ(ids(registry.getNavigationItems(granted, c.signedIn)), c.visible)
            << c.signedIn << " " << c.granted.join(u',').toStdString();
    }

    // Permissions are asked in order, and not past the first refusal; items
    // that need a sign-in are not asked about while signed out.
    QStringList asked;
    // Of the five items, "open" has nothing to ask and the two that need a sign-in are passed
    // over. readLogs asks for logs.read; readAndWrite asks for logs.read too and, once refused,
    // never gets to logs.write. That makes two questions.
    registry.getNavigationItems([&](const QString &p) { asked.append(p); return false; }, false);
    EXPECT_EQ(asked, (QStringList{u"logs.read"_qs, u"logs.read"_qs}));
}

// Two plug-ins may offer one route (an artefact's entry and the
// application's own screen): the route opens the first, so the navigation
// lists it once, where the first puts it; a later item that is refused does
// not hide an earlier one.
TEST(UIPluginRegistry, NavigationListsEachRouteOnce)
{
    NavigationItem own = item(u"vault"_qs);
    own.group = u"Security"_qs;
    NavigationItem artefacts = item(u"vault"_qs);
    // Only the id changes; the route stays "/vault". The two items thus differ in id and still
    // count as one, which shows that the route is what is compared.
    artefacts.id = u"store/vault"_qs;
    artefacts.group = u"Store"_qs;
    // Comes before the other item on "/logs" but is refused below, so it must not use up the
    // route: filtering has to happen before a route is marked as taken.
    NavigationItem refused = item(u"logs"_qs, false, {u"logs.read"_qs});
    NavigationItem logs = item(u"logs"_qs);
    logs.id = u"store/logs"_qs;
    UIPluginRegistry registry;
    registry.registerAll({std::make_shared<TestPlugin>(u"own"_qs, std::nullopt, QList{own, refused}),
                          std::make_shared<TestPlugin>(u"store"_qs, std::nullopt, QList{artefacts, logs})});
    const QList<NavigationItem> items = registry.getNavigationItems([](const QString &) { return false; }, true);
    EXPECT_EQ(ids(items), (QStringList{u"vault"_qs, u"store/logs"_qs}));
    // The group tells which of the two vault items was kept.
    EXPECT_EQ(items.first().group, std::optional<QString>(u"Security"_qs));
}

TEST(UIPlugin, DefaultMembers)
{
    // Without a route path of its own the plug-in is reached under its id, and its title is the
    // display name.
    const TestPlugin plugin(u"vault"_qs);
    ProviderContainer providers;
    const BuildContext context{providers};
    EXPECT_EQ(plugin.routePath(), u"vault"_qs);
    EXPECT_EQ(plugin.appBarTitle(), u"Plug-in vault"_qs);
    EXPECT_EQ(plugin.chatSessionKey(context), u"plugin:vault"_qs);
    EXPECT_FALSE(plugin.requiresAuth());
    EXPECT_TRUE(plugin.requiredPermissions().isEmpty());
    EXPECT_TRUE(plugin.showsAppBar());
    EXPECT_TRUE(plugin.showsChatPanel());
    EXPECT_EQ(plugin.defaultChatMode(), ChatPanelMode::bottomPeek);
}

TEST(UIPlugin, ActivationRecordsTheRouteThenSwitchesTheChat)
{
    // The route comes from the route path, the session key from the id: "logs" at "central-logs"
    // opens "/central-logs" but chats under "plugin:logs".
    const std::vector<std::tuple<std::shared_ptr<UIPlugin>, QString, QString>> cases{
        {std::make_shared<TestPlugin>(u"vault"_qs), u"/vault"_qs, u"plugin:vault"_qs},
        {std::make_shared<TestPlugin>(u"home"_qs, u""_qs), u"/"_qs, u"plugin:home"_qs},
        {std::make_shared<TestPlugin>(u"logs"_qs, u"central-logs"_qs), u"/central-logs"_qs, u"plugin:logs"_qs},
    };
    for (const auto &[plugin, route, sessionKey] : cases) {
        // A new container for each case, so that no route or chat session is left over from the
        // one before.
        ProviderContainer providers;
        UIContextNotifier &uiContext = providers.read(uiContextProvider);
        ChatNotifier &chat = providers.read(chatProvider);
        // Done before the signals are connected, so this change is not recorded. The selection
        // must survive activation, as checked below.
        uiContext.selectEntity(u"report"_qs, u"r1"_qs);
        QStringList order;
        QObject::connect(&uiContext, &UIContextNotifier::changed, [&] { order.append(u"route"_qs); });
        QObject::connect(&chat, &ChatNotifier::changed, [&] {
            // Switching the chat may emit several changes; a run of them is recorded once. Route
            // changes are not merged, so a second one would fail the comparison of the order.
            if (order.isEmpty() || order.last() != u"chat")
                order.append(u"chat"_qs);
        });

        plugin->onActivate(BuildContext{providers});
        EXPECT_EQ(uiContext.state().currentRoute, route);
        EXPECT_EQ(uiContext.state().currentView, u"main"_qs);
        EXPECT_EQ(uiContext.state().selectedEntity->id, u"r1"_qs);
        EXPECT_EQ(chat.state().sessionKey, sessionKey);
        EXPECT_EQ(order, (QStringList{u"route"_qs, u"chat"_qs}));

        // Activating again on the same page changes nothing.
        plugin->onActivate(BuildContext{providers});
        EXPECT_EQ(chat.state().sessionKey, sessionKey);
    }
}

TEST(ChatProviders, TheChatUsesTheOverriddenHandler)
{
    QStringList handled;
    // The captures live in the closure and not in the coroutine's frame, so the handler has to
    // outlive the task it returns. The arguments are taken by value and are thus copied into the
    // frame.
    ChatMessageHandler handler = [&](ChatMessage message, UIContext context, QString) -> QCoro::Task<std::optional<ChatMessage>> {
        handled.append(message.content + u" @ "_qs + context.currentRoute.value_or(QString()));
        co_return std::nullopt;
    };
    ProviderContainer providers({messageHandlerProvider.overrideWithValue(std::make_shared<ChatMessageHandler>(handler))});
    // The route is set before sending, since the handler records the context it is handed with the
    // message.
    providers.read(uiContextProvider).updateRoute(u"/vault"_qs);
    testing::runTask(providers.read(chatProvider).sendUserMessage(u"hello"_qs));
    EXPECT_EQ(handled, QStringList{u"hello @ /vault"_qs});

    // Without an override there is no handler, and sending still works.
    ProviderContainer plain;
    testing::runTask(plain.read(chatProvider).sendUserMessage(u"hello"_qs));
    // The one message is the user's own; with no handler, no reply is added.
    EXPECT_EQ(plain.read(chatProvider).state().messages.size(), 1);
}
