/*
 * Drives the gateway administration's screens, dialogs and pending banner against a fake gateway
 * and checks both sides: what the widgets show and which requests the gateway recorded. The
 * fixture fills the gateway with sample data and points the process-wide locator at it; a test
 * then makes a screen over the shared providers, finds its widgets by object name and acts on
 * them. Loads, answers and deletions pass through the event loop, so tests wait for a state before
 * they assert it. That nothing was sent is checked after some later request was answered. Many
 * tests also save pictures of what they show.
 */
#include "halvo_log/models/caught_error.h"
#include "gateway_admin/models/gateway_formats.h"
#include "gateway_admin/plugins/gateway_admin_plugins.h"
#include "gateway_admin/state/gateway_locator.h"
#include "halvo_pluggable_ui/views/kit/state_marks.h"
#include "gateway_admin/views/access_requests_screen.h"
#include "gateway_admin/services/gateway_contracts.h"
#include "gateway_admin/views/agents_screen.h"
#include "gateway_admin/views/dashboard_screen.h"
#include "gateway_admin/views/gateway_view_helpers.h"
#include "gateway_admin/views/grants_screen.h"
#include "gateway_admin/views/pending_agents_banner.h"
#include "gateway_admin/views/services_screen.h"
#include "gateway_admin/views/usage_screen.h"
#include "halvo_log/services/detached_task.h"
#include "halvo_pluggable_ui/core/provider_container.h"
#include "halvo_pluggable_ui/views/kit/dialog_awaiter.h"
#include "halvo_pluggable_ui/views/kit/dialog_guard.h"
#include "halvo_pluggable_ui/views/kit/list_widgets.h"
#include "halvo_pluggable_ui/views/kit/message_bar.h"
#include "halvo_pluggable_ui/views/kit/plain_label.h"
#include "halvo_pluggable_ui/views/kit/pointer_guard.h"
#include "halvo_pluggable_ui/views/kit/state_marks.h"
#include "halvo_smart_forms/views/smart_form.h"
#include "platform/fakes/fake_platform.h"
#include "testing/layout_audit.h"
#include "testing/layout_probe.h"
#include "testing/screen_sizes.h"
#include "testing/closing_ways.h"
#include "testing/fake_gateway_service.h"
#include "testing/json_reply.h"
#include "testing/run_task.h"
#include "testing/settled_by.h"
#include "testing/pointer_input.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QTextEdit>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QScreen>
#include <QStackedWidget>
#include <QTabBar>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include "platform/net/http.h"
#include <gtest/gtest.h>

using namespace gateway_admin;
using testing::ScriptedReply;

namespace {

// The fake gateway is built with this key and configureDependencies hands the same one to the
// client, so both sides agree on it.
const QString kKey = u"gwadmin_00000000000000000000000000000003"_qs;

void saveShot(QWidget *widget, const QString &name)
{
    // Lets pending layout and paint events run first, so the picture shows the widget as it stands
    // after the last change. A picture that cannot be saved fails the test without ending it.
    QCoreApplication::processEvents();
    const QString folder = QStringLiteral(HALVO_SCREENSHOT_DIR);
    QDir().mkpath(folder);
    EXPECT_TRUE(widget->grab().save(folder + u'/' + name));
}

QString iso(qint64 secsFromNow)
{
    // A negative offset lies in the past: iso(-90 * 60) is an hour and a half ago. Built from the
    // UTC clock, so the text does not depend on the time zone of the machine that runs the tests.
    return QDateTime::currentDateTimeUtc().addSecs(secsFromNow).toString(Qt::ISODate);
}

// Answers the confirmation the screen opens next.
bool answerConfirm(QWidget *screen, bool go)
{
    // Looks the dialog up anew on each pass of the wait. A confirmation that was just answered may
    // still be waiting for its deletion under the same name; it is no longer visible, so the wait
    // goes on until the new one is found. When none comes in time the answer is false and nothing
    // was clicked.
    QDialog *dialog = nullptr;
    if (!testing::waitUntil([&] {
            dialog = screen->findChild<QDialog *>(u"gatewayConfirm"_qs);
            return dialog && dialog->isVisible();
        }))
        return false;
    dialog->findChild<QPushButton *>(go ? u"confirmAction"_qs : u"confirmCancel"_qs)->click();
    return true;
}

QStringList visibleTexts(QWidget *root, const QString &name)
{
    QStringList texts;
    for (QLabel *label : root->findChildren<QLabel *>(name)) {
        // Asks for visibility relative to `root`, so the answer does not depend on whether the
        // window itself is on the screen. A label inside a hidden part of `root` is left out.
        if (label->isVisibleTo(root))
            texts << label->text();
    }
    return texts;
}

// The shown cards (rows being replaced are hidden until deleted).
QList<QWidget *> cards(QWidget *root, const QString &name = u"gatewayCard"_qs)
{
    QList<QWidget *> shown;
    for (QWidget *card : root->findChildren<QWidget *>(name)) {
        // Relative to `root` again: the cards of a tab page can be read by passing the page
        // itself, also while another tab is in front. Only something hidden between the card and
        // `root` takes it out of the result.
        if (card->isVisibleTo(root))
            shown << card;
    }
    return shown;
}

// Members are destroyed in reverse order, so the window and the screen in it go first, then the
// clipboard parts and the providers the screens use, and the gateway last. Keep the window at the
// end when adding members.
struct GatewayViewsFixture : ::testing::Test
{
    testing::FakeGatewayService gateway{kKey};
    // Made with the default intervals of 5 and 30 seconds. A test that needs a further poll
    // invalidates the list instead of waiting for one. It may be made before SetUp registers the
    // contracts, since these are looked up when a fetch runs.
    std::shared_ptr<GatewayProviders> providers = std::make_shared<GatewayProviders>();
    std::shared_ptr<platform::FakeClipboard> clipboard = std::make_shared<platform::FakeClipboard>();
    std::shared_ptr<platform::ClipboardClearService> secrets =
        std::make_shared<platform::ClipboardClearService>(clipboard);
    QMainWindow window;

    void SetUp() override
    {
        gateway.addSampleData();
        // Each test has a gateway of its own with its own address, so the contracts are registered
        // anew for each. The call also removes whatever registrations were there before.
        configureDependencies({gateway.baseUrl().toString(), kKey});
    }
    // The locator outlives the fixture. Without the reset, its contracts would still point at this
    // test's gateway after it is gone.
    void TearDown() override { getIt().reset(); }

    void show(QWidget *screen, QSize size = {1280, 800})
    {
        // The window takes ownership of the screen and schedules the previous central widget for
        // deletion. Tests use this to leave a screen: they set an empty widget in its place and
        // let the deferred deletion run.
        window.setCentralWidget(screen);
        window.resize(size);
        window.show();
    }
    // The usage screen in `host` with a request whose path, service and
    // agent are long, once its rows are shown.
    void showUsageWithLongTexts(QWidget &host, UsageScreen **screen)
    {
        gateway.addUsageEntry(Json{{"id", "usage-long"}, {"agent_id", "agent-with-a-rather-long-identifier-builder"},
                                   {"service_id", "speech-synthesis-service-with-a-long-name"}, {"method", "POST"},
                                   {"path", "/v1/audio/speech/synthesis/with/a/rather/long/path/indeed"},
                                   {"status_code", 200}, {"latency_ms", 120}, {"created_at", iso(-40).toStdString()}});
        *screen = new UsageScreen(providers, &host);
        host.show();
        // The sample's three entries and the one added above make four rows. The assertion returns
        // only from this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE to stop as well.
        // `host` has no layout: a caller that resizes it must also set the screen's geometry.
        ASSERT_TRUE(testing::waitUntil([&] { return cards(*screen, u"usageLogRow"_qs).size() == 4; }));
    }
    void shots(const QString &name)
    {
        // Takes both pictures from the same state and goes back to 1280x800, the size `show`
        // gives, so the steps after it run at the usual size.
        window.resize(1280, 800);
        saveShot(&window, name + u"-1280x800.png"_qs);
        window.resize(800, 600);
        saveShot(&window, name + u"-800x600.png"_qs);
        window.resize(1280, 800);
    }
};

} // namespace

// Without a configured gateway every fetch fails before it waits: each
// screen and dialog that watches gateway lists opens all the same (none
// draws before it holds what it draws from).
TEST_F(GatewayViewsFixture, EveryScreenOpensWithoutAConfiguredGateway)
{
    // Undoes what SetUp registered. Each lookup of a contract now throws LocatorError inside the
    // fetch, which therefore fails at once, possibly while the screen's constructor is still
    // running.
    getIt().reset();
    const struct
    {
        const char *name;
        std::function<QWidget *()> make;
    } screens[] = {
        {"dashboard", [&] { return new DashboardScreen(providers); }},
        {"requests", [&] { return new AccessRequestsScreen(providers); }},
        {"agents", [&] { return new AgentsScreen(providers, secrets); }},
        {"grants", [&] { return new GrantsScreen(providers); }},
        {"services", [&] { return new ServicesScreen(providers, clipboard); }},
        {"usage", [&] { return new UsageScreen(providers); }},
        {"grant dialog", [&] { return new CreateGrantDialog(providers); }},
        {"banner", [&] { return new PendingAgentsBanner(providers, u"talvik"_qs, u"main"_qs, {}, {}); }},
    };
    for (const auto &c : screens) {
        SCOPED_TRACE(c.name);
        // The widgets have no parent, so the pointer deletes each at the end of its pass, after
        // the events it posted have run and while the providers are still there.
        std::unique_ptr<QWidget> screen(c.make());
        QCoreApplication::processEvents();
        // Reaching this line is the main check: the widget was made and handled its first events.
        // The expectation adds that it has built something inside itself.
        EXPECT_TRUE(screen->findChild<QWidget *>());
    }
}

// The cards of every gateway list keep the page's margin from its sides and
// a gap between each other, as one set of cards.
TEST_F(GatewayViewsFixture, CardListsKeepTheirMarginsAndGaps)
{
    const struct
    {
        const char *name;
        std::function<QWidget *()> make;
        const char *list;
    } lists[] = {
        {"agents", [&] { return new AgentsScreen(providers, secrets); }, "recentAgents"},
        {"grants", [&] { return new GrantsScreen(providers); }, "activeGrants"},
        {"services", [&] { return new ServicesScreen(providers, clipboard); }, "serviceList"},
    };
    for (const auto &c : lists) {
        SCOPED_TRACE(c.name);
        QWidget *screen = c.make();
        show(screen);
        auto *list = screen->findChild<QWidget *>(QString::fromLatin1(c.list));
        ASSERT_TRUE(list);
        QList<QWidget *> shown;
        // The condition stores the cards it counted, so the loop below measures the same ones. Two
        // are needed at least, otherwise there is no gap to measure.
        ASSERT_TRUE(testing::waitUntil([&] { return (shown = cards(list)).size() >= 2; }));
        QCoreApplication::processEvents();
        // The rows' column in the list's view.
        QWidget *view = list->parentWidget();
        for (qsizetype i = 0; i < shown.size(); ++i) {
            // Measured in the coordinates of the list's parent. QRect's right() is the last pixel
            // inside, left + width - 1: in a view 800 wide, a card from 12 that is 776 wide ends
            // at 787, within the allowed 788.
            const QRect at(shown[i]->mapTo(view, QPoint(0, 0)), shown[i]->size());
            EXPECT_GE(at.left(), 12) << i;
            EXPECT_LE(at.right(), view->width() - 12) << i;
            // The gap runs from the previous card's lower edge to this card's top: a card at 0
            // that is 60 high puts the next at 66 or lower.
            if (i > 0)
                EXPECT_GE(at.top() - shown[i - 1]->mapTo(view, QPoint(0, shown[i - 1]->height())).y(), 6) << i;
        }
        // Takes the screen back from the window, which hands over its ownership, so it can be
        // deleted here at once rather than later by the event loop. The next screen then starts
        // with this one's watches gone.
        window.takeCentralWidget();
        delete screen;
    }
}

