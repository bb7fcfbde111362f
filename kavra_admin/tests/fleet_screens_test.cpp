/*
 * Drives the fleet screens (machines tree, tmux pane, scheduler, fleet log) as real Qt widgets
 * against a fake coordinator service, and checks what they show and which requests they send. The
 * fixture seeds the fake with machines, sessions and windows, a derived fixture adds scheduled
 * tasks and runs, and services() ties a screen to the fake client and to lists that record its
 * callbacks. A test shows a widget, waits for a condition, clicks tiles and buttons found by
 * object name, then reads the labels, the recorded requests and the uploaded log entries. Routes
 * scripted during a test stand in for failing, held or dropped answers until they are cleared or
 * replaced. Widgets are rebuilt as data arrives, so waiting comes before looking them up, and a
 * pointer from before a reload should not be used after it.
 */
#include "halvo_log/fakes/scoped_error_reporter.h"
#include "halvo_log/services/detached_task.h"
#include "halvo_log_views/views/error_dialog.h"
#include "halvo_pluggable_ui/core/current_context.h"
#include "halvo_pluggable_ui/views/shell/pluggable_app.h"
#include "kavra_admin/plugins/kavra_admin_plugins.h"
#include "kavra_admin/services/kavra_api_client.h"
#include "kavra_admin/state/tmux_overlay_store.h"
#include "kavra_admin/views/fleet_log_view.h"
#include "halvo_pluggable_ui/views/kit/page_bar.h"
#include "halvo_pluggable_ui/views/kit/unsaved_work.h"
#include "kavra_admin/views/fleet_widgets.h"
#include "kavra_admin/views/machines_screen.h"
#include "kavra_admin/views/scheduler_view.h"
#include "kavra_admin/views/tmux_pane_screen.h"
#include "kavra_admin/views/tmux_pane_view.h"
#include "kavra_admin/views/tmux_status_line.h"
#include "platform/fakes/fake_platform.h"
#include "platform/net/failure_words.h"
#include "testing/closing_ways.h"
#include "testing/fake_coordinator_service.h"
#include "testing/json_reply.h"
#include "testing/run_task.h"
#include "testing/shown_text.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using halvo_base::Json;
using namespace kavra_admin;
using testing::FakeCoordinatorService;
using testing::FakeHttpService;
using testing::ScriptedReply;
using testing::waitUntil;

namespace {

// Finds the descendants of type T, with the given object name or with any name when it is null,
// that are visible as seen from root. isVisibleTo() stops its walk upwards at a window, so an open
// dialog that is a child of root counts by its own state. The result follows the widget tree, and
// tests index into it: switch 1 belongs to the second task row.
template <typename T>
QList<T *> shown(QWidget *root, const QString &name = {})
{
    QList<T *> out;
    for (T *widget : root->findChildren<T *>(name)) {
        if (widget->isVisibleTo(root) && !widget->isHidden())
            out.append(widget);
    }
    return out;
}

// Reads the titles in tree order, so comparing with a list checks the rows, their order and that
// there are no further ones. An empty list can also mean that the rows are not built yet, so wait
// for the data first.
QStringList tileTitles(QWidget *root, const QString &name)
{
    QStringList titles;
    for (FleetTile *tile : shown<FleetTile>(root, name))
        titles.append(tile->title()->text());
    return titles;
}

// Matches the text a title shows at this moment, exactly, and returns the first hit. Without a hit
// it records a failure that names the title and returns null, which click() then reports as well
// instead of crashing.
FleetTile *tileTitled(QWidget *root, const QString &name, const QString &title)
{
    for (FleetTile *tile : shown<FleetTile>(root, name)) {
        if (tile->title()->text() == title)
            return tile;
    }
    ADD_FAILURE() << "no " << name.toStdString() << " titled " << title.toStdString();
    return nullptr;
}

void click(QWidget *widget)
{
    // A fatal assertion leaves this helper alone, not the test that called it. With a null widget
    // the click is skipped, the test is marked as failed and its next line still runs.
    ASSERT_TRUE(widget);
    QTest::mouseClick(widget, Qt::LeftButton, {}, QPoint(4, 4));
}

// Renders the widget to a picture in the folder set at build time. Nothing compares the pixels: a
// test fails here just when the file cannot be written, and even then it goes on.
void saveShot(QWidget *widget, const QString &name)
{
    const QString folder = QStringLiteral(HALVO_SCREENSHOT_DIR);
    QDir().mkpath(folder);
    EXPECT_TRUE(widget->grab().save(folder + u'/' + name));
}

// Builds one tmux window as the service lists it, with the pane id made from the name: "claude"
// gives "%claude". An empty command leaves the key out altogether, as for "deploy", so the screens
// also meet a window without one. Both pointers must be non-null, since the first character is
// read.
Json agent(const char *name, const char *command = "")
{
    Json window{{"name", name}, {"pane_id", std::string("%") + name}};
    if (*command)
        window["current_command"] = command;
    return window;
}

// Holds the fake services and the records of what the screens asked of their host. Member order
// matters: the client takes its address from the fleet and the reporter refers to the log service,
// so both services are declared first and destroyed last. The callbacks capture this fixture, so a
// screen must not call them after the test has ended.
class FleetScreens : public ::testing::Test
{
protected:
    // The seed covers the cases a pick can meet. The first machine, alpha, has one session with
    // one window, so a screen can go straight to a pane. On beta, "main" has two windows, "ops"
    // one and "empty" none. Tests rely on these names, counts and this order, so a change here
    // shows up in many expectations.
    FleetScreens()
    {
        fleet.addMachine(u"alpha"_qs);
        fleet.setMachineStatus(u"alpha"_qs, u"online"_qs);
        fleet.addSession(u"alpha"_qs, u"dev"_qs, {agent("claude", "node")}, true);
        fleet.addMachine(u"beta"_qs);
        fleet.addSession(u"beta"_qs, u"main"_qs, {agent("claude", "node"), agent("codex", "zsh")}, true);
        fleet.addSession(u"beta"_qs, u"ops"_qs, {agent("deploy")});
        fleet.addSession(u"beta"_qs, u"empty"_qs, {});
    }

    // Each call builds a new overlay store and a new context notifier, so screens made from two
    // calls do not share those. They do share the client, the platform fakes and the recording
    // lists of the fixture.
    FleetScreenServices services()
    {
        FleetScreenServices s;
        // The last entry, the file picker for uploads, does nothing and never calls back, so in
        // these tests no picked file arrives.
        s.pane = {client, platform.preferences, platform.clipboard, std::make_shared<TmuxOverlayStore>(),
                  std::make_shared<halvo_pluggable_ui::CurrentContextNotifier>(),
                  [](QWidget *, TmuxUploadSource, std::function<void(TmuxPickedFile)>) {}};
        // The texts are taken by value because a coroutine keeps its parameters in its own frame,
        // while references could dangle after a suspension. The body has no co_await, so the text
        // is recorded before the task reports "sent". The optional time is not recorded.
        s.host.onSendToCoordinator = [this](QString text, QString machine, QString session, QString window,
                                            std::optional<QDateTime>) -> QCoro::Task<CoordinatorSendResult> {
            coordinatorTexts.append({text, machine, session, window});
            co_return CoordinatorSendResult::sent;
        };
        s.host.pendingBannerBuilder = [this](QWidget *parent, QString machine, QString session) {
            bannerFor.append(machine + u':' + session);
            auto *banner = new QLabel(u"No agents waiting for approval"_qs, parent);
            banner->setObjectName(u"pendingBanner"_qs);
            banner->setContentsMargins(16, 8, 16, 8);
            return banner;
        };
        // A call without a machine is written down as "(none)", so a test can tell it from a call
        // that did not happen, which leaves the list empty.
        s.host.openOutbox = [this](QWidget *, std::optional<QString> machine) {
            outboxOpened.append(machine.value_or(u"(none)"_qs));
        };
        s.host.menuButton = [](QWidget *parent) {
            auto *button = new QToolButton(parent);
            button->setObjectName(u"menuButton"_qs);
            button->setText(u"Menü"_qs);
            return button;
        };
        return s;
    }

    // Counts the window requests for one session of a machine. The path is the same for all
    // sessions of a machine, so the session is told apart by its query item; each comparison adds
    // 1 or 0.
    qsizetype agentRequests(const QString &machine, const QString &session)
    {
        qsizetype n = 0;
        for (const auto &r : fleet.http().requestsTo(u"GET"_qs, u"/api/"_qs + machine + u"/tmux/agents"_qs))
            n += r.query().queryItemValue(u"session"_qs) == session;
        return n;
    }

