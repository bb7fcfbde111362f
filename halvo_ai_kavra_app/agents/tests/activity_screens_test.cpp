/*
 * Drives the polled activity pages against a fake coordinator over local HTTP and checks what
 * their widgets show. A test typically builds the rig, opens a page, waits for its first load,
 * then scripts a failing or slow reply on a route and looks at child widgets by object name.
 * Clearing the scripted routes brings the coordinator's own seeded answers back, which is how
 * recovery is played. Waits are on conditions, because replies arrive through the event loop.
 */
#include "halvo_ai_kavra_app/agents/views/activation_inbox_screen.h"
#include "halvo_ai_kavra_app/agents/views/last_interactions_screen.h"
#include "halvo_ai_kavra_app/agents/views/worker_queue_screen.h"
#include "halvo_ai_kavra_app/coordinator/tests/core_test_support.h"
#include "halvo_ai_kavra_app/home/views/active_workstreams_screen.h"
#include "halvo_ai_kavra_app/preferences/services/chat_history_service.h"
#include "halvo_log/fakes/scoped_error_reporter.h"
#include "halvo_pluggable_ui/views/kit/bottom_sheet.h"
#include "halvo_pluggable_ui/views/kit/plain_label.h"
#include "halvo_pluggable_ui/views/kit/state_marks.h"
#include "halvo_log/services/detached_task.h"
#include "halvo_pluggable_ui/chat/chat_image_loader.h"
#include "kavra_admin/services/kavra_api_client.h"
#include "platform/fakes/fake_platform.h"
#include "platform/net/failure_words.h"
#include "platform/net/http.h"
#include "halvo_pluggable_ui/core/unfinished_loads.h"
#include "testing/fake_coordinator_service.h"
#include "testing/misbehaving_http_server.h"
#include "testing/run_task.h"
#include "testing/shown_text.h"
#include "testing/stand_in/stand_in_agents.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QPushButton>
#include <QScrollArea>
#include <QTcpServer>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using halvo_ai_kavra_app::InteractionDetailSheet;
using halvo_ai_kavra_app::LastInteractionsScreen;
using halvo_ai_kavra_app::LastInteractionsServices;
using halvo_ai_kavra_app::WorkerQueueScreen;
using halvo_base::Json;
using testing::ScriptedReply;

namespace {

// Events are processed twice, so that work posted by the first pass, such as a layout or repaint,
// is done before the grab. The folder is created on demand, and the result is false when the
// picture cannot be written.
bool saveActivityShot(QWidget &widget, const QString &name)
{
    QApplication::processEvents();
    QApplication::processEvents();
    const QString folder = QStringLiteral(HALVO_SCREENSHOT_DIR);
    QDir().mkpath(folder);
    return widget.grab().save(folder + u'/' + name);
}

// Texts come in the order in which findChildren meets the labels, and the tests compare that
// order. Without a match the list is empty, so a missing label shows up as a failed comparison.
QStringList labelTexts(QWidget *root, const QString &name)
{
    QStringList out;
    // A label that cuts its text: the whole text it was given.
    for (auto *label : root->findChildren<QLabel *>(name)) {
        auto *elided = qobject_cast<halvo_pluggable_ui::ElidedLabel *>(label);
        out.append(elided ? elided->fullText() : label->text());
    }
    return out;
}

QStringList chipTexts(QWidget *root, const QString &name)
{
    QStringList out;
    for (auto *chip : root->findChildren<QToolButton *>(name))
        out.append(chip->text());
    return out;
}

// Counts the GET requests the fake has received on the path so far, whatever it answered. Callers
// compare it with an earlier count or an exact number.
int requestsTo(testing::FakeCoordinatorService &coordinator, const QString &path)
{
    return int(coordinator.http().requestsTo(u"GET"_qs, path).size());
}

// The coordinator with the stand-in's queue and activity, and a client.
struct ActivityRig
{
    ActivityRig()
    {
        coordinator.addMachine(u"talvik"_qs);
        testing::seedAgentActivity(coordinator);
        history.configure(&fleet, [] { return u"u-1"_qs; });
    }

    // The result holds raw pointers into this rig, so the rig must outlive every screen built from
    // it; the tests declare it first for that reason.
    LastInteractionsServices services()
    {
        LastInteractionsServices out;
        out.api = &rig.service();
        out.clipboard = clipboard;
        out.history = &history;
        // A fixed offset of 3600 seconds keeps shown times independent of the time zone of the
        // machine that runs the test.
        out.zone = QTimeZone(3600);
        return out;
    }

    // Members are built in this order and destroyed in reverse: the reporter needs the log, the
    // service rig and the client need the coordinator's address, and the history keeps a pointer
    // to the client, so it has to go before it.
    testing::FakeHttpService log;
    halvo_log::ScopedErrorReporter reporter{log};
    testing::FakeCoordinatorService coordinator;
    kavra_app_tests::ServiceRig rig{coordinator.baseUrl()};
    kavra_admin::KavraApiClient fleet{coordinator.baseUrl().toString(), u"k"_qs};
    halvo_ai_kavra_app::ChatHistoryService history;
    std::shared_ptr<platform::FakeClipboard> clipboard = std::make_shared<platform::FakeClipboard>();
};

} // namespace

