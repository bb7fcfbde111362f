/*
 * Checks the app's plug-in roster, its header buttons, the assembled shell, the pin candidates,
 * the bundled snapshot's icons and the active workstreams screen. The tests run real widgets
 * against local fake HTTP services, so results arrive through the event loop and are waited for
 * with conditions before they are compared. Stub plug-ins fill the roster places whose makers are
 * passed in, and a shared rig supplies the services the roster borrows. Objects that lend pointers
 * are declared before those that use them, because destruction runs in reverse. Several tests also
 * save screenshots, of which only the successful writing is tested.
 */
#include "halvo_ai_kavra_app/coordinator/state/activation_pending_count.h"
#include "halvo_ai_kavra_app/agents/views/last_interactions_screen.h"
#include "halvo_ai_kavra_app/agents/views/worker_queue_screen.h"
#include "halvo_ai_kavra_app/coordinator/services/kavra_api_service.h"
#include "halvo_ai_kavra_app/coordinator/state/core_providers.h"
#include "halvo_ai_kavra_app/coordinator/tests/core_test_support.h"
#include "halvo_ai_kavra_app/startup/kavra_app_plugins.h"
#include "halvo_ai_kavra_app/home/views/active_workstreams_screen.h"
#include "halvo_ai_kavra_app/home/views/header_buttons.h"
#include "halvo_ai_kavra_app/home/views/pinned_plugins_screen.h"
#include "halvo_ai_kavra_app/notifications/app_update_notifier.h"
#include "halvo_ai_kavra_app/preferences/services/storage_service.h"
#include "halvo_ai_kavra_app/preferences/state/settings_notifier.h"
#include "halvo_ai_kavra_app/startup/halvo_app.h"
#include "halvo_ai_kavra_app/startup/nav_snapshot_loader.h"
#include "halvo_pluggable_ui/artefacts/material_icon_resolver.h"
#include "halvo_pluggable_ui/chat/chat_notifier.h"
#include "halvo_pluggable_ui/chat/chat_providers.h"
#include "halvo_pluggable_ui/core/device_context.h"
#include "halvo_pluggable_ui/core/provider_container.h"
#include "halvo_pluggable_ui/views/shell/pluggable_app.h"
#include "halvo_pluggable_ui/views/shell/pluggable_shell.h"
#include "kavra_admin/services/kavra_api_client.h"
#include "platform/fakes/fake_platform.h"
#include "testing/fake_coordinator_service.h"
#include "testing/page_state.h"
#include "testing/run_task.h"
#include "testing/stand_in/stand_in_agents.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QWheelEvent>
#include <QTest>
#include <QWidgetAction>
#include <gtest/gtest.h>

using namespace halvo_ai_kavra_app;
using halvo_base::Json;
using halvo_pluggable_ui::BuildContext;
using halvo_pluggable_ui::MaterialIcon;
using halvo_pluggable_ui::NavigationItem;
using halvo_pluggable_ui::UIPlugin;

