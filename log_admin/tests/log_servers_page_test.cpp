/*
 * Drives the log server page, its dialogs and the gated view through clicks, keys and menu actions
 * against scripted services. The fixture supplies the account service (auth), its session token,
 * the log service (logs) and the manager. Page and gate watch the same manager, so a choice made
 * in one shows in the other. Servers added before startManager are there from its first load;
 * later ones need a reload. Answers come asynchronously, so tests wait for a state before checking
 * it, and hold requests at the service where the state in between matters.
 */
#include "halvo_pluggable_ui/views/kit/message_bar.h"
#include "halvo_pluggable_ui/core/provider_container.h"
#include "kavra_admin/views/fleet_widgets.h"
#include "log_admin/plugins/log_admin_plugins.h"
#include "log_admin/views/add_log_server_dialog.h"
#include "log_admin/views/log_active_gate.h"
#include "log_admin/views/log_browser_view.h"
#include "log_admin/views/log_connections_page.h"
#include "log_admin/views/log_stats_view.h"
#include "log_view_test_support.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

using halvo_base::Json;
using halvo_pluggable_ui::MessageBar;
using kavra_admin::FleetTile;
using log_admin::AddLogServerDialog;
using log_admin::LogActiveGate;
using log_admin::LogConnectionsPage;
using namespace log_admin_test;
using testing::ScriptedReply;
using testing::waitUntil;

namespace {

const QString kDefaultUrl = u"https://log.halvo.example"_qs;

// The gate gets a factory rather than a finished view, because the client to show comes from
// whichever server is active. Without a parent the caller owns the returned gate.
LogActiveGate *statsGate(log_admin::LogConnectionManager &manager, QWidget *parent = nullptr)
{
    return new LogActiveGate(
        &manager,
        [](std::shared_ptr<log_admin::LogApiClient> client, QWidget *p) -> log_admin::LogServerView * {
            return new log_admin::LogStatsView(std::move(client), p);
        },
        parent);
}

// Hidden dialogs are skipped, since a closed one can still be a child of the page while a new one
// opens. If none appears in time this returns null after a mere EXPECT failure, so callers must
// ASSERT the result before using it.
AddLogServerDialog *openDialog(QWidget *page)
{
    AddLogServerDialog *dialog = nullptr;
    EXPECT_TRUE(waitUntil([&] {
        for (auto *candidate : page->findChildren<AddLogServerDialog *>()) {
            if (candidate->isVisible())
                dialog = candidate;
        }
        return dialog != nullptr;
    }));
    return dialog;
}

// No bar and a bar without text both read as an empty string, which is how the tests check that
// nothing was reported.
QString messageText(QWidget *anchor)
{
    MessageBar *bar = MessageBar::current(anchor);
    return bar ? bar->text() : QString();
}

// Fires the action directly, without opening the card's menu. ASSERT_TRUE needs a function
// returning void and leaves only this helper, so a missing action is recorded as a failure while
// the calling test runs on.
void trigger(QWidget *card, const QString &action)
{
    auto *found = card->findChild<QAction *>(action);
    ASSERT_TRUE(found) << action.toStdString();
    found->trigger();
}

} // namespace

