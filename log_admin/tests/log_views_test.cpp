/*
 * Drives the log browser, sessions and statistics views as a user would, against in-process HTTP
 * servers, and checks what the widgets then show. Paging and filtering run on the fake log server
 * with generated entries; the other tests script exact JSON answers, failures or delays. Loads are
 * asynchronous, so a test acts, waits until the view reports that it is no longer loading, and
 * then reads widgets by object name. Several tests also resize the view, because the detail sits
 * beside the list when there is room and on a page over it when there is not.
 */
#include "kavra_admin/views/fleet_widgets.h"
#include "log_admin/services/log_api_client.h"
#include "log_admin/views/log_browser_view.h"
#include "log_admin/views/log_sessions_view.h"
#include "log_admin/views/log_stats_view.h"
#include "log_view_test_support.h"
#include "halvo_pluggable_ui/core/unfinished_loads.h"
#include "halvo_log/fakes/scoped_error_reporter.h"
#include "testing/fake_http_service.h"
#include "testing/layout_probe.h"

#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>

#include <functional>
#include <memory>

using halvo_base::Json;
using kavra_admin::FleetLoadState;
using kavra_admin::FleetTile;
using log_admin::LogApiClient;
using log_admin::LogBrowserView;
using log_admin::LogSessionsView;
using log_admin::LogStatsView;
using namespace log_admin_test;
using testing::FakeHttpService;
using testing::ScriptedReply;
using testing::waitUntil;

namespace {

// The default key is the one the fixture makes its log server require.
std::shared_ptr<LogApiClient> clientOf(const QUrl &url, const QString &key = kKey)
{
    return std::make_shared<LogApiClient>(url.toString(), key);
}

// Adds entries whose fields follow from the index, so a test can work out its expected counts.
// With 120 entries, the indexes 0, 9, ... 117 are errors, which makes 14.
void fill(testing::FakeLogQueryServer &logs, int count)
{
    for (int i = 0; i < count; ++i) {
        Json entry{{"app", "halvo_ai_kavra_app"},
                   {"session_id", i < 70 ? "3f2a9c1e-77aa-4b1e-9d0c-5e2f8a6b1c00" : "8b1d4e2f-0c3a-4d5e-a6b7-c8d9e0f1a2b3"},
                   {"level", i % 9 == 0 ? "error" : (i % 4 == 0 ? "warn" : "info")},
                   {"source", i % 3 ? "kavra_app.chat" : "kavra_admin.tmux_pane"},
                   {"event", i % 3 ? "message_sent" : "capture"},
                   {"message", "Entry number " + std::to_string(i) + " with a message long enough to be cut at the end"},
                   {"ts", QDateTime(QDate(2026, 12, 14), QTime(9, 0).addSecs(i * 37), Qt::UTC)
                              .toString(Qt::ISODate).toStdString()}};
        // Indexes divisible by 5 carry extra data, so the list mixes entries with and without it.
        if (i % 5 == 0)
            entry["extra"] = Json{{"duration_ms", 40 + i}, {"user_id", "user-1"}};
        logs.addEntry(entry);
    }
}

// Waits for the load to end and for the label to match together, since the label may still show
// the previous page while a load runs. Returns false if that does not happen in time, so callers
// assert on the result.
bool rangeReads(LogBrowserView &view, const QString &text)
{
    return waitUntil([&] {
        return !view.isLoading() && view.findChild<QLabel *>(u"pageRange"_qs)->text() == text;
    });
}

} // namespace