namespace {

// Grabs the widget into the screenshot folder and answers whether the file was written. The result
// of mkpath is not looked at: a folder that could not be made shows up as a failed save. No
// picture is compared with an earlier one.
bool saveRosterShot(QWidget &widget, const QString &name)
{
    // Handling one round of events can post new layout or paint work, so a second round runs
    // before the grab. This is also what brings a resize made just before the call into the
    // picture.
    QApplication::processEvents();
    QApplication::processEvents();
    const QString folder = QStringLiteral(HALVO_SCREENSHOT_DIR);
    QDir().mkpath(folder);
    return widget.grab().save(folder + u'/' + name);
}

// A plug-in of a feature that is not part of this test: an id, a route and
// one navigation item (or none).
class StubPlugin final : public UIPlugin
{
public:
    // The route is given without its leading slash, as routePath() returns it; navigationItems()
    // adds the slash.
    StubPlugin(QString id, QString routePath, bool withItem = true)
        : m_id(std::move(id))
        , m_route(std::move(routePath))
        , m_withItem(withItem)
    {
    }
    QString id() const override { return m_id; }
    QString displayName() const override { return m_id; }
    QString routePath() const override { return m_route; }
    QList<NavigationItem> navigationItems() const override
    {
        if (!m_withItem)
            return {};
        // The item takes the plug-in's id, and its route is the plug-in's route with a slash in
        // front: "users" becomes "/users". The roster test compares both with the plug-in, so they
        // have to stay in step.
        NavigationItem item{m_id, m_id, MaterialIcon("hub"), MaterialIcon("hub"), u"/"_qs + m_route};
        item.group = u"AI Kavra"_qs;
        return {item};
    }
    // The label is parented to the context's widget, which therefore deletes it; the caller must
    // not.
    QWidget *build(const BuildContext &context) const override { return new QLabel(m_id, context.parent); }

private:
    QString m_id;
    QString m_route;
    bool m_withItem;
};

// Makes a factory that builds a new StubPlugin on each call. The lambda copies the two pointers
// and not their text, so the strings must outlive the factory; string literals do.
PluginFactory stub(const char *id, const char *route, bool withItem = true)
{
    return [=] { return std::make_shared<StubPlugin>(QString::fromLatin1(id), QString::fromLatin1(route), withItem); };
}

// Owns what the roster's plug-ins need. services() hands out raw pointers into this object, so a
// rig has to be declared before the plug-ins made from it and outlive them.
struct RosterRig
{
    RosterRig()
    {
        // The body runs after the members are built, so the coordinator is already there to be
        // seeded before a test asks it for anything.
        coordinator.addMachine(u"talvik"_qs);
        testing::seedAgentActivity(coordinator);
    }
    // Builds a new bundle with a new fleet client on each call, while the settings and the API
    // service are the rig's own and are shared by all bundles. A test may null fields of its copy
    // without touching the rig.
    KavraAppPluginServices services()
    {
        KavraAppPluginServices out;
        out.fleetClient = std::make_shared<kavra_admin::KavraApiClient>(coordinator.baseUrl().toString(), u"k"_qs);
        out.settings = &settings;
        out.interactions.api = &rig.service();
        return out;
    }

    // The member order matters: the service rig is initialised from the coordinator's address and
    // the settings from the platform's stores. Moving either one up would read a member that is
    // not yet constructed.
    testing::FakeCoordinatorService coordinator;
    kavra_app_tests::ServiceRig rig{coordinator.baseUrl()};
    platform::FakePlatform platform;
    SettingsNotifier settings{std::make_shared<StorageService>(platform.preferences, platform.keyStore), {}, QString()};
};

} // namespace