// Follows one agents screen through its tabs: the counts and texts first, then switching an agent
// off, a switch that fails, and a delete that is cancelled and then confirmed. The steps build on
// each other, since the gateway keeps the changes.
TEST_F(GatewayViewsFixture, AgentsTabsSwitchAndDelete)
{
    // This agent has an empty name and no last_seen_at: it is there to show the card without a
    // plain name, without a description and with its registration in place of an activity.
    gateway.addAgent(Json{{"id", "agent-new"}, {"name", ""}, {"themed_name", "Fresh Owl"}, {"is_active", false},
                          {"created_at", iso(-90 * 60).toStdString()}});
    gateway.addAgent(Json{{"id", "agent-old"}, {"name", "old"}, {"description", "Nightly archive runs"},
                          {"is_active", true}, {"last_seen_at", iso(-3 * 3600).toStdString()},
                          {"created_at", iso(-40 * 86400).toStdString()}});
    auto *screen = new AgentsScreen(providers, secrets);
    show(screen);
    // The two agents added here and the sample's three make five. Four of them count as recent, so
    // the tabs also show that the two lists differ.
    ASSERT_TRUE(testing::waitUntil([&] { return screen->tabs()->tabText(1) == u"All (5)"; }));
    EXPECT_EQ(screen->tabs()->tabText(0), u"Recent (4)");
    auto *recent = screen->findChild<QWidget *>(u"recentAgents"_qs);
    // Newest activity first; the one never seen shows its registration.
    QWidget *fresh = nullptr;
    for (QWidget *card : cards(recent)) {
        if (card->property("agentId").toString() == u"agent-new")
            fresh = card;
    }
    ASSERT_TRUE(fresh);
    EXPECT_TRUE(fresh->findChild<QLabel *>(u"recentDot"_qs));
    // Registered 90 minutes ago and shown as 1h: the hours are cut down, not rounded up to 2.
    EXPECT_EQ(fresh->findChild<QLabel *>(u"agentActivity"_qs)->text(), u"Registered: 1h ago · never proxied yet");
    EXPECT_FALSE(fresh->findChild<QLabel *>(u"agentPlainName"_qs));
    EXPECT_FALSE(fresh->findChild<QLabel *>(u"agentDescription"_qs));
    shots(u"gw-agents"_qs);
    screen->tabs()->setCurrentIndex(1);
    saveShot(&window, u"gw-agents-all-1280x800.png"_qs);

    // The switch asks the gateway and follows the reloaded list.
    auto *all = screen->findChild<QWidget *>(u"allAgents"_qs);
    // Finds the switch anew at each call, since a reload replaces the cards and a pointer kept
    // from before may be gone. While no card of that id is shown it answers null, which the wait
    // below checks before it reads the state.
    auto switchOf = [&](const char *id) -> QAbstractButton * {
        for (QWidget *card : cards(all)) {
            if (card->property("agentId").toString() == QString::fromLatin1(id))
                return card->findChild<QAbstractButton *>(u"agentActiveSwitch"_qs);
        }
        return nullptr;
    };
    switchOf("agent-scout")->click();
    ASSERT_TRUE(testing::waitUntil(
        [&] { return !gateway.http().requestsTo(u"PATCH"_qs, u"/api/admin/agents/agent-scout"_qs).isEmpty(); }));
    // Compares the whole body, so a further field sent along with the change would show here.
    EXPECT_EQ(gateway.http().requestsTo(u"PATCH"_qs, u"/api/admin/agents/agent-scout"_qs).at(0).body,
              R"({"is_active":false})");
    ASSERT_TRUE(testing::waitUntil([&] { return switchOf("agent-scout") && !switchOf("agent-scout")->isChecked(); }));

    // A failing switch keeps the tile as it was and says why; the failure
    // is handled there, never left to the handling of uncaught errors.
    gateway.http().on(u"PATCH"_qs, u"/api/admin/agents/agent-builder"_qs, ScriptedReply::json(R"({"error":"no"})", 500));
    // Awaited directly rather than through a click: an exception that left setActive would arrive
    // here and fail the check.
    EXPECT_NO_THROW(testing::runTask(screen->setActive(Agent::fromJson(gateway.agents().at(1)), false)));
    // Looked up after the task ended: the switch must still be on, as the gateway refused the
    // change.
    EXPECT_TRUE(switchOf("agent-builder")->isChecked());
    auto *bar = halvo_pluggable_ui::MessageBar::current(screen);
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->text().startsWith(u"Could not deactivate the agent."_qs)) << bar->text().toStdString();

    // Delete: Cancel sends nothing, Delete removes the agent.
    auto deleteOf = [&](const char *id) {
        for (QWidget *card : cards(all)) {
            if (card->property("agentId").toString() == QString::fromLatin1(id))
                card->findChild<QToolButton *>(u"deleteAgent"_qs)->click();
        }
    };
    deleteOf("agent-old");
    QDialog *confirm = nullptr;
    // The confirmation opens through the event loop after the click, so it is awaited. It names
    // the agent by name and id and says what goes with it.
    ASSERT_TRUE(testing::waitUntil([&] { return (confirm = screen->findChild<QDialog *>(u"gatewayConfirm"_qs)); }));
    EXPECT_EQ(confirm->findChild<QLabel *>(u"confirmText"_qs)->text(),
              u"Delete \"old\" (agent-old)? This also removes all grants, requests, and usage logs for this agent.");
    saveShot(confirm, u"gw-agents-delete-confirm.png"_qs);
    // Cancel first, then the same delete confirmed. The count of DELETE requests at the end is 1
    // only if the cancelled round sent nothing.
    ASSERT_TRUE(answerConfirm(screen, false));
    deleteOf("agent-old");
    ASSERT_TRUE(answerConfirm(screen, true));
    ASSERT_TRUE(testing::waitUntil([&] { return screen->tabs()->tabText(1) == u"All (4)"; }));
    // The confirmed delete, answered, is the only one: Cancel sent none.
    EXPECT_EQ(gateway.http().requestsTo(u"DELETE"_qs, u"/api/admin/agents/agent-old"_qs).size(), 1)
        << "Cancel deleted the agent";
}

// Takes one screen from an empty list to a failed one. The scripted routes stand in front of the
// sample data, so the gateway answers with what is set here.
TEST_F(GatewayViewsFixture, AgentsEmptyAndFailedLists)
{
    gateway.http().on(u"GET"_qs, u"/api/admin/agents"_qs, ScriptedReply::json(R"({"agents":[]})"));
    auto *screen = new AgentsScreen(providers, secrets);
    show(screen);
    auto *state = screen->findChild<halvo_pluggable_ui::LoadStateView *>(u"agentsState"_qs);
    ASSERT_TRUE(testing::waitUntil([&] { return state->isEmptyShown(); }));
    // With no agents there is nothing to sort into tabs, so the tab bar goes and the empty state
    // stands alone.
    EXPECT_FALSE(screen->tabs()->isVisibleTo(screen));
    saveShot(&window, u"gw-agents-empty-800x600.png"_qs);

    gateway.http().on(u"GET"_qs, u"/api/admin/agents"_qs, ScriptedReply::json(R"({"error":"gateway down"})", 502));
    // The new route is set before the list is invalidated, since the invalidation starts the fetch
    // that has to meet the failure.
    providers->agentsProvider.invalidate(Unit{});
    ASSERT_TRUE(testing::waitUntil([&] { return state->isErrorShown(); }));
    // The body said "gateway down"; for this 502 the screen shows general words and not that text.
    EXPECT_EQ(state->errorText(), u"Error: The service is not available right now.");
}

// The registration form can be left by its own "Cancel": it closes and
// registers nothing.
TEST_F(GatewayViewsFixture, RegistrationFormCancels)
{
    auto *screen = new AgentsScreen(providers, secrets);
    show(screen);
    screen->showRegisterDialog();
    // A guarded pointer, as the closed dialog may be deleted before the test looks at it again.
    // The wait below takes either a deleted or a hidden dialog as closed.
    QPointer<RegisterAgentDialog> dialog = screen->registerDialog();
    ASSERT_TRUE(dialog);
    // A valid name is in the form, so a registration could have gone out: that none did is then
    // due to Cancel and not to a form that refuses to submit.
    dialog->form()->formState()->setValue(u"name"_qs, "scout-7");
    auto *cancel = dialog->findChild<QPushButton *>(u"smartFormCancel"_qs);
    ASSERT_TRUE(cancel);
    ASSERT_TRUE(cancel->isVisibleTo(dialog));
    EXPECT_EQ(cancel->text(), u"Cancel");
    cancel->click();
    ASSERT_TRUE(testing::waitUntil([&] { return dialog.isNull() || !dialog->isVisible(); }));
    // The dialog hides at once: a registration would have gone out before
    // this list is answered.
    ASSERT_TRUE(testing::settledBy(getIt().get<AgentsContract>()->getAll()));
    EXPECT_TRUE(gateway.http().requestsTo(u"POST"_qs, u"/api/admin/agents"_qs).isEmpty());
}

// Every list that failed to load offers to try again, and the retry loads it
// anew: no page stays on its failure until it is left.
TEST_F(GatewayViewsFixture, AFailedListOffersARetryThatLoadsIt)
{
    // The makers are paired with the names below by position, so a screen added here needs its
    // state at the same index. They read the fixture's `providers` when they are called and so use
    // the object set in each pass.
    const std::function<QWidget *()> screens[] = {
        [&] { return new ServicesScreen(providers, clipboard); },
        [&] { return new AgentsScreen(providers, secrets); },
        [&] { return new GrantsScreen(providers); },
        [&] { return new UsageScreen(providers); },
        [&] { return new AccessRequestsScreen(providers); },
    };
    const QStringList states{u"servicesState"_qs, u"agentsState"_qs, u"activeGrantsState"_qs, u"usageLogState"_qs,
                             u"pendingListState"_qs};
    for (qsizetype i = 0; i < states.size(); ++i) {
        SCOPED_TRACE(states.at(i).toStdString());
        // New providers for each screen: no list or failure from an earlier pass can be shown in
        // place of this one's.
        providers = std::make_shared<GatewayProviders>();
        // Drops the connection of each GET, whichever list the screen asks for, so the one table
        // serves all five screens without naming their paths.
        gateway.http().failWhere([](const testing::RecordedRequest &request) { return request.method == u"GET"_qs; },
                                 ScriptedReply::dropped());
        QWidget *screen = screens[i]();
        show(screen);
        auto *state = screen->findChild<halvo_pluggable_ui::LoadStateView *>(states.at(i));
        ASSERT_NE(state, nullptr);
        ASSERT_TRUE(testing::waitUntil([&] { return state->isErrorShown(); }));
        QPushButton *retry = nullptr;
        // The state view may hold more than one button of this name, on pages that are not in
        // front. The loop keeps a visible one, the only kind a user could press.
        for (QPushButton *button : state->findChildren<QPushButton *>(u"retryButton"_qs))
            retry = button->isVisible() ? button : retry;
        ASSERT_NE(retry, nullptr);
        // The gateway answers again before the click, so the retry's own request is the one that
        // succeeds.
        gateway.http().clearFailures();
        QTest::mouseClick(retry, Qt::LeftButton);
        // Loaded means neither failed nor loading. An empty list passes too, since the sample need
        // not hold a record for each of the screens.
        EXPECT_TRUE(testing::waitUntil([&] { return !state->isErrorShown() && !state->isLoadingShown(); }));
        // Drops the screen before the next pass takes its place.
        window.setCentralWidget(new QWidget);
    }
}

// Follows one dialog from a refused name over a failed registration to the token, its copy and the
// close. The same form is used throughout, so each step also shows that the one before left it
// usable.
TEST_F(GatewayViewsFixture, RegistrationShowsTheTokenOnce)
{
    auto *screen = new AgentsScreen(providers, secrets);
    show(screen);
    screen->showRegisterDialog();
    RegisterAgentDialog *dialog = screen->registerDialog();
    ASSERT_TRUE(dialog);
    saveShot(dialog, u"gw-agents-register-form.png"_qs);
    // Too short a name is refused by the form; nothing is sent.
    dialog->form()->formState()->setValue(u"name"_qs, "x");
    dialog->form()->submit();

    // A failing registration stays in the form.
    gateway.http().on(u"POST"_qs, u"/api/admin/agents"_qs, ScriptedReply::json(R"({"error":"taken"})", 409));
    // Calls the dialog's submit directly, so its exception reaches the test. The name here is
    // valid; the refusal is the gateway's 409.
    EXPECT_THROW(testing::runTask(dialog->submit(Json{{"name", "Claude Code (kavra)"}})), std::exception);
    // Its answer came to the first registration the service had.
    EXPECT_EQ(gateway.http().requestsTo(u"POST"_qs, u"/api/admin/agents"_qs).size(), 1) << "the short name was sent";
    EXPECT_FALSE(dialog->showsResult());

    // Replaces the 409 of the same method and path, so the next registration succeeds with a known
    // token.
    gateway.http().on(u"POST"_qs, u"/api/admin/agents"_qs,
                      ScriptedReply::json(R"({"agent_id":"agent-77","token":"gwa_secret_token_value"})", 201));
    dialog->form()->formState()->setValue(u"name"_qs, "Claude Code (kavra)");
    // Typed as a user types: what leaving would ask about.
    auto *holder = dialog->form()->findChild<QWidget *>(u"description_field"_qs);
    ASSERT_TRUE(holder);
    QWidget *description = holder->findChild<QPlainTextEdit *>();
    // The field may be a plain or a rich text edit; either takes the typed keys.
    if (!description)
        description = holder->findChild<QTextEdit *>();
    ASSERT_TRUE(description);
    QTest::keyClicks(description, u"runs nightly"_qs);
    // Checked before the submit, so that the opposite answer after it shows a change and not a
    // form that held nothing to begin with.
    ASSERT_TRUE(halvo_pluggable_ui::holdsUserWork(dialog));
    dialog->form()->submit();
    ASSERT_TRUE(testing::waitUntil([&] { return dialog->showsResult(); }));
    // What was typed is stored: leaving the result asks nothing about it.
    EXPECT_FALSE(halvo_pluggable_ui::holdsUserWork(dialog));
    // The raw string has the delimiter x because the body contains a closing bracket followed by a
    // quote, in "(kavra)", which would end a plain raw string early.
    EXPECT_EQ(gateway.http().requestsTo(u"POST"_qs, u"/api/admin/agents"_qs).last().body,
              R"x({"name":"Claude Code (kavra)","description":"runs nightly"})x");
    EXPECT_EQ(dialog->findChild<QLabel *>(u"registeredAgentId"_qs)->text(), u"Agent ID: agent-77");
    EXPECT_EQ(dialog->findChild<QLabel *>(u"registeredToken"_qs)->text(), u"gwa_secret_token_value");
    saveShot(dialog, u"gw-agents-register-token.png"_qs);
    // The token is shown but not yet copied: only the button puts it on the clipboard.
    EXPECT_TRUE(clipboard->text().isEmpty());
    dialog->findChild<QPushButton *>(u"copyTokenButton"_qs)->click();
    EXPECT_EQ(clipboard->text(), u"gwa_secret_token_value");
    // A secret: marked for clipboard managers and cleared again.
    EXPECT_TRUE(clipboard->holdsSecret());
    // A deadline is set, which is what the copy has to arrange. The test does not wait for the
    // clearing itself.
    EXPECT_TRUE(secrets->clearDeadline());
    EXPECT_EQ(halvo_pluggable_ui::MessageBar::current(dialog)->text(), u"Token copied to clipboard");
    dialog->findChild<QPushButton *>(u"doneButton"_qs)->click();
    ASSERT_TRUE(testing::waitUntil([&] { return !screen->registerDialog(); }));
}

