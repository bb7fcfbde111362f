/*
 * Drives the screen-agent workspace and its tabs as real Qt widgets against a fake coordinator
 * reached over HTTP and a fake platform. WorkspaceRig owns the fakes, the seeded data and a
 * provider container. A test builds a screen from it, or a single tab directly, acts through
 * widgets or the chat notifier, and then pumps the event loop until a condition holds. Results are
 * read back from widgets, the shared notifiers, the requests the coordinator recorded and the
 * uploaded log entries. The rig has to outlive what is built from it, so it is declared first in a
 * test. Tests that call switchSession before building a screen start in the workspace's own
 * session; the others wait for the start-up restore to bring the chat there.
 */
#include "halvo_ai_kavra_app/agents/models/screen_agent_rules.h"
#include "halvo_ai_kavra_app/agents/plugins/screen_agent_plugin.h"
#include "halvo_ai_kavra_app/agents/views/document_module.h"
#include "halvo_ai_kavra_app/agents/views/pdf_preview.h"
#include "halvo_ai_kavra_app/agents/views/screen_agent_chat_tab.h"
#include "halvo_ai_kavra_app/agents/views/screen_agent_documents_tab.h"
#include "halvo_ai_kavra_app/preferences/services/chat_history_service.h"
#include "halvo_ai_kavra_app/agents/views/screen_agent_screen.h"
#include "halvo_ai_kavra_app/coordinator/state/core_providers.h"
#include "halvo_ai_kavra_app/coordinator/tests/core_test_support.h"
#include "halvo_ai_kavra_app/preferences/state/current_document_view_notifier.h"
#include "halvo_log/fakes/scoped_error_reporter.h"
#include "halvo_log_views/views/error_dialog.h"
#include "halvo_log_views/views/inline_error_view.h"
#include "halvo_pluggable_ui/views/kit/list_widgets.h"
#include "halvo_pluggable_ui/views/kit/theme.h"
#include "halvo_pluggable_ui/chat/chat_notifier.h"
#include "halvo_pluggable_ui/chat/chat_providers.h"
#include "halvo_pluggable_ui/core/current_context.h"
#include "halvo_pluggable_ui/core/provider_container.h"
#include "halvo_pluggable_ui/views/chat/chat_input_bar.h"
#include "halvo_pluggable_ui/views/documents/markdown_with_toc.h"
#include "halvo_pluggable_ui/views/shell/pluggable_app.h"
#include "kavra_admin/services/kavra_api_client.h"
#include "kavra_admin/state/tmux_overlay_store.h"
#include "platform/fakes/fake_platform.h"
#include "platform/fakes/fake_share.h"
#include "halvo_pluggable_ui/core/unfinished_loads.h"
#include "testing/fake_coordinator_service.h"
#include "testing/page_state.h"
#include "testing/run_task.h"
#include "testing/stand_in/stand_in_agents.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace halvo_ai_kavra_app;
using halvo_base::Json;
using testing::RecordedRequest;
using testing::ScriptedReply;

namespace {

// The session the workspace falls back to when no last session is stored. The seeded documents
// belong to it, under the chat topic "chat-" plus this key.
const QString kSession = u"coordination-tarvek-olund"_qs;
// The coordinator's absolute folder for that session's documents. Outgoing metadata drops the
// "/opt/projects/" part, so kFolder + "b.md" is sent as
// "chat-sessions/coordination-tarvek-olund/b.md".
const QString kFolder = u"/opt/projects/chat-sessions/coordination-tarvek-olund/"_qs;

// Grabs the widget as it stands and returns whether the picture was written. Most callers ignore
// the result, because there the picture is a by-product; the Screenshots test checks it.
bool saveShot(QWidget &widget, const QString &name)
{
    // Work that the first pass queues, such as a repaint after a layout change, gets a second pass
    // before the grab.
    QApplication::processEvents();
    QApplication::processEvents();
    const QString folder = QStringLiteral(HALVO_SCREENSHOT_DIR);
    // mkpath also succeeds when the folder is already there, so repeated runs simply overwrite
    // their pictures.
    QDir().mkpath(folder);
    return widget.grab().save(folder + u'/' + name);
}

// Keeps processing events while it polls, so replies, timers and queued calls go on running. It
// returns true as soon as the condition holds and false once ms have passed; callers wrap it in
// ASSERT_TRUE, so a timeout ends the test there. The condition is called many times, so it must
// bear repetition; some callers assign the polled value inside it to keep the last reading.
template<typename F>
bool waitUntil(F condition, int ms = 20000)
{
    return QTest::qWaitFor(condition, ms);
}

// The workspace over the coordinator fake with the stand-in's screen-agent
// seed, fake platform services and a signed-in user "u1".
struct WorkspaceRig
{
    // The coordinator is filled before the provider container exists, so the first request of a
    // screen already finds its data. Afterwards the machine "talvik" has two sessions,
    // "coordination" and the seed's own, which is why adding "worker-7" gives three rows in the
    // agents tab.
    WorkspaceRig()
    {
        coordinator.addMachine(u"talvik"_qs);
        coordinator.addSession(u"talvik"_qs, u"coordination"_qs, {Json{{"name", "main"}, {"pane_id", "%1"}}});
        testing::seedScreenAgent(coordinator, &owner);
        service.userId = u"u1"_qs;
        providers = std::make_unique<halvo_pluggable_ui::ProviderContainer>(overrides());
        // Private copies go into a folder of this test.
        qputenv("TMPDIR", temp.path().toLocal8Bit());
    }
    // The variable belongs to the whole process and names this rig's temporary folder. The
    // destructor body runs before the members are destroyed, so the variable is gone before the
    // folder is.
    ~WorkspaceRig() { qunsetenv("TMPDIR"); }

    // The platform, the coordinator's service and the signed-in user, for a
    // provider container of a test's own as well.
    std::vector<halvo_pluggable_ui::ProviderOverride> overrides()
    {
        std::vector<halvo_pluggable_ui::ProviderOverride> out;
        out.push_back(platformServicesProvider.overrideWithValue(
            std::make_shared<platform::PlatformServices>(platform.services())));
        // The empty deleter makes this a borrowed pointer: the service stays owned by the rig's
        // ServiceRig. A container built from these overrides must therefore be gone before the rig
        // is.
        out.push_back(kavraApiServiceProvider.overrideWithValue(
            std::shared_ptr<KavraApiService>(&service.service(), [](KavraApiService *) {})));
        // The provider holds a function that yields the id, not the id itself. It has to agree
        // with service.userId, because the last session is stored under "u1" and the tests look
        // for it there.
        out.push_back(currentUserIdProvider.overrideWithValue(
            std::make_shared<std::function<QString()>>([] { return u"u1"_qs; })));
        return out;
    }

    // Both accessors go through the provider container, so neither may be called once a test has
    // reset providers.
    halvo_pluggable_ui::ChatNotifier &chat() { return providers->read(halvo_pluggable_ui::chatProvider); }
    CurrentDocumentViewNotifier &documents() { return providers->read(currentDocumentViewProvider); }

    // The client, preferences and clipboard are shared with the rig, so a test can inspect what a
    // widget did to them. The overlay store and the context notifier are new on each call, so two
    // sets of services do not share those.
    ScreenAgentServices services()
    {
        ScreenAgentServices s;
        s.client = client;
        s.pane = {client, platform.preferences, platform.clipboard, std::make_shared<kavra_admin::TmuxOverlayStore>(),
                  std::make_shared<halvo_pluggable_ui::CurrentContextNotifier>(), {}};
        // Web views need a display of their own: the page's address stands in.
        s.webView = [](const QUrl &url, QWidget *parent) -> QWidget * {
            auto *label = new QLabel(u"Web: "_qs + url.toString(), parent);
            // The preview test recognises a chosen page by this object name.
            label->setObjectName(u"fakeWebView"_qs);
            label->setAlignment(Qt::AlignCenter);
            return label;
        };
        return s;
    }

    // The screen is shown before it is returned, since polling and listing depend on the workspace
    // being visible. The caller owns it and has to let it go before the rig.
    std::unique_ptr<ScreenAgentScreen> screen(int width = 1280, int height = 800)
    {
        auto made = std::make_unique<ScreenAgentScreen>(*providers, services(), QList<QWidget *>{});
        // Connected before the event loop runs again, so a restore that waits for an HTTP answer
        // cannot slip by uncounted. With owner as the context object, the connection ends with the
        // rig.
        QObject::connect(made.get(), &ScreenAgentScreen::restoreFinished, &owner, [this] { ++restores; });
        made->resize(width, height);
        made->show();
        return made;
    }