TEST(WorkerQueueScreen, ErrorPanelFirstThenTheListAndTheCardsOfTheQueue)
{
    ActivityRig r;
    const QString route = u"/api/talvik/agents/queue"_qs;
    r.coordinator.http().on(u"GET"_qs, route, ScriptedReply::json(R"({"detail":"down"})", 503));
    // The 100 ms interval lets the poll itself bring the recovery and the later failure within the
    // default wait, without a click or a refresh.
    WorkerQueueScreen screen(r.rig.service(), {}, nullptr, std::chrono::milliseconds(100));
    screen.resize(480, 640);
    screen.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen.isLoaded(); }));
    ASSERT_TRUE(screen.findChild<QWidget *>(u"workerQueueError"_qs));
    // Words, not the status or the request.
    const QString shown = screen.findChild<QLabel *>(u"workerQueueErrorText"_qs)->text();
    EXPECT_TRUE(shown.contains(platform::statusWords(503).german)) << shown.toStdString();
    EXPECT_FALSE(shown.contains(u"503"_qs)) << shown.toStdString();

    // The next tick succeeds: the list replaces the panel without a user action.
    r.coordinator.http().clearRoutes();
    // Holds no value until a load has succeeded, so this wait ends with the first good answer and
    // not with another failed one.
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen.workers().has_value(); }));
    EXPECT_FALSE(screen.error());
    EXPECT_FALSE(screen.findChild<QWidget *>(u"workerQueueError"_qs));
    EXPECT_EQ(labelTexts(&screen, u"workerSession"_qs),
              (QStringList{u"coordination-tarvek-olund"_qs, u"worker-build-7"_qs, u"worker-docs-2"_qs}));
    EXPECT_EQ(screen.findChildren<QWidget *>(u"workerIconHub"_qs).size(), 1);
    EXPECT_EQ(screen.findChildren<QWidget *>(u"workerIconRobot"_qs).size(), 2);
    // The chips of all cards in one list. The "2 läuft" agrees with the two running jobs that the
    // second card lists once it is opened below.
    EXPECT_EQ(labelTexts(&screen, u"tintChipText"_qs),
              (QStringList{u"1 läuft"_qs, u"2 in Queue"_qs, u"2 läuft"_qs, u"idle"_qs}));
    // A later failure keeps the list.
    r.coordinator.http().on(u"GET"_qs, route, ScriptedReply::json(R"({"detail":"down"})", 503));
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen.error().has_value(); }));
    EXPECT_EQ(screen.workers()->size(), 3);
    EXPECT_FALSE(screen.findChild<QWidget *>(u"workerQueueError"_qs));
    // From here on no further tick is due, so the poll cannot start a load that changes the cards
    // between finding one and clicking it.
    screen.poll().stop();

    // A card opens its jobs.
    r.coordinator.http().clearRoutes();
    screen.refresh();
    // The error of the failed load stays set until a load succeeds, so its absence shows that the
    // refresh has been answered.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen.error(); }));
    QTest::mouseClick(screen.findChildren<QWidget *>(u"workerCardHead"_qs).at(1), Qt::LeftButton);
    EXPECT_EQ(labelTexts(&screen, u"jobStatus"_qs),
              (QStringList{u"running"_qs, u"running"_qs, u"failed"_qs, u"completed"_qs}));

    // No workers: the empty text.
    r.coordinator.setWorkerQueue({});
    screen.refresh();
    // The three workers of the earlier answer stay in place until the new one arrives, so the test
    // waits for the list to become empty instead of reading it at once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen.workers()->isEmpty(); }));
    EXPECT_TRUE(screen.findChild<QWidget *>(u"workerQueueEmpty"_qs));
}

// The 5-second poll skips a tick while the previous request still runs; a
// manual refresh always asks.
TEST(WorkerQueueScreen, ATickIsSkippedWhileTheSlowPreviousRequestRuns)
{
    ActivityRig r;
    const QString route = u"/api/talvik/agents/queue"_qs;
    ScriptedReply slow = ScriptedReply::json(R"({"workers":[]})");
    slow.delayMs = 3000;
    r.coordinator.http().on(u"GET"_qs, route, slow);
    // The screen is never shown, so the request counted below does not depend on showing it.
    WorkerQueueScreen screen(r.rig.service(), {}, nullptr, std::chrono::milliseconds(50));
    // Ticks of the poll while the first request waits: a time of their own.
    QTest::qWait(400);
    // At 50 ms a tick, about eight ticks fall into the 400 ms, while the reply takes 3000 ms. A
    // poll that did not skip would have sent several requests by now.
    EXPECT_EQ(requestsTo(r.coordinator, route), 1);
    EXPECT_EQ(screen.loadsRunning(), 1);
    screen.refresh();
    ASSERT_TRUE(QTest::qWaitFor([&] { return requestsTo(r.coordinator, route) == 2; }));
    // Stopped before the wait for the end: otherwise a tick after the slow reply could start
    // another slow load, and the number of running loads might not settle at 0.
    screen.poll().stop();
    // Each reply is held back for 3 seconds, so the wait gets 10 seconds instead of the default 5.
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen.loadsRunning() == 0; }, 10000));
}