// A registration whose answer did not come may have made the agent, and its
// token is gone with the answer: the same saved again registers no second
// active agent and says that the first one's token did not arrive.
TEST_F(GatewayViewsFixture, ARegistrationWithoutAnAnswerIsNotMadeTwice)
{
    auto *screen = new AgentsScreen(providers, secrets);
    show(screen);
    screen->showRegisterDialog();
    RegisterAgentDialog *dialog = screen->registerDialog();
    ASSERT_TRUE(dialog);
    int posts = 0;
    // Stores the agent and then answers 504: the state in which the gateway has the record and the
    // client cannot know it. The ids follow the count of posts, so the first one is agent-1.
    gateway.http().onHandler(u"POST"_qs, u"/api/admin/agents"_qs, [&](const testing::RecordedRequest &) {
        ++posts;
        gateway.addAgent(Json{{"id", "agent-" + std::to_string(posts)}, {"name", "Claude Code (kavra)"},
                              {"is_active", true},
                              {"created_at", QDateTime::currentDateTimeUtc().toString(Qt::ISODate).toStdString()}});
        return ScriptedReply::text("gateway time-out", 504);
    });
    // Gives back the words a user would read, or an empty text when the registration went through.
    // The three tries below can so be compared as plain texts.
    const auto save = [&]() -> QString {
        try {
            testing::runTask(dialog->submit(Json{{"name", "Claude Code (kavra)"}}));
        } catch (...) {
            return halvo_log::CaughtError::current().shownWords(platform::Language::english);
        }
        return {};
    };
    // The first try cannot tell whether the agent was made and says so.
    EXPECT_TRUE(save().contains(u"may have been saved"_qs));
    // The second try finds the agent in the list. Sending again would make another one, and the
    // token of the first cannot be asked for, so it ends with other words and the count of posts
    // stays at 1.
    const QString second = save();
    EXPECT_TRUE(second.contains(u"token did not arrive"_qs)) << second.toStdString();
    EXPECT_EQ(posts, 1) << "a second active agent was registered";
    EXPECT_FALSE(dialog->showsResult());
    // Pressed again (a double press, a retry) while that agent stands: it
    // says so again and registers none.
    const QString third = save();
    EXPECT_TRUE(third.contains(u"token did not arrive"_qs)) << third.toStdString();
    EXPECT_EQ(posts, 1) << "a second agent of the name was registered beside the one without a token";
    // Once it is deleted, the same registers anew.
    gateway.http().clearRoutes();
    // The routes are cleared first, so the fake gateway answers by itself from here on. With
    // agent-1 deleted nothing of that name is left in the way, and the next save registers and
    // brings a token.
    testing::runTask(getIt().get<AgentsContract>()->deleteAgent(u"agent-1"_qs));
    EXPECT_EQ(save(), QString());
    EXPECT_TRUE(dialog->showsResult());
}

// After a save whose answer did not come, the save again takes a record as
// this form's only where it was made since the save went out: an identical
// one that stood before (made a minute earlier) is another, and this save's
// own is found also where the service's clock is ten minutes behind.
TEST_F(GatewayViewsFixture, ASaveWithoutAnAnswerTakesOnlyTheRecordItMayHaveMade)
{
    // Each form brings what differs: its path, its values, how the gateway stores such a record
    // and how its dialog is submitted. The loop below runs both forms through both situations,
    // four cases in all.
    const struct
    {
        const char *form;
        QString path;
        Json values;
        // A record the service holds of `values`, made `secs` from now.
        std::function<void(testing::FakeGatewayService &, const Json &values, qint64 secs)> store;
        std::function<QCoro::Task<void>(QWidget *screen, Json values)> save;
        std::function<QWidget *(GatewayViewsFixture &)> make;
    } forms[] = {
        {"direct grant", u"/api/admin/grants"_qs,
         Json{{"agent_id", "agent-scout"}, {"service_id", "claude-messages"}, {"reason", "nightly run"},
              {"max_uses", 40}},
         [](testing::FakeGatewayService &service, const Json &values, qint64 secs) {
             // Starts from the very values the form sends, so the stored record differs from the
             // request only in its id and its time. The time is then the one thing that can tell
             // an older record from this save's own.
             Json grant = values;
             grant["id"] = "grant-" + std::to_string(service.grants().size() + 1);
             grant["granted_at"] = iso(secs).toStdString();
             service.addGrant(grant);
         },
         [](QWidget *screen, Json values) {
             auto *grants = static_cast<GrantsScreen *>(screen);
             // Opens a dialog only when none is open: the second save goes through the dialog that
             // the first one left standing.
             if (!grants->createDialog())
                 grants->showCreateDialog();
             return grants->createDialog()->submit(std::move(values));
         },
         [](GatewayViewsFixture &f) -> QWidget * { return new GrantsScreen(f.providers); }},
        {"agent registration", u"/api/admin/agents"_qs, Json{{"name", "Nightly builder"}, {"description", "builds"}},
         [](testing::FakeGatewayService &service, const Json &values, qint64 secs) {
             Json agent = values;
             agent["id"] = "agent-" + std::to_string(service.agents().size() + 1);
             agent["is_active"] = true;
             agent["created_at"] = iso(secs).toStdString();
             service.addAgent(agent);
         },
         [](QWidget *screen, Json values) {
             auto *agents = static_cast<AgentsScreen *>(screen);
             if (!agents->registerDialog())
                 agents->showRegisterDialog();
             return agents->registerDialog()->submit(std::move(values));
         },
         [](GatewayViewsFixture &f) -> QWidget * { return new AgentsScreen(f.providers, f.secrets); }},
    };
    for (const auto &form : forms) {
        // With an older record, the first POST stores nothing and the second save must send again,
        // so 2 posts. Without one, the first POST stores a record dated 600 seconds back, and the
        // second save must recognise it, so 1 post.
        for (const bool olderStands : {false, true}) {
            SCOPED_TRACE(std::string(form.form) + (olderStands ? ", an older identical record" : ", a slow clock"));
            gateway.http().clearRoutes();
            // A window of its own: the register of its saves starts empty.
            QWidget host;
            auto *place = new QVBoxLayout(&host);
            QWidget *screen = form.make(*this);
            place->addWidget(screen);
            host.resize(1280, 800);
            host.show();
            const auto held = [&] {
                // Counts the records that share the first of the form's values; for the grant that
                // is its agent. Sample records may share it too, which is why the number before
                // the save is taken as the base. A record without the field compares as null and
                // is not counted.
                const QList<Json> &records = QString(form.path).endsWith(u"grants") ? gateway.grants() : gateway.agents();
                return int(std::count_if(records.begin(), records.end(), [&](const Json &record) {
                    return record.value(form.values.begin().key(), Json()) == form.values.begin().value();
                }));
            };
            const int before = held();
            if (olderStands)
                form.store(gateway, form.values, -60);
            int posts = 0;
            // The first save stores nothing where an older one stands, else
            // stores it at the service's time, ten minutes behind ours; its
            // answer is a gateway time-out.
            gateway.http().onHandler(u"POST"_qs, form.path, [&](const testing::RecordedRequest &) {
                // Only the first POST stores, and only where no older record stands. A second POST
                // is counted but adds nothing.
                if (++posts == 1 && !olderStands)
                    form.store(gateway, form.values, -600);
                return ScriptedReply::text("gateway time-out", 504);
            });
            const auto save = [&]() -> QString {
                try {
                    testing::runTask(form.save(screen, form.values));
                } catch (...) {
                    return halvo_log::CaughtError::current().shownWords(platform::Language::english);
                }
                return {};
            };
            EXPECT_TRUE(save().contains(u"may have been saved"_qs));
            // The same values again on the same screen. Whether this sends a request is what the
            // two branches below tell apart.
            const QString again = save();
            if (olderStands) {
                EXPECT_EQ(posts, 2) << "an older identical record was taken for this save's";
            } else {
                EXPECT_EQ(posts, 1) << "this save's record was missed and made again";
                EXPECT_EQ(held(), before + 1);
                // Once the record is found, the save no longer speaks of a maybe. For an agent it
                // may still have something to say, namely about the token, so only these words are
                // ruled out.
                EXPECT_FALSE(again.contains(u"may have been saved"_qs)) << again.toStdString();
            }
        }
    }
}

// Runs the grants page through its two tabs, a cancelled revoke and a direct grant made in the
// dialog. The numbers of cards follow from each other: 3 active, 4 in all, and 4 active after the
// grant.
TEST_F(GatewayViewsFixture, GrantsTilesRevokeAndCreate)
{
    // Spent 9.5 of 10, so 95 percent of the budget is gone and its line is red. It has no expiry,
    // which the times line must say, and its agent and service are not in the lists, so the title
    // shows their ids.
    gateway.addGrant(Json{{"id", "grant-low"}, {"agent_id", "agent-x"}, {"service_id", "svc-y"},
                          {"granted_at", "2026-03-05T09:07:00Z"}, {"budget_amount", 10.0}, {"budget_spent", 9.5}});
    auto *screen = new GrantsScreen(providers);
    show(screen);
    auto *active = screen->findChild<QWidget *>(u"activeGrants"_qs);
    ASSERT_TRUE(testing::waitUntil([&] { return cards(active).size() == 3; }));
    // The list in front asks for active grants only. The query is part of the check, since a page
    // that loaded all of them and hid some could show the same cards.
    EXPECT_EQ(gateway.http().requestsTo(u"GET"_qs, u"/api/admin/grants"_qs).last().rawQuery, u"active_only=true");
    QWidget *low = nullptr;
    for (QWidget *card : cards(active)) {
        if (card->property("grantId").toString() == u"grant-low")
            low = card;
    }
    ASSERT_TRUE(low);
    EXPECT_EQ(low->findChild<QLabel *>(u"grantTitle"_qs)->text(), u"agent-x → svc-y");
    EXPECT_TRUE(low->findChild<QLabel *>(u"grantTimes"_qs)->text().endsWith(u" | No expiry"));
    EXPECT_EQ(low->findChild<QLabel *>(u"grantBudget"_qs)->palette().color(QPalette::WindowText), GatewayColors::red());
    shots(u"gw-grants"_qs);

    // The revoked grant in All: grey, its badge, no revoke button.
    screen->tabs()->setCurrentIndex(1);
    auto *all = screen->findChild<QWidget *>(u"allGrants"_qs);
    ASSERT_TRUE(testing::waitUntil([&] { return cards(all).size() == 4; }));
    for (QWidget *card : cards(all)) {
        const bool revoked = visibleTexts(card, u"statusBadge"_qs).contains(u"Revoked"_qs);
        // Checks both directions at once: a revoked card has no revoke button, and a card that is
        // not revoked has one.
        EXPECT_EQ(card->findChild<QToolButton *>(u"revokeGrant"_qs) == nullptr, revoked);
    }
    saveShot(&window, u"gw-grants-all-1280x800.png"_qs);

    // Cancel sends nothing; Revoke revokes and reloads.
    screen->tabs()->setCurrentIndex(0);
    low->findChild<QToolButton *>(u"revokeGrant"_qs)->click();
    QDialog *confirm = nullptr;
    ASSERT_TRUE(testing::waitUntil([&] { return (confirm = screen->findChild<QDialog *>(u"gatewayConfirm"_qs)); }));
    EXPECT_EQ(confirm->findChild<QLabel *>(u"confirmText"_qs)->text(), u"Revoke access for agent-x to svc-y?");
    ASSERT_TRUE(answerConfirm(screen, false));

    // The direct grant maps the form's values onto the request.
    screen->showCreateDialog();
    CreateGrantDialog *dialog = screen->createDialog();
    // The dialog builds its form once the agents and services to choose from have loaded; until
    // then form() is null.
    ASSERT_TRUE(testing::waitUntil([&] { return dialog->form() != nullptr; }));
    saveShot(dialog, u"gw-grants-create-dialog.png"_qs);
    auto *form = dialog->form()->formState();
    // The form holds its values as text. The request must carry them as numbers: "3600" becomes
    // 3600 and "5" becomes a floating-point 5.0, while max_uses, left empty, is absent rather than
    // null or 0.
    form->setValue(u"agent_id"_qs, "agent-scout");
    form->setValue(u"service_id"_qs, "claude-messages");
    form->setValue(u"ttl_seconds"_qs, "3600");
    form->setValue(u"budget_amount"_qs, "5");
    dialog->form()->submit();
    ASSERT_TRUE(testing::waitUntil(
        [&] { return !gateway.http().requestsTo(u"POST"_qs, u"/api/admin/grants"_qs).isEmpty(); }));
    const Json body = Json::parse(gateway.http().requestsTo(u"POST"_qs, u"/api/admin/grants"_qs).at(0).body.toStdString());
    EXPECT_EQ(body.value("agent_id", ""), "agent-scout");
    EXPECT_EQ(body.value("service_id", ""), "claude-messages");
    EXPECT_EQ(body["ttl_seconds"], 3600);
    EXPECT_TRUE(body["budget_amount"].is_number_float());
    EXPECT_EQ(body["budget_amount"].get<double>(), 5.0);
    EXPECT_FALSE(body.contains("max_uses"));
    ASSERT_TRUE(testing::waitUntil([&] { return !screen->createDialog(); }));
    // The three active grants and the new one. The number changes only when the page reloads its
    // list after the create.
    ASSERT_TRUE(testing::waitUntil([&] { return cards(active).size() == 4; }));
    // The grant, sent after the cancelled revoke and answered, came to a
    // service that had no revoke.
    EXPECT_TRUE(gateway.http().requestsTo(u"DELETE"_qs, u"/api/admin/grants/grant-low"_qs).isEmpty())
        << "Cancel revoked the grant";
}