    // Picks the entries of one event from what the reporter has uploaded so far. An upload takes
    // some turns of the event loop, so a test that expects an entry polls this instead of reading
    // it once.
    QList<Json> logEvents(const char *event) { return kavra_app_tests::withEvent(reporter.uploadedEntries(), event); }

    QList<RecordedRequest> requestsTo(const QString &pathPart)
    {
        QList<RecordedRequest> out;
        for (const auto &request : coordinator.http().requests()) {
            if (request.path.contains(pathPart))
                out.append(request);
        }
        return out;
    }

    // The order of these members matters. The reporter needs the log service, and service and
    // client take the address of the coordinator, so each comes after what it uses. Destruction
    // runs the other way: the provider container goes before the service it borrows, and the
    // coordinator outlives both.
    testing::FakeHttpService log;
    halvo_log::ScopedErrorReporter reporter{log};
    QObject owner;
    // The workspaces made here whose start-up has restored their session
    // (read over HTTP, then the chat brought to it).
    int restores = 0;
    testing::FakeCoordinatorService coordinator;
    kavra_app_tests::ServiceRig service{coordinator.baseUrl()};
    std::shared_ptr<const kavra_admin::KavraApiClient> client =
        std::make_shared<kavra_admin::KavraApiClient>(coordinator.baseUrl().toString(), u"operator-key"_qs);
    platform::FakePlatform platform;
    // A pointer, so that the container can be built after seeding and one test can destroy it
    // while a screen is still alive.
    std::unique_ptr<halvo_pluggable_ui::ProviderContainer> providers;
    QTemporaryDir temp;
};

// Builds a message whose text is derived from its id, such as "Nachricht 9" for "9". A ref of
// nullopt gives a message that names no artifact: it adds no chip and vanishes under any artifact
// filter.
halvo_pluggable_ui::ChatMessage taggedMessage(const QString &id, std::optional<QString> ref, bool user = false)
{
    halvo_pluggable_ui::ChatMessage message;
    message.id = id;
    message.content = u"Nachricht "_qs + id;
    message.isUser = user;
    message.timestamp = QDateTime::currentDateTimeUtc();
    message.artifactRef = std::move(ref);
    return message;
}

// Compares the text on the chip, which can be shorter than the reference behind it: "gateway"
// finds the chip of "artifact:halvo/gateway". The result is null if no chip has that text; callers
// click it directly, so they ask for labels they know to be shown.
QToolButton *chipLabelled(ArtifactFilterBar *bar, const QString &label)
{
    for (QToolButton *chip : bar->chips()) {
        if (chip->text() == label)
            return chip;
    }
    return nullptr;
}

} // namespace

// Two rigs are used because the stored session has to be on the coordinator before a screen
// starts. The first has nothing stored and ends in the default session; the second finds a
// document for "u1" and ends in the session it names.
TEST(ScreenAgentScreenTest, OpensOnTheLastSessionOrTheDefaultAndShowsItInTheTitle)
{
    WorkspaceRig rig;
    auto screen = rig.screen();
    // Before the chat has come to the workspace, the title names where it goes.
    EXPECT_EQ(rig.chat().state().sessionKey, u"default"_qs);
    EXPECT_EQ(screen->titleText(), u"Agt. coordination-tarvek-olund"_qs);
    EXPECT_EQ(screen->tabBar()->count(), 6);
    EXPECT_EQ(screen->tabBar()->currentIndex(), 0);
    ASSERT_TRUE(waitUntil([&] { return rig.chat().state().sessionKey == kSession; }));
    EXPECT_EQ(screen->titleText(), u"Agt. coordination-tarvek-olund"_qs);

    // A stored coordination session wins over the default one.
    WorkspaceRig stored;
    // The same document and shape that a click on a coordination row writes: the preference name
    // as key and an object with a "session" member.
    stored.coordinator.content().putDocument(u"u1"_qs, QString::fromLatin1(kLastSessionPref),
                                             Json{{"session", "coordination-mira"}});
    auto second = stored.screen();
    ASSERT_TRUE(waitUntil([&] { return stored.chat().state().sessionKey == u"coordination-mira"_qs; }));
}

TEST(ScreenAgentScreenTest, APaneInTheRouteSelectsTheTerminalTabOncePerValue)
{
    WorkspaceRig rig;
    // With the chat already in the workspace's session, the tab changes below come from the route
    // alone.
    rig.chat().switchSession(kSession);
    auto screen = rig.screen();
    screen->handleLocation(u"/screen-agent?tmux_pane="_qs + halvo_pluggable_ui::encodeUriComponent(u"coordination-tarvek-olund:main"_qs));
    ASSERT_TRUE(waitUntil([&] { return screen->tabBar()->currentIndex() == ScreenAgentScreen::tmuxTab; }));
    auto *tmux = qobject_cast<ScreenAgentTmuxTab *>(screen->currentTabContent());
    ASSERT_TRUE(tmux);
    // The key is made of the machine and the session. The window part of the route's value,
    // ":main", does not show up in it.
    EXPECT_EQ(tmux->viewKey(), u"tmux:talvik:coordination-tarvek-olund"_qs);

    screen->tabBar()->setCurrentIndex(0);
    // The literal decodes to the same value as the encoded route above,
    // "coordination-tarvek-olund:main", so this is a repeat and not a new pane.
    screen->handleLocation(u"/screen-agent?tmux_pane=coordination-tarvek-olund%3Amain"_qs);
    // A jump that wrongly happened could be queued, so the events have to run before the index
    // says anything.
    ASSERT_TRUE(testing::drainEvents());
    EXPECT_EQ(screen->tabBar()->currentIndex(), 0) << "the same pane jumps once";
    // A plus sign in a query stands for a space, so the value is "worker-7 main", as the second
    // log entry confirms. It differs from the previous one and so jumps again.
    screen->handleLocation(u"/screen-agent?tmux_pane=worker-7+main"_qs);
    ASSERT_TRUE(waitUntil([&] { return screen->tabBar()->currentIndex() == ScreenAgentScreen::tmuxTab; }));

    QList<Json> jumps;
    // Exactly two entries for three locations: the repeated one was not logged either. The
    // assignment inside the condition keeps the list for the checks that follow.
    ASSERT_TRUE(waitUntil([&] { return (jumps = rig.logEvents("tab_switch_to_tmux")).size() == 2; }));
    EXPECT_EQ(jumps.at(0)["source"], "screen_agent.awareness_tap");
    EXPECT_EQ(jumps.at(0)["extra"]["tmux_pane"], "coordination-tarvek-olund:main");
    EXPECT_EQ(jumps.at(1)["extra"]["tmux_pane"], "worker-7 main");
}

TEST(ScreenAgentScreenTest, TheTerminalTabFollowsTheSessionAndHasNoPaneWithoutAnAgent)
{
    WorkspaceRig rig;
    const auto services = std::make_unique<ScreenAgentServices>(rig.services());
    // These keys name conversations with no terminal session behind them, so the tab shows its
    // empty view in place of a pane.
    for (const QString &key : {u"default"_qs, u"plugin:home"_qs, u"concept:infra"_qs}) {
        ScreenAgentTmuxTab tab(services->pane, u"talvik"_qs, key);
        EXPECT_FALSE(tab.pane()) << key.toStdString();
        EXPECT_TRUE(tab.findChild<QWidget *>(u"tmuxEmpty"_qs));
    }
    ScreenAgentTmuxTab tab(services->pane, u"talvik"_qs, kSession);
    ASSERT_TRUE(tab.pane());
    // A QPointer turns null when the pane is deleted. Should the old pane be gone by the
    // comparison below, that line then checks that a new one exists, and a new pane that happens
    // to reuse the old address cannot spoil it.
    QPointer<kavra_admin::TmuxPaneView> first = tab.pane();
    tab.setSessionKey(u"worker-7"_qs);
    EXPECT_EQ(tab.viewKey(), u"tmux:talvik:worker-7"_qs);
    EXPECT_NE(tab.pane(), first.data());
}