TEST_F(LogAdminFixture, GatePlaceholdersFollowTheServersAndTheActiveOne)
{
    auto &manager = startManager();
    // Created before any server exists and kept through the whole test, so each placeholder below
    // comes from the gate following the manager and not from a new widget.
    std::unique_ptr<LogActiveGate> gate(statsGate(manager));
    gate->resize(800, 600);
    gate->show();
    EXPECT_EQ(shownTexts(gate.get(), u"placeholderTitle"_qs), QStringList{u"No log servers configured"_qs});
    EXPECT_EQ(shownTexts(gate.get(), u"placeholderHint"_qs),
              QStringList{u"Open the \"Log Servers\" tab to add one."_qs});
    saveScreenshot(gate.get(), u"log_gate_no_servers_800x600.png"_qs);

    addServer(u"Halvo"_qs);
    // A second address that answers nothing at once, on this machine: the
    // test never waits on a name lookup that outlives it.
    addServer(u"ORSK"_qs, u"https://127.0.0.1:1"_qs);
    // addServer only changes the service. The manager, and with it the gate, learns of the two
    // servers through this reload, and having servers does not make one active.
    testing::runTask(manager.reload());
    EXPECT_EQ(shownTexts(gate.get(), u"placeholderTitle"_qs), QStringList{u"No log server selected"_qs});
    EXPECT_EQ(shownTexts(gate.get(), u"placeholderHint"_qs),
              QStringList{u"Open the \"Log Servers\" tab and pick one."_qs});
    saveScreenshot(gate.get(), u"log_gate_none_selected_800x600.png"_qs);

    // Tapping a card opens the active view here and the gated views elsewhere.
    LogConnectionsPage page(&manager, kDefaultUrl);
    page.resize(1280, 800);
    page.show();
    const auto cards = shownWidgets<FleetTile>(&page, u"serverCard"_qs);
    ASSERT_EQ(cards.size(), 2);
    EXPECT_EQ(cards[0]->title()->text(), u"Halvo"_qs);
    saveScreenshot(&page, u"log_servers_list_1280x800.png"_qs);
    // The click goes to the page, but the gate is a separate widget: it gets its view only because
    // the page sets the active server in the shared manager.
    clickOn(cards[0]);
    EXPECT_TRUE(page.isActiveViewShown());
    EXPECT_EQ(shownTexts(&page, u"activeServerText"_qs), QStringList{u"\"Halvo\" is active"_qs});
    ASSERT_TRUE(gate->view());
    // The view must use the active connection's own client, not a second one made for the same
    // address.
    EXPECT_EQ(gate->view()->client(), manager.activeConnection()->apiClient());
    saveScreenshot(&page, u"log_servers_active_1280x800.png"_qs);
    page.resize(800, 600);
    saveScreenshot(&page, u"log_servers_active_800x600.png"_qs);

    // The same address keeps the view; the key press of going back deactivates.
    QPointer<log_admin::LogServerView> view = gate->view();
    // The QPointer turns null if the old view is destroyed. A view rebuilt by the reload would
    // therefore fail the comparison, even if it landed at the same memory address.
    testing::runTask(manager.reload());
    EXPECT_EQ(gate->view(), view);
    // The key goes to the active view's widget itself. Leaving clears the active id in the
    // manager, which brings back the page's list and makes the gate drop its view.
    QTest::keyClick(page.findChild<QWidget *>(u"activeServerView"_qs), Qt::Key_Left, Qt::AltModifier);
    EXPECT_FALSE(manager.activeId());
    EXPECT_FALSE(page.isActiveViewShown());
    EXPECT_FALSE(gate->view());
    EXPECT_EQ(shownTexts(gate.get(), u"placeholderTitle"_qs), QStringList{u"No log server selected"_qs});

    // Here the server is activated through the manager and not by a card, and the page must
    // follow, or there would be no back button to click. The button has to clear the active id
    // just as the key press did.
    manager.setActive(manager.connections().at(1)->id());
    clickOn(page.findChild<QToolButton *>(u"backToServers"_qs));
    EXPECT_FALSE(manager.activeId());
    page.resize(800, 600);
    saveScreenshot(&page, u"log_servers_list_800x600.png"_qs);
}