// Seven of the fifteen places are filled by stubs; the roster makes the other eight itself. The
// stubs share one class that overrides neither flag, so the differing flags of "screen-agent" come
// from what the roster does with that plug-in.
TEST(KavraAppPlugins, TheRosterInItsOrderWithRoutesGroupsAndFlags)
{
    RosterRig r;
    KavraAppPluginFactories factories;
    factories.strategyStudio = stub("kavra-strategy-studio", "strategy-studio");
    factories.screenAgent = stub("screen-agent", "screen-agent");
    factories.userManagement = stub("user-management", "users");
    factories.settings = stub("kavra-settings", "kavra-settings");
    factories.account = stub("kavra-account", "account");
    factories.personalTodos = stub("personal-todos", "personal-todos");
    factories.bubbleGallery = stub("debug-bubbles", "debug-bubbles", false);
    const auto plugins = KavraAppPlugins::all(r.services(), factories);

    const struct
    {
        const char *id;
        const char *route;
        bool appBar;
        bool chat;
    } expected[] = {
        {"kavra-voice", "/kavra-voice", false, true}, // the voice screen draws its own bar
        {"kavra-recording", "/kavra-recording", true, true},
        {"kavra-strategy-studio", "/strategy-studio", true, true},
        {"screen-agent", "/screen-agent", false, false},
        {"active-workstreams", "/active-workstreams", false, false},
        {"user-management", "/users", true, true},
        {"last-interactions", "/last-interactions", false, false},
        {"worker-queue", "/worker-queue", false, false},
        {"kavra-settings", "/kavra-settings", true, true},
        {"driving-mode", "/driving", true, true},
        {"kavra-account", "/account", true, true},
        {"toolbox", "/toolbox", true, true},
        {"swiss-qr-scanner", "/swiss-qr-scanner", false, true}, // the tool page brings its bar
        {"personal-todos", "/personal-todos", true, true},
        {"debug-bubbles", "/debug-bubbles", true, true},
    };
    // Stops the test on a wrong size, because the loop below uses the plug-in's index to read the
    // expected rows and would run past the array if the roster were longer.
    ASSERT_EQ(plugins.size(), qsizetype(std::size(expected)));
    for (qsizetype i = 0; i < plugins.size(); ++i) {
        const auto &plugin = plugins.at(i);
        const auto &row = expected[i];
        SCOPED_TRACE(row.id);
        EXPECT_EQ(plugin->id(), QString::fromLatin1(row.id));
        // The table holds full routes and routePath() has no leading slash, so the slash is added
        // before comparing.
        EXPECT_EQ(u"/"_qs + plugin->routePath(), QString::fromLatin1(row.route));
        EXPECT_EQ(plugin->showsAppBar(), row.appBar);
        EXPECT_EQ(plugin->showsChatPanel(), row.chat);
        // A plug-in without items passes this loop unchecked, which is why the bubble gallery's
        // empty list has its own check after it.
        for (const NavigationItem &item : plugin->navigationItems()) {
            EXPECT_EQ(item.id, plugin->id());
            EXPECT_EQ(item.route, QString::fromLatin1(row.route));
            EXPECT_EQ(item.group, std::optional<QString>(u"AI Kavra"_qs));
        }
    }
    // The stub for the gallery was made with withItem false; this shows that the roster adds no
    // item of its own, and that the gallery comes last.
    EXPECT_TRUE(plugins.last()->navigationItems().isEmpty()) << "the bubble gallery has no tile";
    // Each call makes new plug-ins.
    EXPECT_NE(KavraAppPlugins::all(r.services(), factories).first().get(), plugins.first().get());

    // Without the features of other makers the roster is shorter; without a
    // coordinator client the feed and the queue are left out too.
    KavraAppPluginServices bare = r.services();
    // The fields are nulled in a copy, and all() is then called without factories. The two ids
    // left over belong to plug-ins that need neither a service nor a maker.
    bare.interactions.api = nullptr;
    bare.settings = nullptr;
    bare.fleetClient = nullptr;
    QStringList ids;
    for (const auto &plugin : KavraAppPlugins::all(bare))
        ids.append(plugin->id());
    EXPECT_EQ(ids, (QStringList{u"toolbox"_qs, u"swiss-qr-scanner"_qs}));
    // A maker that makes nothing leaves its place out as well.
    factories.screenAgent = [] { return std::shared_ptr<UIPlugin>(); };
    // A factory that returns null shortens the list from 15 to 14; the roster must not hold a null
    // entry, as its users call through the pointers without a check.
    EXPECT_EQ(KavraAppPlugins::all(r.services(), factories).size(), plugins.size() - 1);
}

TEST(KavraAppPlugins, TheScreenAgentKeepsItsSessionAndStandsBesideTheLastInteractions)
{
    RosterRig r;
    KavraAppPluginFactories factories;
    factories.screenAgent = stub("screen-agent", "screen-agent");
    const auto plugins = KavraAppPlugins::all(r.services(), factories);
    // The result is dereferenced without comparing it with end(), which relies on the factory set
    // above to put this id in the roster.
    const auto agent = *std::find_if(plugins.begin(), plugins.end(),
                                     [](const auto &p) { return p->id() == u"screen-agent"; });
    // Declared before the host widget, so that the host and its children are destroyed while the
    // providers still exist.
    halvo_pluggable_ui::ProviderContainer providers;
    QWidget host;
    const BuildContext context{providers, &host};
    halvo_pluggable_ui::DeviceContext desktop;
    desktop.deviceClass = halvo_pluggable_ui::DeviceClass::desktop;
    QWidget *row = agent->buildFor(context, desktop);
    ASSERT_TRUE(row);
    EXPECT_TRUE(row->findChild<LastInteractionsScreen *>());
    // The cast is unchecked and relies on the row using a box layout.
    auto *layout = static_cast<QBoxLayout *>(row->layout());
    // Items 0 and 2 share the stretch 3 to 2, so 500 spare pixels would split into 300 and 200.
    // Index 1 is the item between them; inserting or removing an item shifts these indexes.
    EXPECT_EQ(layout->stretch(0), 3);
    EXPECT_EQ(layout->stretch(2), 2);
    halvo_pluggable_ui::DeviceContext phone;
    phone.deviceClass = halvo_pluggable_ui::DeviceClass::mobile;
    // The side-by-side row is for the desktop; for a phone the plug-in answers null instead of a
    // narrower row.
    EXPECT_EQ(agent->buildFor(context, phone), nullptr);
    // The session is the one the workspace plug-in keeps, whatever the chat
    // was in before.
    providers.read(halvo_pluggable_ui::chatProvider).switchSession(u"strategy-studio:tenant=halvo"_qs);
    EXPECT_EQ(agent->chatSessionKey(context), u"plugin:screen-agent"_qs) << "the stub keeps its own";
}