// The workspace tells the chat when it becomes visible and when it stops being so, and the chat
// polls in between. The test walks through both ways of ending that: choosing another tab, and
// destroying the screen while the chat tab is in front.
TEST(ScreenAgentScreenTest, PollingRunsOnlyWhileTheChatTabIsShown)
{
    WorkspaceRig rig;
    rig.chat().switchSession(kSession);
    auto screen = rig.screen();
    EXPECT_TRUE(rig.chat().isPolling());
    screen->tabBar()->setCurrentIndex(ScreenAgentScreen::previewTab);
    QApplication::processEvents();
    EXPECT_FALSE(rig.chat().isPolling());
    auto *sync = screen->findChild<ChatSyncButton *>();
    ASSERT_TRUE(sync);
    // isHidden() reports the button's own state, whereas isVisible() would also depend on its
    // parents being shown.
    EXPECT_TRUE(sync->isHidden()) << "the sync button belongs to the chat tab";
    screen->tabBar()->setCurrentIndex(ScreenAgentScreen::chatTab);
    QApplication::processEvents();
    EXPECT_TRUE(rig.chat().isPolling());
    EXPECT_FALSE(sync->isHidden());
    // Destroyed with the chat tab in front, so the screen's end has to withdraw the announcement
    // itself.
    screen.reset();
    QApplication::processEvents();
    EXPECT_FALSE(rig.chat().isPolling()) << "every visible announcement is matched when the workspace goes";
}

TEST(ScreenAgentScreenTest, TheArtifactFilterIsKeptPerSessionAndChipsShowTheLastPiece)
{
    WorkspaceRig rig;
    auto &chat = rig.chat();
    chat.switchSession(u"s1"_qs);
    chat.addMessage(taggedMessage(u"1"_qs, u"artifact:halvo/gateway"_qs));
    chat.addMessage(taggedMessage(u"2"_qs, std::nullopt));
    chat.addMessage(taggedMessage(u"3"_qs, u"tenant:acme/"_qs));
    // The key is the prefix followed by the session, and the value is the full reference rather
    // than the chip's label. It is stored before the tab exists, so the tab meets it on its first
    // read.
    rig.platform.preferences->setValue(QString::fromUtf16(kArtifactFilterPrefPrefix) + u"s1"_qs, u"artifact:halvo/gateway"_qs);

    ChatTabServices services;
    services.preferences = rig.platform.preferences;
    ScreenAgentChatTab tab(chat, services, nullptr);
    tab.resize(600, 500);
    tab.show();
    ASSERT_TRUE(waitUntil([&] { return tab.filter() == std::optional<QString>(u"artifact:halvo/gateway"_qs); }));
    // Of the three messages only the first carries the filtered reference.
    EXPECT_EQ(tab.bubbles().size(), 1);
    QStringList labels;
    for (QToolButton *chip : tab.filterBar()->chips())
        labels.append(chip->text());
    // "Alle" comes first, then the reference of message 3 ahead of that of message 1.
    // "artifact:halvo/gateway" is cut to what follows its last slash; "tenant:acme/" has nothing
    // after its slash and stays whole. Message 2 adds no chip.
    EXPECT_EQ(labels, (QStringList{u"Alle"_qs, u"tenant:acme/"_qs, u"gateway"_qs}));

    // Choosing the selected chip again clears the filter and its stored key.
    chipLabelled(tab.filterBar(), u"gateway"_qs)->click();
    EXPECT_FALSE(tab.filter());
    EXPECT_FALSE(rig.platform.preferences->contains(QString::fromUtf16(kArtifactFilterPrefPrefix) + u"s1"_qs));
    EXPECT_EQ(tab.bubbles().size(), 3);
    chipLabelled(tab.filterBar(), u"tenant:acme/"_qs)->click();
    // This is the value that comes back when the chat returns to s1 further down.
    EXPECT_EQ(rig.platform.preferences->string(QString::fromUtf16(kArtifactFilterPrefPrefix) + u"s1"_qs), u"tenant:acme/"_qs);

    // Another session starts unfiltered; the first one's filter comes back.
    chat.switchSession(u"s2"_qs);
    QApplication::processEvents();
    EXPECT_FALSE(tab.filter());
    EXPECT_FALSE(tab.filterBar()->isVisible()) << "no message of s2 names an artifact";
    EXPECT_EQ(tab.emptyText(), u"Noch keine Nachrichten in dieser Session."_qs);
    chat.switchSession(u"s1"_qs);
    // The filter is read from the preferences again after the switch, so it may arrive some turns
    // later.
    ASSERT_TRUE(waitUntil([&] { return tab.filter() == std::optional<QString>(u"tenant:acme/"_qs); }));

    // A stored reference no message carries any more.
    rig.platform.preferences->setValue(QString::fromUtf16(kArtifactFilterPrefPrefix) + u"s3"_qs, u"artifact:gone"_qs);
    chat.switchSession(u"s3"_qs);
    chat.addMessage(taggedMessage(u"9"_qs, std::nullopt));
    // Not the text of an empty session: s3 holds one message, but the stored filter
    // "artifact:gone" matches none, so no bubble is left. The bar stays hidden as well, since
    // message 9 names no artifact and there is nothing to build chips from.
    ASSERT_TRUE(waitUntil([&] { return tab.emptyText() == u"Keine Nachrichten für dieses Artefakt."_qs; }));
    EXPECT_FALSE(tab.filterBar()->isVisible());
    saveShot(tab, u"screen_agent_chat_filter_empty.png"_qs);
}

// Compares the two cases from the same scrolled-up position: a message from the agent must leave
// the reader's place alone, while the user's own message takes the list to its end.
TEST(ScreenAgentScreenTest, AnIncomingMessageMovesTheListOnlyNearItsEnd)
{
    WorkspaceRig rig;
    auto &chat = rig.chat();
    chat.switchSession(u"s1"_qs);
    // Forty messages overflow a list 400 pixels high, so there is something to scroll. Every third
    // one, from 0 to 39, is the user's.
    for (int i = 0; i < 40; ++i)
        chat.addMessage(taggedMessage(QString::number(i), std::nullopt, i % 3 == 0));
    ScreenAgentChatTab tab(chat, {}, nullptr);
    tab.resize(500, 400);
    tab.show();
    QScrollBar *bar = tab.list()->verticalScrollBar();
    // Before the first layout both value and maximum are 0, which would count as being at the end;
    // asking for a maximum above 0 rules that out.
    ASSERT_TRUE(waitUntil([&] { return bar->maximum() > 0 && bar->value() == bar->maximum(); }));
    // The list settles at its end: its last jump follows the layout.
    ASSERT_TRUE(waitUntil([&] { return !tab.isMovingToEnd(); }));
    ASSERT_TRUE(testing::drainEvents());
    bar->setValue(bar->maximum() - 300);
    // Read back instead of computed, because the scroll bar clamps what it is given to its range.
    const int kept = bar->value();
    chat.addMessage(taggedMessage(u"agent"_qs, std::nullopt));
    ASSERT_TRUE(testing::drainEvents());
    EXPECT_FALSE(tab.isMovingToEnd());
    EXPECT_EQ(bar->value(), kept) << "an agent message leaves a scrolled-up list alone";
    chat.addMessage(taggedMessage(u"mine"_qs, std::nullopt, true));
    ASSERT_TRUE(waitUntil([&] { return bar->value() == bar->maximum(); }));
}