TEST_F(LogAdminFixture, BrowserPagesThroughTheServerAndFilters)
{
    fill(logs, 120);
    LogBrowserView view(clientOf(logs.baseUrl()));
    view.resize(1280, 800);
    view.show();
    auto *previous = view.findChild<QToolButton *>(u"previousPage"_qs);
    auto *next = view.findChild<QToolButton *>(u"nextPage"_qs);
    // Pages hold 50 entries, so the 120 entries give the ranges 1 to 50, 51 to 100 and 101 to 120.
    ASSERT_TRUE(rangeReads(view, u"1\u201350"_qs));
    EXPECT_FALSE(previous->isEnabled());
    EXPECT_TRUE(next->isEnabled());
    clickOn(shownWidgets<FleetTile>(&view, u"entryRow"_qs).at(2));
    // A selected row goes by another object name, so looking for `entryRow` no longer finds it.
    EXPECT_EQ(shownWidgets<FleetTile>(&view, u"selectedEntryRow"_qs).size(), 1);
    saveScreenshot(&view, u"log_browser_1280x800.png"_qs);
    view.resize(800, 600);
    saveScreenshot(&view, u"log_browser_800x600.png"_qs);
    view.resize(1280, 800);

    clickOn(next);
    ASSERT_TRUE(rangeReads(view, u"51\u2013100"_qs));
    clickOn(next);
    ASSERT_TRUE(rangeReads(view, u"101\u2013120"_qs));
    EXPECT_FALSE(next->isEnabled());
    EXPECT_TRUE(previous->isEnabled());
    // The selection outlives the page it was on.
    EXPECT_TRUE(view.selected());
    clickOn(previous);
    ASSERT_TRUE(rangeReads(view, u"51\u2013100"_qs));

    // A level from the third page starts at the first page of that level.
    clickOn(next);
    ASSERT_TRUE(rangeReads(view, u"101\u2013120"_qs));
    clickOn(view.findChild<QPushButton *>(u"levelChip_error"_qs));
    // The 14 errors that fill() makes from 120 entries fit on one page. The offset has to fall
    // from 100 back to 0, as a page starting at 100 would be empty here.
    ASSERT_TRUE(rangeReads(view, u"1\u201314"_qs));
    EXPECT_EQ(logs.http().lastRequest()->rawQuery, u"limit=50&offset=0&level=error"_qs);

    // Typed but not submitted filters count on Refresh, at the same offset.
    clickOn(view.findChild<QPushButton *>(u"levelChip_all"_qs));
    ASSERT_TRUE(rangeReads(view, u"1\u201350"_qs));
    clickOn(next);
    ASSERT_TRUE(rangeReads(view, u"51\u2013100"_qs));
    // Setting the text sends no request by itself; the refresh below picks it up.
    view.findChild<QLineEdit *>(u"appFilter"_qs)->setText(u"halvo_ai_kavra_app"_qs);
    clickOn(view.findChild<QToolButton *>(u"refreshLogs"_qs));
    // All entries have this app, so the range reads the same with or without the filter. The query
    // checked next is what proves that the filter was sent, and that choosing all levels dropped
    // the level parameter.
    ASSERT_TRUE(rangeReads(view, u"51\u2013100"_qs));
    EXPECT_EQ(logs.http().lastRequest()->rawQuery, u"limit=50&offset=50&app=halvo_ai_kavra_app"_qs);
    // Enter in the search field starts again at the first page.
    auto *search = view.findChild<QLineEdit *>(u"searchFilter"_qs);
    search->setText(u"nothing like this"_qs);
    QTest::keyClick(search, Qt::Key_Return);
    // An empty result reads as a plain 0, not as a range.
    ASSERT_TRUE(rangeReads(view, u"0"_qs));
    EXPECT_EQ(shownTexts(&view, u"emptyText"_qs), QStringList{u"No log entries"_qs});
    // Nothing found: no entry stays beside the empty list.
    EXPECT_FALSE(view.selected());
    EXPECT_EQ(shownTexts(&view, u"placeholderHint"_qs), QStringList{u"Select a log entry"_qs});
    EXPECT_FALSE(previous->isEnabled());
    EXPECT_FALSE(next->isEnabled());
}

TEST_F(LogAdminFixture, BrowserDetailShowsWhatTheEntryHolds)
{
    FakeHttpService server;
    // The three entries have no id and differ in what they leave out: the first has neither
    // session nor extra data, the second has a session and an empty extra object, the third has
    // extra data and a time without a zone mark.
    server.on(u"GET"_qs, u"/api/query/logs"_qs, ScriptedReply::json(R"({"entries":[
        {"app":"kavra","level":"trace","source":"a","event":"one","message":"first","created_at":"2025-03-01T10:00:00Z"},
        {"app":"kavra","level":"info","source":"b","event":"two","message":"second","session_id":"s-1",
         "extra":{},"created_at":"2025-03-01T10:00:01Z"},
        {"app":"kavra","level":"warn","source":"c","event":"three","message":"third","extra":{"k":[1,2]},
         "created_at":"2025-03-01T10:00:02"}]})"));
    LogBrowserView view(clientOf(server.baseUrl()));
    view.resize(1280, 800);
    view.show();
    ASSERT_TRUE(waitUntil([&] { return shownWidgets<FleetTile>(&view, u"entryRow"_qs).size() == 3; }));
    EXPECT_EQ(shownTexts(&view, u"placeholderHint"_qs), QStringList{u"Select a log entry"_qs});

    // What the detail should show per row. The session id accounts for the fourth chip of the
    // second entry, an empty extra object counts as no extra data, and the times keep the digits
    // of the answer whether or not they end in Z.
    const struct
    {
        int row;
        int chips;
        bool extra;
        QString badge;
        QString time;
    } cases[] = {
        {0, 3, false, u"TRACE"_qs, u"2025-03-01 10:00:00"_qs},
        {1, 4, false, u"INFO"_qs, u"2025-03-01 10:00:01"_qs},
        {2, 3, true, u"WARN"_qs, u"2025-03-01 10:00:02"_qs},
    };
    for (const auto &c : cases) {
        // Rows are taken from the list by type, not by name, because the selected row has a
        // different name. With row 0 selected, index 1 among `entryRow` would already be the third
        // entry.
        clickOn(shownWidgets<FleetTile>(view.findChild<QWidget *>(u"entryList"_qs)).value(c.row));
        // Lets queued events run, so the pane is read after the click has taken effect.
        QApplication::processEvents();
        QWidget *pane = view.findChild<QWidget *>(u"entryDetailPane"_qs);
        EXPECT_EQ(shownTexts(pane, u"levelBadge"_qs), QStringList{c.badge});
        EXPECT_EQ(shownTexts(pane, u"entryTime"_qs), QStringList{c.time});
        EXPECT_EQ(shownWidgets<QLabel>(pane, u"logChip"_qs).size(), c.chips);
        EXPECT_EQ(!shownWidgets<QWidget>(pane, u"entryExtra"_qs).isEmpty(), c.extra);
        // Entries without id: only the tapped one shows as selected.
        EXPECT_EQ(shownWidgets<FleetTile>(&view, u"selectedEntryRow"_qs).size(), 1);
    }

    // Narrow: the open entry stays open on its page over the list; back
    // from it, a tap opens another entry there.
    view.resize(500, 600);
    QApplication::processEvents();
    auto *body = view.findChild<kavra_admin::FleetSplitBody *>();
    ASSERT_TRUE(body->showsDetailPage());
    // The loop above opened the third entry last, so its source and event make up the title.
    EXPECT_EQ(body->detailPage()->windowTitle(), u"c \u00b7 three"_qs);
    // value(0) yields null when no back button is shown, which clickOn reports as a failure, where
    // first() on an empty list would be undefined.
    clickOn(shownWidgets<QAbstractButton>(body->detailPage(), u"backButton"_qs).value(0));
    ASSERT_FALSE(body->showsDetailPage());
    clickOn(shownWidgets<FleetTile>(&view, u"entryRow"_qs).first());
    ASSERT_TRUE(body->showsDetailPage());
    EXPECT_EQ(body->detailPage()->windowTitle(), u"a \u00b7 one"_qs);
    EXPECT_EQ(shownTexts(body->detailPage(), u"levelBadge"_qs), QStringList{u"TRACE"_qs});
}