// Walks the count through its states in one test: none pending, three pending, unreadable, and
// readable again. What the entries do is recorded in a list of names, so an entry that must do
// nothing shows as a missing name.
TEST(HeaderButtons, TheBadgeAndTheActivationEntryFollowThePendingCount)
{
    testing::FakeCoordinatorService coordinator;
    coordinator.addMachine(u"talvik"_qs);
    kavra_app_tests::ServiceRig rig{coordinator.baseUrl()};
    ActivationPendingCount count(rig.service());
    QStringList chosen;
    // Only activation and note get an action. The vault's is left unset, which is what turns its
    // entry off.
    QuickActions actions;
    actions.activation = [&] { chosen << u"activation"_qs; };
    actions.note = [&] { chosen << u"note"_qs; };
    // The button is given the address of the count and follows it, so the count has to be declared
    // first and outlive the button.
    HeaderQuickActionsButton button(actions, &count);
    // The count is an optional that stays empty until the coordinator has answered; the wait runs
    // the event loop that delivers the answer. Without it, the check for 0 could not tell "none
    // pending" from "not yet known".
    ASSERT_TRUE(QTest::qWaitFor([&] { return count.count().has_value(); }));
    EXPECT_EQ(button.count(), 0);
    QMenu *menu = button.buildMenu();
    EXPECT_EQ(menu->findChild<QWidget *>(u"quickAction_activation"_qs)
                  ->findChild<QLabel *>(u"quickActionSubtitle"_qs)
                  ->text(),
              u"Gateway/Permission freigeben"_qs);
    // Entries without a screen (the vault's approvals here) are off.
    EXPECT_FALSE(menu->findChild<QWidget *>(u"quickAction_vault"_qs)->isEnabled());
    // Triggers the entry through its QAction, as a user's choice in the menu would, and finds it
    // by the id kept in the action's data and not by its visible text.
    for (QAction *action : menu->actions()) {
        if (action->data().toString() == u"note")
            action->trigger();
    }
    // choose() can be called with the id of an entry that is off, or of none at all; both must be
    // ignored, so the list still holds just the note triggered above.
    button.choose(u"vault"_qs);
    button.choose(u"unknown"_qs);
    EXPECT_EQ(chosen, QStringList{u"note"_qs});
    delete menu;

    // Three pending: the badge and the subtitle count them.
    for (const char *id : {"a", "b", "c"})
        coordinator.addActivation(Json{{"id", id}});
    // A new count is used because the first one has already read zero. It loads without a call to
    // refresh(), and only after the three activations were added.
    ActivationPendingCount three(rig.service());
    HeaderQuickActionsButton counted(actions, &three);
    ASSERT_TRUE(QTest::qWaitFor([&] { return three.count() == 3; }));
    EXPECT_EQ(counted.count(), 3);
    EXPECT_EQ(HeaderQuickActionsButton::activationSubtitle(3), u"3 offen — Gateway/Permission"_qs);
    QMenu *threeMenu = counted.buildMenu();
    EXPECT_EQ(threeMenu->findChild<QWidget *>(u"quickAction_activation"_qs)
                  ->findChild<QLabel *>(u"quickActionSubtitle"_qs)
                  ->text(),
              u"3 offen — Gateway/Permission"_qs);
    // popup() returns at once, where exec() would block the test until the menu was closed.
    threeMenu->popup(QPoint(0, 0));
    EXPECT_TRUE(saveRosterShot(*threeMenu, u"quick_actions_menu.png"_qs));
    threeMenu->close();

    // A count that cannot be read is never shown as none pending: the badge
    // says so and so does the entry.
    coordinator.http().failWhere([](const testing::RecordedRequest &) { return true; },
                                 testing::ScriptedReply::dropped());
    ActivationPendingCount failing(rig.service());
    HeaderQuickActionsButton unknown(actions, &failing);
    ASSERT_TRUE(QTest::qWaitFor([&] { return failing.failed(); }));
    // The optional stays empty on failure instead of becoming 0, which is what lets the button
    // tell a failed read from an empty inbox.
    EXPECT_FALSE(failing.count().has_value());
    EXPECT_TRUE(unknown.countFailed());
    QMenu *unknownMenu = unknown.buildMenu();
    EXPECT_EQ(unknownMenu->findChild<QWidget *>(u"quickAction_activation"_qs)
                  ->findChild<QLabel *>(u"quickActionSubtitle"_qs)
                  ->text(),
              u"Anzahl nicht abrufbar — Gateway/Permission"_qs);
    delete unknownMenu;
    // The failures have to be cleared before the refresh, or that request would be dropped too.
    // The same count and button are then reused, which shows that the failed state goes away
    // without rebuilding either.
    coordinator.http().clearFailures();
    failing.refresh();
    ASSERT_TRUE(QTest::qWaitFor([&] { return failing.count() == 3; }));
    EXPECT_FALSE(unknown.countFailed());
}