// With the coordinator stalled (it takes the request and never answers) or
// stopped (the connection is refused), every polled list ends its first load
// in words: a request's own time-out ends it before the poll would give the
// run up unsaid and send it again. The call bounds are shortened, yet still
// past the poll's least bound, as they are in the program.
TEST(PolledLists, AStalledOrStoppedCoordinatorEndsInWords)
{
    using namespace std::chrono_literals;
    // In force before any client or screen is built. The longest of these times is 12 seconds,
    // which the 20-second waits below leave room for.
    const platform::ScopedDefaultBounds bounds({2s, 11s, 12s, 16 * 1024 * 1024});
    testing::MisbehavingHttpServer stalled(testing::MisbehavingHttpServer::Behaviour::NeverAnswers);
    QUrl stopped;
    {
        // Listening makes the system pick a free port. The address is read while the server
        // listens, and the end of the block closes it, so a later connection to that port finds no
        // listener and is refused.
        QTcpServer closed;
        ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
        stopped = QUrl(u"http://127.0.0.1:%1"_qs.arg(closed.serverPort()));
    }
    for (const auto &[name, url, expected] :
         {std::tuple{"stalled", stalled.baseUrl(), u"nicht geantwortet"_qs},
          std::tuple{"stopped", stopped, platform::transportWords(QNetworkReply::ConnectionRefusedError).german}}) {
        SCOPED_TRACE(name);
        // The lambda below captures this plain copy; capturing a structured binding directly is
        // not allowed in C++17.
        const QString words = expected;
        testing::FakeHttpService log;
        halvo_log::ScopedErrorReporter reporter{log};
        kavra_app_tests::ServiceRig rig{url};
        // Only the API service is set. The test reads the list's error text and never opens an
        // entry, so the other services keep their defaults.
        LastInteractionsServices services;
        services.api = &rig.service();
        const auto client = std::make_shared<kavra_admin::KavraApiClient>(url.toString(), u"k"_qs);
        WorkerQueueScreen queue(rig.service(), {});
        LastInteractionsScreen interactions(services, {});
        halvo_ai_kavra_app::ActiveWorkstreamsScreen workstreams(client, u"talvik"_qs, 10);
        // The casts give the three screen classes one common type, without which the braced list
        // could not be deduced for the loop.
        for (QWidget *screen : {static_cast<QWidget *>(&queue), static_cast<QWidget *>(&interactions),
                                static_cast<QWidget *>(&workstreams)}) {
            screen->resize(480, 640);
            screen->show();
        }
        // Looks the label up anew on each call, as it may not exist until the first load has
        // ended. A label that exists but is hidden does not count as said.
        const auto says = [&](QWidget &screen, const QString &label) {
            auto *shown = screen.findChild<QLabel *>(label);
            return shown && shown->isVisible() && shown->text().contains(words);
        };
        // All three screens are already loading, so their time-outs run side by side and the later
        // waits are mostly over soon. Being expectations, not assertions, they let each page
        // report its own failure.
        EXPECT_TRUE(testing::waitUntil([&] { return says(queue, u"workerQueueErrorText"_qs); }, 20s));
        EXPECT_TRUE(testing::waitUntil([&] { return says(interactions, u"interactionsErrorText"_qs); }, 20s));
        EXPECT_TRUE(testing::waitUntil([&] { return says(workstreams, u"workstreamsError"_qs); }, 20s));
        // What the pages say reads as words of their language.
        QStringList shown;
        for (QLabel *label : {queue.findChild<QLabel *>(u"workerQueueErrorText"_qs),
                              interactions.findChild<QLabel *>(u"interactionsErrorText"_qs),
                              workstreams.findChild<QLabel *>(u"workstreamsError"_qs)}) {
            // A page without the label has already failed its wait above; skipping it here avoids
            // reading through a null pointer.
            if (label)
                shown << label->text();
        }
        EXPECT_EQ(testing::internalTextIn(shown), QStringList());
        EXPECT_EQ(testing::otherLanguageIn(shown, false), QStringList());
    }
}