// Beside the list the entry's detail keeps its margin on the right: the
// pane is wide enough for what it shows, or the list stands alone, at the
// page's room beside the rail and the chat (1280 and 1366 wide) and at
// 800 x 600 beside the folded rail.
TEST_F(LogAdminFixture, TheDetailBesideTheListKeepsItsMargins)
{
    FakeHttpService server;
    server.on(u"GET"_qs, u"/api/query/logs"_qs, ScriptedReply::json(R"({"entries":[
        {"app":"halvo_ai_kavra_app","level":"error","source":"kavra_admin.tmux_pane","event":"capture_failed",
         "message":"Could not read the pane after the agent had left","session_id":"3f2a9c1e-77aa-4b1e-9d0c-5e2f8a6b1c00",
         "extra":{"path":"/srv/halvo/agents/orlek/builder/output.log"},"created_at":"2025-03-01T10:00:00Z"}]})"));
    // A new view is built for each width, so neither a selection nor a layout carries over from
    // the width before.
    for (const int width : {614, 700, 727}) {
        SCOPED_TRACE(width);
        LogBrowserView view(clientOf(server.baseUrl()));
        view.resize(width, 700);
        view.show();
        ASSERT_TRUE(waitUntil([&] { return shownWidgets<FleetTile>(&view, u"entryRow"_qs).size() == 1; }));
        auto *body = view.findChild<kavra_admin::FleetSplitBody *>();
        ASSERT_TRUE(body);
        // With the list standing alone there is no pane beside it to measure, and that layout is
        // allowed at these widths.
        if (!body->isWide())
            continue;
        clickOn(shownWidgets<FleetTile>(&view, u"entryRow"_qs).first());
        QApplication::processEvents();
        auto *pane = view.findChild<QScrollArea *>(u"entryDetailPane"_qs);
        ASSERT_TRUE(pane);
        const QWidget *shown = pane->viewport();
        // Content wider than the viewport would need sideways scrolling, and its right margin
        // would lie out of sight.
        EXPECT_LE(pane->widget()->width(), shown->width());
        QStringList tight;
        for (const QWidget *part : {view.findChild<QWidget *>(u"entryMessage"_qs), view.findChild<QWidget *>(u"entryExtra"_qs),
                                    view.findChild<QWidget *>(u"entryChips"_qs)}) {
            ASSERT_TRUE(part);
            // The position is mapped into the viewport, so the distance to the right edge is the
            // one a user sees.
            const QRect at(part->mapTo(shown, QPoint(0, 0)), part->size());
            // QRect::right() is the last column inside the part, hence the extra 1. In a viewport
            // 300 wide, a part ending at column 287 leaves 300 - 1 - 287 = 12 and passes; one
            // ending at 288 leaves 11 and is listed.
            if (shown->width() - 1 - at.right() < 12)
                tight << part->objectName() + u" ends at %1 of %2"_qs.arg(at.right()).arg(shown->width());
        }
        // Comparing with an empty list makes a failure print the parts that are too close to the
        // edge.
        EXPECT_EQ(tight, QStringList());
        EXPECT_EQ(testing::cutTexts(pane), QStringList());
        saveScreenshot(&view, u"log_browser_split_%1.png"_qs.arg(width));
    }
}