TEST_F(LogAdminFixture, ServerDialogNormalisesTestsAndRefusesIncompleteEntries)
{
    auto &manager = startManager();
    LogConnectionsPage page(&manager, kDefaultUrl);
    page.resize(800, 600);
    page.show();
    EXPECT_EQ(shownTexts(&page, u"placeholderTitle"_qs), QStringList{u"No Log Servers"_qs});
    // An empty page offers its own add button in the placeholder; the tests that start with
    // servers use addServerButton instead.
    clickOn(page.findChild<QPushButton *>(u"emptyAddServer"_qs));
    AddLogServerDialog *dialog = openDialog(&page);
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->windowTitle(), u"Add Log Server"_qs);
    auto *name = dialog->findChild<QLineEdit *>(u"serverName"_qs);
    auto *url = dialog->findChild<QLineEdit *>(u"serverUrl"_qs);
    auto *key = dialog->findChild<QLineEdit *>(u"serverKey"_qs);
    EXPECT_EQ(url->text(), kDefaultUrl);
    // An example: an emptied field reads as empty.
    EXPECT_EQ(url->placeholderText(), u"e.g. "_qs + kDefaultUrl);
    EXPECT_EQ(key->placeholderText(), u"halvolog_..."_qs);
    EXPECT_EQ(key->echoMode(), QLineEdit::Password);

    // Plain http is accepted, with the warning the vault dialog gives.
    auto *warning = dialog->findChild<QLabel *>(u"plainHttpWarning"_qs);
    ASSERT_TRUE(warning);
    EXPECT_FALSE(warning->isVisibleTo(dialog));
    // The scheme is recognised whatever its case, and the warning follows the text as it changes,
    // with no save or test in between.
    for (const QString &plain : {u"http://10.0.0.5:8080"_qs, u"HTTP://10.0.0.5:8080"_qs}) {
        url->setText(plain);
        EXPECT_TRUE(warning->isVisibleTo(dialog)) << plain.toStdString();
    }

    // An invalid address fails at once, without a request.
    url->setText(u"https://"_qs);
    testing::runTask(dialog->testConnection());
    EXPECT_EQ(dialog->testResult(), false);
    // The base address with two extra slashes must still pass the test, which also writes the
    // trimmed form back into the field.
    const QString healthy = logs.baseUrl().toString() + u"//"_qs;
    url->setText(healthy);
    testing::runTask(dialog->testConnection());
    EXPECT_EQ(dialog->testResult(), true);
    EXPECT_EQ(url->text(), logs.baseUrl().toString(QUrl::StripTrailingSlash));

    // Save without a key or a name does nothing.
    name->setText(u"  Halvo  "_qs);
    url->setText(u"logs.example.org/"_qs);
    // The key is still empty here, so the dialog must stay open. The next click has a key but no
    // name, and only the third has both.
    clickOn(dialog->findChild<QPushButton *>(u"saveButton"_qs));
    EXPECT_TRUE(dialog->isVisible());
    key->setText(u" halvolog_new "_qs);
    name->clear();
    clickOn(dialog->findChild<QPushButton *>(u"saveButton"_qs));
    EXPECT_TRUE(dialog->isVisible());
    name->setText(u"  Halvo  "_qs);
    clickOn(dialog->findChild<QPushButton *>(u"saveButton"_qs));
    EXPECT_EQ(url->text(), u"https://logs.example.org"_qs);
    ASSERT_TRUE(waitUntil([&] { return manager.connections().size() == 1; }));
    // The wait above has to come first, as last() needs a list that is not empty. The stored name
    // and key have lost the spaces typed around them, and the key lies in config as api_key, the
    // form a connection row is read from.
    const auto stored = auth.connections().last();
    EXPECT_EQ(stored["name"], "Halvo");
    EXPECT_EQ(stored["url"], "https://logs.example.org");
    EXPECT_EQ(stored["config"], (Json{{"api_key", "halvolog_new"}}));
    EXPECT_EQ(shownWidgets<FleetTile>(&page, u"serverCard"_qs).size(), 1);

    // Edit mode: current values, key hidden until the eye shows it.
    trigger(shownWidgets<FleetTile>(&page, u"serverCard"_qs).first(), u"editServer"_qs);
    AddLogServerDialog *edit = openDialog(&page);
    ASSERT_TRUE(edit);
    EXPECT_EQ(edit->windowTitle(), u"Edit Log Server"_qs);
    EXPECT_EQ(edit->findChild<QPushButton *>(u"saveButton"_qs)->text(), u"Save"_qs);
    auto *editKey = edit->findChild<QLineEdit *>(u"serverKey"_qs);
    EXPECT_EQ(editKey->text(), u"halvolog_new"_qs);
    EXPECT_EQ(editKey->echoMode(), QLineEdit::Password);
    // The stored key is already in the field; the button changes only how it is displayed.
    clickOn(edit->findChild<QToolButton *>(u"toggleKeyVisibility"_qs));
    EXPECT_EQ(editKey->echoMode(), QLineEdit::Normal);
    edit->findChild<QLineEdit *>(u"serverName"_qs)->setText(u"Renamed"_qs);
    saveScreenshot(edit, u"log_server_dialog_edit.png"_qs);
    clickOn(edit->findChild<QPushButton *>(u"saveButton"_qs));
    // The click only starts the write, so the new name in the manager's list is waited for.
    ASSERT_TRUE(waitUntil([&] { return manager.connections().first()->name() == u"Renamed"; }));
}

