/*
 * Takes a real window through shown, minimised, restored and hidden, and checks that the polling
 * service follows. The watcher turns window events into the lifecycle's resumed flag, and the
 * polling service starts or stops its timer by that flag. Requests recorded at the home server
 * show when a list was fetched.
 */
#include "halvo_ai_kavra_app/vault/tests/vault_grants_fixture.h"
#include "halvo_ai_kavra_app/vault/views/window_lifecycle_watcher.h"

#include <QCoreApplication>
#include <QWidget>

using namespace halvo_ai_kavra_app;
using namespace vault_grants_tests;

TEST_F(GrantsFixture, PollingPausesWhileTheMainWindowIsMinimisedAndTicksAtOnceWhenRestored)
{
    unlock(0);
    home.addGrant(kAna, grant(u"g1"_qs, u"e1"_qs, u"f"_qs, u"2026-01-01T10:00:00Z"_qs, {}));
    QWidget window;
    window.resize(400, 300);
    AppLifecycleObserver lifecycle;
    WindowLifecycleWatcher watcher(lifecycle);
    watcher.watch(&window);
    // The window has not been shown yet, so watching it must report paused at once.
    EXPECT_EQ(lifecycle.resumed(), false);

    GrantsPollingService polling(*provider, lifecycle);
    polling.start();
    // Starting while paused must leave the timer off; it comes on when the window is shown.
    EXPECT_FALSE(polling.isTimerActive());

    window.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(lifecycle.resumed(), true);
    EXPECT_TRUE(polling.isTimerActive());
    testing::runTask(tickDone(&polling));
    EXPECT_EQ(polling.pendingCount(), 1);

    window.showMinimized();
    QCoreApplication::processEvents();
    EXPECT_EQ(lifecycle.resumed(), false);
    EXPECT_FALSE(polling.isTimerActive());
    const auto listed = [&] { return home.http().requestsTo(u"GET"_qs, u"/credential-grants"_qs).size(); };
    EXPECT_EQ(listed(), 1);

    // Added while polling is paused, so g2 can be counted only after the restore brings a new
    // tick.
    home.addGrant(kAna, grant(u"g2"_qs, u"e1"_qs, u"f"_qs, u"2026-01-02T10:00:00Z"_qs, {}));
    window.showNormal();
    QCoreApplication::processEvents();
    EXPECT_EQ(lifecycle.resumed(), true);
    EXPECT_TRUE(polling.isTimerActive());
    // The tick must be under way already, not waiting for the timer's first interval.
    EXPECT_TRUE(polling.isTickRunning());
    testing::runTask(tickDone(&polling));
    EXPECT_EQ(listed(), 2);
    EXPECT_EQ(polling.pendingCount(), 2);

    window.hide();
    QCoreApplication::processEvents();
    EXPECT_EQ(lifecycle.resumed(), false);
    EXPECT_FALSE(polling.isTimerActive());
}