// A reload that fails while a list is shown keeps the list and says, under
// it, that it may be out of date, with a retry; the next load that comes
// takes the words away.
TEST(PolledLists, AFailedReloadOverAListIsSaid)
{
    ActivityRig r;
    r.coordinator.addWorkstream(Json{{"tenant", "t"}, {"artifact_slug", "a"}, {"title", "Build pipeline"},
                                     {"open_count", 2}, {"met_count", 1}});
    const auto client = std::make_shared<kavra_admin::KavraApiClient>(r.coordinator.baseUrl().toString(), u"k"_qs);
    WorkerQueueScreen queue(r.rig.service(), {});
    LastInteractionsScreen interactions(r.services(), {});
    halvo_ai_kavra_app::ActiveWorkstreamsScreen workstreams(client, u"talvik"_qs, 10);
    halvo_ai_kavra_app::ActivationInboxScreen activations(u"talvik"_qs, r.rig.service(), r.clipboard);
    // Each case names the request to make fail, how to tell that the page holds a list, and how to
    // reload it without waiting for a tick. The callbacks refer to the screens above, which
    // therefore have to outlive the table.
    const struct
    {
        const char *name;
        QWidget *screen;
        QString path;
        std::function<bool()> listed;
        std::function<void()> reload;
    } cases[] = {
        {"worker queue", &queue, u"/api/talvik/agents/queue"_qs, [&] { return queue.workers().has_value(); },
         [&] { queue.refresh(); }},
        {"last interactions", &interactions, u"/api/operator-activity"_qs,
         [&] { return interactions.entries().has_value(); }, [&] { interactions.refresh(); }},
        {"active workstreams", &workstreams, u"/api/talvik/workstreams/active"_qs,
         // F5's reload: its failure is the page's to say, not the caller's.
         [&] { return workstreams.cached().has_value(); }, [&] { EXPECT_NO_THROW(testing::runTask(workstreams.refresh())); }},
        {"activations", &activations, u"/api/talvik/agents/activation-pending"_qs,
         [&] { return activations.requests().has_value(); }, [&] { activations.refresh(); }},
    };
    // Null for a notice that is absent and for one that is merely hidden, so the checks do not
    // depend on whether a page removes it or hides it.
    const auto notice = [](QWidget *screen) -> QWidget * {
        auto *shown = screen->findChild<QWidget *>(u"staleListNotice"_qs);
        return shown && shown->isVisible() ? shown : nullptr;
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        c.screen->resize(480, 640);
        c.screen->show();
        ASSERT_TRUE(QTest::qWaitFor(c.listed));
        EXPECT_FALSE(notice(c.screen));
        // Where the rows and cards that open on a click stand: the notice
        // moves none of them from under a resting pointer.
        const auto rowsAt = [&c] {
            QList<QPoint> at;
            const auto *shown = c.screen->findChild<QWidget *>(u"staleListNotice"_qs);
            for (const QWidget *w : c.screen->findChildren<QWidget *>()) {
                // A child without a cursor of its own reports its parent's, so the shape alone
                // would also count the labels inside a clickable row. WA_SetCursor leaves just the
                // widgets that had the cursor set on them, and the notice's own retry button is
                // left out.
                if (w->isVisible() && w->testAttribute(Qt::WA_SetCursor) && w->cursor().shape() == Qt::PointingHandCursor
                    && !(shown && shown->isAncestorOf(w)))
                    at << w->mapToGlobal(QPoint(0, 0));
            }
            return at;
        };
        // Lets pending layout work finish first; otherwise the rows could still move on their own
        // and the comparison would blame the notice.
        QApplication::processEvents();
        const QList<QPoint> rowsBefore = rowsAt();
        // Counted before the failure is scripted, so that the wait below is for a request beyond
        // those already sent for the first load.
        const qsizetype sent = r.coordinator.http().requestsTo(u"GET"_qs, c.path).size();
        r.coordinator.http().on(u"GET"_qs, c.path, ScriptedReply::json(R"({"detail":"down"})", 503));
        c.reload();
        ASSERT_TRUE(testing::waitForRequests(r.coordinator.http(), u"GET"_qs, c.path, sent + 1));
        // A page that says nothing is recorded as a failure and the loop goes on, so the other
        // pages are still checked. The routes are cleared first, or the scripted 503 would stay in
        // force.
        if (!QTest::qWaitFor([&] { return notice(c.screen) != nullptr; })) {
            ADD_FAILURE() << "nothing says that the reload failed";
            r.coordinator.http().clearRoutes();
            c.screen->hide();
            continue;
        }
        EXPECT_TRUE(halvo_pluggable_ui::isFailureDisplay(notice(c.screen)));
        const QString words = notice(c.screen)->findChild<QLabel *>(u"staleListText"_qs)->text();
        EXPECT_TRUE(words.startsWith(u"Nicht aktualisiert, die Liste ist vielleicht veraltet."_qs)) << words.toStdString();
        EXPECT_TRUE(words.contains(platform::statusWords(503).german)) << words.toStdString();
        // The list is still held after the failed reload, which is what makes a notice, and not a
        // full error page, the right thing to show.
        EXPECT_TRUE(c.listed());
        QApplication::processEvents();
        EXPECT_EQ(rowsAt(), rowsBefore) << "the notice moved the rows";

        r.coordinator.http().clearRoutes();
        // Looked up only now that the route answers again, so the click's reload can succeed and
        // take the notice away.
        QPushButton *retry = notice(c.screen)->findChild<QPushButton *>(u"staleListRetry"_qs);
        ASSERT_TRUE(retry);
        retry->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return notice(c.screen) == nullptr; }));
        c.screen->hide();
    }
}