// A list beside its detail keeps what tells its rows apart: a log entry's
// source and event, a session's name and counts. Where the detail would
// leave the list too little for them (a window of 1152 x 864 with the rail
// folded and the chat beside the page gives the page about 650 px), the
// list stands alone. Checked with an entry open, while the page narrows.
TEST_F(LogAdminFixture, AListBesideItsDetailKeepsWhatTellsItsRowsApart)
{
    FakeHttpService server;
    server.on(u"GET"_qs, u"/api/query/logs"_qs, ScriptedReply::json(R"({"entries":[
        {"id":1,"app":"halvo_ai_kavra_app","level":"info","source":"kavra_app.attention","event":"pinned_item_moved",
         "message":"The pinned item moved to the top of the list","created_at":"2026-12-14T09:00:00Z"},
        {"id":2,"app":"halvo_ai_kavra_app","level":"warn","source":"kavra_app.attention","event":"summary_refreshed",
         "message":"The summary was refreshed after the inbox changed","created_at":"2026-12-14T09:00:05Z"},
        {"id":3,"app":"halvo_ai_kavra_app","level":"error","source":"kavra_admin.tmux_pane","event":"capture_failed",
         "message":"Could not read the pane after the agent had left","created_at":"2026-12-14T09:00:09Z"}]})"));
    server.on(u"GET"_qs, u"/api/query/sessions"_qs, ScriptedReply::json(R"({"sessions":[
        {"session_id":"3f2a9c1e-77aa","app":"halvo_ai_kavra_app","entry_count":39,"error_count":0,
         "last_seen":"2026-12-14T09:30:00Z"},
        {"session_id":"8b1d4e2f-0c3a","app":"halvo_ai_kavra_app","entry_count":1234,"error_count":56,
         "last_seen":"2026-12-14T10:30:00Z"}]})"));
    // The test opens the first row, which is this session, so no other detail needs an answer.
    server.on(u"GET"_qs, u"/api/query/sessions/3f2a9c1e-77aa"_qs, ScriptedReply::json(R"({"spans":[],"timeline":[]})"));
    const struct
    {
        const char *name;
        // A factory and not a finished view, so that a view is built when its case runs and is
        // gone before the next one starts.
        std::function<QWidget *()> make;
        QString rows;
        // Says whether the subtitle has to stay uncut as well. A session's counts are in its
        // subtitle, while for log entries the title is enough.
        bool subtitleTellsApart;
    } cases[] = {
        {"browse logs", [&]() -> QWidget * { return new LogBrowserView(clientOf(server.baseUrl())); },
         u"entryRow"_qs, false},
        {"sessions", [&]() -> QWidget * { return new LogSessionsView(clientOf(server.baseUrl())); },
         u"sessionRow"_qs, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The view has no parent, so this pointer owns it; `body` and the rows below are its
        // children and are valid only within this round.
        std::unique_ptr<QWidget> view(c.make());
        view->resize(1100, 700);
        view->show();
        // Two is the smaller of the two row counts: the answers hold three log entries and two
        // sessions.
        ASSERT_TRUE(waitUntil([&] { return shownWidgets<FleetTile>(view.get(), c.rows).size() >= 2; }));
        clickOn(shownWidgets<FleetTile>(view.get(), c.rows).first());
        QApplication::processEvents();
        auto *body = view->findChild<kavra_admin::FleetSplitBody *>();
        // The sweep has to start with the detail beside the list, otherwise the narrowing would
        // not cross from one layout to the other.
        ASSERT_TRUE(body && body->isWide());
        QStringList cut;
        bool sawBeside = false;
        bool sawAlone = false;
        // The step has to land on 650 for the screenshot: 1100 - 150 * 3 = 650. The last width
        // tried is 482.
        for (int width = 1100; width >= 480; width -= 3) {
            view->resize(width, 700);
            QApplication::processEvents();
            if (width == 650)
                saveScreenshot(view.get(), u"log_%1_at_650.png"_qs.arg(c.rows));
            if (!body->isWide()) {
                sawAlone = true;
                // A list that stands alone may cut its texts, so its rows are not checked.
                continue;
            }
            sawBeside = true;
            // Looks for tiles without a name so that the selected row is checked along with the
            // others.
            for (FleetTile *row : view->findChildren<FleetTile *>()) {
                if (!row->isVisibleTo(view.get()))
                    continue;
                for (auto *text : {row->title(), c.subtitleTellsApart ? row->subtitle() : nullptr}) {
                    // A label that had to shorten its text shows something other than its full
                    // text, so a difference between the two means a cut.
                    if (text && text->text() != text->fullText())
                        cut << u"%1 px: \"%2\""_qs.arg(width).arg(text->text());
                }
            }
        }
        // Prints at most the first four cut texts, as one narrow layout could repeat the same
        // fault over dozens of widths; the message gives the total.
        EXPECT_EQ(cut.mid(0, 4), QStringList()) << cut.size() << " rows cut beside the detail";
        // Both layouts must have occurred. Without this the test would also pass if the list stood
        // alone at all widths, since nothing would then be compared.
        EXPECT_TRUE(sawBeside && sawAlone);
    }
}