TEST(HeaderButtons, TheAccountButtonSignalsAnUpdateAndItsDialogInstalls)
{
    // Each optional that is missing drops its own part of the sentence: without a build time the
    // ", gebaut ..." part goes, and without a commit the bracket goes as well.
    const struct
    {
        std::optional<QString> commit;
        std::optional<QString> builtAt;
        const char *text;
    } texts[] = {
        {u"abc1234"_qs, u"2025-03-05T13:07:00Z"_qs,
         "Eine neuere Version ist veröffentlicht (commit abc1234), gebaut 2025-03-05T13:07:00Z.\n\nInstalliere sie von "
         "install.example."},
        {u"abc1234"_qs, std::nullopt,
         "Eine neuere Version ist veröffentlicht (commit abc1234).\n\nInstalliere sie von install.example."},
        {std::nullopt, std::nullopt, "Eine neuere Version ist veröffentlicht.\n\nInstalliere sie von install.example."},
    };
    for (const auto &t : texts) {
        AppUpdateInfo info;
        info.latestCommit = t.commit;
        info.builtAt = t.builtAt;
        EXPECT_EQ(HeaderAccountButton::updateText(info, u"https://install.example/kavra"_qs), QString::fromUtf8(t.text));
    }

    testing::FakeHttpService site;
    // The published commit def5678 differs from abc1234, which the notifier below is told is the
    // running one; that difference makes the button show an update.
    site.on(u"GET"_qs, u"/version.json"_qs,
            testing::ScriptedReply::json(R"({"commit":"def5678","built_at":"2025-03-05T13:07:00Z"})"));
    AppUpdateNotifier updates(site.baseUrl().toString(), u"abc1234"_qs);
    // Records the addresses it is asked to open, so that no browser starts and the test can read
    // them back.
    auto opener = std::make_shared<platform::FakeUrlOpener>();
    int accountOpened = 0;
    HeaderAccountButton button(&updates, [&] { ++accountOpened; }, opener);
    // Read before the wait below, while the answer about the version has not been delivered;
    // afterwards the name has changed.
    EXPECT_EQ(button.accessibleName(), u"Mein Account"_qs);
    ASSERT_TRUE(QTest::qWaitFor([&] { return button.showsUpdate(); }));
    EXPECT_EQ(button.accessibleName(), u"Update verfügbar — tippen"_qs);
    // While an update is showing, a click opens the dialog instead of calling the account
    // callback. The click returns with the dialog still open, so the test can go on to inspect it.
    button.click();
    EXPECT_EQ(accountOpened, 0) << "the update dialog comes first";
    QDialog *dialog = nullptr;
    // The click hands back no pointer, so the dialog is looked up by name among the top-level
    // widgets; the visibility check passes over one that exists but is hidden.
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (top->objectName() == u"updateDialog" && top->isVisible())
            dialog = qobject_cast<QDialog *>(top);
    }
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->findChild<QLabel *>(u"updateDialogText"_qs)->text().contains(u"(commit def5678)"_qs));
    EXPECT_TRUE(saveRosterShot(*dialog, u"update_dialog.png"_qs));
    dialog->findChild<QPushButton *>(u"updateDialogInstall"_qs)->click();
    ASSERT_EQ(opener->opened.size(), 1);
    // What is opened is the site's base address that the notifier was given, not the version.json
    // it reads.
    EXPECT_EQ(opener->opened.at(0), QUrl(site.baseUrl().toString()));
    // "Account" goes on to the account screen.
    button.openUpdateDialog()->findChild<QPushButton *>(u"updateDialogAccount"_qs)->click();
    // Still 0 after the install click and 1 now, so only the dialog's account button has led to
    // the account screen.
    EXPECT_EQ(accountOpened, 1);
}