TEST_F(LogAdminFixture, WritesAndTestsReportInMessages)
{
    addServer(u"Halvo"_qs);
    // Nothing is expected to answer at this address, which gives the second card its failing
    // connection test.
    addServer(u"Gone"_qs, u"http://127.0.0.1:9"_qs);
    auto &manager = startManager();
    LogConnectionsPage page(&manager, kDefaultUrl);
    page.resize(800, 600);
    page.show();
    auto cards = shownWidgets<FleetTile>(&page, u"serverCard"_qs);
    ASSERT_EQ(cards.size(), 2);

    // The two tests run one after the other, and their messages differ, so the second wait cannot
    // be met by the text the first one left.
    trigger(cards[0], u"testServer"_qs);
    EXPECT_TRUE(waitUntil([&] { return messageText(&page) == u"Connection successful"; }));
    trigger(cards[1], u"testServer"_qs);
    EXPECT_TRUE(waitUntil([&] { return messageText(&page) == u"Connection failed"; }));

    // A refused add stays in its dialog, which says why, with everything
    // typed (the key included); the list keeps what it had.
    auth.http().on(u"POST"_qs, u"/me/connections"_qs, ScriptedReply::json(R"({"error":"quota reached"})", 403));
    clickOn(page.findChild<QToolButton *>(u"addServerButton"_qs));
    AddLogServerDialog *dialog = openDialog(&page);
    ASSERT_TRUE(dialog);
    QPointer<AddLogServerDialog> open(dialog);
    // Only name and key are typed; the address keeps the default the dialog starts with.
    dialog->findChild<QLineEdit *>(u"serverName"_qs)->setText(u"Third"_qs);
    dialog->findChild<QLineEdit *>(u"serverKey"_qs)->setText(u"halvolog_third"_qs);
    // Holding the POST at the service makes the time between click and answer observable. Without
    // it the refusal could arrive before the checks that the dialog is open and saving.
    auth.http().holdWhere([](const testing::RecordedRequest &request) { return request.method == u"POST"_qs; });
    clickOn(dialog->findChild<QPushButton *>(u"saveButton"_qs));
    ASSERT_TRUE(waitUntil([&] { return auth.http().held().size() == 1; }));
    // The guard pointer is tested before the dialog is touched, because a dialog that closed too
    // early may already be deleted.
    ASSERT_TRUE(open && open->isVisible()) << "closed before its save ended";
    EXPECT_TRUE(dialog->isSaving());
    // Lets the held request go on to its scripted 403 answer, which ends the saving state awaited
    // below.
    auth.http().release();
    auto *failure = dialog->findChild<QLabel *>(u"saveFailure"_qs);
    ASSERT_TRUE(waitUntil([&] { return open && !open->isSaving(); }));
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(failure->isVisible());
    // The text has three parts: which write failed, a general sentence for the kind of refusal,
    // and the error text from the service's answer.
    EXPECT_EQ(failure->text(),
              u"Add failed: The service refused the request. The service gives as its reason: quota reached"_qs);
    EXPECT_EQ(dialog->findChild<QLineEdit *>(u"serverName"_qs)->text(), u"Third"_qs);
    EXPECT_EQ(dialog->findChild<QLineEdit *>(u"serverKey"_qs)->text(), u"halvolog_third"_qs);
    EXPECT_EQ(manager.connections().size(), 2);
    clickOn(dialog->findChild<QPushButton *>(u"cancelButton"_qs));
    // Deleted and merely hidden both count as closed.
    ASSERT_TRUE(waitUntil([&] { return !open || !open->isVisible(); }));

    // Delete asks first; cancelling keeps the server.
    trigger(cards[1], u"deleteServer"_qs);
    QWidget *confirm = nullptr;
    // The lambda assigns and tests in one step: it stores what it found in confirm, and a null
    // result keeps the wait going.
    ASSERT_TRUE(waitUntil([&] { return (confirm = page.findChild<QWidget *>(u"deleteLogServerDialog"_qs)); }));
    EXPECT_EQ(shownTexts(confirm, u"deleteText"_qs), QStringList{u"Remove \"Gone\" connection?"_qs});
    clickOn(confirm->findChild<QPushButton *>(u"cancelDelete"_qs));
    // That nothing was removed leaves no state to wait for, so the events the click has queued are
    // run before counting.
    QApplication::processEvents();
    EXPECT_EQ(manager.connections().size(), 2);

    auth.http().on(u"DELETE"_qs, u"/me/connections/"_qs + manager.connections().at(1)->id(),
                   ScriptedReply::json(R"({"error":"locked"})", 409));
    // The tiles are looked up again, as pointers taken before the earlier steps may not be those
    // now shown.
    cards = shownWidgets<FleetTile>(&page, u"serverCard"_qs);
    trigger(cards[1], u"deleteServer"_qs);
    // The dialog cancelled before has the same object name and may still exist, so being found is
    // not enough: it must also be visible.
    ASSERT_TRUE(waitUntil([&] {
        confirm = page.findChild<QWidget *>(u"deleteLogServerDialog"_qs);
        return confirm && confirm->isVisible();
    }));
    clickOn(confirm->findChild<QPushButton *>(u"confirmDelete"_qs));
    EXPECT_TRUE(waitUntil([&] { return messageText(&page)
                                   == u"Delete failed: This does not match the state on the server: it already exists or was "
                                      u"changed meanwhile. The service gives as its reason: locked"; }));
    EXPECT_EQ(manager.connections().size(), 2);

    // Without a session every write fails with the manager's text.
    token.clear();
    // The token was cleared after the manager started, and the failure expected below shows that
    // the manager uses the fixture's present token for a write, not a copy from its start.
    cards = shownWidgets<FleetTile>(&page, u"serverCard"_qs);
    trigger(cards[0], u"deleteServer"_qs);
    ASSERT_TRUE(waitUntil([&] {
        confirm = page.findChild<QWidget *>(u"deleteLogServerDialog"_qs);
        return confirm && confirm->isVisible();
    }));
    clickOn(confirm->findChild<QPushButton *>(u"confirmDelete"_qs));
    EXPECT_TRUE(waitUntil([&] {
        return messageText(&page) == u"Delete failed: No halvo_auth session token \u2014 log in first.";
    }));
}