TEST(LastInteractionsScreen, ListsTheDeduplicatedFeedAndFiltersBySource)
{
    ActivityRig r;
    // With a minute between ticks, the poll stays out of a test that normally ends long before;
    // the loads are then the first one and those the test asks for. The other tests of this screen
    // use the same interval.
    LastInteractionsScreen screen(r.services(), {}, nullptr, std::chrono::milliseconds(60'000));
    screen.resize(1280, 800);
    screen.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen.entries().has_value(); }));
    // 17 seeded entries, one a repetition of another.
    EXPECT_EQ(screen.entries()->size(), 16);
    // The raw query is compared as a whole, so the order of the parameters counts as well as their
    // values.
    EXPECT_EQ(r.coordinator.http().requestsTo(u"GET"_qs, u"/api/operator-activity"_qs).at(0).rawQuery,
              u"limit=100&include_owned_apps=true"_qs);
    const QStringList chips = chipTexts(&screen, u"sourceChip"_qs);
    EXPECT_EQ(chips.first(), u"Chat 2"_qs);
    EXPECT_TRUE(chips.contains(u"Pref 2"_qs));
    EXPECT_TRUE(chips.contains(u"Sonstiges 1"_qs));
    EXPECT_TRUE(chips.contains(u"Overlay 1"_qs));
    const QStringList titles = labelTexts(&screen, u"interactionTitle"_qs);
    EXPECT_EQ(titles.first(), u"Der Speichern-Knopf im Login-Formular reagiert nicht.\nNach dem zweiten Klick kommt ein "
                               "weisser Bildschirm."_qs);
    EXPECT_TRUE(titles.contains(u"Pref"_qs)) << "an empty summary shows the badge label";
    const QStringList chipLabels = labelTexts(&screen, u"tintChipText"_qs);
    EXPECT_TRUE(chipLabels.contains(u"HTTP 502"_qs));
    EXPECT_TRUE(chipLabels.contains(u"HTTP 0"_qs));
    EXPECT_TRUE(chipLabels.contains(u"2 files"_qs));
    EXPECT_TRUE(chipLabels.contains(u"1 file"_qs));
    // Two thumbnails (a picture and a capture named by its subpath); the
    // second entry's file is no picture.
    EXPECT_EQ(screen.findChildren<QWidget *>(u"interactionThumbnail"_qs).size(), 2);
    EXPECT_TRUE(saveActivityShot(screen, u"last_interactions_1280.png"_qs));

    // "Nur wichtige" hides the background sources.
    auto *important = screen.findChild<QToolButton *>(u"importantOnlyChip"_qs);
    ASSERT_TRUE(important);
    important->click();
    // Exactly these four sources count as background; the set has to follow when the page's own
    // choice changes.
    EXPECT_EQ(screen.hiddenSources(),
              (QSet<QString>{u"user-pref"_qs, u"chat-session"_qs, u"chat-history-write"_qs, u"other"_qs}));
    // Looked up again instead of using the earlier pointer, since the filter bar may have been
    // rebuilt by the click.
    EXPECT_TRUE(screen.findChild<QToolButton *>(u"importantOnlyChip"_qs)->isChecked());
    // 11 of the 16 entries remain, so the four hidden sources account for 5.
    EXPECT_EQ(screen.findChildren<QWidget *>(u"interactionRow"_qs).size(), 11);
    // Every remaining source hidden by its chip: the count of all entries.
    for (int i = 0; i < 20; ++i) {
        // A checked chip stands for a source that is still shown. The chips are fetched anew in
        // each round because a click may replace them, and the limit of 20 rounds ends the loop
        // even if a click fails to uncheck its chip.
        const auto chipsNow = screen.findChildren<QToolButton *>(u"sourceChip"_qs);
        auto it = std::find_if(chipsNow.begin(), chipsNow.end(), [](QToolButton *b) { return b->isChecked(); });
        if (it == chipsNow.end())
            break;
        (*it)->click();
    }
    EXPECT_EQ(labelTexts(&screen, u"interactionsFilteredOut"_qs), QStringList{u"Alle 16 Einträge ausgefiltert."_qs});
    // With everything hidden, this click brings back only the background sources. The checks below
    // show it: "user-pref" is visible again, while "chat", hidden by its own chip, stays hidden.
    screen.findChild<QToolButton *>(u"importantOnlyChip"_qs)->click();
    EXPECT_FALSE(screen.hiddenSources().contains(u"user-pref"_qs));
    EXPECT_TRUE(screen.hiddenSources().contains(u"chat"_qs));

    // Narrow.
    screen.resize(420, 800);
    screen.findChild<QToolButton *>(u"importantOnlyChip"_qs)->click();
    EXPECT_TRUE(saveActivityShot(screen, u"last_interactions_420.png"_qs));
}