// The root puts the home page first and the roster after it, shows the
// header pair in the shell's bar and opens the queue and the feed.
TEST(HalvoAppRoster, HomeFirstThenTheRosterAndTheScreensWithTheHeaderPair)
{
    testing::FakeCoordinatorService coordinator;
    coordinator.addMachine(u"talvik"_qs);
    testing::seedAgentActivity(coordinator);
    // One activation has a kind and the other has just an id; both count, which gives the badge
    // the 2 awaited below.
    coordinator.addActivation(Json{{"id", "a1"}, {"kind", "gateway"}});
    coordinator.addActivation(Json{{"id", "a2"}});
    kavra_app_tests::ServiceRig rig{coordinator.baseUrl()};
    testing::FakeHttpService site;
    site.on(u"GET"_qs, u"/version.json"_qs, testing::ScriptedReply::json(R"({"commit":"def5678"})"));
    platform::FakePlatform platform;
    HalvoAppDeps deps;
    // Loading is a coroutine; runTask drives it to its end so that the snapshot is complete before
    // the app is built.
    deps.snapshot = testing::runTask(loadBundledSnapshot());
    deps.clipboard = platform.clipboard;
    deps.preferences = platform.preferences;
    deps.urlOpener = platform.urlOpener;
    deps.kavraApiService = &rig.service();
    deps.fleetClient = std::make_shared<kavra_admin::KavraApiClient>(coordinator.baseUrl().toString(), u"k"_qs);
    // The rig owns the service, while the provider wants a shared pointer. The empty deleter keeps
    // the last shared pointer from deleting an object that is not its own.
    std::shared_ptr<KavraApiService> api(&rig.service(), [](KavraApiService *) {});
    deps.overrides.push_back(kavraApiServiceProvider.overrideWithValue(api));
    // The address is captured by value because the provider calls the lambda later, when the
    // notifier is first needed.
    deps.overrides.push_back(appUpdateProvider.overrideWith([url = site.baseUrl().toString()](auto &) {
        return std::make_shared<AppUpdateNotifier>(url, u"abc1234"_qs);
    }));
    // The dependencies are moved in and must not be used afterwards. The services they point to
    // are declared above and so outlive the root.
    HalvoApp root(std::move(deps));
    QMainWindow window;
    halvo_pluggable_ui::PluggableApp *app = root.build(&window);
    window.setCentralWidget(app);
    window.resize(1280, 800);
    window.show();

    QStringList ids;
    for (const auto &plugin : app->registry().plugins())
        ids.append(plugin->id());
    // Without settings, session or vaults: no voice, recording, settings,
    // account, bubble gallery, driving mode or agent vault.
    const QStringList head{u"kavra-home"_qs,        u"kavra-strategy-studio"_qs, u"screen-agent"_qs,
                           u"active-workstreams"_qs, u"user-management"_qs,     u"last-interactions"_qs,
                           u"worker-queue"_qs,      u"toolbox"_qs,               u"swiss-qr-scanner"_qs,
                           u"personal-todos"_qs,    u"kavra-previews"_qs,        u"todos"_qs,
                           u"knowhow"_qs,           u"concepts"_qs,              u"artifacts"_qs,
                           u"goals"_qs,             u"nav-map"_qs,               u"webview-capture"_qs};
    // Compares the first 18 ids only, the fixed part of the roster; the plug-ins after them come
    // from the bundled snapshot.
    EXPECT_EQ(ids.mid(0, head.size()), head) << ids.join(u' ').toStdString();
    EXPECT_TRUE(ids.at(head.size()).startsWith(u"velmora.infrastructure.halvo_ai_kavra_app/"_qs));

    // The header pair in the shell's bar, its badge following the count.
    HeaderQuickActionsButton *quick = nullptr;
    // The button is looked up again in each round of the wait, since it may not exist yet and its
    // count arrives later still.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        quick = window.findChild<HeaderQuickActionsButton *>();
        return quick && quick->count() == 2;
    }));
    ASSERT_TRUE(QTest::qWaitFor([&] {
        auto *account = window.findChild<HeaderAccountButton *>();
        return account && account->showsUpdate();
    }));

    app->router().go(u"/worker-queue"_qs);
    WorkerQueueScreen *queue = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        // The page is built after the route changes, so both the screen and its loaded workers are
        // waited for. The value is set once the coordinator has answered.
        queue = window.findChild<WorkerQueueScreen *>();
        return queue && queue->workers().has_value();
    }));
    // The screen's own bar carries the pair; the shell's bar is not shown.
    ASSERT_TRUE(queue->findChild<HeaderQuickActionsButton *>());
    EXPECT_EQ(queue->findChild<HeaderQuickActionsButton *>()->count(), 2) << "the badge keeps its number";
    EXPECT_TRUE(queue->findChild<HeaderAccountButton *>());
    // Taking the first card relies on the seeded agent activity, which provides at least one
    // worker.
    QTest::mouseClick(queue->findChildren<QWidget *>(u"workerCardHead"_qs).at(0), Qt::LeftButton);
    EXPECT_TRUE(saveRosterShot(window, u"worker_queue_1280.png"_qs));
    window.resize(420, 800);
    EXPECT_TRUE(saveRosterShot(window, u"worker_queue_420.png"_qs));

    // Widened again before the route changes, so that the feed opens in its wide layout and not in
    // the narrow one of the last picture.
    window.resize(1280, 800);
    app->router().go(u"/last-interactions"_qs);
    LastInteractionsScreen *feed = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        feed = window.findChild<LastInteractionsScreen *>();
        return feed && feed->entries().has_value();
    }));
    EXPECT_TRUE(feed->findChild<HeaderQuickActionsButton *>());
    ASSERT_TRUE(testing::drainEvents());
    EXPECT_TRUE(saveRosterShot(window, u"last_interactions_app_1280.png"_qs));
    // Opens the first seeded entry directly. The waits that follow let the transition finish and
    // the remaining events run, so the picture does not show a half-moved panel.
    feed->openDetail(feed->entries()->at(0));
    ASSERT_TRUE(testing::waitUntil([&] { return !testing::animating(&window); }));
    ASSERT_TRUE(testing::drainEvents());
    EXPECT_TRUE(saveRosterShot(window, u"last_interactions_app_detail_1280.png"_qs));
    window.resize(420, 800);
    ASSERT_TRUE(testing::drainEvents());
    EXPECT_TRUE(saveRosterShot(window, u"last_interactions_app_detail_420.png"_qs));

    // "activation" of the quick actions opens the inbox.
    window.findChild<HeaderQuickActionsButton *>()->choose(u"activation"_qs);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.findChild<QWidget *>(u"activationInbox"_qs) != nullptr; }));
    // takeCentralWidget() gives the ownership back to the caller, so the app is deleted here,
    // while the window, the root and the services behind it are all still alive.
    delete window.takeCentralWidget();
}