// A confirmed delete goes out once: while it waits at the service the cards'
// menus wait, and the delete asked for again asks nothing and sends nothing.
TEST_F(LogAdminFixture, ADeleteAskedForAgainWhileItRunsSendsOnce)
{
    const QString id = addServer(u"Halvo"_qs);
    addServer(u"Other"_qs);
    auto &manager = startManager();
    LogConnectionsPage page(&manager, kDefaultUrl);
    page.resize(800, 600);
    page.show();
    // Looks the tile up anew on each call, so a list rebuilt in between leaves no stale pointer.
    // It finds the tile by accessible name and not by position.
    const auto card = [&] {
        for (FleetTile *shown : shownWidgets<FleetTile>(&page, u"serverCard"_qs))
            if (shown->accessibleName() == u"Halvo"_qs)
                return shown;
        // The cast gives both returns the type FleetTile *, which the deduced return type of the
        // lambda requires. trigger() uses the card without a null check, so the Halvo tile must be
        // on the page whenever askAndConfirm runs.
        return static_cast<FleetTile *>(nullptr);
    };
    // The dialog is optional here, not asserted: the first round must bring it up, while the
    // second is expected to find none and then does nothing.
    const auto askAndConfirm = [&] {
        trigger(card(), u"deleteServer"_qs);
        QWidget *confirm = page.findChild<QWidget *>(u"deleteLogServerDialog"_qs);
        if (confirm && confirm->isVisible())
            clickOn(confirm->findChild<QPushButton *>(u"confirmDelete"_qs));
    };
    const QString path = u"/me/connections/"_qs + id;
    // Has to be set before the first confirmation, or the delete could finish and leave no running
    // delete to ask against.
    auth.http().holdWhere([](const testing::RecordedRequest &r) { return r.method == u"DELETE"_qs; });
    askAndConfirm();
    ASSERT_TRUE(waitUntil([&] { return auth.http().held().size() == 1; }));
    // The menu of the other server is disabled too, not just that of the one being deleted.
    for (FleetTile *each : shownWidgets<FleetTile>(&page, u"serverCard"_qs))
        EXPECT_FALSE(each->findChild<QToolButton *>(u"serverMenu"_qs)->isEnabled());
    // The action is triggered past the disabled menu button, so this checks that the page itself
    // ignores the request and does not merely rely on the button.
    askAndConfirm();
    auth.http().release();
    ASSERT_TRUE(waitUntil([&] { return manager.connections().size() == 1; }));
    // Counted only after the release and after the list has shrunk, so the first delete has run
    // its course. The count covers the whole test: a second request to this path would make it 2.
    EXPECT_EQ(auth.http().requestsTo(u"DELETE"_qs, path).size(), 1);
    EXPECT_EQ(messageText(&page), QString()) << "a second delete failed";
}