// The detail of an entry and of a session wraps to the column it is given:
// long words break, chips flow and cut with "…", nothing needs a sideways
// scroll, at every width the panes and pages get.
TEST_F(LogAdminFixture, DetailPanesWrapToTheirColumn)
{
    // One long run without a space, so wrapping at spaces alone cannot make it fit.
    const QString word = u"/srv/halvo/agents/orlek/builder/workspaces/feature-branch-with-a-long-name/output.log"_qs;
    log_admin::LogEntry entry;
    entry.app = u"halvo_ai_kavra_app_with_a_rather_long_application_name"_qs;
    entry.sessionId = u"3f2a9c1e-77aa-4b1e-9d0c-5e2f8a6b1c00-3f2a9c1e-77aa-4b1e-9d0c-5e2f8a6b1c00"_qs;
    entry.level = u"error"_qs;
    entry.source = u"kavra_admin.tmux_pane"_qs;
    entry.event = u"capture_failed_because_the_pane_was_gone"_qs;
    entry.message = u"Could not read "_qs + word + u" after the agent had left"_qs;
    entry.extra = Json{{"path", word.toStdString()}, {"token_count_of_the_whole_conversation_so_far", 123456789}};
    entry.timestamp = QDateTime(QDate(2026, 12, 14), QTime(9, 0), Qt::UTC);
    log_admin::LogSession session;
    session.sessionId = *entry.sessionId;
    session.app = entry.app;
    session.entryCount = 1234;
    session.errorCount = 56;
    session.firstSeen = entry.timestamp;
    // The span name, the nanosecond time and the path are each long enough to push a narrow column
    // wider if they did not break.
    const Json timeline = Json::parse(R"({"spans":[{"event":"boot_of_the_whole_agent_fleet_with_every_tool_loaded",
        "duration_ms":120}],"timeline":[{"ts":"2026-12-14T09:00:00.123456789Z","event":"start",
        "detail":"/srv/halvo/agents/orlek/builder/workspaces/feature-branch-with-a-long-name/output.log"}]})");
    for (const int width : {300, 450, 640}) {
        SCOPED_TRACE(width);
        for (const bool ofSession : {false, true}) {
            // The scroll area takes ownership of the detail set on it, so each round builds its
            // own and both go at the end of the round.
            QScrollArea pane;
            // The content follows the viewport's width but does not go below its own minimum. A
            // part that refuses to shrink therefore makes it wider than the viewport, which is
            // what the check below looks for.
            pane.setWidgetResizable(true);
            pane.setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
            pane.setWidget(ofSession ? log_admin::makeLogSessionDetail(session, timeline, &pane)
                                     : log_admin::makeLogEntryDetail(entry, &pane));
            pane.resize(width, 700);
            pane.show();
            QApplication::processEvents();
            EXPECT_EQ(testing::widerThanViewport(&pane), QStringList()) << ofSession;
            EXPECT_EQ(testing::cutTexts(&pane), QStringList()) << ofSession;
            // The kind and the width are both in the file name, so the six pictures do not
            // overwrite one another.
            saveScreenshot(&pane, u"log_%1_detail_%2.png"_qs.arg(ofSession ? u"session"_qs : u"entry"_qs).arg(width));
        }
    }
}

TEST_F(LogAdminFixture, MalformedAnswersShowTheErrorWithRetryAndStaleAnswersAreDropped)
{
    FakeHttpService server;
    // The replies are used in order: the first load gets the malformed answer, the retry gets the
    // good one. In the first, the second entry has a number as its level.
    server.onSequence(u"GET"_qs, u"/api/query/logs"_qs,
                      {ScriptedReply::json(R"({"entries":[{"level":"info"},{"level":5}]})"),
                       ScriptedReply::json(R"({"entries":[{"message":"fine"}],"total_count":1})")});
    LogBrowserView view(clientOf(server.baseUrl()));
    view.resize(800, 600);
    view.show();
    ASSERT_TRUE(waitUntil([&] { return !view.isLoading(); }));
    auto *state = view.findChild<FleetLoadState *>(u"entryState"_qs);
    EXPECT_TRUE(state->isErrorShown());
    // One bad entry refuses the whole answer; the well-formed entry before it is not shown on its
    // own.
    EXPECT_TRUE(view.entries().isEmpty());
    clickOn(shownWidgets<QPushButton>(state, u"retryButton"_qs).value(0));
    ASSERT_TRUE(waitUntil([&] { return !view.isLoading(); }));
    EXPECT_FALSE(state->isErrorShown());
    // An entry with nothing but a message is accepted, so the other fields may be absent.
    EXPECT_EQ(view.entries().size(), 1);

    // The slow first answer arrives after the quick second one and is dropped.
    server.onHandler(u"GET"_qs, u"/api/query/logs"_qs, [](const testing::RecordedRequest &request) {
        const bool slow = request.rawQuery.contains(u"level=error");
        ScriptedReply reply = ScriptedReply::json(slow ? R"({"entries":[{"message":"stale"}]})"
                                                       : R"({"entries":[{"message":"fresh"}]})");
        reply.delayMs = slow ? 400 : 0;
        return reply;
    });
    // No wait between the two calls: both requests have to be under way at once for their answers
    // to arrive in the wrong order.
    view.setLevel(u"error"_qs);
    view.setLevel(u"info"_qs);
    // Both answers are in: the earlier one was dropped.
    ASSERT_TRUE(waitUntil([&] { return !view.isLoading() && halvo_pluggable_ui::unfinishedLoads() == 0; }));
    ASSERT_EQ(view.entries().size(), 1);
    EXPECT_EQ(view.entries().first().message, u"fresh"_qs);
}