TEST(ScreenAgentScreenTest, AnAgentRowSwitchesTheChatAndRemembersOnlyCoordinationSessions)
{
    WorkspaceRig rig;
    rig.chat().switchSession(kSession);
    // The third row, next to "coordination" and the seed's session. Its name marks it as a
    // worker's session, which must not be remembered as the last one.
    rig.coordinator.addSession(u"talvik"_qs, u"worker-7"_qs, {});
    auto screen = rig.screen();
    screen->tabBar()->setCurrentIndex(ScreenAgentScreen::agentsTab);
    auto *agents = qobject_cast<ScreenAgentAgentsTab *>(screen->currentTabContent());
    ASSERT_TRUE(agents);
    ASSERT_TRUE(waitUntil([&] { return agents->rows().size() == 3; }));
    // Finds a row by its accessible name, or gives null. The callers use the result directly,
    // which holds because they first wait until three rows are there.
    auto rowNamed = [&](const QString &name) -> halvo_pluggable_ui::ListTile * {
        for (QWidget *row : agents->rows()) {
            if (row->accessibleName() == name)
                return qobject_cast<halvo_pluggable_ui::ListTile *>(row);
        }
        return nullptr;
    };
    EXPECT_TRUE(rowNamed(kSession)->property("active").toBool());
    EXPECT_FALSE(rowNamed(u"coordination"_qs)->property("active").toBool());
    saveShot(*screen, u"screen_agent_agents_1280.png"_qs);

    // Emitting the signal takes the same path as a click without depending on the row being
    // scrolled into view.
    emit rowNamed(u"worker-7"_qs)->clicked();
    EXPECT_EQ(rig.chat().state().sessionKey, u"worker-7"_qs);
    EXPECT_EQ(screen->tabBar()->currentIndex(), ScreenAgentScreen::chatTab);

    screen->tabBar()->setCurrentIndex(ScreenAgentScreen::agentsTab);
    // Fetched again rather than reusing the earlier pointer, since the tab was left in between and
    // its content may have been built anew.
    agents = qobject_cast<ScreenAgentAgentsTab *>(screen->currentTabContent());
    ASSERT_TRUE(waitUntil([&] { return agents->rows().size() == 3; }));
    emit rowNamed(kSession)->clicked();
    // The write goes over HTTP, so the stored document is polled. It has to equal the whole
    // object, not just contain the session.
    ASSERT_TRUE(waitUntil([&] {
        return rig.coordinator.content().document(u"u1"_qs, QString::fromLatin1(kLastSessionPref))
               == Json({{"session", "coordination-tarvek-olund"}});
    }));
    // Stored after anything the worker's row had sent: the only store.
    qsizetype stores = 0;
    // Each match adds 1. Reads of the same preference are GETs and do not count, so a total of 1
    // means that neither the worker's row nor the start-up wrote it.
    for (const testing::RecordedRequest &request : rig.coordinator.http().requests())
        stores += request.method == u"PUT" && request.path.endsWith(QString::fromLatin1(kLastSessionPref));
    EXPECT_EQ(stores, 1) << "the worker's row stored a last session";
}

TEST(ScreenAgentScreenTest, PreviewChipsChooseTheListenerPage)
{
    WorkspaceRig rig;
    auto screen = rig.screen();
    screen->tabBar()->setCurrentIndex(ScreenAgentScreen::previewTab);
    auto *preview = qobject_cast<ScreenAgentPreviewTab *>(screen->currentTabContent());
    ASSERT_TRUE(preview);
    // The chips come from the coordinator's list of listeners, so they are there only after the
    // first load has been answered.
    ASSERT_TRUE(waitUntil([&] { return preview->chips().size() == 2; }));
    // The seed's listeners are its loopback servers: each names the port it
    // listens on, in the host name as well (the previews show that name).
    const Json listeners = rig.coordinator.previewPorts(u"talvik"_qs).at("listeners");
    ASSERT_EQ(listeners.size(), 2u);
    // The port numbers are taken from the fake's answer instead of being written down, because
    // they are those of servers running for this test.
    QList<int> ports;
    for (const Json &listener : listeners) {
        const int port = listener.at("port").get<int>();
        ports.append(port);
        EXPECT_EQ(listener.at("hostname").get<std::string>(), "127.0.0.1:" + std::to_string(port));
        EXPECT_EQ(QUrl(QString::fromStdString(listener.at("url").get<std::string>())).port(), port);
    }
    EXPECT_EQ(preview->chips().at(0)->text(), u":%1 · vite dev"_qs.arg(ports.at(0)));
    // With two listeners and no choice made, the page area holds a hint and no page is opened by
    // itself.
    EXPECT_EQ(preview->pageArea()->objectName(), u"previewChooseHint"_qs);
    saveShot(*screen, u"screen_agent_preview_1280.png"_qs);
    preview->chips().at(1)->click();
    EXPECT_EQ(preview->selectedPort(), std::optional<int>(ports.at(1)));
    EXPECT_EQ(preview->pageArea()->objectName(), u"fakeWebView"_qs);

    // A failed load shows the inline error; its retry loads again.
    rig.coordinator.http().on(u"GET"_qs, u"/api/talvik/ports/preview"_qs, ScriptedReply::json(R"({"detail":"x"})", 500));
    // The first load has been answered by now, so this one meets the failing reply set just above.
    preview->load();
    ASSERT_TRUE(waitUntil([&] { return preview->frame()->isErrorShown(); }));
}