// The pin candidates of administration entries name "<artefact>/<entry>":
// each must be an entry of its artefact in the shipped snapshot once that
// artefact ships; the plug-in candidates must be the roster's own ids.
TEST(PinCandidates, AdministrationEntriesExistInTheShippedSnapshot)
{
    const halvo_pluggable_ui::NavSnapshot snapshot = testing::runTask(loadBundledSnapshot());
    // With an empty snapshot no entry could be checked at all, so the test stops here.
    ASSERT_FALSE(snapshot.artefacts.isEmpty());
    QStringList checked;
    QStringList notYetShipped;
    for (const PinCandidate &candidate : pinCandidates()) {
        // The id is split at its first slash: "a.b/logs" gives the artefact "a.b" and the entry
        // "logs". An id without a slash is a plug-in's and is skipped here.
        const qsizetype slash = candidate.id.indexOf(u'/');
        if (slash < 0)
            continue;
        const QString artefact = candidate.id.left(slash);
        const QString entry = candidate.id.mid(slash + 1);
        const auto found = snapshot.artefacts.constFind(artefact);
        if (found == snapshot.artefacts.constEnd()) {
            notYetShipped.append(candidate.id);
            continue;
        }
        // An assertion and not an expectation, because the next line dereferences the optional.
        ASSERT_TRUE(found->ui.has_value()) << candidate.id.toStdString();
        const auto &entries = found->ui->entries;
        EXPECT_TRUE(std::any_of(entries.begin(), entries.end(), [&](const auto &e) { return e.id == entry; }))
            << candidate.id.toStdString() << " is no entry of the shipped snapshot";
        checked.append(candidate.id);
    }
    // Attention, logs, feedback, gateway, chat tests and the fleet's machines
    // ship today; the password vault's entries are checked once it does.
    EXPECT_GE(checked.size(), 6);
    // An artefact missing from the snapshot is accepted for the password vault alone, so a
    // misspelt artefact name fails here instead of being skipped.
    for (const QString &id : notYetShipped)
        EXPECT_TRUE(id.startsWith(u"velmora.infrastructure.halvo_pwd_manager/"_qs)) << id.toStdString();

    // No factories are set, so the ids collected are those of the plug-ins the roster makes itself
    // from the rig's services.
    RosterRig r;
    KavraAppPluginFactories factories;
    QStringList rosterIds;
    for (const auto &plugin : KavraAppPlugins::all(r.services(), factories))
        rosterIds.append(plugin->id());
    for (const char *id : {"active-workstreams", "kavra-voice", "kavra-recording", "last-interactions"})
        EXPECT_TRUE(rosterIds.contains(QString::fromLatin1(id))) << id;
    QStringList candidateIds;
    for (const PinCandidate &candidate : pinCandidates())
        candidateIds.append(candidate.id);
    // This id has no slash, so the loop over the snapshot skipped it; here it is only required to
    // be among the candidates.
    EXPECT_TRUE(candidateIds.contains(u"pwd-agent-vault"_qs));
}