// A sessions list that failed counts nothing and offers its retry in place.
TEST_F(LogAdminFixture, AFailedSessionsListCountsNothingAndLoadsAgainFromItsRetry)
{
    FakeHttpService server;
    server.on(u"GET"_qs, u"/api/query/sessions"_qs, ScriptedReply::text("down", 503));
    LogSessionsView view(clientOf(server.baseUrl()));
    view.resize(1280, 800);
    view.show();
    // Read before the event loop has run, so no answer can be in yet: the count is blank while
    // loading, not zero.
    EXPECT_EQ(view.findChild<QLabel *>(u"sessionCount"_qs)->text(), QString());
    ASSERT_TRUE(waitUntil([&] { return !view.isLoading(); }));
    auto *state = view.findChild<FleetLoadState *>(u"sessionState"_qs);
    ASSERT_TRUE(state->isErrorShown());
    // Still blank after the failure, since the number of sessions is unknown.
    EXPECT_EQ(view.findChild<QLabel *>(u"sessionCount"_qs)->text(), QString());
    auto retry = shownWidgets<QPushButton>(state, u"retryButton"_qs);
    ASSERT_EQ(retry.size(), 1);
    // Replaces the failing answer before the retry is pressed, so the same route now succeeds with
    // an empty list.
    server.on(u"GET"_qs, u"/api/query/sessions"_qs, ScriptedReply::json(R"({"sessions":[]})"));
    retry.first()->click();
    ASSERT_TRUE(waitUntil([&] { return !view.isLoading() && !state->isErrorShown(); }));
    // Zero is shown here because a load that worked really did return no sessions.
    EXPECT_EQ(shownTexts(&view, u"sessionCount"_qs), QStringList{u"0 sessions"_qs});
}