// Opens two documents back to back and lets the answer to the first arrive last. A viewer that
// simply took each answer as it came would end up showing "# A".
TEST(ScreenAgentScreenTest, DocumentsListOpensTheLatestDocumentOnly)
{
    WorkspaceRig rig;
    rig.chat().switchSession(kSession);
    const QString a = kFolder + u"a.md"_qs;
    const QString b = kFolder + u"b.md"_qs;
    rig.coordinator.pinChatDocument(u"chat-coordination-tarvek-olund"_qs, Json{{"path", a.toStdString()}, {"title", "A"}},
                                    "# A\n\nErstes");
    rig.coordinator.pinChatDocument(u"chat-coordination-tarvek-olund"_qs, Json{{"path", b.toStdString()}, {"title", "B"}},
                                    "# B\n\nZweites");
    // The path in the query tells the two reads apart. Document a is answered after 400 ms and b
    // after 10 ms, the reverse of the order in which they are asked for. The JSON is joined by
    // hand, which works because neither text needs escaping.
    rig.coordinator.http().onHandler(u"GET"_qs, u"/api/talvik/chat-sessions/read"_qs, [&](const RecordedRequest &request) {
        const QString path = request.query().queryItemValue(u"path"_qs, QUrl::FullyDecoded);
        ScriptedReply reply = ScriptedReply::json(QByteArray(R"({"markdown":")") + (path == a ? "# A" : "# B") + "\"}");
        reply.delayMs = path == a ? 400 : 10;
        return reply;
    });
    auto screen = rig.screen();
    screen->tabBar()->setCurrentIndex(ScreenAgentScreen::documentsTab);
    auto *documents = screen->documentsTabView();
    ASSERT_TRUE(documents);
    // Three documents from the seed plus the two pinned here. The pinned ones come last, a at
    // index 3 and b at index 4.
    ASSERT_TRUE(waitUntil([&] { return documents->rows().size() == 5; }));
    EXPECT_EQ(documents->documents().at(1).title, u"Architekturentscheidungen"_qs);
    saveShot(*screen, u"screen_agent_documents_1280.png"_qs);

    // No event runs between the two calls, so both reads are under way at the same time.
    documents->open(documents->documents().at(3));
    documents->open(documents->documents().at(4));
    // Both answers are in: the first one's was dropped.
    ASSERT_TRUE(waitUntil([&] {
        // A value alone would not do: b's text is there after about 10 ms, long before a's late
        // answer. Only with no load left unfinished has that answer had its chance to do harm.
        return documents->markdown().has_value() && halvo_pluggable_ui::unfinishedLoads() == 0;
    }));
    EXPECT_EQ(documents->markdown(), std::optional<QString>(u"# B"_qs));
    EXPECT_EQ(documents->openDocument()->title, u"B"_qs);
    // The open document is also published through the shared notifier, where other parts of the
    // application can see it.
    ASSERT_TRUE(rig.documents().state());
    EXPECT_EQ(rig.documents().state()->path, b);

    // Messages sent now carry the open document.
    const auto metadata = testing::runTask(screen->outgoingMetadata());
    ASSERT_TRUE(metadata);
    // The path is given relative to the projects folder, without the leading "/opt/projects/".
    EXPECT_EQ((*metadata)["document_path"], "chat-sessions/coordination-tarvek-olund/b.md");
    EXPECT_FALSE(metadata->contains("selected_sections"));
    // With no document open there is no metadata at all, rather than an object with an empty path.
    documents->closeDocument();
    EXPECT_FALSE(testing::runTask(screen->outgoingMetadata()));
}

// The documents tab lists the documents of the session the chat talks in,
// also when the session changes while it shows (the workspace's session
// restored, or the chat coming here after the tab was chosen): the document
// open and the rows of the session before go.
TEST(ScreenAgentScreenTest, TheDocumentsTabFollowsTheSessionOfTheChat)
{
    WorkspaceRig rig;
    rig.chat().switchSession(kSession);
    const QString other = u"coordination-other"_qs;
    // The other session gets a single document, so its list of one row cannot be mistaken for the
    // three rows of the seed.
    rig.coordinator.pinChatDocument(halvo_ai_kavra_app::ChatHistoryService::topicFor(other),
                                    Json{{"path", "/opt/projects/chat-sessions/coordination-other/notiz.md"},
                                         {"title", "Notiz"}},
                                    "# Notiz");
    auto screen = rig.screen();
    screen->tabBar()->setCurrentIndex(ScreenAgentScreen::documentsTab);
    auto *documents = screen->documentsTabView();
    ASSERT_TRUE(documents);
    ASSERT_TRUE(waitUntil([&] { return documents->rows().size() == 3; }));
    documents->open(documents->documents().at(0));
    // The viewer has to be open with its text read before the session changes; otherwise its
    // closing would prove nothing.
    ASSERT_TRUE(waitUntil([&] { return documents->isViewerShown() && documents->markdown().has_value(); }));

    // The chat comes to another session after the workspace's start-up has
    // brought it to the workspace's own (that comes once, whenever its read
    // is answered).
    ASSERT_TRUE(waitUntil([&] { return rig.restores == 1; }));
    rig.chat().switchSession(other);
    ASSERT_TRUE(waitUntil([&] { return documents->rows().size() == 1; }))
        << documents->rows().size() << " rows of the session before";
    EXPECT_EQ(documents->documents().at(0).title, u"Notiz"_qs);
    EXPECT_FALSE(documents->isViewerShown());
    EXPECT_FALSE(documents->openDocument());

    // Left (hidden), the workspace asks nothing for the session another page
    // talks in; shown again in its own, it lists that one's documents.
    screen->hide();
    // Its topic differs from those of the other two sessions, so one request naming it would give
    // away a listing made while hidden.
    const QString elsewhere = u"plugin:goals"_qs;
    rig.chat().switchSession(elsewhere);
    rig.chat().switchSession(kSession);
    screen->show();
    // Waiting for the new list also gives a wrongly sent request the time to reach the
    // coordinator's record before the loop below looks through it.
    ASSERT_TRUE(waitUntil([&] { return documents->rows().size() == 3; }));
    for (const RecordedRequest &request : rig.coordinator.http().requests())
        EXPECT_FALSE(request.path.contains(halvo_ai_kavra_app::ChatHistoryService::topicFor(elsewhere)))
            << "asked while hidden: " << request.path.toStdString();
}

// The tabs are built without a screen, each with its session passed in. That keeps apart two
// outcomes that look alike: a topic the coordinator does not know is an empty list, while a failed
// read is an error in the viewer.
TEST(ScreenAgentScreenTest, AFailedListOrReadShowsItsInlineError)
{
    WorkspaceRig rig;
    rig.chat().switchSession(u"coordination-empty"_qs);
    DocumentsTabServices services;
    services.client = rig.client;
    services.api = &rig.service.service();
    services.clipboard = rig.platform.clipboard;
    ScreenAgentDocumentsTab empty(services, u"talvik"_qs, u"coordination-empty"_qs);
    ASSERT_TRUE(waitUntil([&] { return empty.listFrame()->isEmptyShown(); })) << "404 for the topic is an empty list";

    // Only the read of a document fails. The list has a route of its own and still gives its three
    // rows.
    rig.coordinator.http().on(u"GET"_qs, u"/api/talvik/chat-sessions/read"_qs, ScriptedReply::json(R"({"detail":"gone"})", 500));
    ScreenAgentDocumentsTab tab(services, u"talvik"_qs, kSession);
    ASSERT_TRUE(waitUntil([&] { return tab.rows().size() == 3; }));
    tab.open(tab.documents().at(0));
    ASSERT_TRUE(waitUntil([&] { return !tab.isReadingMarkdown(); }));
    // The error takes the place of the document inside the viewer, and the markdown stays unset
    // instead of becoming an empty text.
    EXPECT_TRUE(tab.viewerBody()->findChild<halvo_log_views::InlineErrorView *>());
    EXPECT_FALSE(tab.markdown());
}

TEST(ScreenAgentScreenTest, SaveAsAndShareHandOnTheDocumentsBytesAndNames)
{
    WorkspaceRig rig;
    rig.chat().switchSession(kSession);
    auto screen = rig.screen();
    screen->tabBar()->setCurrentIndex(ScreenAgentScreen::documentsTab);
    auto *documents = screen->documentsTabView();
    ASSERT_TRUE(waitUntil([&] { return documents->rows().size() == 3; }));

    // The PDF: saved with its bytes under the chosen name, shared as a file.
    const PinnedDocument pdf = documents->documents().at(1);
    documents->open(pdf);
    const QString target = rig.temp.path() + u"/saved.pdf"_qs;
    // The fake dialog answers the next request with this path, as though the user had chosen it.
    rig.platform.fileDialogs->saveResults = {target};
    testing::runTask(documents->saveAs());
    // Puts the logged reason into the test's output before the checks below fail for want of a
    // file.
    for (const auto &entry : rig.logEvents("save_as_failed"))
        ADD_FAILURE() << entry.dump();
    ASSERT_EQ(rig.platform.fileDialogs->saveRequests.size(), 1);
    // The suggestion is the name of the file, with its blank and its upper-case extension, and not
    // the document's title; the title serves as the subject when sharing.
    EXPECT_EQ(rig.platform.fileDialogs->saveRequests.first().suggestedName, u"ADR Entscheidungen.PDF"_qs);
    QFile saved(target);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_TRUE(saved.readAll().startsWith("%PDF"));
    testing::runTask(documents->share());
    ASSERT_EQ(rig.platform.share->requests.size(), 1);
    const platform::ShareRequest shared = rig.platform.share->requests.first();
    ASSERT_EQ(shared.files.size(), 1);
    EXPECT_EQ(shared.files.first().mimeType, u"application/pdf"_qs);
    EXPECT_EQ(shared.files.first().name, u"ADR Entscheidungen.PDF"_qs);
    EXPECT_TRUE(shared.files.first().bytes.startsWith("%PDF"));
    EXPECT_EQ(shared.subject, u"Architekturentscheidungen"_qs);
    // The anchor is the button's rectangle in the button's own coordinates.
    EXPECT_EQ(rig.platform.share->requests.first().anchor, documents->shareButton()->rect());
    documents->copy();
    // For a PDF, copying yields the address it is served from, since there is no text to put on
    // the clipboard.
    EXPECT_EQ(rig.platform.clipboard->text(), rig.service.service().chatSessionPdfUrl(pdf.path));

    // An image whose name has no image extension goes as octet-stream.
    rig.coordinator.pinChatDocument(u"chat-coordination-tarvek-olund"_qs,
                                    Json{{"path", (kFolder + u"chart"_qs).toStdString()}, {"title", "Chart"}, {"mime_type", "image/png"}},
                                    testing::standInPng());
    documents->open(PinnedDocument{kFolder + u"chart"_qs, u"Chart"_qs, u"image/png"_qs});
    testing::runTask(documents->share());
    ASSERT_EQ(rig.platform.share->requests.size(), 2);
    EXPECT_EQ(rig.platform.share->requests.at(1).files.first().mimeType, u"application/octet-stream"_qs);
    EXPECT_EQ(rig.platform.share->requests.at(1).files.first().name, u"chart"_qs);

    // Markdown where nothing can be shared: the clipboard and its notice.
    rig.platform.share->available = false;
    documents->open(documents->documents().at(0));
    // Sharing falls back to copying the text, so the text must have been read first.
    ASSERT_TRUE(waitUntil([&] { return documents->markdown().has_value(); }));
    testing::runTask(documents->share());
    EXPECT_TRUE(rig.platform.clipboard->text().startsWith(u"# Rollout 2025.03"_qs));
    // The notice does not block: share() has already finished while the dialog is still open as a
    // child of the screen.
    QDialog *notice = screen->findChild<QDialog *>(u"clipboardFallbackDialog"_qs);
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->findChild<QLabel *>(u"noticeBody"_qs)->text(),
              u"Das Share-Sheet steht hier nicht zur Verfügung. „Konzept: Rollout 2025.03\" wurde in die Zwischenablage kopiert — einfach im Zielort einfügen."_qs);
    notice->close();
    QList<Json> fallbacks;
    ASSERT_TRUE(waitUntil([&] { return !(fallbacks = rig.logEvents("fallback_clipboard")).isEmpty(); }));
    EXPECT_EQ(fallbacks.first()["extra"]["title"], "Konzept: Rollout 2025.03");

    // An empty markdown document cannot be saved.
    rig.coordinator.pinChatDocument(u"x"_qs, Json{{"path", (kFolder + u"leer.md"_qs).toStdString()}}, "");
    documents->open(PinnedDocument{kFolder + u"leer.md"_qs, u"Leer"_qs, {}});
    // An empty text is a value here; nullopt would mean that nothing has been read yet.
    ASSERT_TRUE(waitUntil([&] { return documents->markdown().has_value(); }));
    EXPECT_TRUE(documents->readAloudButton()->isHidden());
    // The count must not change: an empty document is refused before the user is asked for a place
    // to save it.
    const int dialogsBefore = int(rig.platform.fileDialogs->saveRequests.size());
    testing::runTask(documents->saveAs());
    EXPECT_EQ(rig.platform.fileDialogs->saveRequests.size(), dialogsBefore);
    QList<Json> failures;
    ASSERT_TRUE(waitUntil([&] { return !(failures = rig.logEvents("save_as_failed")).isEmpty(); }));
    EXPECT_EQ(failures.first()["message"], "Leeres Dokument (0 Bytes).");

    // A place the file cannot be written to: words, not the file system's
    // own text, which the log keeps.
    documents->open(pdf);
    // A plain file stands where a folder is needed, so "plain/saved.pdf" cannot be created. Unlike
    // a folder without write permission, this also fails for a user whom permissions do not stop.
    QFile notAFolder(rig.temp.path() + u"/plain"_qs);
    ASSERT_TRUE(notAFolder.open(QIODevice::WriteOnly));
    notAFolder.close();
    rig.platform.fileDialogs->saveResults = {notAFolder.fileName() + u"/saved.pdf"_qs};
    testing::runTask(documents->saveAs());
    // The second entry; the first came from the empty document above.
    ASSERT_TRUE(waitUntil([&] { return rig.logEvents("save_as_failed").size() == 2; }));
    QStringList said;
    // The dialog of the earlier failure may still be open, so the texts of all error dialogs are
    // gathered and the wanted one is looked for among them.
    for (auto *dialog : screen->window()->findChildren<halvo_log_views::ErrorDialog *>())
        said << dialog->findChild<QLabel *>(u"errorMessage"_qs)->text();
    EXPECT_TRUE(said.contains(u"Speichern unter fehlgeschlagen.\nDie Datei liess sich dort nicht schreiben."_qs))
        << said.join(u" | "_qs).toStdString();
}