TEST(LastInteractionsScreen, AFailedFirstLoadShowsTheErrorViewAndALaterFailureKeepsTheList)
{
    ActivityRig r;
    const QString route = u"/api/operator-activity"_qs;
    r.coordinator.http().on(u"GET"_qs, route, ScriptedReply::json(R"({"detail":"down"})", 500));
    LastInteractionsScreen screen(r.services(), {}, nullptr, std::chrono::milliseconds(60'000));
    // Loaded means that the first request has ended, in failure too, so the error view can be
    // looked for right after.
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen.isLoaded(); }));
    ASSERT_TRUE(screen.findChild<QWidget *>(u"interactionsError"_qs));
    r.coordinator.http().clearRoutes();
    screen.findChild<QPushButton *>(u"interactionsRetry"_qs)->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen.entries().has_value(); }));
    r.coordinator.http().on(u"GET"_qs, route, ScriptedReply::json(R"({"detail":"down"})", 500));
    screen.refresh();
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen.error().has_value(); }));
    // The error is set and yet all 16 rows stand: a later failure is kept beside the list and does
    // not replace it.
    EXPECT_EQ(screen.findChildren<QWidget *>(u"interactionRow"_qs).size(), 16);

    // Results after the screen closed are dropped.
    ScriptedReply slow = ScriptedReply::json(R"({"activity":[]})");
    slow.delayMs = 200;
    r.coordinator.http().on(u"GET"_qs, route, slow);
    // Taken before the second screen exists. The first screen asked the same route several times,
    // so only a rise by one shows the new screen's request.
    const int asked = requestsTo(r.coordinator, route);
    auto *closing = new LastInteractionsScreen(r.services(), {}, nullptr, std::chrono::milliseconds(60'000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return requestsTo(r.coordinator, route) == asked + 1; }));
    // The request has reached the server, but its reply is held back for 200 ms, so the screen
    // goes while its load is normally still waiting.
    delete closing;
    // Its answer came in and was dropped.
    ASSERT_TRUE(testing::waitUntil([] { return halvo_pluggable_ui::unfinishedLoads() == 0; }));
}

// Where the source filter's chips do not all fit (the Screen Agent's side
// list), the strip shows at its edge that more chips follow.
TEST(LastInteractionsScreen, TheFilterStripShowsThatMoreChipsFollow)
{
    ActivityRig r;
    // At 360 pixels the chips must overflow; at 1023 either outcome is accepted, and the sign only
    // has to agree with it.
    for (const int width : {360, 1023}) {
        SCOPED_TRACE(width);
        LastInteractionsScreen screen(r.services(), {}, nullptr, std::chrono::milliseconds(60'000));
        screen.resize(width, 600);
        screen.show();
        ASSERT_TRUE(QTest::qWaitFor([&] { return screen.entries().has_value() && !screen.entries()->empty(); }));
        QApplication::processEvents();
        auto *strip = screen.findChild<QScrollArea *>(u"interactionFilterBar"_qs);
        ASSERT_TRUE(strip);
        // Measured from the real widths and not assumed from the window size, as the width of the
        // chips depends on the font.
        const bool cut = strip->widget()->width() > strip->viewport()->width();
        if (width == 360)
            EXPECT_TRUE(cut) << "the chips should not all fit";
        auto *sign = strip->findChild<QWidget *>(u"chipStripMoreEnd"_qs);
        // A sign that was never created counts the same as a hidden one. The property is checked
        // too, so the two cannot disagree unnoticed.
        EXPECT_EQ(sign && sign->isVisible(), cut);
        EXPECT_EQ(strip->property("moreEnd").toBool(), cut);
        EXPECT_TRUE(saveActivityShot(screen, u"last_interactions_filter_%1.png"_qs.arg(width)));
    }
}

// A word of 400 letters in the content and a long session name wrap inside
// the detail sheet: the sheet keeps its width, and the close cross and the
// full-width hand-off button stand whole in it, on the Last Interactions
// page and in the Screen Agent's narrow side list.
TEST(LastInteractionsScreen, TheDetailSheetWrapsLongWordsAndKeepsItsControls)
{
    ActivityRig r;
    for (const QSize size : {QSize(1023, 744), QSize(480, 544), QSize(360, 600)}) {
        SCOPED_TRACE(std::to_string(size.width()));
        LastInteractionsScreen screen(r.services(), {}, nullptr, std::chrono::milliseconds(60'000));
        screen.resize(size);
        screen.show();
        ASSERT_TRUE(QTest::qWaitFor([&] { return screen.entries().has_value() && !screen.entries()->empty(); }));
        // A copy of a seeded entry, changed only here: the screen's own list keeps its short
        // texts, and the long ones reach the sheet through openDetail.
        Json entry = screen.entries()->at(0);
        entry["summary"] = std::string(400, 'x');
        entry["chat_session"] = "session-" + std::string(120, 's');
        auto *sheet = qobject_cast<InteractionDetailSheet *>(screen.openDetail(entry));
        ASSERT_TRUE(sheet);
        ASSERT_TRUE(testing::drainEvents());
        QStringList labels;
        for (const QLabel *label : sheet->findChildren<QLabel *>())
            labels << label->text();
        EXPECT_TRUE(labels.contains(u"Interaktion im Detail"_qs)) << labels.join(u" | "_qs).toStdString();
        auto *scroll = sheet->findChild<QScrollArea *>();
        ASSERT_TRUE(scroll);
        const QWidget *view = scroll->viewport();
        // Content wider than the viewport would have to be scrolled sideways or be cut, which is
        // what an unbroken word of 400 letters would cause without wrapping.
        EXPECT_LE(scroll->widget()->width(), view->width());
        EXPECT_LE(sheet->width(), screen.width());
        // Faults are collected and compared once, so that one run names every control that is out
        // of place at this size.
        QStringList faults;
        for (const char *name : {"interactionDetailClose", "conciergeHandoff", "interactionContent"}) {
            const QWidget *part = sheet->findChild<QWidget *>(QString::fromLatin1(name));
            if (!part) {
                faults << QString::fromLatin1(name) + u" missing"_qs;
                continue;
            }
            // In the viewport's coordinates, which mapTo can only give for a part inside it.
            // QRect::right() is the last column covered: in a view 300 wide, a part ending at
            // column 299 fits and one ending at 300 does not.
            const QRect at(part->mapTo(view, QPoint(0, 0)), part->size());
            if (at.left() < 0 || at.right() >= view->width())
                faults << QString::fromLatin1(name) + u" spans %1..%2 of %3"_qs.arg(at.left()).arg(at.right()).arg(
                                                          view->width());
        }
        auto *handoff = sheet->handoffButton();
        // Below its size hint a button has too little room for its text, even if its outline lies
        // wholly inside the sheet.
        if (handoff->width() < handoff->sizeHint().width())
            faults << u"the hand-off button is %1 of %2 px"_qs.arg(handoff->width()).arg(handoff->sizeHint().width());
        EXPECT_EQ(faults, QStringList());
        EXPECT_TRUE(saveActivityShot(*screen.window(),
                                     u"last_interactions_long_word_%1.png"_qs.arg(size.width())));
        // The sheet is closed, and the events this posts are handled, before the screen goes out
        // of scope at the end of the round.
        if (auto *host = halvo_pluggable_ui::BottomSheet::of(sheet))
            host->close();
        QApplication::processEvents();
    }
}

// A picture whose fetch fails is said in the sheet, in words and marked as a
// failure, not as a broken icon alone.
TEST(LastInteractionsScreen, APictureThatFailsToLoadIsSaidInWords)
{
    ActivityRig r;
    // The picture comes from a server of its own, so its failure leaves the coordinator's routes
    // alone and its requests can be counted separately.
    testing::FakeHttpService pictures;
    pictures.on(u"GET"_qs, u"/shot.png"_qs, testing::ScriptedReply::text("<html>Bad Gateway</html>", 502));
    QNetworkAccessManager nam;
    // The loader and its network manager are declared before the screen, which gets only a pointer
    // to the loader, so they outlive it.
    halvo_pluggable_ui::ChatImageLoader images(nam, r.coordinator.baseUrl(), [] { return halvo_pluggable_ui::ImageHeaders(); });
    LastInteractionsServices services = r.services();
    services.images = &images;
    LastInteractionsScreen screen(services, {}, nullptr, std::chrono::milliseconds(60'000));
    screen.resize(1024, 768);
    screen.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen.entries().has_value() && !screen.entries()->empty(); }));
    Json entry = screen.entries()->at(0);
    const QString url = pictures.baseUrl().toString() + u"/shot.png"_qs;
    // The field holds the list as JSON text and not as an array, hence the dump of a one-element
    // array.
    entry["attachments_json"] = Json::array({url.toStdString()}).dump();
    auto *sheet = qobject_cast<InteractionDetailSheet *>(screen.openDetail(entry));
    ASSERT_TRUE(sheet);
    QLabel *said = nullptr;
    // The assignment inside the condition is intended: it keeps the label that ended the wait for
    // the checks below.
    ASSERT_TRUE(QTest::qWaitFor([&] { return (said = sheet->findChild<QLabel *>(u"imageLoadError"_qs)) != nullptr; }))
        << "the failed picture is not said";
    ASSERT_TRUE(testing::drainEvents());
    EXPECT_EQ(said->text(), u"Das Bild konnte nicht geladen werden."_qs);
    EXPECT_TRUE(said->isVisible());
    EXPECT_TRUE(halvo_pluggable_ui::isFailureDisplay(said));
    // Shows that the picture was really asked for, so the words come from the 502 and not from an
    // address the loader never tried.
    EXPECT_FALSE(pictures.requestsTo(u"GET"_qs, u"/shot.png"_qs).isEmpty());
    if (auto *host = halvo_pluggable_ui::BottomSheet::of(sheet))
        host->close();
}

// A hand-off that met a gateway time-out may have reached the concierge:
// pressing again looks in the activity first. Found there, nothing goes out
// and the sheet closes; not found, it goes out once.
TEST(LastInteractionsScreen, AHandOffThatMayHaveArrivedIsLookedUpBeforeItGoesOutAgain)
{
    for (const bool taken : {true, false}) {
        SCOPED_TRACE(taken ? "taken" : "not taken");
        ActivityRig r;
        LastInteractionsScreen screen(r.services(), {}, nullptr, std::chrono::milliseconds(60'000));
        screen.resize(1280, 800);
        screen.show();
        ASSERT_TRUE(QTest::qWaitFor([&] { return screen.entries().has_value(); }));
        // Only the first submission is refused, with a gateway time-out, which leaves open whether
        // the hand-off arrived. The second press meets a coordinator that accepts again.
        r.coordinator.refuseSubmissions(1, 504);
        auto *sheet = qobject_cast<InteractionDetailSheet *>(screen.openDetail(screen.entries()->at(7)));
        ASSERT_TRUE(sheet);
        // The sheet may be deleted once it closes after a successful hand-off; the guarded pointer
        // then turns null, where the plain one would dangle.
        QPointer<InteractionDetailSheet> guard(sheet);
        sheet->handoffButton()->click();
        QDialog *error = nullptr;
        // The error dialog is a window of its own and not a child handed to the test, so it is
        // searched among the visible top-level windows.
        ASSERT_TRUE(QTest::qWaitFor([&] {
            for (QWidget *top : QApplication::topLevelWidgets()) {
                if (auto *dialog = qobject_cast<QDialog *>(top); dialog && dialog->isVisible())
                    error = dialog;
            }
            return error != nullptr;
        }));
        error->close();
        // Reads the recorded requests anew on each call. Refused posts are among them, unlike in
        // submissions(), which holds the accepted ones.
        const auto posts = [&] { return r.coordinator.http().requestsTo(u"POST"_qs, u"/api/talvik/process-content"_qs); };
        ASSERT_EQ(posts().size(), 1);
        if (taken) {
            // The gateway lost the answer, not the hand-off.
            const Json sent = Json::parse(posts().first().body.toStdString());
            // The entry repeats the content and the chat session of the request just sent, with
            // the present time, so that the look-up has a record of this very hand-off to find.
            r.coordinator.addOperatorActivity(
                Json{{"summary", sent.value("content", "")},
                     {"path", "/api/talvik/process-content"},
                     {"chat_session", sent["context"]["extra"].value("chat_session_key", "")},
                     {"status", 200},
                     {"created_at", QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toStdString()}});
        }

        // The failed attempt must have left the sheet open, and the plain pointer is used again on
        // the next line.
        ASSERT_TRUE(guard);
        sheet->handoffButton()->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !guard || !guard->isVisible(); }));
        // Found in the activity, the first post stays the only one; not found, a second follows.
        // As the first was refused, the accepted submissions are 0 and 1.
        EXPECT_EQ(posts().size(), taken ? 1 : 2);
        EXPECT_EQ(r.coordinator.submissions().size(), taken ? 0 : 1);
        // Between the first hand-off and what followed it, a look at the activity.
        const QList<testing::RecordedRequest> all = r.coordinator.http().requests();
        const auto isPost = [](const auto &request) {
            return request.method == u"POST" && request.path == u"/api/talvik/process-content";
        };
        // The search starts from one fixed copy of the requests, so the iterators stay valid. The
        // assertion above guarantees a first post, which makes first + 1 a valid start for the
        // next search.
        const auto first = std::find_if(all.begin(), all.end(), isPost);
        // Without a second post this is the end of the list, so the range then covers everything
        // after the first one. The GET that filled the page lies before it and cannot satisfy the
        // check.
        const auto next = std::find_if(first + 1, all.end(), isPost);
        EXPECT_TRUE(std::any_of(first, next, [](const auto &request) {
            return request.method == u"GET" && request.path == u"/api/operator-activity";
        })) << "sent again without looking";
    }
}

TEST(LastInteractionsScreen, HandsAnEntryToTheConciergeAndKeepsTheSheetOpenWhenThatFails)
{
    ActivityRig r;
    LastInteractionsScreen screen(r.services(), {}, nullptr, std::chrono::milliseconds(60'000));
    screen.resize(1280, 800);
    screen.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen.entries().has_value(); }));
    const Json entry = screen.entries()->at(7); // the upload with a capture and a report
    // Position 7 depends on the order of the seeded entries, so the test stops here if another
    // entry has moved there.
    ASSERT_EQ(entry.value("source", ""), "upload");

    // A refused submission: the error dialog, the sheet stays and is idle.
    r.coordinator.refuseSubmissions(1);
    auto *sheet = qobject_cast<InteractionDetailSheet *>(screen.openDetail(entry));
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(testing::drainEvents());
    // The sheet tests images without the "subpath": the capture is a file.
    EXPECT_EQ(sheet->findChildren<QWidget *>(u"attachmentFile"_qs).size(), 2);
    EXPECT_TRUE(saveActivityShot(*screen.window(), u"last_interactions_detail_1280.png"_qs));
    QPointer<InteractionDetailSheet> guard(sheet);
    sheet->handoffButton()->click();
    // Checked without processing events in between: the sheet has to turn busy within the click
    // itself, before any answer can arrive.
    EXPECT_TRUE(sheet->isBusy());
    QDialog *error = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        for (QWidget *top : QApplication::topLevelWidgets()) {
            if (auto *dialog = qobject_cast<QDialog *>(top); dialog && dialog->isVisible())
                error = dialog;
        }
        return error != nullptr;
    }));
    ASSERT_TRUE(guard);
    // After the failure the sheet must be idle and its button enabled again, or the second attempt
    // below could not be made.
    EXPECT_FALSE(sheet->isBusy());
    EXPECT_TRUE(sheet->handoffButton()->isEnabled());
    const QList<Json> uploaded = r.reporter.uploadedEntries();
    EXPECT_TRUE(std::any_of(uploaded.begin(), uploaded.end(), [](const Json &e) {
        return e.value("source", "") == "last_interactions.handoff";
    })) << "the failure is logged under its source";
    EXPECT_TRUE(error->findChildren<QLabel *>().size() > 0);
    error->close();

    // Again: submitted to the concierge's pane, written to its chat.
    sheet->handoffButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !guard || !guard->isVisible(); }));
    // One and not two, because the refused attempt is not counted among the submissions.
    ASSERT_EQ(r.coordinator.submissions().size(), 1);
    const Json body = r.coordinator.submissions().at(0);
    EXPECT_EQ(body.value("target", ""), "coordination-tarvek-olund:main");
    EXPECT_EQ(body.value("source", ""), "text");
    const std::string content = body.value("content", "");
    EXPECT_TRUE(content.starts_with("Bitte kümmere dich um diesen Last-Interactions-Eintrag:\n- Quelle: upload\n"
                                    "- Chat-Session: webview-capture\n"));
    EXPECT_EQ(body["context"]["route"], "/last-interactions");
    EXPECT_EQ(body["context"]["extra"]["kind"], "last_interaction_handoff");
    // The same two attachments that the sheet listed as files travel with the hand-off.
    EXPECT_EQ(body["context"]["extra"]["attachments"].size(), 2u);
    QList<Json> lines;
    // The chat line is a separate write that may land after the sheet has closed, so it is waited
    // for. Its session is the target's with "chat-" in front and without the ":main".
    ASSERT_TRUE(QTest::qWaitFor([&] {
        lines = r.coordinator.content().lines(u"u-1"_qs, u"chat-coordination-tarvek-olund"_qs);
        return !lines.isEmpty();
    }));
    // The chat must hold word for word the text that was submitted, along with the same number of
    // attachments.
    EXPECT_EQ(lines.at(0).value("content", ""), content);
    EXPECT_EQ(lines.at(0)["metadata"]["attachments"].size(), 2u);
}