TEST_F(LogAdminFixture, SessionsListDetailAndTimeline)
{
    FakeHttpService server;
    // The two sessions differ in id length, error count and zone mark, and the second has a null
    // label, which must not make the answer malformed.
    server.on(u"GET"_qs, u"/api/query/sessions"_qs, ScriptedReply::json(R"({"sessions":[
        {"session_id":"abcdefghijkl","app":"kavra","entry_count":12,"error_count":0,"first_seen":"2025-03-01T10:00:00",
         "last_seen":"2025-03-01T11:30:00"},
        {"session_id":"xyz","app":"kavra","label":null,"entry_count":5,"error_count":3,
         "first_seen":"2025-03-02T08:00:00Z","last_seen":"2025-03-02T09:15:00Z"}]})"));
    // The second span has no duration and the timeline is null; the detail has to cope with both.
    server.on(u"GET"_qs, u"/api/query/sessions/abcdefghijkl"_qs,
              ScriptedReply::json(R"({"spans":[{"event":"boot","duration_ms":120},{"event":"sync"}],"timeline":null})"));
    server.on(u"GET"_qs, u"/api/query/sessions/xyz"_qs,
              ScriptedReply::json(R"({"spans":[],"timeline":[{"ts":"2025-03-02T08:00:00Z","event":"start"}]})"));
    LogSessionsView view(clientOf(server.baseUrl()));
    view.resize(1280, 800);
    view.show();
    ASSERT_TRUE(waitUntil([&] { return !view.isLoading(); }));
    EXPECT_EQ(shownTexts(&view, u"sessionCount"_qs), QStringList{u"2 sessions"_qs});
    auto rows = shownWidgets<FleetTile>(&view, u"sessionRow"_qs);
    ASSERT_EQ(rows.size(), 2);
    // A row is named by the first eight characters of the session id: "abcdefghijkl" becomes
    // "abcdefgh", while the shorter "xyz" stays whole.
    EXPECT_EQ(rows[0]->accessibleName(), u"abcdefgh"_qs);
    EXPECT_EQ(rows[1]->accessibleName(), u"xyz"_qs);
    // The icon follows the error count: 0 gives the clean one, 3 the failed one.
    EXPECT_EQ(shownWidgets<QLabel>(rows[0], u"cleanSessionIcon"_qs).size(), 1);
    EXPECT_EQ(shownWidgets<QLabel>(rows[1], u"failedSessionIcon"_qs).size(), 1);
    EXPECT_EQ(rows[1]->subtitle()->text(), u"kavra \u00b7 5 entries \u00b7 3 errors"_qs);
    // The time is when the session was last seen, 09:15, not its start at 08:00.
    EXPECT_EQ(shownTexts(rows[1], u"sessionTime"_qs), QStringList{u"Mar 2, 09:15"_qs});

    clickOn(rows[0]);
    ASSERT_TRUE(waitUntil([&] { return !view.isDetailLoading(); }));
    // This pane is kept for the rest of the test. Its content changes with the selected session,
    // but the pane stays the same widget, even when it moves onto the narrow page.
    QWidget *pane = view.findChild<QWidget *>(u"sessionDetailPane"_qs);
    // A span without a duration shows a question mark, so it is not mistaken for one that took 0
    // ms.
    EXPECT_EQ(shownTexts(pane, u"spanSubtitle"_qs), (QStringList{u"120 ms"_qs, u"? ms"_qs}));
    // No errors means no chip, and a null timeline means no heading over an empty section.
    EXPECT_TRUE(shownWidgets<QLabel>(pane, u"errorChip"_qs).isEmpty());
    EXPECT_TRUE(shownWidgets<QLabel>(pane, u"timelineHeading"_qs).isEmpty());
    saveScreenshot(&view, u"log_sessions_1280x800.png"_qs);

    clickOn(shownWidgets<FleetTile>(&view, u"sessionRow"_qs).last());
    ASSERT_TRUE(waitUntil([&] { return !view.isDetailLoading(); }));
    EXPECT_EQ(shownTexts(pane, u"errorChip"_qs), QStringList{u"3 errors"_qs});
    EXPECT_TRUE(shownWidgets<QLabel>(pane, u"spansHeading"_qs).isEmpty());
    EXPECT_EQ(shownWidgets<QLabel>(pane, u"timelineHeading"_qs).size(), 1);
    view.resize(800, 600);
    saveScreenshot(&view, u"log_sessions_800x600.png"_qs);

    // A failed detail says what failed in words, not its text, is logged,
    // and loads again from where it is said; the app filter is sent as typed.
    testing::FakeHttpService logService;
    // Uploads go to a server of their own, apart from the query requests that are counted below.
    // The reporter is declared after that server and so ends before it.
    halvo_log::ScopedErrorReporter reporter(logService);
    server.on(u"GET"_qs, u"/api/query/sessions/xyz"_qs, ScriptedReply::text("gone", 503));
    // The failing session is already selected, so it is found through the list and not by row
    // name. Clicking it again loads its detail again, which now gets the 503.
    clickOn(shownWidgets<FleetTile>(view.findChild<QWidget *>(u"sessionList"_qs)).last());
    ASSERT_TRUE(waitUntil([&] { return !view.isDetailLoading(); }));
    EXPECT_EQ(shownWidgets<QWidget>(pane, u"sessionDetailFailed"_qs).size(), 1);
    // The server's own text, "gone", must not appear in the message.
    EXPECT_EQ(shownTexts(pane, u"sessionDetailFailure"_qs),
              QStringList{u"Failed to load the session.\nThe service is not available right now."_qs});
    // Other entries may be uploaded too, so it is enough that one of them has this source.
    bool logged = false;
    for (const halvo_base::Json &entry : reporter.uploadedEntries())
        logged = logged || halvo_base::readString(entry, "source") == u"log_admin.session_detail";
    EXPECT_TRUE(logged) << "the failed detail load left no log line";
    // Taken before the retry, so the check afterwards proves that the click sent exactly one
    // request more.
    const int detailLoads = server.requestsTo(u"GET"_qs, u"/api/query/sessions/xyz"_qs).size();
    server.on(u"GET"_qs, u"/api/query/sessions/xyz"_qs,
              ScriptedReply::json(R"({"spans":[],"timeline":[{"ts":"2025-03-02T08:00:00Z","event":"start"}]})"));
    auto retry = shownWidgets<QPushButton>(pane, u"sessionDetailRetry"_qs);
    ASSERT_EQ(retry.size(), 1);
    retry.first()->click();
    ASSERT_TRUE(waitUntil([&] { return !view.isDetailLoading(); }));
    EXPECT_EQ(server.requestsTo(u"GET"_qs, u"/api/query/sessions/xyz"_qs).size(), detailLoads + 1);
    EXPECT_EQ(shownWidgets<QLabel>(pane, u"timelineHeading"_qs).size(), 1);
    auto *app = view.findChild<QLineEdit *>(u"appFilter"_qs);
    app->setText(u"kavra"_qs);
    QTest::keyClick(app, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return !view.isLoading(); }));
    EXPECT_EQ(server.requestsTo(u"GET"_qs, u"/api/query/sessions"_qs).last().rawQuery, u"limit=50&app=kavra"_qs);

    // Narrow: a tap opens the session on its page over the list, which
    // shows the pane as the session's detail arrives.
    view.resize(500, 600);
    QApplication::processEvents();
    clickOn(shownWidgets<FleetTile>(view.findChild<QWidget *>(u"sessionList"_qs)).first());
    auto *body = view.findChild<kavra_admin::FleetSplitBody *>();
    // Checked without waiting for the detail: the page opens on the tap, not when the answer
    // arrives.
    ASSERT_TRUE(body && body->showsDetailPage());
    QWidget *page = body->detailPage();
    EXPECT_EQ(page->windowTitle(), u"abcdefgh"_qs);
    // The pane has moved into the page, so what loads next appears there and no second pane is
    // needed.
    EXPECT_TRUE(page->isAncestorOf(pane));
    ASSERT_TRUE(waitUntil([&] { return !view.isDetailLoading(); }));
    EXPECT_EQ(shownTexts(page, u"spanSubtitle"_qs), (QStringList{u"120 ms"_qs, u"? ms"_qs}));
}