TEST(ScreenAgentScreenTest, PdfPreviewWritesAPrivateCopyAndShowsTheErrorViewForBadDocuments)
{
    WorkspaceRig rig;
    const QByteArray pdf = testing::standInPdf(3);
    // The loader below captures calls and answer by reference. Both are declared before the
    // preview and so outlive it, and setting answer decides what the next load receives.
    int calls = 0;
    QByteArray answer;
    PdfPreview preview(u"/x/Bericht 2025.PDF"_qs, [&]() -> QCoro::Task<QByteArray> {
        ++calls;
        co_return answer;
    }, rig.platform.clipboard);
    preview.resize(600, 700);
    preview.show();
    // The first load starts without a call to load() and meets the answer that is still empty.
    ASSERT_TRUE(waitUntil([&] { return !preview.isLoading(); }));
    EXPECT_EQ(preview.errorText(), std::optional<QString>(u"Leeres PDF (0 Bytes vom Server)."_qs));
    EXPECT_TRUE(preview.findChild<QWidget *>(u"pdfPreviewError"_qs)->isVisible());

    // Starts like a PDF, so neither emptiness nor a wrong beginning gives it away; it fails when
    // it is to be opened as a document.
    answer = "%PDF-1.4 this is not a document";
    preview.load();
    ASSERT_TRUE(waitUntil([&] { return !preview.isLoading(); }));
    // A damaged file ends in the error view, in words: the renderer's reason
    // names the library and the file's path, and goes to the log.
    EXPECT_EQ(preview.errorText(),
              std::optional<QString>(u"Das PDF lässt sich nicht anzeigen: Die Datei ist beschädigt oder kein PDF."_qs));
    EXPECT_FALSE(preview.pageView());

    answer = pdf;
    preview.findChild<QPushButton *>(u"pdfPreviewRetry"_qs)->click();
    ASSERT_TRUE(waitUntil([&] { return !preview.isLoading(); }));
    // One load at the start, one by load(), one by the retry button.
    EXPECT_EQ(calls, 3);
    EXPECT_FALSE(preview.errorText());
    ASSERT_TRUE(preview.file());
    // The copy keeps the document's name behind a prefix, with the blank replaced: "Bericht
    // 2025.PDF" becomes "pdfpreview_Bericht_2025.PDF".
    EXPECT_EQ(QFileInfo(*preview.file()).fileName(), u"pdfpreview_Bericht_2025.PDF"_qs);
    // The mask leaves just the read bits of the group and of others in the folder's permissions;
    // the result must be empty.
    EXPECT_EQ(QFileInfo(QFileInfo(*preview.file()).path()).permissions() & (QFile::ReadOther | QFile::ReadGroup),
              QFile::Permissions())
        << "the copy lies in a folder nobody else can read";
    QFile copy(*preview.file());
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), pdf);
    EXPECT_TRUE(preview.pageView());
}

TEST(ScreenAgentScreenTest, ThePluginOpensTheWorkspaceWithoutTheShellsBarAndKeepsOnlyItsOwnSession)
{
    WorkspaceRig rig;
    ScreenAgentPlugin plugin(rig.services(), nullptr, u"AI Kavra"_qs);
    EXPECT_EQ(plugin.id(), u"screen-agent"_qs);
    // The workspace has a title and a chat of its own, so the shell is told to draw neither its
    // bar nor its chat panel around it.
    EXPECT_FALSE(plugin.showsAppBar());
    EXPECT_FALSE(plugin.showsChatPanel());
    ASSERT_EQ(plugin.navigationItems().size(), 1);
    EXPECT_EQ(plugin.navigationItems().first().route, u"/screen-agent"_qs);
    halvo_pluggable_ui::BuildContext context{*rig.providers, nullptr};
    // Whatever session the chat was in on the page before, the workspace
    // talks in the coordination session until one is open in it.
    for (const QString &before : {u"default"_qs, u"strategy-studio:tenant=halvo"_qs, u"concept:infra"_qs,
                                  u"tmux:orlek:build:0"_qs, u"worker-7"_qs}) {
        // The key is asked for while the chat is still in the earlier session, which is the moment
        // at which the shell would need it.
        rig.chat().switchSession(before);
        EXPECT_EQ(plugin.chatSessionKey(context), kSession) << before.toStdString();
    }
    // The context has no parent widget, so nobody else would delete the view; the unique_ptr does.
    std::unique_ptr<QWidget> view(plugin.build(context));
    EXPECT_TRUE(qobject_cast<ScreenAgentScreen *>(view.get()));
}

namespace {

const QString kTenantSession = u"strategy-studio:tenant=halvo"_qs;

// A page with a conversation of its own, as each page of a studio tenant has.
class TenantPageStandIn final : public halvo_pluggable_ui::UIPlugin
{
public:
    // The rail's button for a page is found as "navItem:" plus this id.
    QString id() const override { return u"tenant-page"_qs; }
    QString displayName() const override { return u"Halvo"_qs; }
    QString routePath() const override { return u"tenant"_qs; }
    QList<halvo_pluggable_ui::NavigationItem> navigationItems() const override
    {
        return {{.id = id(), .label = displayName(), .icon = halvo_pluggable_ui::MaterialIcon("hub"),
                 .selectedIcon = halvo_pluggable_ui::MaterialIcon("hub"),
                 .route = u"/tenant"_qs}};
    }
    QWidget *build(const halvo_pluggable_ui::BuildContext &context) const override
    {
        // The label belongs to the context's parent, which deletes it.
        return new QLabel(u"Halvo"_qs, context.parent);
    }
    // The key the shell brings the chat to when this page is opened; it is what makes the page a
    // rival to the workspace's session.
    QString chatSessionKey(const halvo_pluggable_ui::BuildContext &) const override { return kTenantSession; }
};

} // namespace