// A delete that finds the server gone already (an earlier delete whose
// answer was lost, the client started anew): the service's "not there" is
// looked into, the server leaves the list, also of the page opened again,
// and no failure is said.
TEST_F(LogAdminFixture, ADeleteOfAServerGoneAlreadyTakesItOffTheList)
{
    const QString id = addServer(u"Halvo"_qs);
    addServer(u"Other"_qs);
    auto &manager = startManager();
    // Held by a unique_ptr so that the page can be replaced by a new one further down while the
    // manager lives on.
    auto page = std::make_unique<LogConnectionsPage>(&manager, kDefaultUrl);
    page->resize(800, 600);
    page->show();
    // Deletes through the client, past the manager, which therefore still lists both servers. The
    // assertion after it confirms that starting point, without which the delete below would test
    // nothing.
    testing::runTask(authClient->deleteConnection(token, id));
    ASSERT_EQ(manager.connections().size(), 2);
    FleetTile *halvo = nullptr;
    for (FleetTile *shown : shownWidgets<FleetTile>(page.get(), u"serverCard"_qs))
        if (shown->accessibleName() == u"Halvo"_qs)
            halvo = shown;
    ASSERT_TRUE(halvo);
    trigger(halvo, u"deleteServer"_qs);
    QWidget *confirm = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        confirm = page->findChild<QWidget *>(u"deleteLogServerDialog"_qs);
        return confirm && confirm->isVisible();
    }));
    clickOn(confirm->findChild<QPushButton *>(u"confirmDelete"_qs));
    // The list shrinks although the service no longer had the server to delete: the manager takes
    // "gone already" as the wanted result.
    ASSERT_TRUE(waitUntil([&] { return manager.connections().size() == 1; }));
    EXPECT_EQ(messageText(page.get()), QString()) << "a delete found done was said as failed";
    // The new page is built before the assignment destroys the old one. It gets no reload, so its
    // single card comes from what the manager holds, not from the old page's state.
    page = std::make_unique<LogConnectionsPage>(&manager, kDefaultUrl);
    page->show();
    EXPECT_EQ(shownWidgets<FleetTile>(page.get(), u"serverCard"_qs).size(), 1);
}