// A session's app name comes from the server: shown as it stands in the
// row's subtitle, markup unrendered and "%2" not taken for a placeholder.
TEST_F(LogAdminFixture, SessionRowsShowTheAppNameAsItStands)
{
    // Two names that a label could take for rich text, and one with place markers that a later
    // arg() call would fill in if the name were inserted first.
    const QString apps[] = {u"<b>x</b>"_qs, u"<img src=\"file:///dev/zero\"> y"_qs, u"%2 %1 z"_qs};
    halvo_base::Json sessions = halvo_base::Json::array();
    // Gives entry counts of 12, 13 and 14 and error counts of 0, 1 and 2, which covers the
    // singular as well as the plural.
    for (int i = 0; i < 3; ++i)
        sessions.push_back({{"session_id", "s" + std::to_string(i)}, {"app", apps[i].toStdString()},
                            {"entry_count", 12 + i}, {"error_count", i}, {"last_seen", "2025-03-01T11:3" + std::to_string(i) + ":00"}});
    FakeHttpService server;
    server.on(u"GET"_qs, u"/api/query/sessions"_qs,
              ScriptedReply::json(QByteArray::fromStdString(halvo_base::Json{{"sessions", sessions}}.dump())));
    LogSessionsView view(clientOf(server.baseUrl()));
    view.resize(1280, 800);
    view.show();
    ASSERT_TRUE(waitUntil([&] { return !view.isLoading(); }));
    QStringList subtitles;
    for (FleetTile *row : shownWidgets<FleetTile>(&view, u"sessionRow"_qs)) {
        subtitles << row->subtitle()->text();
        // QLabel guesses the format by default and would render the first two names as markup;
        // plain text turns that off.
        EXPECT_EQ(row->subtitle()->textFormat(), Qt::PlainText);
    }
    // Both lists are sorted before they are compared, so the order of the rows does not matter
    // here.
    subtitles.sort();
    QStringList expected;
    // arg() binds to the literal before the name is added in front, so the markers inside the
    // third name stay untouched. For i = 1 the line ends in "13 entries · 1 error".
    for (int i = 0; i < 3; ++i)
        expected << apps[i] + u" \u00b7 %1 entries \u00b7 %2"_qs.arg(QString::number(12 + i), i == 1 ? u"1 error"_qs : u"%1 errors"_qs.arg(i));
    expected.sort();
    EXPECT_EQ(subtitles, expected);
}

TEST_F(LogAdminFixture, StatsShowRoundedFiguresOrSayWhyNot)
{
    FakeHttpService server;
    // One answer for the first load and one for each of the two refreshes: figures, an object
    // without spans, and a server error.
    server.onSequence(u"GET"_qs, u"/api/query/stats"_qs,
                      {ScriptedReply::json(R"({"spans":[{"event":"chat.send","count":12,"avg_ms":40.4,"p95_ms":97.5},
                                                         {"event":"tmux.capture","count":3},
                                                         {"event":"startup","avg_ms":812.5,"p95_ms":1290}]})"),
                       ScriptedReply::json("{}"), ScriptedReply::text("boom", 500)});
    LogStatsView view(clientOf(server.baseUrl()));
    view.resize(1280, 800);
    view.show();
    ASSERT_TRUE(waitUntil([&] { return !view.isLoading(); }));
    // Halves round up: 40.4 gives 40, 97.5 gives 98 and 812.5 gives 813. A missing count reads as
    // 0, but a missing time shows a question mark.
    EXPECT_EQ(shownTexts(&view, u"spanSubtitle"_qs),
              (QStringList{u"count: 12 \u00b7 avg: 40 ms \u00b7 p95: 98 ms"_qs,
                           u"count: 3 \u00b7 avg: ? ms \u00b7 p95: ? ms"_qs,
                           u"count: 0 \u00b7 avg: 813 ms \u00b7 p95: 1290 ms"_qs}));
    // The column stays at 700 px or less even though the window is 1280 wide.
    EXPECT_LE(view.findChild<QWidget *>(u"statsColumn"_qs)->width(), 700);
    saveScreenshot(&view, u"log_stats_1280x800.png"_qs);
    view.resize(800, 600);
    saveScreenshot(&view, u"log_stats_800x600.png"_qs);

    clickOn(view.findChild<QToolButton *>(u"refreshStats"_qs));
    ASSERT_TRUE(waitUntil([&] { return !view.isLoading(); }));
    // An answer without spans counts as having no statistics, not as an error.
    EXPECT_EQ(shownTexts(&view, u"noStats"_qs), QStringList{u"No span statistics available"_qs});
    clickOn(view.findChild<QToolButton *>(u"refreshStats"_qs));
    ASSERT_TRUE(waitUntil([&] { return !view.isLoading(); }));
    auto *state = view.findChild<FleetLoadState *>(u"statsState"_qs);
    EXPECT_TRUE(state->isErrorShown());
    // The message describes the failure in general words; the server's own text, "boom", is not
    // shown.
    EXPECT_EQ(state->errorText(), u"An error occurred on the server."_qs);
}