// Opened by the rail from a page with a conversation of its own, the
// workspace talks in a session opened in it, never in that page's.
TEST(ScreenAgentScreenTest, FromAnotherConversationsPageTheRailOpensTheWorkspaceInItsOwnSession)
{
    WorkspaceRig rig;
    rig.coordinator.addSession(u"talvik"_qs, u"worker-7"_qs, {});
    halvo_pluggable_ui::PluggableApp::Setup setup;
    setup.plugins.append(std::make_shared<TenantPageStandIn>());
    setup.plugins.append(std::make_shared<ScreenAgentPlugin>(rig.services(), nullptr, u"AI Kavra"_qs));
    // The app builds its own provider container from these overrides. The fakes are therefore
    // shared with the rig, but the chat is not.
    setup.overrides = rig.overrides();
    setup.usePortal = false;
    setup.chatPanelBuilder = [](const halvo_pluggable_ui::BuildContext &,
                                const halvo_pluggable_ui::UIPluginRegistry &) { return new QLabel(u"chat"_qs); };
    setup.config.initialRoute = u"/tenant"_qs;
    halvo_pluggable_ui::PluggableApp app(std::move(setup));
    app.resize(1280, 800);
    app.show();
    // This test's chat is the app's, not rig.chat(): the two live in different containers.
    auto &chat = app.providers().read(halvo_pluggable_ui::chatProvider);
    QStringList sentIn;
    // Records each text with the session it was sent in. Returning nullopt means that no answer is
    // added to the chat.
    chat.setMessageHandler([&](halvo_pluggable_ui::ChatMessage message, halvo_pluggable_ui::UIContext,
                               QString sessionKey) -> QCoro::Task<std::optional<halvo_pluggable_ui::ChatMessage>> {
        sentIn.append(message.content + u" @ "_qs + sessionKey);
        co_return std::nullopt;
    });
    // The chat is in `key` once what the pages queued has run.
    const auto talksIn = [&](const QString &key) -> ::testing::AssertionResult {
        // Reaching the session once is not enough. The page left behind is deleted later and could
        // still move the chat, so pending deletions and events run for three turns and the key is
        // checked again.
        if (!waitUntil([&] { return chat.state().sessionKey == key; }))
            return ::testing::AssertionFailure() << "talks in " << chat.state().sessionKey.toStdString();
        for (int turn = 0; turn < 3; ++turn) {
            // processEvents() does not carry out deleteLater() by itself, so those events are sent
            // explicitly.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCoreApplication::processEvents();
        }
        if (chat.state().sessionKey == key)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "talks in " << chat.state().sessionKey.toStdString();
    };
    // False when the button is missing or not visible, so the caller's assertion fails instead of
    // a click going nowhere.
    const auto openByRail = [&](const QString &id) {
        auto *item = app.findChild<QAbstractButton *>(u"navItem:"_qs + id);
        if (!item || !item->isVisible())
            return false;
        QTest::mouseClick(item, Qt::LeftButton);
        return true;
    };
    // Looked up on each use, because the shell may replace the screen when its page is left and
    // opened again.
    const auto workspace = [&] { return app.findChild<ScreenAgentScreen *>(); };
    ASSERT_TRUE(talksIn(kTenantSession));

    ASSERT_TRUE(openByRail(u"screen-agent"_qs));
    EXPECT_TRUE(talksIn(kSession));
    ASSERT_TRUE(waitUntil([&] { return workspace() && workspace()->isVisible(); }));
    EXPECT_EQ(workspace()->titleText(), u"Agt. coordination-tarvek-olund"_qs);
    QPlainTextEdit *field = workspace()->actionBar()->inputRow()->field();
    QTest::keyClicks(field, u"Status?"_qs);
    // The message is sent with Ctrl and Return.
    QTest::keyClick(field, Qt::Key_Return, Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([&] { return !sentIn.isEmpty(); }));
    // The text and the session it went to, checked in one string: one message, sent in the
    // workspace's session and not in the tenant's.
    EXPECT_EQ(sentIn, QStringList{u"Status? @ coordination-tarvek-olund"_qs});

    // A terminal session picked in the workspace is what it comes back to.
    workspace()->tabBar()->setCurrentIndex(ScreenAgentScreen::agentsTab);
    auto *agents = qobject_cast<ScreenAgentAgentsTab *>(workspace()->currentTabContent());
    ASSERT_TRUE(agents);
    ASSERT_TRUE(waitUntil([&] { return agents->rows().size() == 3; }));
    for (QWidget *row : agents->rows()) {
        if (row->accessibleName() == u"worker-7")
            QTest::mouseClick(row, Qt::LeftButton);
    }
    EXPECT_TRUE(talksIn(u"worker-7"_qs));
    ASSERT_TRUE(openByRail(u"tenant-page"_qs));
    EXPECT_TRUE(talksIn(kTenantSession));
    ASSERT_TRUE(openByRail(u"screen-agent"_qs));
    EXPECT_TRUE(talksIn(u"worker-7"_qs));
    ASSERT_TRUE(waitUntil([&] { return workspace() && workspace()->isVisible(); }));
    EXPECT_EQ(workspace()->titleText(), u"Agt. worker-7"_qs);
}