TEST_F(LogAdminFixture, LoadFailureShowsOnlyWhileNoServerIsHeld)
{
    // Scripted before startManager, because the manager's first load already has to fail.
    auth.http().on(u"GET"_qs, u"/me/connections"_qs, ScriptedReply::json(R"({"error":"down"})", 503));
    auto &manager = startManager();
    LogConnectionsPage page(&manager, kDefaultUrl);
    page.resize(800, 600);
    page.show();
    EXPECT_EQ(shownTexts(&page, u"serversErrorText"_qs), QStringList{u"The service is not available right now."_qs});
    saveScreenshot(&page, u"log_servers_error_800x600.png"_qs);

    // Scripting the same route again replaces its answer, so the retry gets a list with one
    // server.
    auth.http().on(u"GET"_qs, u"/me/connections"_qs,
                   ScriptedReply::json(R"({"connections":[{"id":"c1","name":"Halvo","url":"https://h"}]})"));
    clickOn(page.findChild<QPushButton *>(u"retryButton"_qs));
    ASSERT_TRUE(waitUntil([&] { return manager.connections().size() == 1; }));
    auth.http().on(u"GET"_qs, u"/me/connections"_qs, ScriptedReply::json(R"({"error":"down"})", 503));
    // A failed reload sets the error but keeps the servers held. The page shows the error text
    // only when it has no cards to show, so here the card stays and the text is absent.
    testing::runTask(manager.reload());
    EXPECT_TRUE(manager.error());
    EXPECT_EQ(shownWidgets<FleetTile>(&page, u"serverCard"_qs).size(), 1);
    EXPECT_TRUE(shownTexts(&page, u"serversErrorText"_qs).isEmpty());
}

TEST_F(LogAdminFixture, ArtefactOffersItsFourViews)
{
    auto &manager = startManager();
    const auto artefact = log_admin::LogAdminPlugins::asArtefact(&manager, kDefaultUrl);
    EXPECT_EQ(artefact->artefactId(), u"velmora.infrastructure.halvo_log_admin"_qs);
    const auto views = artefact->views();
    // The whole list of ids is compared, so an added, lost or renamed view fails here.
    EXPECT_EQ(QStringList(views.keys()),
              (QStringList{u"log-browser"_qs, u"log-servers"_qs, u"log-sessions"_qs, u"log-stats"_qs}));
    halvo_pluggable_ui::ProviderContainer providers;
    // The map holds functions that build a view on demand. The unique_ptr owns the widget and,
    // being declared after providers, destroys it first.
    std::unique_ptr<QWidget> servers(
        views.value(u"log-servers"_qs)(halvo_pluggable_ui::BuildContext{providers, nullptr}, {}));
    EXPECT_TRUE(qobject_cast<LogConnectionsPage *>(servers.get()));
}

// A server carries no time of its own: after an add whose answer did not
// come, saving again takes no server that stood before the add went out (an
// identical one added earlier) for the one it may have stored.
TEST_F(LogAdminFixture, SavingAgainAfterNoAnswerTakesNoServerThatStoodBefore)
{
    // The twin of the server typed in below: it stands before the first add goes out and must not
    // be mistaken for that add's result.
    addServer(u"Halvo"_qs);
    auto &manager = startManager();
    LogConnectionsPage page(&manager, kDefaultUrl);
    page.resize(800, 600);
    page.show();
    // Counts the add requests the service has received. A request is already counted when the
    // failure rule looks at it, so the first POST sees 1 and is dropped, while the second sees 2
    // and passes.
    const auto posts = [&] { return auth.http().requestsTo(u"POST"_qs, u"/me/connections"_qs).size(); };
    // The first add is read and cut off before the service stores it.
    auth.http().failWhere([&](const testing::RecordedRequest &r) { return r.method == u"POST"_qs && posts() == 1; },
                          ScriptedReply::dropped());

    clickOn(page.findChild<QToolButton *>(u"addServerButton"_qs));
    AddLogServerDialog *dialog = openDialog(&page);
    ASSERT_TRUE(dialog);
    QPointer<AddLogServerDialog> open(dialog);
    dialog->findChild<QLineEdit *>(u"serverName"_qs)->setText(u"Halvo"_qs);
    dialog->findChild<QLineEdit *>(u"serverUrl"_qs)->setText(logs.baseUrl().toString());
    dialog->findChild<QLineEdit *>(u"serverKey"_qs)->setText(kKey);
    clickOn(dialog->findChild<QPushButton *>(u"saveButton"_qs));
    auto *failure = dialog->findChild<QLabel *>(u"saveFailure"_qs);
    // The guard pointer comes first in the condition, so neither the dialog nor its label is
    // touched once the dialog is gone.
    ASSERT_TRUE(waitUntil([&] { return open && !open->isSaving() && failure->isVisible(); }));
    // A lost answer does not tell whether the server was stored, so the text must leave that open.
    // The single POST counted next shows that the dialog does not send again by itself.
    EXPECT_TRUE(failure->text().contains(u"may have been saved"_qs)) << failure->text().toStdString();
    EXPECT_EQ(posts(), 1);
    EXPECT_EQ(auth.connections().size(), 1);

    // The second save must send a new POST. Had the older twin passed for the lost add, the count
    // would stay at 1 and the service would keep one server instead of two.
    clickOn(dialog->findChild<QPushButton *>(u"saveButton"_qs));
    ASSERT_TRUE(waitUntil([&] { return posts() == 2; }));
    EXPECT_TRUE(waitUntil([&] { return auth.connections().size() == 2 && manager.connections().size() == 2; }));
}