    // Must stay above the client, whose initialiser asks it for its base URL.
    FakeCoordinatorService fleet;
    // Declared before the reporter, which is constructed with it, so that it still exists while
    // the reporter is destroyed.
    FakeHttpService logService;
    halvo_log::ScopedErrorReporter reporter{logService};
    std::shared_ptr<KavraApiClient> client = std::make_shared<KavraApiClient>(fleet.baseUrl().toString(), u"k"_qs);
    platform::FakePlatform platform;
    // One entry per text handed to the coordinator, in the order text, machine, session, window.
    QList<QStringList> coordinatorTexts;
    QStringList bannerFor;
    QStringList outboxOpened;
};

// Walks the wide layout from the first load to a failed reload: the tree on the left, the pane of
// the chosen window beside it. It also pins what is picked without a click (a sole session and its
// sole window) and what is left to the user (one of several windows).
TEST_F(FleetScreens, WideTreeShowsThePaneBesideIt)
{
    MachinesScreen screen(services());
    // 1280 pixels give the layout with tree and pane side by side; the narrow tests use 720 for
    // the tree alone.
    screen.resize(1280, 760);
    screen.show();
    // Nothing is counted while the list is on its way.
    EXPECT_TRUE(screen.isLoading());
    // An empty text, not "0 machines": a count would claim that the list had been read.
    EXPECT_EQ(screen.findChild<QLabel *>(u"machineCount"_qs)->text(), QString());
    // The first machine opens; its single session and window open the pane.
    ASSERT_TRUE(waitUntil([&] { return screen.paneView() && screen.paneView()->snapshotText(); }));
    EXPECT_TRUE(screen.isWide());
    EXPECT_EQ(screen.findChild<QLabel *>(u"machineCount"_qs)->text(), u"2 machines"_qs);
    EXPECT_EQ(tileTitles(&screen, u"machineRow"_qs), (QStringList{u"alpha"_qs, u"beta"_qs}));
    // The fixture set alpha to "online" and gave beta no status, and a machine without one is
    // shown as offline. That makes one icon of each kind.
    EXPECT_EQ(shown<QLabel>(&screen, u"onlineIcon"_qs).size(), 1);
    EXPECT_EQ(shown<QLabel>(&screen, u"offlineIcon"_qs).size(), 1);
    TmuxPaneView *pane = screen.paneView();
    EXPECT_EQ(pane->machine(), u"alpha"_qs);
    EXPECT_EQ(pane->target(), u"dev:claude"_qs);
    EXPECT_EQ(screen.findChild<QWidget *>(u"machineTreeState"_qs)->width(), MachinesScreen::kTreeWidth);
    // The pane's top left corner is mapped into the screen's coordinates, so this checks that it
    // starts right of the tree and does not lie under it.
    EXPECT_GE(pane->mapTo(&screen, QPoint(0, 0)).x(), MachinesScreen::kTreeWidth);

    // Text for the coordinator names the machine, session and window shown.
    pane->setSendToCoordinator(true);
    pane->findChild<QPlainTextEdit *>(u"composer"_qs)->setPlainText(u"status?"_qs);
    testing::runTask(pane->send());
    // Fatal, because the next line takes the first entry, which an empty list does not have.
    ASSERT_EQ(coordinatorTexts.size(), 1);
    EXPECT_EQ(coordinatorTexts.first(), (QStringList{u"status?"_qs, u"alpha"_qs, u"dev"_qs, u"claude"_qs}));

    click(screen.findChild<QToolButton *>(u"outboxButton"_qs));
    // The tree's outbox button names no machine, although alpha is selected at this point.
    EXPECT_EQ(outboxOpened, QStringList{u"(none)"_qs});

    // Another machine: its sessions, a session with several windows lists
    // them, and a chosen window takes the pane's place.
    click(tileTitled(&screen, u"machineRow"_qs, u"beta"_qs));
    // This wait means beta's answer only if choosing a machine empties the sessions at once, since
    // alpha's would satisfy it too. The titles checked below tell the two apart: alpha has just
    // "dev".
    ASSERT_TRUE(waitUntil([&] { return screen.sessions().has_value(); }));
    EXPECT_EQ(screen.paneView(), nullptr);
    EXPECT_EQ(tileTitles(&screen, u"sessionRow"_qs), (QStringList{u"main"_qs, u"ops"_qs, u"empty"_qs}));
    click(tileTitled(&screen, u"sessionRow"_qs, u"main"_qs));
    ASSERT_TRUE(waitUntil([&] { return screen.windows().has_value(); }));
    EXPECT_EQ(tileTitles(&screen, u"windowRow"_qs), (QStringList{u"claude"_qs, u"codex"_qs}));
    // With two windows the screen does not choose for the user; "ops" further down has one, and
    // there it does.
    EXPECT_FALSE(screen.selectedWindow().has_value());
    click(tileTitled(&screen, u"windowRow"_qs, u"codex"_qs));
    // Tests for the pane first, because there is none between the click and its creation, and then
    // for the snapshot, so that the picture saved below shows the terminal's text.
    ASSERT_TRUE(waitUntil([&] { return screen.paneView() && screen.paneView()->snapshotText(); }));
    EXPECT_EQ(screen.paneView()->target(), u"main:codex"_qs);
    saveShot(&screen, u"machines-wide.png"_qs);

    // A session with one window shows no window rows; its window opens.
    click(tileTitled(&screen, u"sessionRow"_qs, u"ops"_qs));
    // Comparing the optional with a string is false while nothing is selected, so no separate
    // has_value() is needed.
    ASSERT_TRUE(waitUntil([&] { return screen.selectedWindow() == u"deploy"_qs; }));
    EXPECT_TRUE(tileTitles(&screen, u"windowRow"_qs).isEmpty());

    // A failed machine list shows its text and "Retry" in place of the list
    // and its count; the machine chosen stays.
    fleet.http().on(u"GET"_qs, u"/api/machines"_qs, ScriptedReply::text("fleet down", 503));
    click(screen.findChild<QToolButton *>(u"reloadMachines"_qs));
    auto *state = screen.findChild<FleetLoadState *>(u"machineTreeState"_qs);
    ASSERT_TRUE(waitUntil([&] { return state->isErrorShown(); }));
    // The service's own text, "fleet down", does not appear. The second line is the general
    // wording for the status 503.
    EXPECT_EQ(state->errorText(), u"Failed to load machines.\nThe service is not available right now."_qs);
    EXPECT_EQ(screen.findChild<QLabel *>(u"machineCount"_qs)->text(), QString());
    // The failed reload emptied the list on screen but not the choice, so the user is still on
    // beta after a retry.
    EXPECT_EQ(screen.selectedMachine()->name, u"beta"_qs);
}

// The terminal composer's draft is the user's work past its pane: a tap on
// another machine's window replaces the pane and keeps the draft with the
// mark of a send that may have run, and the window opened again shows both
// (the same text goes again only after "Send anyway"). Where the tree stands
// alone, the pane's page asks before its arrow or Escape drops the draft;
// "Verwerfen" drops it.
TEST_F(FleetScreens, TheComposersDraftOutlivesItsPaneAndLeavingItsPageAsks)
{
    // The screen sits in a shell of its own here, so that the keeper of unsaved work is an
    // ancestor's child and outlives the panes that come and go inside the screen.
    QWidget shell;
    auto *work = new halvo_pluggable_ui::UnsavedWork(&shell);
    new QVBoxLayout(&shell);
    FleetScreenServices s = services();
    int handed = 0;
    // Replaces the recording callback of the fixture with one that counts and then fails, as a
    // server would that took the text and gave no answer.
    s.host.onSendToCoordinator = [&handed](QString, QString, QString, QString,
                                           std::optional<QDateTime>) -> QCoro::Task<CoordinatorSendResult> {
        ++handed;
        throw platform::WordedError("timed out",
                                    platform::Words(u"Keine Antwort."_qs, u"The server did not answer."_qs), true);
        // Not reached, yet needed: co_return is what makes this lambda a coroutine. Without it the
        // body would be an ordinary function, and the exception would fly out of the call itself
        // instead of being kept in the task for whoever awaits it.
        co_return CoordinatorSendResult::sent;
    };
    auto *screen = new MachinesScreen(s, &shell);
    shell.layout()->addWidget(screen);
    shell.resize(1280, 760);
    shell.show();
    // The draft is kept under machine, session and window: alpha, dev and claude here. The same
    // key is looked up while the pane exists, after it was replaced and after the draft was
    // dropped.
    const QString key = u"terminal:alpha/dev/claude"_qs;
    ASSERT_TRUE(waitUntil([&] { return screen->paneView() && screen->paneView()->target() == u"dev:claude"; }));
    // Looked up anew on each use, because choosing another window replaces the pane and its
    // composer with it. A stored pointer would dangle after the first switch. There must be a pane
    // when this is called.
    const auto composer = [&] { return screen->paneView()->findChild<QPlainTextEdit *>(u"composer"_qs); };
    screen->paneView()->setSendToCoordinator(true);
    composer()->setFocus();
    // Sent as key presses, not set as text, so that the editor holds input of the user; isTyped()
    // is checked on this very draft after the pane has been replaced and opened again.
    QTest::keyClicks(composer(), u"make deploy"_qs);
    click(screen->paneView()->findChild<QPushButton *>(u"sendButton"_qs));
    // Two conditions, because the counter rises at the start of the callback while the pane is
    // still sending. Once isSending() is false, the failure has been dealt with.
    ASSERT_TRUE(waitUntil([&] { return handed == 1 && !screen->paneView()->isSending(); }));
    ASSERT_TRUE(work->find(key));

    // Another machine's window takes the pane's place; the draft stays.
    click(tileTitled(screen, u"machineRow"_qs, u"beta"_qs));
    ASSERT_TRUE(waitUntil([&] { return screen->sessions().has_value(); }));
    click(tileTitled(screen, u"sessionRow"_qs, u"main"_qs));
    ASSERT_TRUE(waitUntil([&] { return screen->windows().has_value(); }));
    click(tileTitled(screen, u"windowRow"_qs, u"codex"_qs));
    ASSERT_TRUE(waitUntil([&] { return screen->paneView() && screen->paneView()->target() == u"main:codex"; }));
    // The draft belongs to dev:claude, so the composer of main:codex starts empty.
    EXPECT_TRUE(composer()->toPlainText().isEmpty());
    ASSERT_TRUE(work->find(key)) << "the draft went with its pane";
    EXPECT_EQ(work->find(key)->language, halvo_pluggable_ui::PageLanguage::english);

    // Opened again: the draft, still typed, and the mark of the send.
    click(tileTitled(screen, u"machineRow"_qs, u"alpha"_qs));
    ASSERT_TRUE(waitUntil([&] { return screen->paneView() && screen->paneView()->target() == u"dev:claude"; }));
    EXPECT_EQ(composer()->toPlainText(), u"make deploy"_qs);
    EXPECT_TRUE(halvo_pluggable_ui::isTyped(composer()));
    screen->paneView()->setSendToCoordinator(true);
    click(screen->paneView()->findChild<QPushButton *>(u"sendButton"_qs));
    // Nothing is expected to happen, so there is no condition to wait for. Running the pending
    // events gives a wrong second send the chance to be counted before the check.
    ASSERT_TRUE(testing::drainEvents());
    EXPECT_EQ(handed, 1) << "sent again without asking";
    auto *line = screen->paneView()->findChild<TmuxStatusLine *>();
    ASSERT_TRUE(line->actionButton()->isVisible());
    EXPECT_EQ(line->actionButton()->text(), u"Send anyway"_qs);

    // Narrow: the pane shows on its page, whose arrow and Escape ask.
    shell.resize(720, 760);
    // The same body serves both layouts. At 720 pixels the pane moves from beside the tree to a
    // page of its own.
    auto *body = screen->findChild<FleetSplitBody *>();
    ASSERT_TRUE(waitUntil([&] { return body->showsDetailPage() && composer()->isVisible(); }));
    // The ways are functions, not widgets, so the button and the composer are looked up when each
    // way is taken. Both rounds answer "stay", which leaves the page and the draft as they were
    // for the next one.
    const std::vector<std::pair<const char *, std::function<void()>>> ways{
        {"its arrow", [&] { click(body->detailPage()->findChild<QToolButton *>(u"backButton"_qs)); }},
        {"Escape", [&] { QTest::keyClick(composer(), Qt::Key_Escape); }},
    };
    for (const auto &[name, take] : ways) {
        SCOPED_TRACE(name);
        take();
        ASSERT_TRUE(waitUntil([] { return testing::dropQuestion() != nullptr; })) << "left without asking";
        EXPECT_EQ(testing::dropQuestion()->windowTitle(), u"Discard what you typed?"_qs);
        // The helper's fatal assertions would end just the helper; this macro turns them into an
        // end of the test.
        ASSERT_NO_FATAL_FAILURE(testing::answerDropQuestion("dropInputStay"));
        EXPECT_TRUE(body->showsDetailPage());
        EXPECT_EQ(composer()->toPlainText(), u"make deploy"_qs);
    }
    // The third attempt to leave, answered with "discard" this time: now the page closes and the
    // draft goes.
    QTest::keyClick(composer(), Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([] { return testing::dropQuestion() != nullptr; }));
    ASSERT_NO_FATAL_FAILURE(testing::answerDropQuestion("dropInputDiscard"));
    ASSERT_TRUE(waitUntil([&] { return !body->showsDetailPage(); }));
    EXPECT_FALSE(work->find(key)) << "the dropped draft is still kept";
    // The pane is still there after its page has closed, so its composer can be read. It must be
    // empty too, or the dropped text would return with the next visit.
    EXPECT_TRUE(composer()->toPlainText().isEmpty());
}

// Where the tree stands alone, the pane of the window the user picks shows
// on its page over the tree: a session's only window at once, one of several
// from the window rows. What the screen picked by itself opens no page.
TEST_F(FleetScreens, NarrowTreeOpensThePaneOfThePickedWindowAsAPage)
{
    auto *screen = new MachinesScreen(services());
    screen->resize(720, 760);
    screen->show();
    // The screen reads as far as the windows of alpha's session by itself, the same path that
    // opens a pane in the wide layout. The checks below show that here it ends at the tree.
    ASSERT_TRUE(waitUntil([&] { return screen->windows().has_value(); }));
    EXPECT_FALSE(screen->isWide());
    auto *body = screen->findChild<FleetSplitBody *>();
    ASSERT_TRUE(body);
    EXPECT_FALSE(body->showsDetailPage());
    EXPECT_EQ(tileTitles(screen, u"sessionRow"_qs), QStringList{u"dev"_qs});
    saveShot(screen, u"machines-narrow.png"_qs);

    // "dev" is already the session the screen chose by itself. The click on it is what turns that
    // into the user's pick and opens the page.
    click(tileTitled(screen, u"sessionRow"_qs, u"dev"_qs));
    ASSERT_TRUE(waitUntil([&] { return body->showsDetailPage() && screen->paneView(); }));
    EXPECT_EQ(screen->paneView()->target(), u"dev:claude"_qs);
    // paneView() names the same pane in both layouts; here it must be inside the page and not
    // hidden behind the tree.
    EXPECT_TRUE(body->detailPage()->isAncestorOf(screen->paneView()));
    ASSERT_TRUE(waitUntil([&] { return screen->paneView()->snapshotText().has_value(); }));
    saveShot(screen, u"machines-narrow-pane.png"_qs);
    click(body->detailPage()->findChild<QToolButton *>(u"backButton"_qs));
    // The tree, laid out anew, shows whole titles.
    ASSERT_TRUE(waitUntil([&] {
        return !body->showsDetailPage() && tileTitles(screen, u"coordinatorRow"_qs) == QStringList{u"Coordinator"_qs};
    }));

    // "Coordinator" opens coordination:main at once, asking for nothing.
    click(tileTitled(screen, u"coordinatorRow"_qs, u"Coordinator"_qs));
    ASSERT_TRUE(waitUntil([&] { return body->showsDetailPage() && screen->paneView(); }));
    EXPECT_EQ(screen->paneView()->target(), u"coordination:main"_qs);
    // The coordinator's session and window are fixed, so no window list is requested under its
    // placeholder name. A request would show up as a count above 0.
    EXPECT_EQ(agentRequests(u"alpha"_qs, u"__coordinator__"_qs), 0);
    click(body->detailPage()->findChild<QToolButton *>(u"backButton"_qs));
    ASSERT_TRUE(waitUntil([&] {
        return !body->showsDetailPage() && tileTitles(screen, u"machineRow"_qs).contains(u"beta"_qs);
    }));

    // Several windows: the tree lists them, and the one picked opens.
    click(tileTitled(screen, u"machineRow"_qs, u"beta"_qs));
    ASSERT_TRUE(waitUntil([&] { return screen->sessions().has_value(); }));
    click(tileTitled(screen, u"sessionRow"_qs, u"main"_qs));
    ASSERT_TRUE(waitUntil([&] { return screen->windows().has_value(); }));
    // "main" has two windows, so picking the session leaves the tree in place. The page waits for
    // the pick of a window.
    EXPECT_FALSE(body->showsDetailPage());
    EXPECT_EQ(tileTitles(screen, u"windowRow"_qs), (QStringList{u"claude"_qs, u"codex"_qs}));
    click(tileTitled(screen, u"windowRow"_qs, u"codex"_qs));
    ASSERT_TRUE(waitUntil([&] { return body->showsDetailPage() && screen->paneView(); }));
    EXPECT_EQ(screen->paneView()->target(), u"main:codex"_qs);
    click(body->detailPage()->findChild<QToolButton *>(u"backButton"_qs));
    ASSERT_TRUE(waitUntil([&] { return !body->showsDetailPage(); }));

    // A failed window request tells the user in the page's words and opens
    // nothing; what failed and its tag are in the details and the log.
    fleet.http().on(u"GET"_qs, u"/api/beta/tmux/agents"_qs, ScriptedReply::text("no tmux", 500));
    click(tileTitled(screen, u"sessionRow"_qs, u"ops"_qs));
    ASSERT_TRUE(waitUntil([&] { return !shown<halvo_log_views::ErrorDialog>(screen->window()).isEmpty(); }));
    auto *dialog = shown<halvo_log_views::ErrorDialog>(screen->window()).first();
    EXPECT_EQ(dialog->windowTitle(), u"Something went wrong"_qs);
    // Two lines: the first names the session that was picked, the second is the general wording
    // for the status 500. The service's "no tmux" is not part of it.
    EXPECT_EQ(dialog->findChild<QLabel *>(u"errorMessage"_qs)->text(),
              u"Could not load the tmux windows of session \"ops\".\n"_qs
                  + platform::statusWords(500).english);
    EXPECT_NE(dialog->details().indexOf(u"Could not load the tmux windows of session \"ops\"."_qs), -1);
    EXPECT_NE(dialog->details().indexOf(u"machines.list_windows"_qs), -1);
    EXPECT_FALSE(body->showsDetailPage());
    // A failed pick leaves no half-chosen session behind: neither a selection nor a loading row
    // remains in the tree.
    EXPECT_FALSE(screen->selectedSession().has_value());
    EXPECT_TRUE(shown<QWidget>(screen, u"treeLoading"_qs).isEmpty());
    const auto entries = reporter.uploadedEntries();
    EXPECT_TRUE(std::any_of(entries.begin(), entries.end(), [](const Json &entry) {
        return entry.value("source", "") == "machines.list_windows";
    }));
    // Copied before the dialog is rejected, because its labels may be gone afterwards. The texts
    // are judged further down, together with the error of the session list.
    const QStringList dialogSaid{dialog->windowTitle(), dialog->findChild<QLabel *>(u"errorMessage"_qs)->text()};
    dialog->reject();

    // A machine whose sessions fail says so where they would stand.
    fleet.http().on(u"GET"_qs, u"/api/alpha/tmux/sessions"_qs, ScriptedReply::text("no tmux", 500));
    click(tileTitled(screen, u"machineRow"_qs, u"alpha"_qs));
    ASSERT_TRUE(waitUntil([&] { return !shown<QLabel>(screen, u"sessionsError"_qs).isEmpty(); }));
    EXPECT_EQ(shown<QLabel>(screen, u"sessionsError"_qs).first()->text(),
              u"Failed to load the tmux sessions of alpha.\n"_qs + platform::statusWords(500).english);
    // A list that failed must not look like an empty one, so the row for "no sessions" has to be
    // absent.
    EXPECT_TRUE(shown<QLabel>(screen, u"noSessions"_qs).isEmpty());
    const QStringList said = dialogSaid + QStringList{shown<QLabel>(screen, u"sessionsError"_qs).first()->text()};
    // Both helpers return the offending pieces, so an empty list is the pass and a failure prints
    // what was found.
    EXPECT_EQ(testing::internalTextIn(said), QStringList());
    EXPECT_EQ(testing::otherLanguageIn(said, true), QStringList());
    // Deleted here, while the fixture that its callbacks point into still exists.
    delete screen;
}

// Sessions that fail to load are said in the menu with a retry, never as
// "No other sessions".
TEST_F(FleetScreens, PaneScreenSaysSessionsThatFailedToLoad)
{
    fleet.http().on(u"GET"_qs, u"/api/beta/tmux/sessions"_qs, ScriptedReply::text("<html>Bad Gateway</html>", 502));
    halvo_pluggable_ui::RootNavigator navigator;
    // A bare page at the bottom of the stack, so that the pane screen is pushed onto something, as
    // it is in the app.
    navigator.addWidget(new QWidget);
    navigator.resize(720, 760);
    navigator.show();
    auto *paneScreen = new TmuxPaneScreen(services(), u"beta"_qs, u"main"_qs, u"claude"_qs);
    halvo_pluggable_ui::pushPage(navigator.widget(0), paneScreen);
    ASSERT_TRUE(waitUntil([&] { return paneScreen->siblingsFailure().has_value(); }));
    QMenu *menu = paneScreen->showSessionMenu();
    // Fatal, because the entries 0 and 1 are read below: the sentence about the failure and the
    // retry.
    ASSERT_GE(menu->actions().size(), 2);
    const QString said = menu->actions().at(0)->text();
    EXPECT_TRUE(said.startsWith(u"The sessions could not be loaded.\n"_qs)) << said.toStdString();
    EXPECT_EQ(testing::otherLanguageIn({said}, true), QStringList());
    QAction *retry = menu->actions().at(1);
    EXPECT_EQ(retry->text(), u"Try again"_qs);
    // Takes the scripted 502 away, so the fake answers from its seeded data again and the retry
    // can succeed.
    fleet.http().clearRoutes();
    retry->trigger();
    menu->close();
    ASSERT_TRUE(waitUntil([&] { return paneScreen->siblings().has_value(); }));
    EXPECT_FALSE(paneScreen->siblingsFailure().has_value());
    // The three sessions of beta: the list includes "main", the one this screen shows.
    EXPECT_EQ(paneScreen->siblings()->size(), 3);
}

// Follows the session menu of a pane screen through the sizes a sibling can have: one window leads
// to another pane screen, none to the page of windows. In both cases the old page is replaced, so
// going back does not lead through the sessions visited before.
TEST_F(FleetScreens, PaneScreenSwitchesToASiblingSessionInPlace)
{
    halvo_pluggable_ui::RootNavigator navigator;
    navigator.addWidget(new QWidget);
    navigator.resize(720, 760);
    navigator.show();
    auto *paneScreen = new TmuxPaneScreen(services(), u"beta"_qs, u"main"_qs, u"claude"_qs);
    halvo_pluggable_ui::pushPage(navigator.widget(0), paneScreen);

    // Before the siblings arrive the menu says so; then it lists them.
    QMenu *menu = paneScreen->showSessionMenu();
    // The menu is opened right after the push, before the event loop could deliver an answer, so
    // it holds a single disabled entry.
    EXPECT_EQ(menu->actions().first()->text(), u"Loading sessions…"_qs);
    EXPECT_FALSE(menu->actions().first()->isEnabled());
    menu->close();
    ASSERT_TRUE(waitUntil([&] { return paneScreen->siblings().has_value(); }));
    menu = paneScreen->showSessionMenu();
    QStringList entries;
    for (QAction *action : menu->actions())
        entries.append(action->text() + (action->isEnabled() ? u""_qs : u" (off)"_qs));
    EXPECT_EQ(entries, (QStringList{u"main\t2 (off)"_qs, u"ops\t1"_qs, u"empty\t0"_qs}));
    menu->close();

    // One window: a new pane screen takes this one's place.
    testing::runTask(paneScreen->switchToSession(u"ops"_qs));
    // Still two pages, the bare one and the pane screen: a push would have made three. From here
    // on the old screen counts as gone and the test goes on with the current widget.
    ASSERT_EQ(navigator.count(), 2);
    auto *next = qobject_cast<TmuxPaneScreen *>(navigator.currentWidget());
    ASSERT_TRUE(next);
    EXPECT_EQ(next->pane()->target(), u"ops:deploy"_qs);
    // No windows: the window page, with an empty list.
    testing::runTask(next->switchToSession(u"empty"_qs));
    ASSERT_EQ(navigator.count(), 2);
    auto *page = qobject_cast<TmuxWindowsPage *>(navigator.currentWidget());
    ASSERT_TRUE(page);
    ASSERT_TRUE(waitUntil([&] { return page->windows().has_value(); }));
    EXPECT_TRUE(page->windows()->isEmpty());

    // A switch that fails says so in the English page's words.
    auto *again = new TmuxPaneScreen(services(), u"beta"_qs, u"main"_qs, u"claude"_qs);
    halvo_pluggable_ui::pushPage(page, again);
    fleet.http().on(u"GET"_qs, u"/api/beta/tmux/agents"_qs, ScriptedReply::text("no tmux", 500));
    // Started without waiting for its end, because the test itself has to find and close the
    // dialog that this call raises.
    halvo_log::runDetached(again->switchToSession(u"ops"_qs));
    ASSERT_TRUE(waitUntil([&] { return !shown<halvo_log_views::ErrorDialog>(again->window()).isEmpty(); }));
    auto *dialog = shown<halvo_log_views::ErrorDialog>(again->window()).first();
    EXPECT_EQ(dialog->findChild<QLabel *>(u"errorMessage"_qs)->text(),
              u"The session \"ops\" could not be loaded.\n"_qs + platform::statusWords(500).english);
    dialog->reject();
}

// Adds a scheduler with two tasks to the fleet. Task 1 is enabled and has two runs; task 2 is
// disabled and its last run timed out. The base constructor has already run, so the machines are
// there as well.
class SchedulerScreen : public FleetScreens
{
protected:
    // The values feed exact texts in the tests: the slots give "1/2 slots", the durations 12.5 and
    // 3 give "12.5s" and "3.0s". Task 2 leaves out the working directory, the time-out and the
    // next run, so the view also has to cope with their absence.
    SchedulerScreen()
    {
        fleet.setSchedulerStatus(Json{{"running", true}, {"active_slots", 1}, {"max_slots", 2}});
        fleet.addScheduledTask(Json{{"id", 1},
                                    {"name", "nightly-scrape"},
                                    {"cron", "0 6 * * *"},
                                    {"task_type", "shell"},
                                    {"command", "bash /scripts/scrape.sh"},
                                    {"working_dir", "/opt/projects"},
                                    {"timeout_seconds", 900},
                                    {"enabled", true},
                                    {"next_run_at", "2026-03-06T06:00:00Z"},
                                    {"last_run", Json{{"id", 7}, {"task_id", 1}, {"status", "completed"}}}});
        fleet.addScheduledTask(Json{{"id", 2},
                                    {"name", "agent-review"},
                                    {"cron", "30 8 * * 1-5"},
                                    {"task_type", "claude_code"},
                                    {"command", "Review the open pull requests"},
                                    {"enabled", false},
                                    {"last_run", Json{{"id", 8}, {"task_id", 2}, {"status", "timeout"}}}});
        fleet.addTaskRun(1, Json{{"id", 7},
                                 {"task_id", 1},
                                 {"status", "completed"},
                                 {"started_at", "2026-03-05T06:00:02Z"},
                                 {"duration_seconds", 12.5},
                                 {"output", "scraped 41 pages"},
                                 {"triggered_by", "scheduler"}});
        fleet.addTaskRun(1, Json{{"id", 6},
                                 {"task_id", 1},
                                 {"status", "failed"},
                                 {"started_at", "2026-03-04T06:00:01Z"},
                                 {"duration_seconds", 3},
                                 {"error", "exit status 2"},
                                 {"triggered_by", "manual"}});
    }