// Every icon that an entry of the shipped snapshot names is drawn from the
// font: none falls back to the generic icon.
TEST(ShippedSnapshot, EveryEntryIconNamesAGlyphOfTheFont)
{
    const halvo_pluggable_ui::NavSnapshot snapshot = testing::runTask(loadBundledSnapshot());
    int checked = 0;
    for (const halvo_pluggable_ui::Artefact &artefact : snapshot.artefacts) {
        if (!artefact.ui)
            continue;
        for (const halvo_pluggable_ui::ArtefactEntry &entry : artefact.ui->entries) {
            // Both names are optional and are tested separately, so an entry with an icon and a
            // selected icon adds two to the count.
            for (const std::optional<QString> &name : {entry.icon, entry.selectedIcon}) {
                if (!name)
                    continue;
                // The resolver answers with an empty optional for a name it does not know, so the
                // check sees the miss itself and not the generic icon that would be drawn.
                EXPECT_TRUE(halvo_pluggable_ui::defaultMaterialIconResolver(*name).has_value())
                    << entry.id.toStdString() << ": " << name->toStdString();
                ++checked;
            }
        }
    }
    // Without this the test would pass on a snapshot that names no icons.
    EXPECT_GT(checked, 0);
}

// The active workstreams draw their own title bar (the shell shows none on
// their route) and reload when their body is pulled past its top.
TEST(ActiveWorkstreamsScreen, ATitleBarAndAPullReloads)
{
    testing::FakeCoordinatorService coordinator;
    coordinator.addWorkstream(Json{{"tenant", "velmora"}, {"artifact_slug", "halvo-login"}, {"title", "Login"}});
    auto client = std::make_shared<kavra_admin::KavraApiClient>(coordinator.baseUrl().toString(), u"k"_qs);
    ActiveWorkstreamsScreen screen(client, u"talvik"_qs, 10);
    screen.resize(600, 500);
    screen.show();
    // Waits until the first load has ended, so that its request is already part of the number
    // taken before the pull.
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen.cached().has_value(); }));
    EXPECT_EQ(screen.findChild<QLabel *>(u"screenTitle"_qs)->text(), u"Active Workstreams"_qs);
    // Counts the list requests the coordinator has received so far. The machine name given to the
    // screen is part of the path.
    const auto asked = [&] {
        return coordinator.http().requestsTo(u"GET"_qs, u"/api/talvik/workstreams/active"_qs).size();
    };
    const auto before = asked();
    auto *body = screen.findChild<QScrollArea *>();
    ASSERT_TRUE(body);
    // Sends two wheel steps upwards while the list is still at its top, so there is nothing left
    // to scroll and the movement counts as a pull. In Qt an angle of 120 is one notch and a
    // positive y turns away from the user.
    for (int i = 0; i < 2; ++i) {
        QWheelEvent wheel(QPointF(10, 10), body->viewport()->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, 120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        // sendEvent() delivers at once and does not take ownership, so the event may live on the
        // stack; postEvent() would need one from the heap.
        QApplication::sendEvent(body->viewport(), &wheel);
    }
    // The reload's request goes out asynchronously, so the test waits for the number to rise
    // instead of reading it right after the wheel events.
    ASSERT_TRUE(QTest::qWaitFor([&] { return asked() > before; }));
}