// A workspace retired from the shell is deleted later, when the shell and
// its providers may be gone already: its end touches none of them.
TEST(ScreenAgentScreenTest, AWorkspaceDeletedAfterItsProvidersEndsWithoutThem)
{
    WorkspaceRig rig;
    auto screen = rig.screen();
    // The screen is fully started first, so its end has the most to undo.
    ASSERT_TRUE(waitUntil([&] { return rig.chat().state().sessionKey == kSession; }));
    // Turns null when the notifier is destroyed, which shows that the reset really took the
    // providers' objects along and that the screen now outlives them.
    QPointer<CurrentDocumentViewNotifier> documents(&rig.documents());
    rig.providers.reset();
    EXPECT_FALSE(documents);
    // The check is that this ends without a crash. Deferred deletions are run as well, since child
    // widgets may go that way.
    screen.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

// The keyboard's way to the workspace's tabs shows where it stands: Tab
// from the back arrow reaches the tab bar, which draws the kit's focus ring
// round its focused tab (not Fusion's faint fill), the arrow keys move it,
// and it goes with the focus.
TEST(ScreenAgentScreenTest, TheTabsShowTheKeyboardsFocusAsTheKitsRing)
{
    // Set on the whole application, because the ring is drawn by the kit's own style.
    halvo_pluggable_ui::applyTheme(*qApp, halvo_pluggable_ui::ThemeMode::Light);
    WorkspaceRig rig;
    rig.chat().switchSession(kSession);
    auto screen = rig.screen();
    // Keyboard focus needs a window that is on the screen and active; without both, the key
    // presses below would not move it.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(screen.get()));
    screen->activateWindow();
    ASSERT_TRUE(waitUntil([&] { return screen->isActiveWindow(); }));
    QTabBar *tabs = screen->tabBar();
    auto *back = screen->findChild<QAbstractButton *>(u"screenAgentBack"_qs);
    ASSERT_TRUE(back);
    back->setFocus(Qt::TabFocusReason);
    // Each Tab goes to whichever widget has the focus at that moment. The limit of 12 steps ends
    // the loop if the tab bar is not in the focus chain.
    for (int step = 0; step < 12 && !tabs->hasFocus(); ++step)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_TRUE(tabs->hasFocus()) << "Tab does not reach the tabs";
    // The rectangle the ring was last drawn at, kept as a property on the bar. It changes with a
    // repaint, so the checks wait for it.
    const auto ring = [tabs] { return tabs->property(halvo_pluggable_ui::kFocusRingDrawnAt).toRect(); };
    // The chat tab is current from the start and takes no key; the preview tab is its right
    // neighbour and takes one press of the right arrow.
    for (const int tab : {ScreenAgentScreen::chatTab, ScreenAgentScreen::previewTab}) {
        if (tabs->currentIndex() != tab)
            QTest::keyClick(tabs, Qt::Key_Right);
        ASSERT_EQ(tabs->currentIndex(), tab);
        // The ring lies two pixels inside its tab on each side: a tab of 100 by 48 would have a
        // ring of 96 by 44.
        EXPECT_TRUE(waitUntil([&] { return tabs->tabRect(tab).adjusted(2, 2, -2, -2) == ring(); }))
            << "tab " << tab << " shows no ring round itself";
    }
    back->setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(waitUntil([&] { return ring().isEmpty(); })) << "the ring stayed without the focus";
}

TEST(ScreenAgentScreenTest, Screenshots)
{
    WorkspaceRig rig;
    rig.chat().switchSession(kSession);
    auto &chat = rig.chat();
    chat.addMessage(taggedMessage(u"1"_qs, u"artifact:halvo/gateway"_qs, true));
    auto answer = taggedMessage(u"2"_qs, u"artifact:halvo/gateway"_qs);
    answer.content = u"Der Gateway-Build ist grün. Soll ich **staging** ausrollen?"_qs;
    chat.addMessage(answer);
    chat.addMessage(taggedMessage(u"3"_qs, u"artifact:halvo/billing"_qs));
    // In the order of the tabs, since the loop uses the tab's index to pick the name.
    const QStringList names{u"chat"_qs, u"preview"_qs, u"agents"_qs, u"documents"_qs, u"todos"_qs, u"tmux"_qs};
    // One wide and one narrow layout. Each width gets a new screen, which is destroyed before the
    // next one is built.
    for (const int width : {1280, 420}) {
        auto screen = rig.screen(width, 800);
        for (int tab = 0; tab < 6; ++tab) {
            screen->tabBar()->setCurrentIndex(tab);
            // A picture is taken only once nothing is loading and nothing is moving; otherwise it
            // would differ from run to run.
            ASSERT_TRUE(waitUntil([&] {
                return halvo_pluggable_ui::unfinishedLoads() == 0 && !testing::animating(&*screen);
            }));
            ASSERT_TRUE(testing::drainEvents());
            EXPECT_TRUE(saveShot(*screen, u"screen_agent_%1_%2.png"_qs.arg(names.at(tab)).arg(width)));
        }
        screen->tabBar()->setCurrentIndex(ScreenAgentScreen::documentsTab);
        auto *documents = screen->documentsTabView();
        ASSERT_TRUE(waitUntil([&] { return documents->rows().size() == 3; }));
        // The seed's documents come in a fixed order: a markdown text, a PDF and an image, each
        // shown by a viewer of its own.
        documents->open(documents->documents().at(0));
        ASSERT_TRUE(waitUntil([&] { return documents->markdown().has_value(); }));
        EXPECT_TRUE(saveShot(*screen, u"screen_agent_markdown_%1.png"_qs.arg(width)));
        documents->open(documents->documents().at(1));
        // The cast gives null while the viewer's body is not yet the PDF view, so the wait covers
        // both the change of view and the load.
        ASSERT_TRUE(waitUntil([&] {
            auto *pdf = qobject_cast<PdfPreview *>(documents->viewerBody());
            return pdf && !pdf->isLoading();
        }));
        ASSERT_TRUE(testing::drainEvents());
        EXPECT_TRUE(saveShot(*screen, u"screen_agent_pdf_%1.png"_qs.arg(width)));
        documents->open(documents->documents().at(2));
        ASSERT_TRUE(waitUntil([&] {
            auto *image = qobject_cast<SessionImageView *>(documents->viewerBody());
            return image && !image->image().isNull();
        }));
        EXPECT_TRUE(saveShot(*screen, u"screen_agent_image_%1.png"_qs.arg(width)));
    }
}

TEST(ScreenAgentScreenTest, PicturesAreDecodedHereAndABrokenHeicEndsInTheImageViewsError)
{
    QString why;
    EXPECT_FALSE(decodeDocumentImage(testing::standInPng(), &why).isNull());
    EXPECT_TRUE(decodeDocumentImage({}, &why).isNull());
    EXPECT_EQ(why, u"Leeres Bild (0 Bytes)."_qs);
    // HEIF by its header, but no picture inside: libheif's own reason.
    QByteArray heic("\0\0\0\x18" "ftypheic\0\0\0\0mif1heic", 24);
    // The literal above is split after \x18 because the following f is a hexadecimal digit and
    // would become part of the escape. Its length of 24 is passed because it contains zero bytes.
    // The zeros added here make the data longer without putting a picture into it.
    heic.append(QByteArray(64, '\0'));
    // Still holds the text of the empty picture; cleared so that the check below proves this call
    // gave a reason.
    why.clear();
    EXPECT_TRUE(decodeDocumentImage(heic, &why).isNull());
    EXPECT_FALSE(why.isEmpty());

    WorkspaceRig rig;
    rig.coordinator.pinChatDocument(u"x"_qs, Json{{"path", (kFolder + u"foto.heic"_qs).toStdString()}}, heic);
    SessionImageView view(&rig.service.service(), kFolder + u"foto.heic"_qs, rig.platform.clipboard);
    view.resize(400, 300);
    view.show();
    ASSERT_TRUE(waitUntil([&] { return view.isFailed(); }));
    auto *shown = view.findChild<halvo_log_views::InlineErrorView *>();
    ASSERT_TRUE(shown);
    // The user reads words, not the decoder's own reason.
    const QString said = shown->findChild<QLabel *>(u"errorMessage"_qs)->text();
    EXPECT_EQ(said, u"Bild konnte nicht geladen werden.\nDas Bild lässt sich nicht anzeigen: Sein Format wird nicht "
                    "unterstützt, oder es ist beschädigt."_qs);
    // why was shown above not to be empty, so this really compares the decoder's text with what
    // the user sees.
    EXPECT_FALSE(said.contains(why));
}

// Loads an older page while the list stands at its top and measures the same bubble before and
// after. The list has to scroll down by exactly the height inserted above it.
TEST(ScreenAgentScreenTest, OlderPagesKeepTheShownMessagesInPlace)
{
    WorkspaceRig rig;
    auto &chat = rig.chat();
    // A history of 120 messages, the newest the operator's, served in pages.
    QList<halvo_pluggable_ui::ChatMessage> history;
    // Ids run from h0 to h119. The last is the user's, the kind of message that moves the list to
    // its end when it arrives, so a page of older ones must not be mistaken for such an arrival.
    for (int i = 0; i < 120; ++i)
        history.append(taggedMessage(u"h%1"_qs.arg(i), std::nullopt, i == 119));
    halvo_pluggable_ui::ChatHooks hooks;
    hooks.historyPageLoader = [history](QString, int limit,
                                        std::optional<QString> beforeId) -> QCoro::Task<halvo_pluggable_ui::ChatHistoryPage> {
        // end is exclusive. Without beforeId it is 120, so the first page is h70 to h119; with
        // beforeId h70 it is 70, and the second page is h20 to h69. An id that is not found leaves
        // end at the full size and gives the newest page.
        qsizetype end = history.size();
        if (beforeId) {
            for (qsizetype i = 0; i < history.size(); ++i) {
                if (history.at(i).id == *beforeId)
                    end = i;
            }
        }
        // Stops at the beginning: a page before h20 would start at 0, hold 20 messages and report
        // that there is no more.
        const qsizetype start = std::max<qsizetype>(0, end - limit);
        halvo_pluggable_ui::ChatHistoryPage page;
        page.messages = history.mid(start, end - start);
        page.hasMore = start > 0;
        co_return page;
    };
    hooks.historyPageSize = 50;
    // Set before the switch, because switching to the session is what asks for its first page.
    chat.setHooks(hooks);
    chat.switchSession(u"paged"_qs);
    ASSERT_TRUE(waitUntil([&] { return chat.state().messages.size() == 50; }));
    ScreenAgentChatTab tab(chat, {}, nullptr);
    tab.resize(500, 400);
    tab.show();
    QScrollBar *bar = tab.list()->verticalScrollBar();
    ASSERT_TRUE(waitUntil([&] { return bar->maximum() > 0 && bar->value() == bar->maximum(); }));
    // The list settles at its end: its last jump follows the layout.
    ASSERT_TRUE(waitUntil([&] { return !tab.isMovingToEnd(); }));
    ASSERT_TRUE(testing::drainEvents());
    bar->setValue(0);
    // The pointer is used again after the load, so the bubbles already shown must survive it; only
    // new ones may be put in above.
    halvo_pluggable_ui::ChatMessageBubble *top = tab.bubbles().first();
    // Measured in the tab's coordinates, so it is the place the reader sees and not the position
    // within the scrolled content.
    const int topBefore = top->mapTo(&tab, QPoint(0, 0)).y();

    testing::runTask(tab.loadOlder());
    ASSERT_TRUE(testing::drainEvents());
    EXPECT_FALSE(tab.isMovingToEnd());
    // The first page of 50 and the older 50; h0 to h19 are still to come.
    EXPECT_EQ(chat.state().messages.size(), 100);
    EXPECT_GT(bar->value(), 0) << "the list moved down by what came in above";
    // Two pixels of tolerance for rounding in the layout.
    EXPECT_NEAR(top->mapTo(&tab, QPoint(0, 0)).y(), topBefore, 2)
        << "the bubble that was on top stays where it was, although the newest message is the operator's";
}