    // Returns the bodies sent to one route, parsed, in the order of the requests. It suits routes
    // whose requests carry JSON; a request without a body has nothing to parse.
    QList<Json> bodies(const QString &method, const QString &path)
    {
        QList<Json> out;
        for (const auto &r : fleet.http().requestsTo(method, path))
            out.append(Json::parse(r.body.toStdString()));
        return out;
    }

    // Waits for a visible task dialog under root and returns the last one in the tree, or null
    // after the wait has failed. The check is non-fatal because a fatal one needs a function that
    // returns void; callers assert on the pointer instead.
    TaskDialog *openDialog(QWidget *root)
    {
        TaskDialog *found = nullptr;
        EXPECT_TRUE(waitUntil([&] {
            const auto dialogs = shown<TaskDialog>(root);
            found = dialogs.isEmpty() ? nullptr : dialogs.last();
            return found != nullptr;
        }));
        return found;
    }
};

// Goes through the life of a task in the wide layout: listed, selected, edited, switched on,
// triggered and deleted. The steps build on each other. Task 1 stays selected from the first click
// to the end, which the check after the switch relies on.
TEST_F(SchedulerScreen, ListsTasksWithTheirRunsAndSavesEdits)
{
    SchedulerView view(client, platform.clipboard, u"parvel"_qs);
    view.resize(1100, 720);
    view.show();
    ASSERT_TRUE(waitUntil([&] { return !view.isLoading(); }));
    EXPECT_TRUE(view.isWide());
    EXPECT_EQ(view.findChild<QLabel *>(u"slots"_qs)->text(), u"1/2 slots"_qs);
    EXPECT_EQ(view.findChild<QLabel *>(u"taskCount"_qs)->text(), u"2 tasks"_qs);
    EXPECT_EQ(tileTitles(&view, u"taskRow"_qs), (QStringList{u"nightly-scrape"_qs, u"agent-review"_qs}));
    const auto dots = shown<QLabel>(&view, u"lastRunDot"_qs);
    ASSERT_EQ(dots.size(), 2);
    // The dot is coloured by the last run and not by the switch: "completed" gives green,
    // "timeout" gives red although that task is disabled.
    EXPECT_EQ(dots[0]->property("dotColor").value<QColor>(), FleetColors::green());
    EXPECT_EQ(dots[1]->property("dotColor").value<QColor>(), FleetColors::red());

    click(tileTitled(&view, u"taskRow"_qs, u"nightly-scrape"_qs));
    ASSERT_TRUE(waitUntil([&] { return !view.runsLoading(); }));
    QStringList runTitles;
    for (FleetTile *header : shown<FleetTile>(&view, u"runHeader"_qs))
        runTitles.append(header->title()->text());
    // The runs come in the order 7, 6, the newer first. The duration is shown with one decimal, so
    // 3 becomes "3.0s".
    EXPECT_EQ(runTitles, (QStringList{u"completed (12.5s)"_qs, u"failed (3.0s)"_qs}));
    EXPECT_EQ(view.findChild<QLabel *>(u"taskNext"_qs)->text(), u"Next: Mar 6, 06:00"_qs);
    shown<TaskRunCard>(&view).first()->setExpanded(true);
    saveShot(&view, u"scheduler.png"_qs);

    // Editing: the name stays fixed and is not sent; an unreadable time-out
    // sends 3600 and an empty working directory null.
    click(view.findChild<QToolButton *>(u"editButton"_qs));
    TaskDialog *dialog = openDialog(&view);
    ASSERT_TRUE(dialog);
    EXPECT_FALSE(dialog->findChild<QLineEdit *>(u"nameField"_qs)->isEnabled());
    EXPECT_EQ(dialog->findChild<QLineEdit *>(u"timeoutField"_qs)->text(), u"900"_qs);
    dialog->findChild<QLineEdit *>(u"cronField"_qs)->setText(u"0 7 * * *"_qs);
    dialog->findChild<QLineEdit *>(u"workingDirField"_qs)->clear();
    dialog->findChild<QLineEdit *>(u"timeoutField"_qs)->setText(u"ninety"_qs);
    saveShot(dialog, u"scheduler-edit-dialog.png"_qs);
    click(dialog->findChild<QPushButton *>(u"saveButton"_qs));
    ASSERT_TRUE(waitUntil([&] { return !bodies(u"PATCH"_qs, u"/api/parvel/scheduler/tasks/1"_qs).isEmpty(); }));
    const Json sent = bodies(u"PATCH"_qs, u"/api/parvel/scheduler/tasks/1"_qs).first();
    EXPECT_FALSE(sent.contains("name"));
    EXPECT_EQ(sent["cron"], "0 7 * * *");
    EXPECT_EQ(sent["timeout_seconds"], 3600);
    EXPECT_TRUE(sent["working_dir"].is_null());
    // Waits for the new schedule in the list, not just for the end of loading, which may be true
    // before the reload has begun.
    ASSERT_TRUE(waitUntil([&] { return !view.isLoading() && view.tasks().first().cron == u"0 7 * * *"_qs; }));

    // Toggling a task that is not selected keeps the selection.
    ASSERT_TRUE(waitUntil([&] { return shown<FleetSwitch>(&view, u"enabledSwitch"_qs).size() == 2; }));
    FleetSwitch *second = shown<FleetSwitch>(&view, u"enabledSwitch"_qs).at(1);
    click(second);
    // The switch does not run ahead of the service: right after the click it still shows the old
    // value, and it changes when the list has been read again. The pointer is good here because no
    // events have run since it was looked up.
    EXPECT_FALSE(second->isChecked());
    ASSERT_TRUE(waitUntil([&] { return !view.isLoading() && view.tasks().at(1).enabled; }));
    // The query carries the wanted value, not an order to flip. Sent twice, it would still leave
    // the task enabled.
    EXPECT_EQ(fleet.http().requestsTo(u"PATCH"_qs, u"/api/parvel/scheduler/tasks/2/toggle"_qs).first().rawQuery,
              u"enabled=true"_qs);
    EXPECT_EQ(view.selectedTask()->id, 1);

    // The task's actions wait while one runs.
    ASSERT_TRUE(waitUntil([&] { return view.findChild<QToolButton *>(u"triggerButton"_qs)->isEnabled(); }));
    click(view.findChild<QToolButton *>(u"triggerButton"_qs));
    ASSERT_TRUE(waitUntil([&] { return view.snackBar()->isVisible(); }));
    EXPECT_EQ(view.snackBar()->text(), u"Task triggered"_qs);
    // The two seeded runs and the one just triggered: the view reads the runs again after a
    // trigger.
    ASSERT_TRUE(waitUntil([&] { return !view.runsLoading() && view.runs().size() == 3; }));

    // Deleting asks first; "Cancel" changes nothing.
    const ScheduledTask toDelete = view.tasks().at(1);
    halvo_log::runDetached(view.deleteTask(toDelete));
    // Found without waiting: the call runs as far as its question before it gives up control for
    // the first time.
    QDialog *question = view.findChild<QDialog *>(u"deleteDialog"_qs);
    ASSERT_TRUE(question);
    EXPECT_EQ(question->findChild<QLabel *>(u"deleteQuestion"_qs)->text(), u"Delete \"agent-review\"?"_qs);
    click(question->findChild<QPushButton *>(u"cancelButton"_qs));
    // The cancelled dialog has to be gone before the next one opens, otherwise the lookup by name
    // below could return the old one.
    ASSERT_TRUE(waitUntil([&] { return shown<QDialog>(&view, u"deleteDialog"_qs).isEmpty(); }));
    // The delete confirmed next, answered and followed by the list, is the
    // first the service had: the cancelled one went nowhere.
    halvo_log::runDetached(view.deleteTask(toDelete));
    ASSERT_TRUE(waitUntil([&] { return !shown<QDialog>(&view, u"deleteDialog"_qs).isEmpty(); }));
    click(shown<QDialog>(&view, u"deleteDialog"_qs).first()->findChild<QPushButton *>(u"confirmDelete"_qs));
    ASSERT_TRUE(waitUntil([&] { return !view.isLoading() && view.tasks().size() == 1; }));
    EXPECT_EQ(fleet.http().requestsTo(u"DELETE"_qs, u"/api/parvel/scheduler/tasks/2"_qs).size(), 1)
        << "the cancelled delete was sent";
}

// A task left at the placeholders is no task: "Create" sends nothing and
// says what it lacks; filled, it goes.
TEST_F(SchedulerScreen, ACreateWithoutANameOrAScheduleIsRefusedInWords)
{
    SchedulerView view(client, platform.clipboard, u"parvel"_qs);
    view.resize(1100, 720);
    view.show();
    ASSERT_TRUE(waitUntil([&] { return !view.isLoading(); }));
    // Counts at the time of the call, so the same function serves to show that nothing was sent
    // and to wait for the one request that is.
    const auto creates = [&] { return fleet.http().requestsTo(u"POST"_qs, u"/api/parvel/scheduler/tasks"_qs).size(); };
    click(view.findChild<QToolButton *>(u"createTask"_qs));
    TaskDialog *dialog = openDialog(&view);
    ASSERT_TRUE(dialog);
    // All cases use the same dialog, one after the other. The case that is accepted must be the
    // last: its expected text is empty, the loop ends there, and no dialog is needed afterwards.
    const struct
    {
        const char *name;
        QString taskName;
        QString cron;
        QString said; // empty: created
    } cases[] = {
        {"every field at its placeholder", {}, {}, u"The task was not created: it needs a name and a schedule (a cron expression)."_qs},
        {"blank name", u"  "_qs, u"0 6 * * *"_qs, u"The task was not created: it needs a name."_qs},
        {"no schedule", u"weekly-digest"_qs, {}, u"The task was not created: it needs a schedule (a cron expression)."_qs},
        {"both", u"weekly-digest"_qs, u"0 6 * * 1"_qs, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Both fields are set in each round, so nothing is left over from the case before. An
        // unset text clears the field, and two blanks as a name count as no name.
        dialog->findChild<QLineEdit *>(u"nameField"_qs)->setText(c.taskName);
        dialog->findChild<QLineEdit *>(u"cronField"_qs)->setText(c.cron);
        click(dialog->findChild<QPushButton *>(u"saveButton"_qs));
        if (c.said.isEmpty()) {
            ASSERT_TRUE(waitUntil([&] { return creates() == 1; }));
            break;
        }
        // Time for a wrong request to go out before the count is checked; a wait for "still 0"
        // would be met at once.
        ASSERT_TRUE(testing::drainEvents());
        EXPECT_EQ(creates(), 0) << "a task without a name or a schedule was sent";
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_TRUE(dialog->findChild<QWidget *>(u"saveError"_qs)->isVisible());
        EXPECT_EQ(dialog->findChild<QLabel *>(u"saveErrorText"_qs)->text(), c.said);
    }
}

// Follows one save through its three states: held at the service, refused with 422, then accepted.
// The same dialog and the same typed values must last through the first two, and the counts of
// requests show that pressing again while it waits adds none.
TEST_F(SchedulerScreen, ASaveWaitsInItsDialogAndAFailureStaysThereWithWhatWasTyped)
{
    SchedulerView view(client, platform.clipboard, u"parvel"_qs);
    view.resize(1100, 720);
    view.show();
    ASSERT_TRUE(waitUntil([&] { return !view.isLoading(); }));
    const auto isCreate = [](const testing::RecordedRequest &request) {
        return request.method == u"POST"_qs && request.path == u"/api/parvel/scheduler/tasks"_qs;
    };
    fleet.http().on(u"POST"_qs, u"/api/parvel/scheduler/tasks"_qs, ScriptedReply::text("cron invalid", 422));
    // The request is held back until release(), which gives the test a stable moment in which the
    // save is under way. The refusal scripted above is what it gets then.
    fleet.http().holdWhere(isCreate);

    click(view.findChild<QToolButton *>(u"createTask"_qs));
    TaskDialog *dialog = openDialog(&view);
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->findChild<QLineEdit *>(u"nameField"_qs)->isEnabled());
    // Typed as a user types: what the question about dropped work counts.
    QTest::keyClicks(dialog->findChild<QLineEdit *>(u"nameField"_qs), u"weekly-digest"_qs);
    dialog->findChild<QLineEdit *>(u"cronField"_qs)->setText(u"every monday"_qs);
    auto *type = dialog->findChild<QComboBox *>(u"typeField"_qs);
    // Chosen by the value that is sent, not by the visible label, so a change of the wording does
    // not break the step.
    type->setCurrentIndex(type->findData(u"claude_code"_qs));
    dialog->findChild<QPlainTextEdit *>(u"commandField"_qs)->setPlainText(u"Summarise the week"_qs);
    // A snapshot of the whole form, compared after the refusal; a field that was cleared or
    // trimmed on the way would make the two differ.
    const TaskFormValues typed = dialog->values();
    // Turns null when the dialog is deleted, so that closing can be checked without touching a
    // dead pointer.
    QPointer<TaskDialog> open(dialog);
    auto *save = dialog->findChild<QPushButton *>(u"saveButton"_qs);
    click(save);

    // On its way: the dialog stays and says so; a second press does nothing,
    // Escape and the window's close say that the save goes on instead of
    // asking about what was typed, and one request waits.
    ASSERT_TRUE(waitUntil([&] { return fleet.http().held().size() == 1; }));
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(dialog->isSaving());
    EXPECT_FALSE(save->isEnabled());
    EXPECT_EQ(save->text(), u"Creating…"_qs);
    EXPECT_FALSE(dialog->findChild<QLineEdit *>(u"cronField"_qs)->isEnabled());
    click(save);
    QTest::keyClick(dialog, Qt::Key_Escape);
    QWidget *note = nullptr;
    // The assignment inside the condition is meant: the wait ends with the first lookup that finds
    // the note and leaves it in the variable for the lines below.
    ASSERT_TRUE(waitUntil([&] { return (note = dialog->findChild<QDialog *>(u"saveUnderwayNote"_qs)) != nullptr; }));
    EXPECT_TRUE(note->windowTitle() == u"Still saving"_qs);
    click(note->findChild<QPushButton *>(u"saveUnderwayOk"_qs));
    testing::closeByWindowManager(dialog);
    ASSERT_TRUE(testing::drainEvents());
    EXPECT_EQ(testing::dropQuestion(), nullptr);
    EXPECT_TRUE(dialog->isVisible());
    // Taken while the save is still held, before the error can change the dialog's size, in screen
    // coordinates so that a move of the window counts too.
    const QPoint pressedAt = save->mapToGlobal(save->rect().center());
    fleet.http().release();

    // Refused: the same dialog says why in the page's words, with what was typed.
    ASSERT_TRUE(waitUntil([&] { return !dialog->isSaving(); }));
    ASSERT_FALSE(open.isNull());
    EXPECT_TRUE(dialog->isVisible());
    // One request, although the button was pressed twice.
    EXPECT_EQ(fleet.http().requestsTo(u"POST"_qs, u"/api/parvel/scheduler/tasks"_qs).size(), 1);
    EXPECT_EQ(dialog->values(), typed);
    EXPECT_EQ(dialog->windowTitle(), u"Create Task"_qs);
    EXPECT_TRUE(save->isEnabled());
    EXPECT_EQ(save->text(), u"Create"_qs);
    const QString error = dialog->findChild<QLabel *>(u"saveErrorText"_qs)->text();
    EXPECT_TRUE(dialog->findChild<QLabel *>(u"saveErrorText"_qs)->isVisible());
    // It grew upwards by the message: the button stays under the pointer
    // unless the screen's top stopped it.
    EXPECT_TRUE(save->mapToGlobal(save->rect().center()) == pressedAt
                || dialog->geometry().top() == dialog->screen()->availableGeometry().top())
        << "the button moved from " << pressedAt.y() << " to " << save->mapToGlobal(save->rect().center()).y();
    // The window has grown enough for the added message, so the message does not squeeze the
    // fields.
    EXPECT_GE(dialog->height(), dialog->sizeHint().height());
    EXPECT_TRUE(error.startsWith(u"Failed to save the scheduled task.\n"_qs + platform::statusWords(422).english))
        << error.toStdString();
    EXPECT_EQ(testing::otherLanguageIn({error}, true), QStringList());
    saveShot(dialog, u"scheduler-save-failed.png"_qs);
    const auto entries = reporter.uploadedEntries();
    EXPECT_TRUE(std::any_of(entries.begin(), entries.end(),
                            [](const Json &entry) { return entry.value("source", "") == "scheduler.save"; }));

    // Accepted: the dialog closes and the list shows the task.
    fleet.http().clearRoutes();
    click(save);
    // Either way of closing is accepted, deleted or hidden. The null check comes first because the
    // second half uses the pointer.
    ASSERT_TRUE(waitUntil([&] { return open.isNull() || !open->isVisible(); }));
    EXPECT_EQ(fleet.http().requestsTo(u"POST"_qs, u"/api/parvel/scheduler/tasks"_qs).size(), 2);
    // The two seeded tasks and the new one, read from the service after the save.
    ASSERT_TRUE(waitUntil([&] { return !view.isLoading() && view.tasks().size() == 3; }));
}

// A task's switch, "Trigger Now" and a confirmed "Delete" each send once:
// pressed again while the request waits at the service, nothing more goes.
TEST_F(SchedulerScreen, ATaskActionPressedAgainWhileItRunsSendsOnce)
{
    SchedulerView view(client, platform.clipboard, u"parvel"_qs);
    view.resize(1100, 720);
    view.show();
    ASSERT_TRUE(waitUntil([&] { return !view.isLoading(); }));
    click(tileTitled(&view, u"taskRow"_qs, u"nightly-scrape"_qs));
    ASSERT_TRUE(waitUntil([&] { return !view.runsLoading(); }));

    // Looked up on each call, because the detail is rebuilt when the list loads; it is null once
    // no task is shown, as after the delete.
    const auto deleteButton = [&] { return view.findChild<QToolButton *>(u"deleteButton"_qs); };
    const auto press = [&](const QString &name) {
        // The switch pressed is the one of task 2, which is not selected, while the buttons belong
        // to the selected task 1. That is why the paths below differ in their number.
        if (name == u"enabledSwitch"_qs)
            click(shown<FleetSwitch>(&view, name).at(1));
        else
            click(view.findChild<QToolButton *>(name));
        // A delete asks first; a second press asks nothing.
        const QList<QDialog *> asked = shown<QDialog>(&view, u"deleteDialog"_qs);
        if (!asked.isEmpty())
            click(asked.first()->findChild<QPushButton *>(u"confirmDelete"_qs));
    };
    // The delete has to be the last case: it removes the selected task, and with it the buttons
    // the other cases press.
    const struct
    {
        const char *button;
        const char *method;
        const char *path;
    } cases[] = {
        {"enabledSwitch", "PATCH", "/api/parvel/scheduler/tasks/2/toggle"},
        {"triggerButton", "POST", "/api/parvel/scheduler/tasks/1/trigger"},
        {"deleteButton", "DELETE", "/api/parvel/scheduler/tasks/1"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.button);
        const QString button = QString::fromLatin1(c.button);
        const QString method = QString::fromLatin1(c.method);
        const QString path = QString::fromLatin1(c.path);
        ASSERT_TRUE(waitUntil([&] { return !view.isLoading() && deleteButton() && deleteButton()->isEnabled(); }));
        // Method and path are captured by value because the service keeps this condition until the
        // next round replaces it, when the strings of this round are gone.
        fleet.http().holdWhere([method, path](const testing::RecordedRequest &r) { return r.method == method && r.path == path; });
        press(button);
        ASSERT_TRUE(waitUntil([&] { return fleet.http().held().size() == 1; }));
        // Looked up again after the press, so that the state checked is that of the control now on
        // screen and not of one that was replaced.
        const QWidget *pressed = button == u"enabledSwitch"_qs
            ? static_cast<QWidget *>(shown<FleetSwitch>(&view, button).at(1))
            : view.findChild<QToolButton *>(button);
        EXPECT_FALSE(pressed->isEnabled());
        press(button);
        EXPECT_TRUE(shown<QDialog>(&view, u"deleteDialog"_qs).isEmpty());
        // Marks the end of the requests so far. A read of the list from before the release must
        // not pass for the one that follows the answer.
        const qsizetype before = fleet.http().requests().size();
        fleet.http().release();
        // Ended: answered, the list read again after it, the actions back.
        ASSERT_TRUE(waitUntil([&] {
            const QList<testing::RecordedRequest> after = fleet.http().requests().mid(before);
            const bool reread = std::any_of(after.begin(), after.end(), [](const testing::RecordedRequest &r) {
                return r.method == u"GET"_qs && r.path == u"/api/parvel/scheduler/tasks"_qs;
            });
            // After the delete there is no button left to become enabled, so its absence counts as
            // finished too.
            return reread && !view.isLoading() && (!deleteButton() || deleteButton()->isEnabled());
        }));
        // Checked after the list has been read again: a second request queued behind the first
        // would have been sent by then.
        EXPECT_EQ(fleet.http().requestsTo(method, path).size(), 1);
    }
    ASSERT_TRUE(waitUntil([&] { return !view.isLoading() && view.tasks().size() == 1; }));
}

// A trigger, a switch and a delete whose answer did not come (taken, the
// connection closed): the failure says it may have gone through, and
// pressed again each looks at the task first and sends nothing where it
// took (a run since the press, the switch's value, the task gone); the
// switch's row says that its change is on its way meanwhile.
TEST_F(SchedulerScreen, AnActionWithoutAnAnswerLooksAtTheTaskBeforeItGoesAgain)
{
    SchedulerView view(client, platform.clipboard, u"parvel"_qs);
    view.resize(1100, 720);
    view.show();
    ASSERT_TRUE(waitUntil([&] { return !view.isLoading(); }));
    click(tileTitled(&view, u"taskRow"_qs, u"nightly-scrape"_qs));
    ASSERT_TRUE(waitUntil([&] { return !view.runsLoading(); }));
    // Waits for the error dialog, keeps its text, closes it and waits until it is gone, so the
    // next call cannot read the same one. If none appears, the wait is recorded as a failure and
    // the returned text is empty.
    const auto saidAndClosed = [&] {
        QString said;
        EXPECT_TRUE(waitUntil([&] { return !shown<halvo_log_views::ErrorDialog>(view.window()).isEmpty(); }));
        if (auto dialogs = shown<halvo_log_views::ErrorDialog>(view.window()); !dialogs.isEmpty()) {
            said = dialogs.first()->findChild<QLabel *>(u"errorMessage"_qs)->text();
            dialogs.first()->reject();
        }
        EXPECT_TRUE(waitUntil([&] { return shown<halvo_log_views::ErrorDialog>(view.window()).isEmpty(); }));
        return said;
    };
    // Ready for the next press: nothing is loading and the selected task's trigger button is there
    // and enabled. Without a selected task this stays false.
    const auto idle = [&] {
        return !view.isLoading() && view.findChild<QToolButton *>(u"triggerButton"_qs)
               && view.findChild<QToolButton *>(u"triggerButton"_qs)->isEnabled();
    };

    // Trigger Now: the run starts, its answer never comes.
    const QString trigger = u"/api/parvel/scheduler/tasks/1/trigger"_qs;
    // Does the work and then drops the connection: the service has the run, the client does not
    // know it.
    fleet.http().onHandler(u"POST"_qs, trigger, [&](const testing::RecordedRequest &) {
        // The start has to be the present time, because the look before the next press searches
        // for a run since the last one; the seeded runs are older and must not count. The format
        // cuts off the milliseconds, so the start can read up to a second before the press and
        // still has to be found.
        fleet.addTaskRun(1, Json{{"id", 40},
                                 {"task_id", 1},
                                 {"status", "running"},
                                 {"started_at", QDateTime::currentDateTimeUtc().toString(Qt::ISODate).toStdString()},
                                 {"triggered_by", "manual"}});
        return ScriptedReply::dropped();
    });
    ASSERT_TRUE(waitUntil(idle));
    click(view.findChild<QToolButton *>(u"triggerButton"_qs));
    const QString said = saidAndClosed();
    EXPECT_TRUE(said.startsWith(u"Failed to trigger the scheduled task."_qs)) << said.toStdString();
    EXPECT_TRUE(said.contains(u"may have run all the same"_qs)) << said.toStdString();
    ASSERT_TRUE(waitUntil(idle));
    click(view.findChild<QToolButton *>(u"triggerButton"_qs));
    ASSERT_TRUE(waitUntil([&] { return view.snackBar()->text().startsWith(u"The task had run since"_qs); }))
        << view.snackBar()->text().toStdString();
    // Still the one request of the first press: the second ended at the look.
    EXPECT_EQ(fleet.http().requestsTo(u"POST"_qs, trigger).size(), 1);

    // The switch of "agent-review": its row says that its change is on its
    // way while it is.
    const QString toggle = u"/api/parvel/scheduler/tasks/2/toggle"_qs;
    // Empty both when there is no such label and when it has no text, so a comparison with an
    // empty string means that nothing is announced.
    const auto underway = [&] {
        const QList<QLabel *> labels = shown<QLabel>(&view, u"switchUnderway"_qs);
        return labels.isEmpty() ? QString() : labels.first()->text();
    };
    fleet.http().holdWhere([&](const testing::RecordedRequest &r) { return r.path == toggle; });
    ASSERT_TRUE(waitUntil(idle));
    EXPECT_EQ(underway(), QString());
    click(shown<FleetSwitch>(&view, u"enabledSwitch"_qs).at(1));
    ASSERT_TRUE(waitUntil([&] { return fleet.http().held().size() == 1; }));
    EXPECT_EQ(underway(), u"Switching on…"_qs);
    fleet.http().release();
    ASSERT_TRUE(waitUntil([&] { return idle() && underway().isEmpty(); }));
    EXPECT_TRUE(view.tasks().at(1).enabled);

    // Delete: gone at the service, its answer never comes; pressed again,
    // the list tells it is gone and nothing more is sent.
    const QString task = u"/api/parvel/scheduler/tasks/1"_qs;
    fleet.http().onHandler(u"DELETE"_qs, task, [&](const testing::RecordedRequest &) {
        // From now on the list is empty, as it is after a delete that worked. The look before the
        // second press reads this answer.
        fleet.http().on(u"GET"_qs, u"/api/parvel/scheduler/tasks"_qs,
                        testing::jsonReply(Json{{"tasks", Json::array()}}));
        return ScriptedReply::dropped();
    });
    // The fatal check inside ends just this function. The dialog is waited for, because the second
    // time it must not be taken for granted that it is already open.
    const auto confirmDelete = [&] {
        click(view.findChild<QToolButton *>(u"deleteButton"_qs));
        ASSERT_TRUE(waitUntil([&] { return !shown<QDialog>(&view, u"deleteDialog"_qs).isEmpty(); }));
        click(shown<QDialog>(&view, u"deleteDialog"_qs).first()->findChild<QPushButton *>(u"confirmDelete"_qs));
    };
    ASSERT_TRUE(waitUntil(idle));
    confirmDelete();
    EXPECT_TRUE(saidAndClosed().contains(u"may have gone through"_qs));
    // (The network layer may send a DELETE closed without an answer once
    // more by itself: counted from here.)
    const qsizetype deletes = fleet.http().requestsTo(u"DELETE"_qs, task).size();
    // This needs the trigger button, so the view still shows the task: the failed delete has not
    // made it read the list again, and there is something to press.
    ASSERT_TRUE(waitUntil(idle));
    confirmDelete();
    ASSERT_TRUE(waitUntil([&] { return !view.isLoading() && view.tasks().isEmpty(); }));
    EXPECT_TRUE(shown<halvo_log_views::ErrorDialog>(view.window()).isEmpty()) << "a delete found done was said as failed";
    EXPECT_EQ(fleet.http().requestsTo(u"DELETE"_qs, task).size(), deletes) << "the delete went again";
}

// The narrow form of the scheduler: a row opens the detail as a page over the list. The page must
// survive a cancelled question and close with the deletion, since its task is gone then.
TEST_F(SchedulerScreen, NarrowRowsOpenTheDetailAsAPageThatDeleteCloses)
{
    auto *view = new SchedulerView(client, platform.clipboard, u"parvel"_qs);
    view->resize(560, 720);
    view->show();
    ASSERT_TRUE(waitUntil([&] { return !view->isLoading(); }));
    EXPECT_FALSE(view->isWide());
    click(tileTitled(view, u"taskRow"_qs, u"nightly-scrape"_qs));
    auto *body = view->findChild<FleetSplitBody *>();
    // No wait: the page opens with the click itself, before the runs are there.
    ASSERT_TRUE(body->showsDetailPage());
    QWidget *page = body->detailPage();
    ASSERT_TRUE(waitUntil([&] { return !view->runsLoading(); }));
    EXPECT_EQ(view->runs().size(), 2);
    EXPECT_EQ(view->selectedTask()->name, u"nightly-scrape"_qs);

    // Cancelling the question leaves the page; a deletion closes it.
    click(shown<QToolButton>(page, u"deleteButton"_qs).value(0));
    ASSERT_TRUE(waitUntil([&] { return !shown<QDialog>(view, u"deleteDialog"_qs).isEmpty(); }));
    click(shown<QDialog>(view, u"deleteDialog"_qs).first()->findChild<QPushButton *>(u"cancelButton"_qs));
    ASSERT_TRUE(waitUntil([&] { return shown<QDialog>(view, u"deleteDialog"_qs).isEmpty(); }));
    EXPECT_TRUE(body->showsDetailPage());
    // After the question has closed, the button can still be disabled for a moment, and a click on
    // a disabled button does nothing.
    ASSERT_TRUE(waitUntil([&] { return shown<QToolButton>(page, u"deleteButton"_qs).value(0)->isEnabled(); }));
    click(shown<QToolButton>(page, u"deleteButton"_qs).value(0));
    ASSERT_TRUE(waitUntil([&] { return !shown<QDialog>(view, u"deleteDialog"_qs).isEmpty(); }));
    click(shown<QDialog>(view, u"deleteDialog"_qs).first()->findChild<QPushButton *>(u"confirmDelete"_qs));
    ASSERT_TRUE(waitUntil([&] { return !view->isLoading() && view->tasks().size() == 1; }));
    EXPECT_FALSE(body->showsDetailPage());
    delete view;
}

// A fleet list that fails on its first load says so in the screens' words
// (English), with the service's reason for a refusal; it shows no count, as
// if the list were empty. The server's own text stays in the log.
TEST_F(FleetScreens, AListThatFailedToLoadSaysWhyAndCountsNothing)
{
    fleet.http().on(u"GET"_qs, u"/api/machines"_qs, ScriptedReply::text("fleet down: upstream 10.0.0.7 refused", 503));
    // A refusal with a reason in its JSON: that reason is shown to the user, while the plain text
    // of the 503 above is expected in the log alone.
    fleet.http().on(u"GET"_qs, u"/api/logs"_qs, ScriptedReply::json(R"({"error":"log quota reached"})", 403));
    MachinesScreen machines(services());
    FleetLogView logs(client);
    // The same checks run on both screens; the rows give the object names of the state and the
    // count and the full text expected.
    const struct
    {
        const char *name;
        QWidget *page;
        const char *state;
        const char *count;
        QString shown;
    } cases[] = {
        {"machines", &machines, "machineTreeState", "machineCount",
         u"Failed to load machines.\nThe service is not available right now."_qs},
        {"log", &logs, "logState", "logCount",
         u"Failed to load the log.\nThe service refused the request. The service gives as its reason: log quota reached"_qs},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        c.page->resize(900, 600);
        c.page->show();
        auto *state = c.page->findChild<FleetLoadState *>(QString::fromLatin1(c.state));
        ASSERT_TRUE(waitUntil([&] { return state->isErrorShown(); }));
        EXPECT_EQ(state->errorText(), c.shown);
        // The kit's own words under them speak the page's language too.
        EXPECT_EQ(state->findChild<QPushButton *>(u"retryButton"_qs)->text(), u"Try again"_qs);
        // Empty, not "0": no list was read, so there is nothing to count.
        EXPECT_EQ(c.page->findChild<QLabel *>(QString::fromLatin1(c.count))->text(), QString());
    }
    QStringList logged;
    for (const auto &entry : reporter.uploadedEntries())
        logged << QString::fromStdString(entry.value("message", std::string()));
    EXPECT_TRUE(logged.join(u'\n').contains(u"fleet down: upstream 10.0.0.7 refused"_qs)) << logged.join(u'\n').toStdString();
}

// Checks how the log copes with entries that lack fields, and how a list that was read and is
// empty differs from one that failed: it shows a count of 0 and the empty state.
TEST_F(FleetScreens, FleetLogRows)
{
    // Has neither a method nor a status code. The row shows "?" for the method, ends its second
    // line after the separator and gets the success icon, so a missing status does not count as a
    // failure.
    fleet.addLog(Json{{"path", "/api/machines"}, {"machine", "talvik"}, {"timestamp", "2026-03-05T14:07:09Z"}});
    fleet.addLog(Json{{"method", "POST"}, {"path", "/api/parvel/scheduler/tasks"}, {"machine", "parvel"},
                      {"status_code", 500}, {"timestamp", "2026-03-05T14:06:00Z"}});
    FleetLogView view(client);
    view.resize(800, 500);
    view.show();
    ASSERT_TRUE(waitUntil([&] { return !view.isLoading(); }));
    EXPECT_EQ(view.findChild<QLabel *>(u"logCount"_qs)->text(), u"2 log entries"_qs);
    EXPECT_EQ(tileTitles(&view, u"logRow"_qs), (QStringList{u"? /api/machines"_qs, u"POST /api/parvel/scheduler/tasks"_qs}));
    const auto rows = shown<FleetTile>(&view, u"logRow"_qs);
    EXPECT_TRUE(rows[0]->findChild<QLabel *>(u"successIcon"_qs));
    EXPECT_EQ(rows[0]->subtitle()->text(), u"talvik · "_qs);
    EXPECT_TRUE(rows[1]->findChild<QLabel *>(u"failedIcon"_qs));
    EXPECT_EQ(rows[0]->findChild<QLabel *>(u"logTime"_qs)->text(), u"Mar 5, 14:07:09"_qs);
    saveShot(&view, u"fleet-log.png"_qs);

    fleet.http().on(u"GET"_qs, u"/api/logs"_qs, ScriptedReply::json(R"({"logs":[]})"));
    click(view.findChild<QToolButton *>(u"refreshLogs"_qs));
    ASSERT_TRUE(waitUntil([&] { return !view.isLoading(); }));
    // Here the service did answer, so the count says 0. After a failed load the label stays empty.
    EXPECT_EQ(view.findChild<QLabel *>(u"logCount"_qs)->text(), u"0 log entries"_qs);
    EXPECT_TRUE(view.findChild<FleetLoadState *>(u"logState"_qs)->isEmptyShown());
}

// Starts the whole shell with the fleet plugins and goes to each screen by its route, which checks
// that the routes, their order and the page types fit together.
TEST_F(FleetScreens, PluginsInstallTheScreensInTheShell)
{
    halvo_pluggable_ui::PluggableApp::Setup setup;
    setup.plugins = kavraFleetScreenPlugins(services());
    setup.config.title = u"Halvo AI Kavra"_qs;
    // The second of the three routes, so the page shown first proves that this setting is followed
    // and not just the order of the plugins.
    setup.config.initialRoute = u"/kavra-scheduler"_qs;
    setup.usePortal = false;
    halvo_pluggable_ui::PluggableApp app(std::move(setup));
    app.resize(1280, 800);
    app.show();
    QStringList routes;
    // Takes the first navigation item of each plugin, so a plugin without one would break this
    // loop.
    for (const auto &plugin : app.registry().plugins())
        routes.append(plugin->navigationItems().first().route);
    EXPECT_EQ(routes, (QStringList{u"/kavra-machines"_qs, u"/kavra-scheduler"_qs, u"/kavra-logs"_qs}));
    EXPECT_TRUE(qobject_cast<SchedulerView *>(app.currentPage()));
    app.router().go(u"/kavra-logs"_qs);
    EXPECT_TRUE(qobject_cast<FleetLogView *>(app.currentPage()));
    app.router().go(u"/kavra-machines"_qs);
    auto *machines = qobject_cast<MachinesScreen *>(app.currentPage());
    ASSERT_TRUE(machines);
    // The screen loads inside the shell just as it does alone: it selects the first machine by
    // itself and reads its sessions.
    ASSERT_TRUE(waitUntil([&] { return machines->sessions().has_value(); }));
    EXPECT_EQ(machines->selectedMachine()->name, u"alpha"_qs);
}

} // namespace