// Each form dialog sends one request however often its button is pressed
// while the first still runs; a failure gives the form back as it was.
TEST_F(GatewayViewsFixture, FormDialogsSendOneRequestPerPressAndKeepTheFormOnFailure)
{
    // One row for each form dialog. `method` and `path` pick out the request that is scripted,
    // held and counted, and `answer` is the body of the success in the second half.
    struct Case
    {
        const char *name;
        QString method;
        QString path;
        QByteArray answer;
        // What the dialog says could not be done.
        QString what;
        // Opens the dialog on a new screen and fills its form; the form.
        std::function<halvo_smart_forms::SmartForm *(GatewayViewsFixture &)> open;
    };
    const QList<Case> cases{
        {"register agent", u"POST"_qs, u"/api/admin/agents"_qs,
         R"({"agent_id":"agent-77","token":"gwa_first_token"})", u"Could not register the agent."_qs,
         [](GatewayViewsFixture &f) -> halvo_smart_forms::SmartForm * {
             auto *screen = new AgentsScreen(f.providers, f.secrets);
             f.show(screen);
             screen->showRegisterDialog();
             auto *form = screen->registerDialog()->form();
             form->formState()->setValue(u"name"_qs, "Claude Code (kavra)");
             return form;
         }},
        {"create direct grant", u"POST"_qs, u"/api/admin/grants"_qs, R"({"id":"grant-new"})",
         u"Could not create the grant."_qs,
         [](GatewayViewsFixture &f) -> halvo_smart_forms::SmartForm * {
             auto *screen = new GrantsScreen(f.providers);
             f.show(screen);
             screen->showCreateDialog();
             CreateGrantDialog *dialog = screen->createDialog();
             // The grant form appears after its lists have loaded. When it does not come in time
             // the opener answers null, and the caller's assertion ends the test.
             if (!testing::waitUntil([&] { return dialog->form() != nullptr; }))
                 return nullptr;
             dialog->form()->formState()->setValue(u"agent_id"_qs, "agent-scout");
             dialog->form()->formState()->setValue(u"service_id"_qs, "claude-messages");
             dialog->form()->formState()->setValue(u"max_uses"_qs, "5");
             return dialog->form();
         }},
        {"add service", u"POST"_qs, u"/api/admin/services"_qs, R"({"id":"svc-new"})",
         u"Could not create the service."_qs,
         [](GatewayViewsFixture &f) -> halvo_smart_forms::SmartForm * {
             auto *screen = new ServicesScreen(f.providers, f.clipboard);
             f.show(screen);
             screen->showFormDialog(std::nullopt);
             auto *form = screen->formDialog()->form();
             form->formState()->setValue(u"id"_qs, "svc-new");
             form->formState()->setValue(u"name"_qs, "New service");
             form->formState()->setValue(u"protection_mode"_qs, "grant");
             form->formState()->setValue(u"upstream_url"_qs, "https://new.upstream.example");
             return form;
         }},
        {"edit service", u"PUT"_qs, u"/api/admin/services/openai-tts"_qs, R"({"id":"openai-tts"})",
         u"Could not update the service."_qs,
         [](GatewayViewsFixture &f) -> halvo_smart_forms::SmartForm * {
             auto *screen = new ServicesScreen(f.providers, f.clipboard);
             f.show(screen);
             if (!testing::waitUntil([&] { return !cards(screen).isEmpty(); }))
                 return nullptr;
             // Takes the service as the loaded list holds it, as the edit button would. The wait
             // for the cards above makes sure that there is a list to read.
             const auto services = f.providers->servicesProvider.read(Unit{}).value.value_or(QList<Service>());
             for (const Service &service : services) {
                 if (service.id == u"openai-tts")
                     screen->showFormDialog(service);
             }
             auto *form = screen->formDialog()->form();
             form->formState()->setValue(u"name"_qs, "Speech synthesis v2");
             return form;
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto sent = [&] { return gateway.http().requestsTo(c.method, c.path).size(); };
        // First a refusal: the form comes back with its values and the error.
        gateway.http().on(c.method, c.path, ScriptedReply::json(R"({"error":"taken"})", 409));
        // Holds the matching request back unanswered, so the presses and the Escape below fall
        // while it is on its way, without depending on timing.
        gateway.http().holdWhere([&c](const testing::RecordedRequest &request) {
            return request.method == c.method && request.path == c.path;
        });
        QPointer<halvo_smart_forms::SmartForm> form = c.open(*this);
        ASSERT_TRUE(form);
        QPushButton *button = form->submitButton();
        // Three tries: the button twice and then submit(), which goes past the button. The last
        // one shows that the form itself refuses a second save, not only its disabled button.
        button->click();
        const Json values = form->buildFormOutput();
        button->click();
        form->submit();
        // Exactly one request waits at the gateway, although the form was submitted three times.
        ASSERT_TRUE(testing::waitUntil([&] { return gateway.http().held().size() == 1; }));
        EXPECT_FALSE(button->isEnabled());
        // Escape while the request is on its way says that it goes on; it
        // neither offers to drop what would be stored all the same nor
        // closes the dialog.
        QPointer<QWidget> dialog = form->window();
        QTest::keyClick(dialog, Qt::Key_Escape);
        EXPECT_TRUE(testing::waitUntil([&] { return dialog && dialog->findChild<QDialog *>(u"saveUnderwayNote"_qs); }))
            << "no word that the save goes on";
        // No question about dropping the input may come up: the request is already out, and a user
        // who chose to drop would be told something untrue.
        EXPECT_EQ(testing::dropQuestion(), nullptr);
        ASSERT_TRUE(dialog && dialog->isVisible()) << "closed while its request was on its way";
        gateway.http().release();
        // The button comes back when the refusal has been handled, so everything the failure shows
        // can be read from here on.
        ASSERT_TRUE(testing::waitUntil([&] { return button->isEnabled(); }));
        auto *note = dialog->findChild<QDialog *>(u"saveUnderwayNote"_qs);
        EXPECT_TRUE(!note || !note->isVisible()) << "the note outlived the save";
        EXPECT_EQ(sent(), 1);
        // The form gives the same output as right after the first press: a refused save costs the
        // user none of the input.
        EXPECT_EQ(form->buildFormOutput(), values);
        // Said in the dialog, under its form, in the dialog's words and with
        // the service's reason; no message bar covers the dialog.
        EXPECT_EQ(halvo_pluggable_ui::MessageBar::current(form), nullptr);
        auto *failure = dialog->findChild<QLabel *>(u"saveFailure"_qs);
        ASSERT_TRUE(failure && failure->isVisible()) << "the failure is not said in the dialog";
        EXPECT_TRUE(halvo_pluggable_ui::isFailureDisplay(failure));
        EXPECT_EQ(failure->text(), c.what
                                       + u"\nThis does not match the state on the server: it already exists or was "
                                         u"changed meanwhile. The service gives as its reason: taken"_qs);

        // Then a slow success: still one request for three presses.
        ScriptedReply slow = ScriptedReply::json(c.answer, 201);
        // The delay of 300 ms leaves room for the second press and the direct submit while the
        // first save is still running.
        slow.delayMs = 300;
        gateway.http().on(c.method, c.path, slow);
        button->click();
        button->click();
        form->submit();
        // Two in total: the refused request from before and this one. The check after the wait
        // makes sure that it stayed at two.
        ASSERT_TRUE(testing::waitForRequests(gateway.http(), c.method, c.path, 2));
        // The dialogs end differently: most close, while the registration hides its form and shows
        // the token. A form that is gone, hidden or usable again therefore all count as the end.
        ASSERT_TRUE(testing::waitUntil([&] { return !form || !form->isVisible() || button->isEnabled(); }));
        // Lets the events still queued run, so that a late second request would be recorded before
        // the count is read.
        ASSERT_TRUE(testing::drainEvents());
        EXPECT_EQ(sent(), 2);
        window.setCentralWidget(new QWidget);
        // Runs the deferred deletions now, so the old screen and its dialog are gone before the
        // next case looks for its own.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// A create whose answer did not come may have stored its record: the form
// says so, and saving the same again, also from the dialog opened anew,
// looks in the list first and stores nothing twice.
TEST_F(GatewayViewsFixture, ACreateWithoutAnAnswerIsLookedForBeforeItIsSentAgain)
{
    // What the form's dialog says of its failed save, empty while nothing.
    const auto failureSaid = [](QWidget *form) {
        // The form pointer may have become null with its dialog, which reads as nothing said. A
        // label that is there but hidden counts as nothing said too.
        auto *line = form ? form->window()->findChild<QLabel *>(u"saveFailure"_qs) : nullptr;
        return line && line->isVisible() ? line->text() : QString();
    };
    using namespace std::chrono_literals;
    struct Case
    {
        const char *name;
        QString path;
        // A function rather than a number, since it is read before the save, after it and after
        // the second try.
        std::function<qsizetype()> stored;
        // Opens the dialog of the screen and fills its form; the form.
        std::function<halvo_smart_forms::SmartForm *(QWidget *screen)> open;
    };
    const QList<Case> cases{
        {"create direct grant", u"/api/admin/grants"_qs, [&] { return gateway.grants().size(); },
         [](QWidget *screen) -> halvo_smart_forms::SmartForm * {
             auto *grants = static_cast<GrantsScreen *>(screen);
             grants->showCreateDialog();
             CreateGrantDialog *dialog = grants->createDialog();
             if (!dialog || !testing::waitUntil([&] { return dialog->form() != nullptr; }))
                 return nullptr;
             dialog->form()->formState()->setValue(u"agent_id"_qs, "agent-scout");
             dialog->form()->formState()->setValue(u"service_id"_qs, "claude-messages");
             dialog->form()->formState()->setValue(u"reason"_qs, "Nachtlauf");
             return dialog->form();
         }},
        {"add service", u"/api/admin/services"_qs, [&] { return gateway.services().size(); },
         [](QWidget *screen) -> halvo_smart_forms::SmartForm * {
             auto *services = static_cast<ServicesScreen *>(screen);
             services->showFormDialog(std::nullopt);
             if (!services->formDialog())
                 return nullptr;
             auto *form = services->formDialog()->form();
             form->formState()->setValue(u"id"_qs, "svc-new");
             form->formState()->setValue(u"name"_qs, "New service");
             form->formState()->setValue(u"protection_mode"_qs, "grant");
             form->formState()->setValue(u"upstream_url"_qs, "https://new.upstream.example");
             return form;
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The casts give both branches one type; two different screen classes would not fit into
        // one conditional expression.
        QWidget *screen = c.path.endsWith(u"grants")
                              ? static_cast<QWidget *>(new GrantsScreen(providers))
                              : static_cast<QWidget *>(new ServicesScreen(providers, clipboard));
        show(screen);
        const qsizetype before = c.stored();
        // The gateway stores the record at once and answers after the
        // client has given up.
        gateway.http().onHandler(u"POST"_qs, c.path, [&](const testing::RecordedRequest &request) {
            // The fake's own handling runs first, so the record is stored by the time the reply is
            // built. Only the reply waits 3000 ms, which is longer than the client does.
            testing::ScriptedReply reply = gateway.handle(request);
            reply.delayMs = 3000;
            return reply;
        });
        QPointer<halvo_smart_forms::SmartForm> form = c.open(screen);
        ASSERT_TRUE(form);
        {
            // Shortens how long the client waits, for this block only, so that it gives up before
            // the reply. The wait for the failure text stands inside the block, so the whole
            // request runs under these bounds. The second save below has the usual ones again.
            const platform::ScopedDefaultBounds quickToGiveUp({2s, 1s, 1s, 16 * 1024 * 1024});
            form->submit();
            ASSERT_TRUE(testing::waitUntil([&] { return !failureSaid(form).isEmpty(); }));
        }
        EXPECT_EQ(c.stored(), before + 1);
        EXPECT_TRUE(failureSaid(form).contains(u"may have been saved all the same"_qs))
            << failureSaid(form).toStdString();
        // From here on the gateway answers at once and would store a second record if it were
        // asked. A repeated POST would therefore show in both counts at the end.
        gateway.http().clearRoutes();

        // Closed and opened again, the same saved again.
        QPointer<QDialog> dialog = qobject_cast<QDialog *>(form->window());
        ASSERT_TRUE(dialog);
        // Closed and deleted, so the reopened dialog is a new object. What is known of the
        // unanswered save has to come from outside the dialog.
        dialog->reject();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_FALSE(dialog) << "the dialog stayed";
        form = c.open(screen);
        ASSERT_TRUE(form);
        form->submit();
        // A form that closes has succeeded: the record was found in the list and taken as saved,
        // without a further POST.
        ASSERT_TRUE(testing::waitUntil([&] { return !form || !form->isVisible(); })) << "the form stayed open";
        EXPECT_EQ(gateway.http().requestsTo(u"POST"_qs, c.path).size(), 1) << "sent a second time";
        EXPECT_EQ(c.stored(), before + 1);
        window.setCentralWidget(new QWidget);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Only the services fail here while the agents load. The dialog names the list that failed and
// builds no form, as a grant needs a choice from both.
TEST_F(GatewayViewsFixture, CreateGrantDialogNamesWhatFailedToLoad)
{
    gateway.http().on(u"GET"_qs, u"/api/admin/services"_qs, ScriptedReply::json(R"({"error":"boom"})", 500));
    CreateGrantDialog dialog(providers);
    ASSERT_TRUE(testing::waitUntil([&] { return !dialog.statusText().isEmpty(); }));
    EXPECT_EQ(dialog.statusText(), u"Error loading services: An error occurred on the server.");
    EXPECT_FALSE(dialog.form());
}

// The direct grant's form never scrolls sideways, also with choices longer
// than its column, and on a large screen the dialog is high enough to show
// its button without scrolling.
TEST_F(GatewayViewsFixture, CreateGrantDialogFitsItsScreen)
{
    gateway.addService(Json{{"id", "svc-protokollarchiv-rechenzentrum-nord"},
                            {"name", "Protokollarchiv des Rechenzentrums Nord der Niederlassung Österreicher-Lindqvist"},
                            {"protection_mode", "grant"}, {"upstream_url", "https://logs.upstream.example/v1"},
                            {"is_active", true}, {"created_at", iso(-86400).toStdString()},
                            {"updated_at", iso(-3600).toStdString()}});
    gateway.addAgent(Json{{"id", "agent-coordinator-talvik-niederlassung-nord"},
                          {"name", "Coordinator Talvik der Niederlassung Nord im Rechenzentrum"}, {"is_active", true},
                          {"last_seen_at", iso(-60).toStdString()}, {"created_at", iso(-86400).toStdString()}});
    // Only the largest screen has to show the button without scrolling. The two smaller ones check
    // the width and that the dialog stays within the screen's height.
    const struct
    {
        QSize screen;
        bool buttonShown;
    } looks[] = {{{800, 600}, false}, {{1366, 768}, false}, {{1920, 1080}, true}};
    // Built with its choices loaded (as a page that shows them opens it) and
    // with nothing chosen, and with the long choices chosen.
    CreateGrantDialog loading(providers);
    // This first dialog stays alive during the loop and keeps its watches, so the lists remain
    // loaded. That is why the dialogs made below have their form at once, without a wait.
    ASSERT_TRUE(testing::waitUntil([&] { return loading.form() != nullptr; }));
    for (const auto &[look, chosen] : {std::pair{looks[0], false}, {looks[0], true}, {looks[1], false},
                                       {looks[1], true}, {looks[2], false}, {looks[2], true}}) {
        SCOPED_TRACE(look.screen.width());
        SCOPED_TRACE(chosen ? "chosen" : "nothing chosen");
        // Set before the dialog is made, so that the dialog takes its size from this screen.
        ASSERT_TRUE(testing::useScreenOfSize(look.screen));
        CreateGrantDialog dialog(providers);
        ASSERT_TRUE(dialog.form());
        dialog.show();
        for (const char *field : {"agent_id", "service_id"}) {
            auto *combo = dialog.form()->findChild<QComboBox *>(QString::fromLatin1(field) + u"_input"_qs);
            ASSERT_TRUE(combo) << field;
            if (chosen)
                combo->setCurrentIndex(combo->count() - 1);
        }
        auto *scroll = dialog.findChild<QScrollArea *>();
        ASSERT_TRUE(scroll);
        // The form gets its width with the first layout. Measured earlier it could be 0 wide and
        // pass the comparison below without showing anything.
        ASSERT_TRUE(testing::waitUntil([&] { return scroll->widget()->width() > 0; }));
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        // No wider than the view means nothing to scroll sideways to. The scroll bar is checked as
        // well, since a hidden bar alone could also come from a policy that never shows it.
        EXPECT_LE(scroll->widget()->width(), scroll->viewport()->width());
        EXPECT_FALSE(scroll->horizontalScrollBar()->isVisible());
        EXPECT_LE(dialog.frameGeometry().height(), dialog.screen()->availableGeometry().height());
        if (look.buttonShown) {
            QPushButton *submit = dialog.form()->submitButton();
            // The button's rectangle in the view's coordinates. The view must contain all of it: a
            // button that shows only its upper half fails.
            const QRect inView(submit->mapTo(scroll->viewport(), QPoint(0, 0)), submit->size());
            EXPECT_TRUE(scroll->viewport()->rect().contains(inView))
                << "the button at " << inView.y() << " in a view " << scroll->viewport()->height() << " px high";
        }
        saveShot(&dialog, u"gw-grants-create-dialog-"_qs + QString::number(look.screen.width())
                              + (chosen ? u"-chosen.png"_qs : u".png"_qs));
    }
}

// The Add Service dialog is as high as its form where the screen has the
// room, else as high as the screen allows, and stands whole on it; only
// then does its form scroll. Either way it offers "Cancel" beside its button.
TEST_F(GatewayViewsFixture, AddServiceDialogIsWholeOnItsScreen)
{
    auto *screen = new ServicesScreen(providers, clipboard);
    show(screen);
    // The same screen opens a new dialog for each size, first with plenty of room and then with
    // little. Each is closed by its Cancel before the next one opens.
    for (const QSize size : {QSize(1920, 1200), QSize(800, 600)}) {
        SCOPED_TRACE(size.width());
        ASSERT_TRUE(testing::useScreenOfSize(size));
        screen->showFormDialog(std::nullopt);
        QPointer<ServiceFormDialog> dialog = screen->formDialog();
        ASSERT_TRUE(dialog);
        // The height is settled as the dialog is shown, so it is measured only after the window is
        // on the screen and its posted events have run.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
        auto *scroll = dialog->findChild<QScrollArea *>();
        ASSERT_TRUE(scroll);
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        EXPECT_LE(dialog->frameGeometry().height(), dialog->screen()->availableGeometry().height());
        // The form is longer than any screen's height: the dialog takes the
        // screen's room before its form scrolls.
        if (scroll->verticalScrollBar()->maximum() > 0)
            EXPECT_GE(dialog->height(), halvo_pluggable_ui::roomOnScreen(dialog).height() - 1)
                << "the form scrolls in a dialog " << dialog->height() << " px high";
        saveShot(dialog, u"gw-services-add-dialog-"_qs + QString::number(size.width()) + u".png"_qs);
        auto *cancel = dialog->findChild<QPushButton *>(u"smartFormCancel"_qs);
        ASSERT_TRUE(cancel);
        EXPECT_EQ(cancel->text(), u"Cancel");
        cancel->click();
        ASSERT_TRUE(testing::waitUntil([&] { return dialog.isNull() || !dialog->isVisible(); }));
    }
}

// Goes through copying and creating on one services screen. The order matters: the counts of POST
// requests and of services run on from step to step, from 4 services to 6.
TEST_F(GatewayViewsFixture, ServicesListCopyAndClipboardCreation)
{
    // Fills the fields the details list shows, and has two headers of different length, so that
    // both lengths are masked in the copy.
    gateway.addService(Json{{"id", "vault-api"}, {"name", "Vault"}, {"description", "Secrets for the build farm"},
                            {"protection_mode", "grant"}, {"upstream_url", "https://vault.example/v1"},
                            {"upstream_headers", Json{{"Authorization", "Bearer sk-1234567890ab"}, {"X-Org", "abcde"}}},
                            {"rate_limit_rpm", 60}, {"grant_ttl_seconds", 3600}, {"cost_type", "characters"},
                            {"cost_input_per_million", 15.0}, {"usage_instructions", "Ask for one secret at a time."},
                            {"example_request", "GET /v1/secret/ci"}, {"is_active", true},
                            {"created_at", iso(-86400).toStdString()}, {"updated_at", iso(-3600).toStdString()}});
    auto *screen = new ServicesScreen(providers, clipboard);
    show(screen);
    auto *count = screen->findChild<QLabel *>(u"serviceCount"_qs);
    ASSERT_TRUE(testing::waitUntil([&] { return count->text() == u"4 services"; }));
    QWidget *vault = nullptr;
    for (QWidget *card : cards(screen)) {
        if (card->property("serviceId").toString() == u"vault-api")
            vault = card;
    }
    ASSERT_TRUE(vault);
    auto *header = vault->findChild<halvo_pluggable_ui::ListTile *>(u"serviceHeader"_qs);
    emit header->clicked();
    EXPECT_TRUE(vault->findChild<QWidget *>(u"serviceDetails"_qs)->isVisibleTo(vault));
    QStringList details;
    for (QLabel *value : vault->findChildren<QLabel *>(u"detailValue"_qs))
        details << value->property("detail").toString() + u'=' + value->text();
    // Compares names, values and order in one go. Auto-approval was not given and reads No; an
    // output cost was not given either and has no line at all.
    EXPECT_EQ(details, (QStringList{u"Upstream=https://vault.example/v1"_qs, u"Protection=Grant-based (approval required)"_qs,
                                    u"RPM=60"_qs, u"Grant TTL=3600s"_qs, u"Auto-Approve=No"_qs,
                                    u"Cost Tracking=Characters (TTS)"_qs, u"Input Cost=$15.00 / 1M"_qs}));
    shots(u"gw-services"_qs);

    vault->findChild<QPushButton *>(u"copyJson"_qs)->click();
    // The credential keeps its first 8 characters, "Bearer s", and the five characters of "abcde"
    // keep 2. The copy shows which header is meant but cannot serve as a credential.
    EXPECT_TRUE(clipboard->text().contains(u"\"Authorization\": \"Bearer s...\""));
    EXPECT_TRUE(clipboard->text().contains(u"\"X-Org\": \"ab...\""));
    EXPECT_FALSE(clipboard->text().contains(u"sk-1234567890ab"));
    // The copy is meant as a template for a create, so the state of this one service stays out of
    // it.
    EXPECT_FALSE(clipboard->text().contains(u"is_active"));
    EXPECT_EQ(halvo_pluggable_ui::MessageBar::current(screen)->text(), u"Copied Vault to clipboard");

    // Bad clipboards are refused with their reason.
    const struct
    {
        const char *clip;
        const char *message;
    } refusals[] = {{"   ", "Clipboard is empty"},
                    {"[1,2]", "Clipboard does not contain valid JSON"},
                    {"{not json", "Clipboard does not contain valid JSON"},
                    {R"({"id":"x","name":"","upstream_url":"https://x"})", "Missing required fields: name, protection_mode"}};
    // "[1,2]" is valid JSON but no object and is refused like broken text. In the last row the
    // empty name counts as missing, so it is named beside the absent protection_mode.
    for (const auto &r : refusals) {
        clipboard->setText(QString::fromLatin1(r.clip));
        testing::runTask(screen->createFromClipboard());
        EXPECT_EQ(halvo_pluggable_ui::MessageBar::current(screen)->text(), QString::fromLatin1(r.message)) << r.clip;
    }
    // Each refusal came before anything was sent. The first POST recorded later is therefore the
    // one of the copied service.
    EXPECT_TRUE(gateway.http().requestsTo(u"POST"_qs, u"/api/admin/services"_qs).isEmpty());

    // A copied service carries masks, never credentials: its headers stay behind.
    clipboard->setText(clipboard->text().isEmpty() ? QString() : exportServiceJson(Service::fromJson(gateway.services().last()))
                                                                    .replace(u"vault-api"_qs, u"vault-copy"_qs));
    // The clipboard now holds the exported vault service under another id, with both header values
    // masked. Storing such a mask would put "Bearer s..." where a credential belongs.
    testing::runTask(screen->createFromClipboard());
    const QByteArray sent = gateway.http().requestsTo(u"POST"_qs, u"/api/admin/services"_qs).at(0).body;
    EXPECT_FALSE(sent.contains("upstream_headers"));
    EXPECT_TRUE(sent.contains("\"id\":\"vault-copy\""));
    EXPECT_EQ(halvo_pluggable_ui::MessageBar::current(screen)->text(),
              u"Service \"Vault\" created. Headers ignored — use Edit to rotate secrets.");

    // Real header values go through as they are.
    clipboard->setText(QString::fromLatin1(R"({"id":"fresh","name":"Fresh","protection_mode":"token",
        "upstream_url":"https://f.example","upstream_headers":{"Authorization":"Bearer a-real-long-key"}})"));
    // These headers carry no mask, so they are sent. The line break inside the raw string is plain
    // white space to the JSON parser.
    testing::runTask(screen->createFromClipboard());
    EXPECT_TRUE(gateway.http().requestsTo(u"POST"_qs, u"/api/admin/services"_qs).at(1).body.contains("a-real-long-key"));
    EXPECT_EQ(halvo_pluggable_ui::MessageBar::current(screen)->text(), u"Service \"Fresh\" created");
    // Four services before, then the copied and the fresh one. The label changes once the list has
    // been loaded again.
    ASSERT_TRUE(testing::waitUntil([&] { return count->text() == u"6 services"; }));

    gateway.http().on(u"POST"_qs, u"/api/admin/services"_qs, ScriptedReply::json(R"({"error":"exists"})", 409));
    // The clipboard still holds the fresh service. The 409 shows how a refusal by the gateway
    // reads, with its reason quoted at the end.
    testing::runTask(screen->createFromClipboard());
    EXPECT_EQ(halvo_pluggable_ui::MessageBar::current(screen)->text(),
              u"Failed to create service: This does not match the state on the server: it already exists or was changed "
              u"meanwhile. The service gives as its reason: exists");
}

// Masked header values are no credentials whether the headers come as an
// object or as JSON text (the service form's own form): text was sent.
TEST_F(GatewayViewsFixture, ClipboardCreationDropsMaskedHeadersInEitherForm)
{
    auto *screen = new ServicesScreen(providers, clipboard);
    show(screen);
    ASSERT_TRUE(testing::waitUntil([&] { return cards(screen).size() == 3; }));
    // The first and fifth rows give the headers as an object, the others as a JSON string. In the
    // third row one masked value among two is enough to drop both headers. The last row is text
    // that is no JSON: its dots are no mask, and it is sent as it stands.
    const struct
    {
        const char *headers;
        bool sent;
    } cases[] = {
        {R"({"Authorization":"Bearer s..."})", false},
        {R"("{\"Authorization\":\"Bearer s...\"}")", false},
        {R"("{\"X-Org\":\"ab...\", \"X-Key\":\"a-real-long-key\"}")", false},
        {R"("{\"Authorization\":\"Bearer a-real-long-key\"}")", true},
        {R"({"Authorization":"Bearer a-real-long-key"})", true},
        {R"("not json ...")", true},
    };
    int created = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.headers);
        // Puts the number into the id, s-0 to s-5, so that no create meets a service of an earlier
        // row. The headers go in as raw JSON, which lets a row decide between an object and a
        // string.
        clipboard->setText(QString::fromLatin1(R"({"id":"s-%1","name":"S","protection_mode":"token",)"
                                               R"("upstream_url":"https://s.example","upstream_headers":%2})")
                               .arg(QString::number(created), QString::fromLatin1(c.headers)));
        testing::runTask(screen->createFromClipboard());
        const auto posts = gateway.http().requestsTo(u"POST"_qs, u"/api/admin/services"_qs);
        // Each row creates its service, with or without the headers: masked headers are left out,
        // but they do not stop the create.
        ASSERT_EQ(posts.size(), ++created);
        EXPECT_EQ(posts.last().body.contains("upstream_headers"), c.sent);
        // The message says that headers were ignored exactly when they were not sent.
        EXPECT_EQ(halvo_pluggable_ui::MessageBar::current(screen)->text().contains(u"Headers ignored"_qs), !c.sent);
    }
}

// "Create from Clipboard" says that its create is on its way and takes no
// second press until the answer came.
TEST_F(GatewayViewsFixture, ClipboardCreationShowsItIsUnderwayAndTakesNoSecondPress)
{
    auto *screen = new ServicesScreen(providers, clipboard);
    show(screen);
    ASSERT_TRUE(testing::waitUntil([&] { return cards(screen).size() == 3; }));
    ScriptedReply held = ScriptedReply::json(R"({"id":"held","name":"Held"})", 201);
    // Long enough for the checks and the second press below to happen before the answer.
    held.delayMs = 1500;
    gateway.http().on(u"POST"_qs, u"/api/admin/services"_qs, held);
    clipboard->setText(QString::fromLatin1(
        R"({"id":"held","name":"Held","protection_mode":"token","upstream_url":"https://h.example"})"));
    auto *paste = screen->findChild<QPushButton *>(u"createFromClipboard"_qs);
    // Kept to compare with later, when the button has to show its own words again.
    const QString idle = paste->text();
    QTest::mouseClick(paste, Qt::LeftButton);
    ASSERT_TRUE(testing::waitUntil(
        [&] { return gateway.http().requestsTo(u"POST"_qs, u"/api/admin/services"_qs).size() == 1; }));
    EXPECT_FALSE(paste->isEnabled());
    EXPECT_EQ(paste->text(), u"Creating…");
    // The second press lands on a disabled button. If it had an effect, the count at the end would
    // be 2.
    QTest::mouseClick(paste, Qt::LeftButton);
    ASSERT_TRUE(testing::waitUntil([&] { return paste->isEnabled(); }));
    EXPECT_EQ(paste->text(), idle);
    EXPECT_EQ(gateway.http().requestsTo(u"POST"_qs, u"/api/admin/services"_qs).size(), 1);
}

// Covers the two ways to change a service: pasted JSON, with a question when its id is another
// one, and the edit form, which has to treat masked headers with care.
TEST_F(GatewayViewsFixture, ServicesUpdateFromClipboardAndEdit)
{
    auto *screen = new ServicesScreen(providers, clipboard);
    show(screen);
    ASSERT_TRUE(testing::waitUntil([&] { return cards(screen).size() == 3; }));
    const Service tts = Service::fromJson(gateway.services().at(0));

    clipboard->setText(uR"({"id":"openai-tts","upstream_headers":{"A":"b"}})"_qs);
    // The id names the service and headers are not taken from the clipboard, so nothing is left to
    // send, and the message says so.
    testing::runTask(screen->updateFromClipboard(tts));
    EXPECT_EQ(halvo_pluggable_ui::MessageBar::current(screen)->text(), u"Nothing to update — clipboard had only id.");

    // Another id asks first; Cancel sends nothing.
    clipboard->setText(uR"({"id":"other","description":"New words","upstream_headers":{"A":"b"}})"_qs);
    // Runs detached because the update waits for its confirmation. Awaiting it here would not
    // return, as the answer is given by the lines that follow.
    halvo_log::runDetached(screen->updateFromClipboard(tts));
    QDialog *confirm = nullptr;
    ASSERT_TRUE(testing::waitUntil([&] { return (confirm = screen->findChild<QDialog *>(u"gatewayConfirm"_qs)); }));
    EXPECT_EQ(confirm->findChild<QLabel *>(u"confirmText"_qs)->text(),
              u"You're about to update \"Speech synthesis\" (id: openai-tts) with JSON whose id is \"other\". Continue anyway?");
    ASSERT_TRUE(answerConfirm(screen, false));
    halvo_log::runDetached(screen->updateFromClipboard(tts));
    ASSERT_TRUE(answerConfirm(screen, true));
    // Waits for the text and not just for a bar: the message about having nothing to update may
    // still be shown at first.
    ASSERT_TRUE(testing::waitUntil([&] {
        auto *bar = halvo_pluggable_ui::MessageBar::current(screen);
        return bar && bar->text() == u"Service \"Speech synthesis\" updated. Headers ignored — use Edit to rotate secrets.";
    }));
    // The confirmed update, answered, is the only one: Cancel sent none.
    const auto puts = gateway.http().requestsTo(u"PUT"_qs, u"/api/admin/services/openai-tts"_qs);
    ASSERT_EQ(puts.size(), 1) << "Cancel updated the service";
    // Only the description goes out. The foreign id decides nothing: the path still names
    // openai-tts, the service the update was called for.
    EXPECT_EQ(puts.at(0).body, R"({"description":"New words"})");

    // Editing: untouched headers stay out; a touched field keeps the values
    // still masked as they are stored.
    Json stored = gateway.services().at(0);
    stored["upstream_headers"] = Json{{"Authorization", "Bearer sk-1234567890ab"}, {"X-Org", "abcde"}};
    const Service withHeaders = Service::fromJson(stored);
    const Json start = serviceFormStart(withHeaders);
    // The form starts with masks in place of the stored values and holds the headers as JSON text,
    // which is what the user then edits.
    EXPECT_EQ(start["upstream_headers"], R"({"Authorization":"Bearer s...","X-Org":"ab..."})");
    Json untouched = start;
    // Headers that still equal the form's start are not sent. If they were, the masks would
    // overwrite the stored credentials.
    EXPECT_FALSE(serviceEditValues(withHeaders, untouched).contains("upstream_headers"));
    Json touched = start;
    // One header of each kind: Authorization still shows its mask and gets back the stored value,
    // X-Org was changed and keeps the new one, X-New was added and is passed on.
    touched["upstream_headers"] = R"({"Authorization": "Bearer s...", "X-Org": "new-org", "X-New": "v"})";
    EXPECT_EQ(serviceEditValues(withHeaders, touched)["upstream_headers"],
              R"({"Authorization":"Bearer sk-1234567890ab","X-Org":"new-org","X-New":"v"})");

    screen->showFormDialog(withHeaders);
    ServiceFormDialog *dialog = screen->formDialog();
    ASSERT_TRUE(dialog);
    saveShot(dialog, u"gw-services-edit-dialog.png"_qs);
    dialog->form()->formState()->setValue(u"name"_qs, "Speech synthesis v2");
    dialog->form()->submit();
    // The second PUT in this test; the first was the confirmed update from the clipboard. The edit
    // is therefore read at index 1.
    ASSERT_TRUE(testing::waitForRequests(gateway.http(), u"PUT"_qs, u"/api/admin/services/openai-tts"_qs, 2));
    const QByteArray edit = gateway.http().requestsTo(u"PUT"_qs, u"/api/admin/services/openai-tts"_qs).at(1).body;
    EXPECT_TRUE(edit.contains("\"name\":\"Speech synthesis v2\""));
    // The dialog was opened with masked headers that nobody touched, so the real form leaves them
    // out just as the direct call above did.
    EXPECT_FALSE(edit.contains("upstream_headers"));
    EXPECT_FALSE(edit.contains("\"id\""));
    ASSERT_TRUE(testing::waitUntil([&] { return !screen->formDialog(); }));
}

// Scrolling the Add Service form with the wheel moves the form past its
// drop-downs and number fields; none of them changes as it passes under the
// pointer.
TEST_F(GatewayViewsFixture, AddServiceFormScrollsUnderTheWheelWithoutChangingAChoice)
{
    auto *screen = new ServicesScreen(providers, clipboard);
    show(screen);
    screen->showFormDialog(std::nullopt);
    ServiceFormDialog *dialog = screen->formDialog();
    ASSERT_TRUE(dialog);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    dialog->resize(dialog->width(), 420); // so that the form scrolls
    auto *scroll = dialog->findChild<QScrollArea *>();
    ASSERT_TRUE(scroll);
    QApplication::processEvents();
    // Every value control of the form, as the form made them.
    QList<QWidget *> controls;
    // Picks the controls by the rule of the wheel guard instead of by name, so a field added to
    // the form later is covered without a change here.
    for (QWidget *widget : dialog->findChildren<QWidget *>()) {
        if (halvo_pluggable_ui::takesWheelOnlyWhenFocused(widget) && widget->isVisibleTo(dialog))
            controls.append(widget);
    }
    // Reads each control as a user sees it. A drop-down gives its index too, so moving between two
    // choices of the same text would also count as a change.
    const auto values = [&controls] {
        QStringList shown;
        for (QWidget *control : controls) {
            if (auto *combo = qobject_cast<QComboBox *>(control))
                shown << QString::number(combo->currentIndex()) + u':' + combo->currentText();
            else if (auto *spin = qobject_cast<QAbstractSpinBox *>(control))
                shown << spin->text();
            else
                shown << control->metaObject()->userProperty().read(control).toString();
        }
        return shown;
    };
    const QStringList before = values();
    // Makes sure that a drop-down without a choice is among them, with index -1. One step of the
    // wheel would give it a choice the user never made, so the test must not run without such a
    // control.
    ASSERT_TRUE(std::any_of(controls.begin(), controls.end(), [](QWidget *control) {
        auto *combo = qobject_cast<QComboBox *>(control);
        return combo && combo->currentIndex() < 0 && combo->placeholderText() == u"Select an option";
    })) << before.join(u" | ").toStdString();
    // The controls take the wheel while they have the focus, so the focus is put into a line edit
    // before the scrolling starts.
    dialog->findChild<QLineEdit *>()->setFocus();
    for (QWidget *control : controls) {
        SCOPED_TRACE(control->objectName().toStdString());
        scroll->ensureWidgetVisible(control);
        QApplication::processEvents();
        // Read after the control was brought into view, since that may have moved the form. Only
        // the movement caused by the wheel is to be measured.
        const int scrolled = scroll->verticalScrollBar()->value();
        // Down, as a user reads the form, where it can go further down.
        const bool atEnd = scrolled == scroll->verticalScrollBar()->maximum();
        // At the lower end the wheel turns up, otherwise down. The form can therefore always move,
        // and an unchanged position means that a control took the wheel for itself.
        testing::turnWheelOver(control, control->rect().center(), atEnd ? 1 : -1);
        EXPECT_EQ(values(), before);
        EXPECT_NE(scroll->verticalScrollBar()->value(), scrolled) << "the wheel must scroll the form";
    }
    dialog->reject();
}

// Opened in the shell's room of pages, the grants page's tab bar takes the
// focus the room hands on; the wheel over it scrolls the page and does not
// switch its tab until the user takes the bar up.
TEST_F(GatewayViewsFixture, TheGrantsTabsKeepTheirTabUnderTheWheelAsThePageOpens)
{
    // A stack of two pages with the focus in the first, as in the shell. Switching hides the page
    // that has the focus, and the stack passes it to the new page.
    auto *pages = new QStackedWidget;
    auto *before = new QLineEdit;
    pages->addWidget(before);
    auto *screen = new GrantsScreen(providers);
    pages->addWidget(screen);
    show(pages);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.activateWindow();
    before->setFocus();
    QApplication::processEvents();
    pages->setCurrentWidget(screen);
    QApplication::processEvents();
    auto *tabs = screen->findChild<QTabBar *>(u"grantTabs"_qs);
    ASSERT_TRUE(tabs);
    // A precondition and not the result: without the focus on the bar, the wheel could not show
    // the behaviour in question.
    ASSERT_TRUE(tabs->hasFocus()) << "the room handed the focus elsewhere; the case is not made";
    // Down first, which would lead from tab 0 to tab 1, then up, which could lead back. The index
    // is checked after each turn, so a switch there and back is noticed.
    for (int steps : {-1, 1}) {
        testing::turnWheelOver(tabs, tabs->tabRect(0).center(), steps);
        EXPECT_EQ(tabs->currentIndex(), 0) << "the wheel switched the tab of a bar the user did not take up";
    }
}

// With the gateway's lists failing, the usage screen says what failed in
// its own words, English, and why where the pointer rests; never the
// server's text.
TEST_F(GatewayViewsFixture, UsageChoicesThatFailedToLoadSayWhyInEnglish)
{
    // The two lists fail differently: the plain text of the 503 is not quoted, while the error
    // given in the JSON of the 403 is passed on as the service's reason.
    gateway.http().on(u"GET"_qs, u"/api/admin/services"_qs, ScriptedReply::text("upstream pool exhausted", 503));
    gateway.http().on(u"GET"_qs, u"/api/admin/agents"_qs,
                      ScriptedReply::json(R"({"error":"agent listing disabled for this key"})", 403));
    auto *screen = new UsageScreen(providers);
    show(screen);
    // The labels stand among the advanced filters, which are closed at first and have to be opened
    // before a label can be visible.
    screen->findChild<QToolButton *>(u"advancedToggle"_qs)->click();
    const struct
    {
        const char *label;
        QString text;
        QString why;
    } cases[] = {
        {"serviceFilterError", u"Failed to load services."_qs, u"The service is not available right now."_qs},
        {"agentFilterError", u"Failed to load agents."_qs,
         u"The service refused the request. The service gives as its reason: agent listing disabled for this key"_qs},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        auto *label = screen->findChild<QLabel *>(QString::fromLatin1(c.label));
        ASSERT_TRUE(label);
        ASSERT_TRUE(testing::waitUntil([&] { return label->isVisibleTo(screen); }));
        EXPECT_EQ(label->text(), c.text);
        // The reason is compared in the form that plainToolTip gives it, as the label sets it
        // through the same function.
        EXPECT_EQ(label->toolTip(), halvo_pluggable_ui::plainToolTip(c.why));
    }
}

// Checks the counters above the log, then changes one filter after another and compares the query
// that reached the gateway, and at the end clears them all and opens the summary.
TEST_F(GatewayViewsFixture, UsageFiltersBuildTheQuery)
{
    // A request that failed without any status: it has an error and no status_code. The log shows
    // "---" for it, and its 1024 request bytes read as 1.0 KB.
    gateway.addUsageEntry(Json{{"id", "usage-x"}, {"agent_id", "agent-scout"}, {"service_id", "claude-messages"}, {"method", "GET"},
                               {"path", "/v1/models"}, {"error", "upstream timed out"}, {"latency_ms", 1500},
                               {"request_size_bytes", 1024}, {"created_at", iso(-30).toStdString()}});
    auto *screen = new UsageScreen(providers);
    show(screen);
    auto *logState = screen->findChild<halvo_pluggable_ui::LoadStateView *>(u"usageLogState"_qs);
    ASSERT_TRUE(testing::waitUntil([&] { return cards(screen, u"usageLogRow"_qs).size() == 4; }));
    EXPECT_EQ(screen->findChild<QLabel *>(u"showingCount"_qs)->text(), u"Showing 4 entries");
    auto statValue = [&](const char *name) {
        return screen->findChild<QWidget *>(QString::fromLatin1(name))->findChild<QLabel *>(u"statValue"_qs)->text();
    };
    EXPECT_EQ(statValue("statErrors"), u"2");
    EXPECT_EQ(statValue("statLatency"), u"607ms");
    EXPECT_EQ(statValue("statSent"), u"1.0 KB");
    EXPECT_EQ(statValue("statCost"), u"$0.0369");
    QList<QFrame *> rows;
    for (QWidget *row : cards(screen, u"usageLogRow"_qs))
        rows << static_cast<QFrame *>(row);
    // Expand the failed one for the picture.
    for (QFrame *row : rows) {
        if (row->findChild<QLabel *>(u"logStatus"_qs)->text() == u"---") {
            // A row opens on the release of the button, so this event alone is enough. It is sent
            // directly and has been handled when the next line reads the detail.
            QMouseEvent click(QEvent::MouseButtonRelease, QPointF(10, 10), QPointF(10, 10), Qt::LeftButton,
                              Qt::NoButton, Qt::NoModifier);
            QCoreApplication::sendEvent(row, &click);
            EXPECT_TRUE(row->findChild<QWidget *>(u"usageDetail"_qs)->isVisibleTo(row));
        }
    }
    shots(u"gw-usage"_qs);

    const auto lastQuery = [&] {
        return gateway.http().requestsTo(u"GET"_qs, u"/api/admin/usage"_qs).last().rawQuery;
    };
    // Waits until nothing is loading for the filter the screen has now. The filter is read on each
    // pass, so the wait follows a change that was just made.
    const auto settle = [&] {
        return testing::waitUntil([&] { return !providers->usageLogsProvider.isFetching(screen->currentFilter()); });
    };
    EXPECT_EQ(lastQuery(), u"limit=100&offset=0");
    screen->findChild<QToolButton *>(u"advancedToggle"_qs)->click();
    EXPECT_EQ(screen->findChild<QToolButton *>(u"advancedToggle"_qs)->toolTip(), u"Hide advanced filters");
    auto *service = screen->findChild<QComboBox *>(u"serviceFilter"_qs);
    // "All services" and the sample's three. The choices come from their own list, which may
    // arrive after the filters were opened.
    ASSERT_TRUE(testing::waitUntil([&] { return service->count() == 4; }));
    EXPECT_EQ(service->itemText(0), u"All services");
    service->setCurrentIndex(service->findData(u"openai-tts"_qs));
    ASSERT_TRUE(settle());
    EXPECT_EQ(lastQuery(), u"limit=100&offset=0&service_id=openai-tts");
    // The summary is asked by service and agent only, so limit and offset do not appear in its
    // query.
    EXPECT_EQ(gateway.http().requestsTo(u"GET"_qs, u"/api/admin/usage/summary"_qs).last().rawQuery,
              u"service_id=openai-tts");
    auto *method = screen->findChild<QComboBox *>(u"methodFilter"_qs);
    QStringList methods;
    for (int i = 0; i < method->count(); ++i)
        methods << method->itemText(i);
    EXPECT_EQ(methods, (QStringList{u"All"_qs, u"GET"_qs, u"POST"_qs, u"PUT"_qs, u"PATCH"_qs, u"DELETE"_qs}));
    // Each change loads at once; each load ends before the next change, so
    // the server records them in order.
    method->setCurrentIndex(2);
    ASSERT_TRUE(settle());
    // "abc" is no number, so it sets no lower bound. The query below has status_max=599 and no
    // status_min.
    screen->findChild<QLineEdit *>(u"statusMin"_qs)->setText(u"abc"_qs);
    ASSERT_TRUE(settle());
    screen->findChild<QLineEdit *>(u"statusMax"_qs)->setText(u"599"_qs);
    ASSERT_TRUE(settle());
    screen->findChild<QLineEdit *>(u"pathSearch"_qs)->setText(u"/v1/audio sp"_qs);
    ASSERT_TRUE(settle());
    screen->findChild<QPushButton *>(u"errorsOnly"_qs)->click();
    ASSERT_TRUE(settle());
    // Each filter set so far is in the query, in a fixed order. The path is percent-encoded: a
    // slash becomes %2F and the space %20.
    EXPECT_EQ(lastQuery(),
              u"limit=100&offset=0&service_id=openai-tts&method=POST&status_max=599&errors_only=true&path_search=%2Fv1%2Faudio%20sp");
    saveShot(&window, u"gw-usage-filters-1280x800.png"_qs);

    auto *clear = screen->findChild<QPushButton *>(u"clearFilters"_qs);
    EXPECT_TRUE(clear->isVisibleTo(screen));
    clear->click();
    ASSERT_TRUE(settle());
    // Back to the query the screen began with. The lines below make sure that the fields were
    // emptied as well and not only the filter behind them.
    EXPECT_EQ(lastQuery(), u"limit=100&offset=0");
    EXPECT_FALSE(clear->isVisibleTo(screen));
    EXPECT_EQ(service->currentIndex(), 0);
    EXPECT_EQ(method->currentIndex(), 0);
    for (const char *field : {"statusMin", "statusMax", "pathSearch"})
        EXPECT_TRUE(screen->findChild<QLineEdit *>(QString::fromLatin1(field))->text().isEmpty()) << field;
    EXPECT_FALSE(screen->findChild<QPushButton *>(u"errorsOnly"_qs)->isChecked());
    // Clearing the values leaves the advanced filters open, so the user can go on setting others.
    EXPECT_TRUE(screen->findChild<QWidget *>(u"advancedFilters"_qs)->isVisibleTo(screen));

    // Summary tab.
    screen->tabs()->setCurrentIndex(1);
    // The state view leaves its first page once the summary has an outcome; the pictures are taken
    // after that.
    ASSERT_TRUE(testing::waitUntil(
        [&] { return screen->findChild<halvo_pluggable_ui::LoadStateView *>(u"usageSummaryState"_qs)->currentIndex() != 0; }));
    saveShot(&window, u"gw-usage-summary-1280x800.png"_qs);
    window.resize(800, 600);
    saveShot(&window, u"gw-usage-summary-800x600.png"_qs);
    EXPECT_FALSE(logState->isErrorShown());
}

// The counters above the log and the summary's columns keep their texts
// whole at every width the screen gets: in a window of its own and beside
// the rail and the chat panel.
TEST_F(GatewayViewsFixture, UsageCountersAndColumnsAreNeverCut)
{
    gateway.addUsageEntry(Json{{"id", "usage-x"}, {"agent_id", "agent-scout"}, {"service_id", "claude-messages"},
                               {"method", "GET"}, {"path", "/v1/models"}, {"error", "upstream timed out"},
                               {"latency_ms", 1500}, {"request_size_bytes", 1024},
                               {"created_at", iso(-30).toStdString()}});
    auto *screen = new UsageScreen(providers);
    show(screen);
    ASSERT_TRUE(testing::waitUntil([&] { return cards(screen, u"usageLogRow"_qs).size() == 4; }));
    // Collects the texts of labels that are cut, so a failure names them. Such a label is narrower
    // than its text asks for or reaches over a side of the window: one that starts at 700 and is
    // 120 wide ends at 820 and is cut in a window of 800.
    const auto cutLabels = [&](const QString &within) {
        QStringList cut;
        for (QWidget *area : screen->findChildren<QWidget *>(within)) {
            if (!area->isVisible())
                continue;
            for (QLabel *label : area->findChildren<QLabel *>()) {
                // Labels that wrap are left out: they may be narrower than their hint and still
                // show their whole text on several lines.
                if (!label->isVisible() || label->text().isEmpty() || label->wordWrap())
                    continue;
                // Across: a list may scroll down, never sideways.
                const int left = label->mapTo(&window, QPoint(0, 0)).x();
                if (label->width() < label->sizeHint().width() || left < 0 || left + label->width() > window.width())
                    cut << label->text();
            }
        }
        return cut;
    };
    for (const testing::ScreenSize &size : testing::kScreenSizes) {
        SCOPED_TRACE(size.name);
        // Back to the log for each size, as the previous pass ended on the summary and hidden
        // areas are not measured.
        screen->tabs()->setCurrentIndex(0);
        window.resize(size.size);
        QCoreApplication::processEvents();
        EXPECT_EQ(cutLabels(u"quickStats"_qs), QStringList());
        saveShot(&window, u"gw-usage-counters-%1x%2.png"_qs.arg(size.size.width()).arg(size.size.height()));
        screen->tabs()->setCurrentIndex(1);
        ASSERT_TRUE(testing::waitUntil([&] {
            return screen->findChild<halvo_pluggable_ui::LoadStateView *>(u"usageSummaryState"_qs)->currentIndex() != 0;
        }));
        QCoreApplication::processEvents();
        EXPECT_EQ(cutLabels(u"gatewayCard"_qs), QStringList());
        saveShot(&window, u"gw-usage-columns-%1x%2.png"_qs.arg(size.size.width()).arg(size.size.height()));
    }
}

// Where the shell leaves the screen little width (the drawer open, the
// least window), the filter bar flows onto further lines instead of drawing
// its controls over each other, and the request rows cut their texts with
// "…", or put them on a line of their own where they would keep fewer than
// their first letters. The screen is given the width as the shell gives it: whatever its
// least size.
TEST_F(GatewayViewsFixture, UsageFilterBarAndRowsStayWholeAtEveryWidth)
{
    QWidget host;
    UsageScreen *screen = nullptr;
    // Stops here when the helper failed. A plain call would go on with rows that never came.
    ASSERT_NO_FATAL_FAILURE(showUsageWithLongTexts(host, &screen));
    screen->findChild<QToolButton *>(u"advancedToggle"_qs)->click();
    for (const testing::ScreenSize &size : testing::kScreenSizes) {
        SCOPED_TRACE(size.name);
        host.resize(size.size);
        // The host has no layout, so the screen gets its rectangle directly. That also allows a
        // width below the screen's least size, which a layout would not give it.
        screen->setGeometry(QRect(QPoint(0, 0), size.size));
        QCoreApplication::processEvents();
        // The shell squeezes a page that asks for more than it has.
        EXPECT_LE(screen->minimumSizeHint().width(), size.size.width());
        EXPECT_EQ(testing::overlappingControls(screen), QStringList());
        EXPECT_EQ(testing::cutTexts(screen), QStringList());
        // A row's path, service and agent keep at least their first letters.
        EXPECT_EQ(testing::auditLayout(&host).filter(u"cut down to nothing"_qs), QStringList());
        saveShot(&host, u"gw-usage-narrow-%1x%2.png"_qs.arg(size.size.width()).arg(size.size.height()));
    }
}

// A request row keeps its path, service and agent beside the time, method
// and status only where they show whole there: at every width where one
// line would cut them, they take a line of their own.
TEST_F(GatewayViewsFixture, UsageRowsTakeTwoLinesWhereOneWouldCutTheirTexts)
{
    QWidget host;
    UsageScreen *screen = nullptr;
    ASSERT_NO_FATAL_FAILURE(showUsageWithLongTexts(host, &screen));
    QStringList faults;
    bool sawOneLine = false;
    // From 480 to 1600 in steps of 10, so 113 widths. The change from one line to two lies
    // somewhere in between, and the widths next to it are where a text would be cut.
    for (int width = 480; width <= 1600; width += 10) {
        host.resize(width, 700);
        screen->setGeometry(0, 0, width, 700);
        QCoreApplication::processEvents();
        for (QWidget *row : cards(screen, u"usageLogRow"_qs)) {
            auto *time = row->findChild<QLabel *>(u"logTime"_qs);
            ASSERT_TRUE(time);
            // The time label always stands on the first line, so its lower edge marks where that
            // line ends. A text whose top lies above this edge shares the line.
            const int firstLineEnd = time->mapTo(row, QPoint(0, time->height())).y();
            for (auto *text : row->findChildren<halvo_pluggable_ui::ElidedLabel *>()) {
                const bool onFirstLine = text->mapTo(row, QPoint()).y() < firstLineEnd;
                sawOneLine = sawOneLine || onFirstLine;
                // An elided label shows its full text or a shortened one; where the two differ, it
                // was cut. On a line of its own that is allowed, on the first line it is not.
                if (onFirstLine && text->text() != text->fullText())
                    faults << u"%1 px: \"%2\" cut to \"%3\""_qs.arg(width).arg(text->fullText(), text->text());
            }
        }
        if (width == 900)
            saveShot(&host, u"gw-usage-rows-900.png"_qs);
    }
    // Prints at most five of the cut texts and the number of all, since one mistake can show at
    // many widths.
    EXPECT_EQ(faults.mid(0, 5), QStringList()) << faults.size() << " texts cut on the first line";
    // Without this the test would also pass if the rows took two lines at each width.
    EXPECT_TRUE(sawOneLine) << "some width must leave room for one line";
}

// Follows the automatic refresh through its life: off at first, ticking after the switch, taking
// up a new filter, waiting for a slow load, and ended by the switch and by leaving the screen.
TEST_F(GatewayViewsFixture, UsageAutoRefreshTicksAndStops)
{
    constexpr std::chrono::milliseconds every{300};
    auto *screen = new UsageScreen(providers);
    // Shortened to 300 ms for the test. The tooltip goes on speaking of 10s, as its text does not
    // follow this setting.
    screen->autoRefreshPoll().setInterval(every);
    show(screen);
    const auto logRequests = [&] { return gateway.http().requestsTo(u"GET"_qs, u"/api/admin/usage"_qs); };
    const auto logCalls = [&] { return logRequests().size(); };
    ASSERT_TRUE(testing::waitUntil([&] { return cards(screen, u"usageLogRow"_qs).size() == 3; }));
    EXPECT_EQ(logCalls(), 1);
    EXPECT_FALSE(screen->autoRefreshPoll().isTimerActive());
    // Read in milliseconds just before the click, to be compared with the time at which the
    // gateway received the first tick.
    const qint64 switchedOn = QDeadlineTimer::current().deadline();
    screen->findChild<QToolButton *>(u"autoRefreshToggle"_qs)->click();
    EXPECT_EQ(screen->findChild<QToolButton *>(u"autoRefreshToggle"_qs)->toolTip(), u"Auto-refresh ON (10s)");
    // Switching on does not load by itself; one request, the first load, is still all there is.
    EXPECT_EQ(logCalls(), 1);
    // The first tick comes an interval after switching on.
    ASSERT_TRUE(testing::waitUntil([&] { return logCalls() == 2; }));
    EXPECT_GE(logRequests().at(1).receivedAtMs - switchedOn, every.count());

    // The next tick takes the filter current then.
    screen->findChild<QToolButton *>(u"advancedToggle"_qs)->click();
    screen->findChild<QPushButton *>(u"errorsOnly"_qs)->click();
    // The first load, the first tick, the load of the changed filter and a tick after it make
    // four. More may have come, so the count is a lower bound, and the last query shows which
    // filter the ticks use.
    ASSERT_TRUE(testing::waitUntil([&] {
        return logCalls() >= 4 && logRequests().last().rawQuery == u"limit=100&offset=0&errors_only=true";
    }));

    // A tick while that filter's load still runs adds none.
    ScriptedReply slow = ScriptedReply::json(R"({"entries":[]})");
    // A load of 1000 ms spans three intervals of 300, so several ticks fall due while it runs.
    slow.delayMs = 1000;
    gateway.http().on(u"GET"_qs, u"/api/admin/usage"_qs, slow);
    // Waits for a load that may have begun under the quick answer, so the requests measured next
    // are answered slowly.
    ASSERT_TRUE(testing::waitUntil([&] { return !providers->usageLogsProvider.isFetching(screen->currentFilter()); }));
    const qsizetype before = logCalls();
    screen->refreshNow();
    ASSERT_TRUE(testing::waitUntil([&] { return logCalls() >= before + 2; }));
    const auto sent = logRequests();
    // Compares the arrival of two requests in a row. If a tick had asked during the slow load,
    // they would be about 300 ms apart; a gap of at least 1000 shows that the second waited.
    EXPECT_GE(sent.at(before + 1).receivedAtMs - sent.at(before).receivedAtMs, slow.delayMs);

    // Off stops the ticks at once; leaving the screen too.
    screen->setAutoRefresh(false);
    EXPECT_FALSE(screen->autoRefreshPoll().isTimerActive());
    // Neither a running timer nor a started poll may remain: a poll that waits for a load has no
    // active timer, and it would go on after the answer.
    EXPECT_FALSE(screen->autoRefreshPoll().isStarted());
    // Switched on again, so the screen is left while its poll is running, which is the case to
    // test.
    screen->setAutoRefresh(true);
    EXPECT_TRUE(screen->autoRefreshPoll().isStarted());
    QPointer<UsageScreen> gone(screen);
    window.setCentralWidget(new QWidget);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The guarded pointer is empty only if the screen was really deleted; nothing in the running
    // poll keeps it alive.
    EXPECT_FALSE(gone);
}

// Five agents wait where the banner shows three. Rejecting one, failing to approve another and
// approving a third lead the count from 5 to 4, stay at 4 and end at 3.
TEST_F(GatewayViewsFixture, PendingBannerShowsThreeAndNamesTheConsole)
{
    for (int i = 1; i <= 5; ++i) {
        // Only the first agent has a reason and a themed name. The others show what the banner
        // does without them.
        Json agent{{"id", "pend-" + std::to_string(i)}, {"name", "p"}, {"is_active", false},
                   {"created_at", iso(-60).toStdString()}, {"pending_service_id", "claude-messages"},
                   {"pending_service_name", "Language model"}, {"pending_request_id", "req-p" + std::to_string(i)},
                   {"pending_reason", i == 1 ? "Summarise the build logs" : ""}};
        if (i == 1)
            agent["themed_name"] = "Amber Heron";
        gateway.addPendingAgent(u"talvik"_qs, u"worker-7"_qs, agent);
    }
    QList<PendingAgentRejection> reports;
    // Records the report and then throws, as if the terminal had gone. The statement after the
    // throw is not reached, but it makes the lambda a coroutine, so the exception is delivered
    // through its task.
    const PendingAgentRejected onRejected = [&](PendingAgentRejection rejection) -> QCoro::Task<void> {
        reports << rejection;
        throw std::runtime_error("terminal gone");
        co_return;
    };
    QWidget pane;
    auto *column = new QVBoxLayout(&pane);
    auto *banner = new PendingAgentsBanner(providers, u"talvik"_qs, u"worker-7"_qs, onRejected,
                                           u"https://gateway.example/console"_qs, &pane);
    column->addWidget(banner);
    auto *terminal = new QPlainTextEdit(u"$ claude --resume\nWaiting for gateway approval of claude-messages ..."_qs, &pane);
    terminal->setStyleSheet(u"QPlainTextEdit { background: #1e1e1e; color: #d4d4d4; font-family: monospace; }"_qs);
    column->addWidget(terminal, 1);
    pane.resize(1000, 520);
    pane.show();
    ASSERT_TRUE(testing::waitUntil([&] { return banner->tiles().size() == 3; }));
    // Five waiting less the three shown leaves two for the line, which also names the console's
    // address given to the banner.
    EXPECT_EQ(banner->moreText(), u"+2 more pending — see https://gateway.example/console → Agents");
    EXPECT_EQ(banner->tiles().at(0)->findChild<QLabel *>(u"pendingReason"_qs)->text(), u"\"Summarise the build logs\"");
    EXPECT_FALSE(banner->tiles().at(1)->findChild<QLabel *>(u"pendingReason"_qs));
    // Without a themed name the sentence uses the id, pend-2, and not the name "p". It is read
    // from the accessible name, which holds it as plain text.
    EXPECT_EQ(banner->tiles().at(1)->findChild<QLabel *>(u"pendingSentence"_qs)->accessibleName(),
              u"pend-2 wants access to Language model");
    saveShot(&pane, u"gw-pending-banner-pane.png"_qs);

    // Rejecting reports into the session; its failing report still resolves.
    testing::runTask(banner->tiles().at(0)->reject());
    ASSERT_EQ(reports.size(), 1);
    EXPECT_EQ(reports[0].machine, u"talvik");
    EXPECT_EQ(reports[0].session, u"worker-7");
    EXPECT_EQ(reports[0].agentId, u"pend-1");
    EXPECT_EQ(reports[0].themedNameOrId, u"Amber Heron");
    EXPECT_EQ(reports[0].serviceName, u"Language model");
    // Four are left: three tiles and one more. The next agent has moved up into the free place.
    ASSERT_TRUE(testing::waitUntil([&] { return banner->tiles().size() == 3 && banner->moreText().startsWith(u"+1 "); }));

    // A failed approval shows its text and leaves the agent.
    gateway.http().on(u"POST"_qs, u"/api/admin/agents/pend-2/approve"_qs, ScriptedReply::json(R"({"error":"nope"})", 409));
    PendingAgentTile *second = banner->tiles().at(0);
    // With pend-1 gone, the first tile is now pend-2, the agent whose approval was just scripted
    // to fail. The assertion keeps the steps below from acting on another agent.
    ASSERT_EQ(second->agent().agent.id, u"pend-2");
    testing::runTask(second->approve());
    EXPECT_EQ(second->errorText(), u"This does not match the state on the server: it already exists or was changed meanwhile. The service "
              u"gives as its reason: nope");
    // The tile is ready for another try after the failure.
    EXPECT_FALSE(second->busy());

    // Approvals down to three: no more line.
    testing::runTask(banner->tiles().at(1)->approve());
    ASSERT_TRUE(testing::waitUntil([&] { return banner->tiles().size() == 3 && banner->moreText().isEmpty(); }));
    saveShot(&pane, u"gw-pending-banner-three.png"_qs);
}

// A poll of the pending agents that fails is said with its retry, never
// hidden as if none waited: alone when no list came, over the last list
// (which may be out of date) when one did.
TEST_F(GatewayViewsFixture, PendingBannerSaysAFailedPoll)
{
    gateway.addPendingAgent(u"talvik"_qs, u"worker-7"_qs,
                            Json{{"id", "pend-1"}, {"name", "p"}, {"is_active", false}, {"created_at", iso(-60).toStdString()},
                                 {"pending_service_id", "claude-messages"}, {"pending_request_id", "req-p1"}});
    const QString path = u"/api/admin/agents/pending"_qs;
    const ScriptedReply down = ScriptedReply::json(R"({"error":"down"})", 503);
    // The two cases differ in when the failure starts: before the banner is made, or after it has
    // shown its list. The words differ accordingly, could not be loaded or could not be refreshed,
    // and so does the number of tiles left, 0 or 1.
    const struct
    {
        const char *name;
        bool listFirst;
        QString words;
        qsizetype tiles;
    } cases[] = {
        {"no list came", false, u"The pending agents could not be loaded ("_qs, 0},
        {"a list came", true, u"The pending agents could not be refreshed ("_qs, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the routes of the previous pass, so the first load of a case with a list can
        // succeed.
        gateway.http().clearRoutes();
        if (!c.listFirst)
            gateway.http().on(u"GET"_qs, path, down);
        // The pane and its banner end with the pass. That drops the watch and with it the list, so
        // the next case starts without one.
        QWidget pane;
        auto *column = new QVBoxLayout(&pane);
        auto *banner = new PendingAgentsBanner(providers, u"talvik"_qs, u"worker-7"_qs, {}, QString(), &pane);
        column->addWidget(banner);
        column->addStretch(1);
        pane.resize(800, 400);
        pane.show();
        if (c.listFirst) {
            ASSERT_TRUE(testing::waitUntil([&] { return banner->tiles().size() == 1; }));
            gateway.http().on(u"GET"_qs, path, down);
            // Asks at once for another poll of this machine and session, as the next one by itself
            // would come 30 seconds later.
            providers->pendingAgentsStreamProvider.invalidate({u"talvik"_qs, u"worker-7"_qs});
        }
        ASSERT_TRUE(testing::waitUntil([&] { return !banner->failureText().isEmpty(); }));
        EXPECT_TRUE(banner->failureText().startsWith(c.words)) << banner->failureText().toStdString();
        EXPECT_TRUE(banner->isVisibleTo(&pane));
        auto *failure = banner->findChild<QWidget *>(u"pendingAgentsFailure"_qs);
        ASSERT_TRUE(failure);
        EXPECT_TRUE(halvo_pluggable_ui::isFailureDisplay(failure));
        EXPECT_EQ(banner->tiles().size(), c.tiles);

        // Its retry, with the gateway answering, brings the list instead.
        gateway.http().clearRoutes();
        auto *retry = banner->findChild<QPushButton *>(u"pendingAgentsRetry"_qs);
        ASSERT_TRUE(retry);
        retry->click();
        // Both have to change: the failure is no longer shown and the agent has its tile again, or
        // for the first time.
        ASSERT_TRUE(testing::waitUntil([&] { return banner->failureText().isEmpty() && banner->tiles().size() == 1; }));
    }
}

TEST_F(GatewayViewsFixture, PendingBannerWithoutMachineStaysSilent)
{
    // A banner without a machine or a session has nothing to ask for and must send no request. The
    // third has both but no agents: it asks and stays hidden all the same.
    PendingAgentsBanner noMachine(providers, QString(), u"worker-7"_qs, {}, QString());
    PendingAgentsBanner noSession(providers, u"talvik"_qs, QString(), {}, QString());
    PendingAgentsBanner none(providers, u"talvik"_qs, u"idle"_qs, {}, QString());
    // A banner made after them, once answered, shows its agent: by then the
    // service has had all the three sent.
    gateway.addPendingAgent(u"talvik"_qs, u"worker-7"_qs,
                            Json{{"id", "pend-1"}, {"name", "p"}, {"is_active", false}, {"created_at", iso(-60).toStdString()},
                                 {"pending_service_id", "claude-messages"}, {"pending_request_id", "req-p1"}});
    PendingAgentsBanner marker(providers, u"talvik"_qs, u"worker-7"_qs, {}, QString());
    ASSERT_TRUE(testing::waitUntil([&] { return marker.tiles().size() == 1; }));
    QStringList queries;
    for (const testing::RecordedRequest &call : gateway.http().requestsTo(u"GET"_qs, u"/api/admin/agents/pending"_qs))
        queries.append(call.rawQuery);
    // The two requests may arrive in either order. Sorting makes the comparison depend on what was
    // asked and not on when.
    queries.sort();
    EXPECT_EQ(queries, (QStringList{u"machine=talvik&session=idle"_qs, u"machine=talvik&session=worker-7"_qs}))
        << "a banner without machine or session asked";
    EXPECT_TRUE(noMachine.isHidden());
    EXPECT_TRUE(noSession.isHidden());
    EXPECT_TRUE(none.tiles().isEmpty());
    // Hidden because its list is empty, not because it never asked: its query is among the two
    // above.
    EXPECT_TRUE(none.isHidden());
}

TEST_F(GatewayViewsFixture, ArtefactServesEveryGatewayView)
{
    // The container gives out the fixture's providers in place of those it would make itself, so
    // the views work on the lists and the gateway of this test.
    halvo_pluggable_ui::ProviderContainer container({gatewayProvidersProvider.overrideWithValue(providers)});
    auto artefact = GatewayAdminPlugins::asArtefact(clipboard);
    const auto views = artefact->views();
    // All six names are checked here, while the types below are checked for four of them.
    EXPECT_EQ(views.keys(), (QStringList{u"gw-agents"_qs, u"gw-dashboard"_qs, u"gw-grants"_qs, u"gw-requests"_qs,
                                         u"gw-services"_qs, u"gw-usage"_qs}));
    // Declared before the pointers, so it is destroyed after them. Each view is then deleted by
    // its pointer and leaves the parent's list of children; the other way round the parent would
    // delete them first and the pointers a second time.
    QWidget parent;
    std::unique_ptr<QWidget> agents(views.value(u"gw-agents"_qs)({container, &parent}, {}));
    std::unique_ptr<QWidget> grants(views.value(u"gw-grants"_qs)({container, &parent}, {}));
    std::unique_ptr<QWidget> services(views.value(u"gw-services"_qs)({container, &parent}, {}));
    std::unique_ptr<QWidget> usage(views.value(u"gw-usage"_qs)({container, &parent}, {}));
    // The casts give null for any other type, so each name must lead to its own screen.
    EXPECT_TRUE(qobject_cast<AgentsScreen *>(agents.get()));
    EXPECT_TRUE(qobject_cast<GrantsScreen *>(grants.get()));
    EXPECT_TRUE(qobject_cast<ServicesScreen *>(services.get()));
    EXPECT_TRUE(qobject_cast<UsageScreen *>(usage.get()));
}

// A confirmation of the gateway (approving, deleting, revoking) answers
// Return with the button that has the focus; where the focus is on no
// action, Cancel is the default.
TEST(GatewayConfirm, ReturnPressesTheFocusedButtonAndOtherwiseCancels)
{
    struct Case
    {
        const char *action;
        bool destructive;
        const char *focus; // the focused button; empty: the dialog itself
        bool confirmed;
    };
    // The fourth row presses Return on Cancel, the last two on the dialog itself. Only a focused
    // confirmAction may lead to true, whether the action is destructive or not.
    const Case cases[] = {
        {"Approve", false, "confirmAction", true}, {"Delete", true, "confirmAction", true},
        {"Revoke", true, "confirmAction", true},   {"Delete", true, "confirmCancel", false},
        {"Approve", false, "", false},             {"Revoke", true, "", false},
    };
    QWidget parent;
    parent.resize(600, 400);
    parent.show();
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.action) + " on " + (*c.focus ? c.focus : "the dialog"));
        // Empty until the confirmation is answered, which keeps "not yet" apart from false. It is
        // shared, so the detached task can still write to it if a failed assertion has ended the
        // test before.
        auto answer = std::make_shared<std::optional<bool>>();
        // The lambda captures nothing and takes its values as parameters, which the coroutine
        // copies into its own frame. Captures would belong to the lambda object, which is gone
        // after this statement while the coroutine still waits for an answer.
        halvo_log::runDetached([](QWidget *anchor, QString action, bool destructive,
                                  std::shared_ptr<std::optional<bool>> answer) -> QCoro::Task<void> {
            *answer = co_await gatewayConfirm(anchor, action + u"?"_qs, u"Sure?"_qs, action, destructive);
        }(&parent, QString::fromLatin1(c.action), c.destructive, answer));
        QDialog *dialog = nullptr;
        ASSERT_TRUE(testing::waitUntil([&] {
            dialog = parent.findChild<QDialog *>(u"gatewayConfirm"_qs);
            return dialog && dialog->isVisible();
        }));
        QWidget *focus = dialog;
        // An empty name leaves the focus on the dialog itself, the case in which Cancel is the
        // default.
        if (*c.focus)
            focus = dialog->findChild<QPushButton *>(QString::fromLatin1(c.focus));
        ASSERT_TRUE(focus);
        focus->setFocus(Qt::TabFocusReason);
        QTest::keyClick(focus, Qt::Key_Return);
        ASSERT_TRUE(testing::waitUntil([&] { return answer->has_value(); }));
        EXPECT_EQ(**answer, c.confirmed);
        // Waits until the answered dialog is deleted. The next pass looks for one of the same name
        // and must not find this one.
        ASSERT_TRUE(testing::waitUntil([&] { return !parent.findChild<QDialog *>(u"gatewayConfirm"_qs); }));
    }
}
