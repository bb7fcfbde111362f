/*
 * Drives the reports, statistics and settings screens, and the detail and image widgets inside
 * them, with simulated clicks and keys against a fake HTTP service. The fixture fills that service
 * with three reports before each test; a test then scripts, delays or holds single routes to bring
 * about failures and races. Answers arrive asynchronously, so tests wait for a condition before
 * they check what is shown. Requests are counted at the service to prove that something was sent
 * once or not at all. Several tests also save pictures of the widgets, which are written but not
 * compared.
 */
#include "halvo_pluggable_ui/views/kit/list_widgets.h"
#include "feedback_admin/services/feedback_api_client.h"
#include "feedback_admin/views/authenticated_image.h"
#include "feedback_admin/views/report_detail.h"
#include "feedback_admin/views/report_status_badge.h"
#include "feedback_admin/views/reports_screen.h"
#include "feedback_admin/views/settings_screen.h"
#include "feedback_admin/views/stats_screen.h"
#include "halvo_log/services/detached_task.h"
#include "halvo_pluggable_ui/core/ui_context.h"
#include "halvo_pluggable_ui/views/kit/back_steps.h"
#include "halvo_pluggable_ui/views/kit/message_bar.h"
#include "halvo_pluggable_ui/views/kit/page_bar.h"
#include "halvo_pluggable_ui/core/unfinished_loads.h"
#include "testing/closing_ways.h"
#include "testing/fake_feedback_service.h"
#include "testing/json_reply.h"
#include "testing/layout_probe.h"
#include "testing/run_task.h"

#include <QApplication>
#include <QBuffer>
#include <QDialog>
#include <QDir>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace feedback_admin;
using halvo_base::Json;
using testing::FakeFeedbackService;
using testing::ScriptedReply;
using testing::waitUntil;

namespace {

// Draws a small page-like picture, a darker band on top and two white boxes, in the given colour,
// so that two screenshots of one report can be told apart by eye. The result is the encoded PNG
// file, not raw pixels.
QByteArray samplePng(const QColor &color)
{
    QImage image(480, 300, QImage::Format_RGB32);
    image.fill(color);
    QPainter painter(&image);
    painter.fillRect(QRect(0, 0, 480, 36), color.darker(140));
    painter.fillRect(QRect(40, 80, 400, 60), Qt::white);
    painter.fillRect(QRect(40, 170, 300, 60), Qt::white);
    // Painting ends before the image is encoded, because until then the image is still the
    // painter's device.
    painter.end();
    QByteArray png;
    // The buffer writes straight into png, so the array holds the whole file once save returns.
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

// The folder is created on demand. A picture that cannot be written fails the test, but the
// failure is not fatal and the test goes on.
void saveShot(QWidget *widget, const QString &name)
{
    const QString folder = QStringLiteral(HALVO_SCREENSHOT_DIR);
    QDir().mkpath(folder);
    EXPECT_TRUE(widget->grab().save(folder + u'/' + name));
}

// ASSERT_TRUE leaves only this function: with a null widget the failure is recorded and the click
// skipped, while the calling test carries on. Callers can therefore pass the result of a lookup
// directly.
void click(QWidget *widget)
{
    ASSERT_TRUE(widget);
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

// Gives an empty string while no bar is shown, so it can be polled inside waitUntil before the
// message appears.
QString messageText(QWidget *anchor)
{
    halvo_pluggable_ui::MessageBar *bar = halvo_pluggable_ui::MessageBar::current(anchor);
    return bar ? bar->text() : QString();
}

// Several widgets may carry the same object name while only some are shown, so a plain findChild
// could return a hidden one. This takes the first that is visible relative to root, which does not
// require root itself to be on screen, and null if there is none.
template <typename T>
T *shownChild(QWidget *root, const QString &name)
{
    for (T *child : root->findChildren<T *>(name)) {
        if (child->isVisibleTo(root))
            return child;
    }
    return nullptr;
}

// A window as the shell gives it: the screen, optionally beside a panel of
// `panelWidth` pixels (the chat panel), at the given size.
struct Host
{
    QWidget window;
    QWidget *panel = nullptr;

    Host(QWidget *screen, QSize size, int panelWidth = 0)
    {
        auto *row = new QHBoxLayout(&window);
        // Without margins and spacing the screen gets exactly the window's width less the panel's:
        // a window of 800 with a panel of 240 leaves it 560. The width checks in the tests depend
        // on this sum.
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        // The window owns the screen from here on. A test makes its screen with new and must not
        // delete it; it goes when the host leaves scope.
        screen->setParent(&window);
        row->addWidget(screen, 1);
        if (panelWidth > 0) {
            panel = new QLabel(u"Chat"_qs, &window);
            panel->setFixedWidth(panelWidth);
            panel->setStyleSheet(u"background: #E8EAF2; color: #44474F; padding: 16px;"_qs);
            static_cast<QLabel *>(panel)->setAlignment(Qt::AlignTop | Qt::AlignLeft);
            row->addWidget(panel);
        }
        window.resize(size);
        window.show();
    }
};

// Every test gets its own service with three reports. twoShots is submitted and has two
// screenshots, rejected is submitted and has none, and draft has no submission time and no status.
// The three strings hold the ids the service gave out, with which tests find tiles and build
// request paths.
class FeedbackScreens : public ::testing::Test
{
protected:
    FeedbackScreens()
    {
        service.setNow(QDateTime(QDate(2026, 3, 5), QTime(14, 20), Qt::UTC));
        twoShots = service.addReport(u"halvo-ai-kavra"_qs, u"mara.lind@halvo.example"_qs,
                                     Json{{"route", "/kavra-machines"},
                                          {"global_comment", "The list jumps back to the top."},
                                          {"context_json", R"({"selected":"orlek"})"},
                                          {"viewport_width", 1440},
                                          {"viewport_height", 900},
                                          {"device_info", "Linux x86_64"},
                                          {"app_version", "0.1.0"},
                                          {"user_agent", "HalvoAiKavra/0.1.0 (Linux)"},
                                          {"created_at", "2026-03-05T14:05:00Z"},
                                          {"submitted_at", "2026-03-05T14:07:00Z"},
                                          {"status", "new"}});
        // The order of these two calls matters: the tests expect the screenshots to be numbered #1
        // and #2 and open the second one as "Screenshot #2".
        service.addScreenshot(twoShots, samplePng(QColor(0x3B, 0x5B, 0xA9)), u"Scrolled down to orlek"_qs);
        service.addScreenshot(twoShots, samplePng(QColor(0x00, 0x69, 0x5C)), u"...and back at the top"_qs);
        rejected = service.addReport(u"halvo-ai-kavra"_qs, u"jonas.berg@halvo.example"_qs,
                                     Json{{"route", "/settings"},
                                          {"created_at", "2026-03-04T09:00:00Z"},
                                          {"submitted_at", "2026-03-04T09:02:00Z"},
                                          {"status", "rejected"},
                                          {"viewport_width", 1024},
                                          {"reviewer_notes", "Duplicate of the font report."}});
        // This creation time carries no zone. The list test relies on that when it expects 13:40
        // to be shown unchanged.
        draft = service.addReport(u"strategy-studio"_qs, u"ida.holm@halvo.example"_qs,
                                  Json{{"created_at", "2026-03-05T13:40:00"}});
    }

    // Makes a new client on each call, so two screens in one test do not share one. What they
    // agree on must come from somewhere else than the client.
    std::shared_ptr<const FeedbackApiClient> client()
    {
        return std::make_shared<FeedbackApiClient>(service.baseUrl().toString(), service.managementToken());
    }

    // The path is matched as a whole: requests for a single report, which have a longer path, are
    // not counted here. Tests use the count to tell whether the list was loaded again.
    QList<testing::RecordedRequest> listRequests() const
    {
        return service.http().requestsTo(u"GET"_qs, u"/api/manage/reports"_qs);
    }

    // Null means either that the list has no tile for the id or that its tile is hidden. Tests use
    // it both to click a report and to check that one has left the list.
    ReportTile *tileOf(QWidget *screen, const QString &id)
    {
        for (ReportTile *tile : screen->findChildren<ReportTile *>()) {
            if (tile->reportId() == id && tile->isVisibleTo(screen))
                return tile;
        }
        return nullptr;
    }

    // As a member of the fixture the service outlives the screens, which are local to the test
    // bodies, so a request made late in a test still finds its server.
    FakeFeedbackService service;
    QString twoShots;
    QString rejected;
    QString draft;
};

} // namespace

TEST_F(FeedbackScreens, ListFiltersQueryTheServiceAndKeepTheCountThroughAFailure)
{
    auto *screen = new FeedbackReportsScreen(client(), nullptr);
    // English, as the package's plug-in makes its pages.
    halvo_pluggable_ui::setPageLanguage(screen, halvo_pluggable_ui::PageLanguage::english);
    Host host(screen, QSize(1280, 800));
    // Nothing here asks for a load: the screen starts the first one itself, and it is the first
    // request counted in each test that shows this screen.
    ASSERT_TRUE(waitUntil([&] { return !screen->isLoading(); }));
    EXPECT_EQ(screen->reports().size(), 3);
    EXPECT_EQ(screen->findChild<QLabel *>(u"reportCount"_qs)->text(), u"3 reports");
    EXPECT_EQ(listRequests().last().rawQuery, u"limit=50");
    ReportTile *tile = tileOf(screen, twoShots);
    ASSERT_TRUE(tile);
    EXPECT_EQ(tile->subtitleText(), u"halvo-ai-kavra • /kavra-machines");
    EXPECT_EQ(tile->timeText(), u"Mar 5, 14:07");
    EXPECT_EQ(tileOf(screen, draft)->timeText(), u"Mar 5, 13:40"); // the creation time, zoneless, unchanged

    // Runs one action and returns the query of the list request it caused. It waits for the count
    // to grow as well as for loading to end: right after the action loading may not have begun,
    // and the second condition alone could be met at once with the old request still the last.
    const auto loadAfter = [&](const std::function<void()> &action) {
        const qsizetype before = listRequests().size();
        action();
        EXPECT_TRUE(waitUntil([&] { return listRequests().size() > before && !screen->isLoading(); }));
        return listRequests().last().rawQuery;
    };
    EXPECT_EQ(loadAfter([&] { click(screen->findChild<QToolButton *>(u"submittedFalse"_qs)); }),
              u"limit=50&submitted=false");
    // Only the draft lacks a submission time, so the filter leaves one of the three.
    EXPECT_EQ(screen->reports().size(), 1);
    EXPECT_EQ(loadAfter([&] { click(screen->findChild<QToolButton *>(u"submittedTrue"_qs)); }),
              u"limit=50&submitted=true");
    EXPECT_EQ(loadAfter([&] { click(screen->findChild<QToolButton *>(u"status_in_review"_qs)); }),
              u"limit=50&submitted=true&status=in_review");
    EXPECT_TRUE(screen->findChild<QToolButton *>(u"status_in_review"_qs)->isChecked());
    EXPECT_FALSE(screen->findChild<QToolButton *>(u"statusAll"_qs)->isChecked());
    // Going back to all submissions drops that parameter but keeps the status: the two filters are
    // independent, and "all" is expressed by leaving the parameter out, not by an empty value.
    EXPECT_EQ(loadAfter([&] {
                  click(screen->findChild<QToolButton *>(u"submittedAll"_qs));
              }),
              u"limit=50&status=in_review");
    EXPECT_EQ(loadAfter([&] { click(screen->findChild<QToolButton *>(u"statusAll"_qs)); }), u"limit=50");

    // Typing alone does not reload; Enter does, with the text as typed.
    auto *appId = screen->findChild<QLineEdit *>(u"appIdFilter"_qs);
    const qsizetype before = listRequests().size();
    QTest::keyClicks(appId, u"  "_qs);
    // Gives a reload, had the typing started one, the chance to show itself before the count is
    // compared.
    ASSERT_TRUE(testing::drainEvents());
    EXPECT_FALSE(screen->isLoading());
    EXPECT_EQ(listRequests().size(), before);
    // The two spaces arrive as %20%20: this filter is not trimmed, unlike the fields on the
    // settings screen.
    EXPECT_EQ(loadAfter([&] { QTest::keyClick(appId, Qt::Key_Return); }), u"limit=50&app_id=%20%20");
    EXPECT_EQ(listRequests().size(), before + 1);
    appId->clear();
    EXPECT_EQ(loadAfter([&] { click(screen->findChild<QToolButton *>(u"refreshReports"_qs)); }), u"limit=50");
    EXPECT_EQ(screen->reports().size(), 3);

    // A failed load: the error with "Try again", the count of the last good load.
    service.http().on(u"GET"_qs, u"/api/manage/reports"_qs, ScriptedReply::text("boom", 500));
    loadAfter([&] { click(screen->findChild<QToolButton *>(u"refreshReports"_qs)); });
    EXPECT_EQ(screen->error(), u"An error occurred on the server."_qs);
    EXPECT_EQ(screen->findChild<QLabel *>(u"reportCount"_qs)->text(), u"3 reports");
    QPushButton *retry = nullptr;
    // The button is looked up by its text and must be visible, so this also checks that the error
    // offers a way to retry.
    for (QPushButton *button : screen->findChildren<QPushButton *>()) {
        if (button->text() == u"Try again" && button->isVisibleTo(screen))
            retry = button;
    }
    ASSERT_TRUE(retry);
    // Replaces the scripted failure before the retry. The inner braces make a JSON array with one
    // report in it, so the count must change from the kept "3 reports" to the singular "1 report".
    service.http().on(u"GET"_qs, u"/api/manage/reports"_qs,
                      testing::jsonReply(Json{{"reports", {*service.report(draft)}}}));
    loadAfter([&] { click(retry); });
    EXPECT_FALSE(screen->error());
    EXPECT_EQ(screen->findChild<QLabel *>(u"reportCount"_qs)->text(), u"1 report");
}

TEST_F(FeedbackScreens, ALaterLoadOrSelectionSupersedesAnEarlierAnswer)
{
    auto *screen = new FeedbackReportsScreen(client(), nullptr);
    Host host(screen, QSize(1280, 800));
    ASSERT_TRUE(waitUntil([&] { return !screen->isLoading(); }));

    // The slow answer holds the rejected report and the quick one the draft, so the id that is
    // left in the list tells which answer won.
    ScriptedReply slow = testing::jsonReply(Json{{"reports", {*service.report(rejected)}}});
    slow.delayMs = 400;
    service.http().onSequence(u"GET"_qs, u"/api/manage/reports"_qs,
                              {slow, testing::jsonReply(Json{{"reports", {*service.report(draft)}}})});
    halvo_log::runDetached(screen->loadReports());
    // The first request must reach the server first and take the slow answer;
    // the second goes out on its own connection and could overtake it.
    ASSERT_TRUE(testing::waitForRequests(service.http(), u"GET"_qs, u"/api/manage/reports"_qs, 2));
    halvo_log::runDetached(screen->loadReports());
    // The count includes the load the screen made on opening: that was request 1, the slow one is
    // 2 and this is 3.
    ASSERT_TRUE(testing::waitForRequests(service.http(), u"GET"_qs, u"/api/manage/reports"_qs, 3));
    // Both answers are in: the slow one was dropped.
    ASSERT_TRUE(waitUntil([] { return halvo_pluggable_ui::unfinishedLoads() == 0; }));
    ASSERT_EQ(screen->reports().size(), 1);
    EXPECT_EQ(screen->reports().first().id, draft);

    // The delayed detail comes with no screenshots, while the report selected after it has two. If
    // the late answer overwrote the selection, the count at the end would be 0 and not 2.
    ScriptedReply slowDetail = testing::jsonReply(Json{{"report", *service.report(rejected)}, {"screenshots", Json::array()}});
    slowDetail.delayMs = 400;
    service.http().on(u"GET"_qs, u"/api/manage/reports/"_qs + rejected, slowDetail);
    halvo_log::runDetached(screen->selectReport(Report::fromJson(*service.report(rejected))));
    halvo_log::runDetached(screen->selectReport(Report::fromJson(*service.report(twoShots))));
    // Loading may count as finished as soon as the second report is in. Waiting until no load is
    // unfinished makes sure the delayed answer has arrived as well, so that it had its chance to
    // do harm.
    ASSERT_TRUE(waitUntil([&] { return !screen->isDetailLoading() && halvo_pluggable_ui::unfinishedLoads() == 0; }));
    EXPECT_EQ(screen->selected()->id, twoShots);
    EXPECT_EQ(screen->screenshots()->size(), 2);
}

// The report's detail wraps to its column at the widths the pane and the
// page get: ids, long comments, the user agent and the context JSON break
// (inside long words too), chips flow and cut with "…", "Change status"
// stays whole, and nothing is read by scrolling sideways.
TEST_F(FeedbackScreens, ReportDetailWrapsToItsColumn)
{
    // This path has no spaces, so text containing it fits a narrow column only if it can be broken
    // inside the word. It is reused in the route, the comment, the context, the user agent and the
    // notes to put each of them under the same strain.
    const QString word = u"/kavra-machines/orlek/builder/sessions/feature-branch-with-a-long-name/pane-3"_qs;
    Report report;
    report.id = u"rep-3f2a9c1e-77aa-4b1e-9d0c-5e2f8a6b1c00-3f2a9c1e-77aa-4b1e-9d0c"_qs;
    report.appId = u"halvo-ai-kavra"_qs;
    report.email = u"mara.lind.with.a.rather.long.address@operations.halvo.example"_qs;
    report.route = word;
    report.globalComment = u"The list jumps back to the top whenever "_qs + word + u" refreshes, every time."_qs;
    report.contextJson = u"{\"selected\":\""_qs + word + u"\",\"scroll_offset_of_the_list_before_the_jump\":1234}"_qs;
    report.deviceInfo = u"Linux x86_64 6.1.0-28-amd64 #1 SMP PREEMPT_DYNAMIC Debian 6.1.119-1 (2024-11-22)"_qs;
    report.userAgent = u"HalvoAiKavra/0.1.0 (Linux; x86_64; Qt/6.4.2; "_qs + word + u")"_qs;
    report.reviewerNotes = u"See "_qs + word;
    report.createdAt = QDateTime(QDate(2026, 3, 5), QTime(14, 5), Qt::UTC);
    report.submittedAt = report.createdAt.addSecs(120);
    report.status = ReportStatus::inReview;
    // Each width gets a new widget, so no layout is carried over from the one before. The widget
    // is shown without a host, which lets the test set its width directly.
    for (const int width : {360, 450, 640}) {
        SCOPED_TRACE(width);
        ReportDetail detail(client(), {});
        detail.setReport(report, {});
        detail.resize(width, 900);
        detail.show();
        click(detail.findChild<QToolButton *>(u"contextToggle"_qs));
        // Lets the layout settle after the resize and the click. Measured earlier, the geometry
        // could still be that of the previous state.
        QApplication::processEvents();
        // Both helpers return a list of texts, so comparing with an empty list prints the
        // offenders when the check fails, which a plain true or false would not.
        EXPECT_EQ(testing::widerThanViewport(&detail), QStringList());
        EXPECT_EQ(testing::cutTexts(&detail), QStringList());
        saveShot(&detail, u"feedback_report_detail_%1.png"_qs.arg(width));
    }
}

TEST_F(FeedbackScreens, SelectingShowsTheDetailAndChangesStatusInPlace)
{
    // Declared before the host, so it is destroyed after it: the screen is given a pointer to this
    // object.
    halvo_pluggable_ui::UIContextNotifier uiContext;
    auto *screen = new FeedbackReportsScreen(client(), &uiContext);
    Host host(screen, QSize(1280, 800));
    ASSERT_TRUE(waitUntil([&] { return !screen->isLoading(); }));
    EXPECT_TRUE(screen->isBodyWide());
    EXPECT_TRUE(shownChild<QWidget>(screen, u"detailPlaceholder"_qs));

    click(tileOf(screen, twoShots));
    ASSERT_TRUE(waitUntil([&] { return screen->selected() && !screen->isDetailLoading(); }));
    const auto &entity = uiContext.state().selectedEntity;
    ASSERT_TRUE(entity);
    EXPECT_EQ(entity->type, u"report");
    EXPECT_EQ(entity->id, twoShots);
    // The comparison covers the whole object, so any further field published with the selection
    // would fail here. Only the address, the app and whether the report was submitted are shared.
    EXPECT_EQ(*entity->data, (Json{{"email", "mara.lind@halvo.example"}, {"app_id", "halvo-ai-kavra"}, {"submitted", true}}));
    EXPECT_TRUE(tileOf(screen, twoShots)->isSelected());
    ReportDetail *detail = screen->detail();
    // Waits for both pictures to finish loading, so that the saved screenshot shows them and not
    // their loading state.
    ASSERT_TRUE(waitUntil([&] {
        const auto images = detail->findChildren<AuthenticatedImage *>();
        return images.size() == 2 && !images.at(0)->isLoading() && !images.at(1)->isLoading();
    }));
    QStringList chips;
    for (QLabel *text : detail->findChildren<QLabel *>(u"chipText"_qs))
        chips << text->text();
    // The order of the chips is part of the check: sender, app, route, creation, submission,
    // device, viewport and app version. The viewport chip joins two fields, 1440 and 900, into one
    // text.
    EXPECT_EQ(chips, (QStringList{u"mara.lind@halvo.example"_qs, u"halvo-ai-kavra"_qs, u"/kavra-machines"_qs,
                                  u"2026-03-05 14:05"_qs, u"2026-03-05 14:07"_qs, u"Linux x86_64"_qs, u"1440 x 900"_qs,
                                  u"0.1.0"_qs}));
    QStringList numbers;
    for (QLabel *number : detail->findChildren<QLabel *>(u"screenshotNumber"_qs))
        numbers << number->text();
    EXPECT_EQ(numbers, (QStringList{u"#1"_qs, u"#2"_qs}));
    saveShot(&host.window, u"feedback_reports_1280x800.png"_qs);

    // Accepted: only the status is sent; the tile changes in place.
    const auto statusRequests = [&] {
        // The list grows over the whole test, so the expected sizes below are running totals: 1
        // after the acceptance, still 1 after the cancelled rejection, 2 after the confirmed one.
        return service.http().requestsTo(u"PATCH"_qs, u"/api/manage/reports/"_qs + twoShots + u"/status"_qs);
    };
    QMenu *menu = detail->findChild<QMenu *>(u"statusMenuList"_qs);
    ASSERT_TRUE(menu);
    QStringList offered;
    for (QAction *action : menu->actions())
        offered << action->text();
    EXPECT_EQ(offered, (QStringList{u"New"_qs, u"In Review"_qs, u"Accepted"_qs, u"Rejected"_qs, u"Resolved"_qs}));
    for (QAction *action : menu->actions()) {
        // Actions carry the wire text as their object name, "accepted", while the user sees the
        // label "Accepted". Looking them up by name keeps the test independent of the wording.
        if (action->objectName() == u"accepted")
            action->trigger();
    }
    // The request count is needed beside isUpdating, which could still be false just after the
    // trigger, before the change has got under way.
    ASSERT_TRUE(waitUntil([&] { return statusRequests().size() == 1 && !detail->isUpdating(); }));
    // The body is compared byte for byte, so an empty reviewer_notes sent along with an acceptance
    // would fail here.
    EXPECT_EQ(statusRequests().last().body, QByteArray(R"({"status":"accepted"})"));
    EXPECT_EQ(screen->selected()->status, ReportStatus::accepted);
    EXPECT_EQ(messageText(screen), u"Status changed to Accepted");
    // The one list request is the load on opening. The new status reached the tile and the detail
    // without asking for the list again.
    EXPECT_EQ(listRequests().size(), 1); // no reload
    EXPECT_EQ(detail->findChild<ReportStatusBadge *>()->text(), u"Accepted");

    // Rejected: the dialog cancelled sends nothing; the reason is trimmed.
    const auto reject = [&](const QString &reason, bool confirm) {
        // The menu is looked up on each call and not taken from the pointer above, so the helper
        // does not depend on the detail keeping the same menu after a change.
        for (QAction *action : detail->findChild<QMenu *>(u"statusMenuList"_qs)->actions()) {
            if (action->objectName() == u"rejected")
                action->trigger();
        }
        QDialog *dialog = nullptr;
        // The assignment in the condition is intended: the poll that finds the dialog also stores
        // it for the lines below.
        EXPECT_TRUE(waitUntil([&] { return (dialog = detail->findChild<QDialog *>(u"rejectionDialog"_qs)); }));
        // EXPECT_TRUE records the failure but does not leave the lambda, so a dialog that never
        // came must be caught here before it is used.
        if (!dialog)
            return;
        QTest::keyClicks(dialog->findChild<QPlainTextEdit *>(u"rejectionReason"_qs), reason);
        click(dialog->findChild<QPushButton *>(confirm ? u"rejectButton"_qs : u"cancelButton"_qs));
        // Cancelled with a reason typed, it asks first.
        if (!confirm) {
            ASSERT_TRUE(waitUntil([] { return testing::dropQuestion() != nullptr; }));
            testing::answerDropQuestion("dropInputDiscard");
        }
    };
    reject(u"not this"_qs, false);
    // Processes what is still pending, so that a request sent in spite of the cancel would be seen
    // by the checks that follow.
    ASSERT_TRUE(testing::drainEvents());
    EXPECT_FALSE(detail->isUpdating());
    EXPECT_EQ(statusRequests().size(), 1);
    EXPECT_EQ(screen->selected()->status, ReportStatus::accepted);
    reject(u"  dup  "_qs, true);
    ASSERT_TRUE(waitUntil([&] { return statusRequests().size() == 2 && !detail->isUpdating(); }));
    // The bytes are compared as they were sent, so the order of the two keys counts as well as the
    // trimmed reason.
    EXPECT_EQ(statusRequests().last().body, QByteArray(R"({"status":"rejected","reviewer_notes":"dup"})"));
    EXPECT_TRUE(shownChild<QWidget>(detail, u"reviewerNotes"_qs));

    // A failed change leaves the report and names the failure.
    service.http().on(u"PATCH"_qs, u"/api/manage/reports/"_qs + twoShots + u"/status"_qs,
                      ScriptedReply::text("locked", 409));
    for (QAction *action : detail->findChild<QMenu *>(u"statusMenuList"_qs)->actions()) {
        if (action->objectName() == u"resolved")
            action->trigger();
    }
    ASSERT_TRUE(waitUntil([&] { return messageText(screen).startsWith(u"Failed"); }));
    EXPECT_EQ(messageText(screen), u"Failed to update status: This does not match the state on the server: it already exists or was changed meanwhile.");
    // Rejected is the state from the confirmed change before. The 409 must not move the report on
    // to resolved, nor back to accepted.
    EXPECT_EQ(screen->selected()->status, ReportStatus::rejected);

    // A refused rejection stays in its dialog, which says why, with the
    // reason typed.
    detail = screen->detail();
    // Waits for the failed change to finish, so that the next one does not start while the detail
    // is still busy.
    ASSERT_TRUE(waitUntil([&] { return !detail->isUpdating(); }));
    for (QAction *action : detail->findChild<QMenu *>(u"statusMenuList"_qs)->actions()) {
        if (action->objectName() == u"rejected")
            action->trigger();
    }
    // A QPointer turns null by itself when the dialog is deleted. The waits below can therefore
    // ask whether it still exists, where a plain pointer would dangle.
    QPointer<QDialog> dialog;
    ASSERT_TRUE(waitUntil([&] {
        // Dialogs from the earlier rejections may still be children of the detail after they were
        // closed, so only a visible one is taken.
        for (QDialog *shown : detail->findChildren<QDialog *>(u"rejectionDialog"_qs))
            dialog = shown->isVisible() ? shown : dialog.data();
        return !dialog.isNull();
    }));
    QTest::keyClicks(dialog->findChild<QPlainTextEdit *>(u"rejectionReason"_qs), u"wrong build"_qs);
    click(dialog->findChild<QPushButton *>(u"rejectButton"_qs));
    auto *failure = dialog->findChild<QLabel *>(u"saveFailure"_qs);
    // Ends on either outcome, the dialog gone or the failure shown, so that the next check can say
    // which one happened instead of running into a time limit.
    ASSERT_TRUE(waitUntil([&] { return !dialog || failure->isVisible(); }));
    ASSERT_TRUE(dialog && dialog->isVisible()) << "the dialog went with the typed reason";
    EXPECT_EQ(failure->text(), u"Failed to update status: This does not match the state on the server: it already exists or was changed meanwhile.");
    EXPECT_EQ(dialog->findChild<QPlainTextEdit *>(u"rejectionReason"_qs)->toPlainText(), u"wrong build"_qs);
    click(dialog->findChild<QPushButton *>(u"cancelButton"_qs));
    ASSERT_TRUE(waitUntil([] { return testing::dropQuestion() != nullptr; })) << "the typed reason went without asking";
    testing::answerDropQuestion("dropInputDiscard");
    ASSERT_TRUE(waitUntil([&] { return !dialog || !dialog->isVisible(); }));
}

TEST_F(FeedbackScreens, AStatusChangeThatAnswersAfterAnotherSelectionLeavesThatSelection)
{
    auto *screen = new FeedbackReportsScreen(client(), nullptr);
    Host host(screen, QSize(1280, 800));
    ASSERT_TRUE(waitUntil([&] { return !screen->isLoading(); }));
    click(tileOf(screen, twoShots));
    ASSERT_TRUE(waitUntil([&] { return screen->selected() && !screen->isDetailLoading(); }));

    // The change of the first report answers after the second is shown.
    Json changed = *service.report(twoShots);
    // Changes a copy of the stored report. The scripted answer claims the acceptance, which makes
    // the late reply recognisable wherever it is applied.
    changed["status"] = "accepted";
    ScriptedReply slow = testing::jsonReply(Json{{"report", changed}});
    slow.delayMs = 400;
    service.http().on(u"PATCH"_qs, u"/api/manage/reports/"_qs + twoShots + u"/status"_qs, slow);
    for (QAction *action : screen->detail()->findChild<QMenu *>(u"statusMenuList"_qs)->actions()) {
        if (action->objectName() == u"accepted")
            action->trigger();
    }
    // The change must have reached the service before the selection moves. Without this wait the
    // click could come first, and the test would cover a different order of events.
    ASSERT_TRUE(testing::waitForRequests(service.http(), u"PATCH"_qs, u"/api/manage/reports/"_qs + twoShots + u"/status"_qs, 1));
    click(tileOf(screen, rejected));
    ASSERT_TRUE(waitUntil([&] { return screen->selected()->id == rejected && !screen->isDetailLoading(); }));
    // Waits for the delayed answer itself. Checked any sooner, the selection would be right simply
    // because nothing had come in yet.
    ASSERT_TRUE(waitUntil([&] { return !screen->detail()->isUpdating() && halvo_pluggable_ui::unfinishedLoads() == 0; }));
    ASSERT_TRUE(testing::drainEvents());

    EXPECT_EQ(screen->selected()->id, rejected);
    EXPECT_EQ(screen->selected()->status, ReportStatus::rejected);
    // The second report has no screenshots, the first has two, so a count of 0 shows that nothing
    // of the first was carried over.
    EXPECT_EQ(screen->screenshots()->size(), 0);
    EXPECT_EQ(screen->detail()->findChild<ReportStatusBadge *>()->text(), u"Rejected");
    // The list took the change of the first report.
    for (const Report &report : screen->reports()) {
        // The late answer is applied by id: it is not thrown away, but goes to the report it
        // belongs to and leaves the shown one alone.
        if (report.id == twoShots)
            EXPECT_EQ(report.status, ReportStatus::accepted);
    }
}

TEST_F(FeedbackScreens, DeletingFromThePaneAsksFirstAndEmptiesThePane)
{
    auto *screen = new FeedbackReportsScreen(client(), nullptr);
    Host host(screen, QSize(1280, 800));
    ASSERT_TRUE(waitUntil([&] { return !screen->isLoading(); }));
    click(tileOf(screen, rejected));
    ASSERT_TRUE(waitUntil([&] { return screen->selected() && !screen->isDetailLoading(); }));
    // A draft-less report without screenshots: the dialog names 0.
    click(shownChild<QToolButton>(screen->detail(), u"deleteReport"_qs));
    QDialog *dialog = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (dialog = screen->detail()->findChild<QDialog *>(u"deleteDialog"_qs)); }));
    EXPECT_EQ(dialog->findChild<QLabel *>(u"deleteQuestion"_qs)->text(),
              u"This will permanently delete this report and all 0 screenshot(s). This cannot be undone.");
    click(dialog->findChild<QPushButton *>(u"cancelButton"_qs));
    ASSERT_TRUE(testing::drainEvents());
    // Cancelling must leave both sides alone: the detail does not become busy and the service
    // still has the report.
    EXPECT_FALSE(screen->detail()->isUpdating());
    EXPECT_TRUE(service.report(rejected));

    click(shownChild<QToolButton>(screen->detail(), u"deleteReport"_qs));
    ASSERT_TRUE(waitUntil([&] { return (dialog = screen->detail()->findChild<QDialog *>(u"deleteDialog"_qs)); }));
    click(dialog->findChild<QPushButton *>(u"confirmDelete"_qs));
    // The service drops the report before its answer reaches the screen, so both conditions are
    // needed. With the first alone, the checks below could run while the pane still shows the
    // report.
    ASSERT_TRUE(waitUntil([&] { return !service.report(rejected) && !screen->selected(); }));
    EXPECT_FALSE(tileOf(screen, rejected));
    EXPECT_TRUE(shownChild<QWidget>(screen, u"detailPlaceholder"_qs));
    EXPECT_EQ(messageText(screen), u"Report deleted");
}

// A delete goes out once: pressed again (and its question confirmed again)
// while it is on its way, its button waits and nothing more is sent; pressed
// on a second screen of the same window meanwhile, it is refused in words
// and nothing is sent either. Counted at the service.
TEST_F(FeedbackScreens, ADeleteGoesOutOnceWhileItIsOnItsWay)
{
    // runTask comes back only when the task is done. The order matters, because the cases below
    // take the first webhook and the first allowed user of the service to build their paths, and
    // both lists must have an entry by then.
    testing::runTask(client()->createWebhook(u"halvo-ai-kavra"_qs, u"https://hooks.halvo.example/fb"_qs));
    testing::runTask(client()->createAllowedUser(u"halvo-ai-kavra"_qs, u"@halvo.example"_qs));
    // The service numbers these entries, so the path ends in the number written as text, such as
    // webhooks/1 for an id of 1.
    const auto entryPath = [](const QString &list, const Json &entry) {
        return u"/api/manage/"_qs + list + u'/' + QString::number(entry["id"].get<qint64>());
    };
    // Waits for both lists before handing the screen over. The screen has no parent yet; the
    // caller's layout gives it to the window, which then owns it.
    const auto settingsScreen = [this]() -> QWidget * {
        auto *screen = new FeedbackSettingsScreen(client());
        EXPECT_TRUE(waitUntil([&] { return !screen->isLoadingWebhooks() && !screen->isLoadingAllowedUsers(); }));
        return screen;
    };
    const struct
    {
        const char *name;
        std::function<QWidget *()> open; // a screen showing the row
        QString button;
        QString path;
        std::function<bool()> gone; // at the service
    } cases[] = {
        {"a report",
         [this]() -> QWidget * {
             auto *screen = new FeedbackReportsScreen(client(), nullptr);
             EXPECT_TRUE(waitUntil([&] { return !screen->isLoading() && tileOf(screen, rejected); }));
             click(tileOf(screen, rejected));
             EXPECT_TRUE(waitUntil([&] { return screen->selected() && !screen->isDetailLoading(); }));
             return screen;
         },
         u"deleteReport"_qs, u"/api/manage/reports/"_qs + rejected, [&] { return !service.report(rejected); }},
        {"a webhook", settingsScreen, u"deleteWebhook"_qs, entryPath(u"webhooks"_qs, service.webhooks().first()),
         [&] { return service.webhooks().isEmpty(); }},
        {"an allowed user", settingsScreen, u"deleteAllowedUser"_qs,
         entryPath(u"allowed-users"_qs, service.allowedUsers().first()),
         [&] { return service.allowedUsers().isEmpty(); }},
    };
    // A press of the row's delete, its question (where it asks) confirmed.
    const auto pressDelete = [](QWidget *screen, const QString &button) {
        // Presses the delete and confirms every visible question found under the screen. For a row
        // that is deleted without a question, such as an allowed user, the loop finds nothing and
        // the press alone does it.
        click(shownChild<QToolButton>(screen, button));
        for (QDialog *question : screen->findChildren<QDialog *>(u"deleteDialog"_qs)) {
            if (question->isVisible())
                click(question->findChild<QPushButton *>(u"confirmDelete"_qs));
        }
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Two screens in one window, as one user's shell has them.
        QWidget window;
        auto *row = new QHBoxLayout(&window);
        // Both screens have loaded the row before either deletes it, so the second still offers a
        // delete for something the first is already removing.
        QWidget *first = c.open();
        QWidget *second = c.open();
        row->addWidget(first, 1);
        row->addWidget(second, 1);
        window.resize(1600, 800);
        window.show();
        ASSERT_TRUE(waitUntil([&] { return shownChild<QToolButton>(first, c.button) && shownChild<QToolButton>(second, c.button); }));

        // Keeps the matching request unanswered until release, so that "on its way" lasts as long
        // as the test needs. The condition names the method and the path, and other requests pass
        // as usual.
        service.http().holdWhere([&](const testing::RecordedRequest &request) {
            return request.method == u"DELETE" && request.path == c.path;
        });
        pressDelete(first, c.button);
        ASSERT_TRUE(waitUntil([&] { return !service.http().held().isEmpty(); }));
        EXPECT_FALSE(shownChild<QToolButton>(first, c.button)->isEnabled());
        // This press meets a disabled button and must do nothing. The next one meets an enabled
        // button on the other screen, which uses a client of its own, so the refusal there does
        // not rest on a shared client.
        pressDelete(first, c.button);
        pressDelete(second, c.button);
        EXPECT_TRUE(waitUntil([&] { return messageText(second).contains(u"on its way already"_qs); }))
            << messageText(second).toStdString();

        service.http().release();
        // The row must leave the first screen and the entry must leave the service. Only then is
        // the count final.
        ASSERT_TRUE(waitUntil([&] { return c.gone() && !shownChild<QToolButton>(first, c.button); }));
        // One request for three presses. Counting by path keeps the cases apart, since all of them
        // use the same service.
        EXPECT_EQ(service.http().requestsTo(u"DELETE"_qs, c.path).size(), 1);
    }
}

// Beside the chat panel the toolbar keeps its controls apart and inside the
// screen, and its chips wrap instead of scrolling sideways behind a bar.
TEST_F(FeedbackScreens, TheToolbarFitsTheScreenBesideTheChat)
{
    // The screen gets what the chat leaves of the window: 800 - 320 = 480, 800 - 240 = 560, 1280 -
    // 556 = 724, and the full 1280 without a chat.
    const struct
    {
        QSize window;
        int chat;
    } looks[] = {{{800, 600}, 320}, {{800, 600}, 240}, {{1280, 800}, 556}, {{1280, 800}, 0}};
    for (const auto &look : looks) {
        auto *screen = new FeedbackReportsScreen(client(), nullptr);
        Host host(screen, look.window, look.chat);
        SCOPED_TRACE(std::to_string(screen->width()) + " px");
        ASSERT_TRUE(waitUntil([&] { return !screen->isLoading(); }));
        QApplication::processEvents();
        auto *toolbar = screen->findChild<QWidget *>(u"reportsToolbar"_qs);
        ASSERT_TRUE(toolbar);
        // The screen asks for no more than the room it is given.
        EXPECT_LE(screen->minimumSizeHint().width(), look.window.width() - look.chat);
        EXPECT_EQ(testing::overlappingControls(toolbar), QStringList());
        EXPECT_EQ(testing::cutTexts(toolbar), QStringList());
        QStringList misplaced;
        QList<QWidget *> shown;
        for (QWidget *widget : toolbar->findChildren<QWidget *>()) {
            // Only direct children are compared, because a widget's geometry is relative to its
            // parent. Rectangles from different parents could not be set against each other or
            // against the toolbar's width.
            if (!widget->isVisible() || widget->parentWidget() != toolbar)
                continue;
            shown << widget;
            // The right edge of a QRect is its last pixel inside, left + width - 1. In a toolbar
            // 480 wide the last allowed value is therefore 479, which is why an equal value
            // already counts as outside.
            if (widget->geometry().right() >= toolbar->width() || widget->geometry().left() < 0)
                misplaced << widget->objectName() + u" beyond the screen"_qs;
            if (qobject_cast<QScrollBar *>(widget))
                misplaced << u"a scroll bar"_qs;
        }
        // Neighbours on a line stand apart.
        for (QWidget *a : shown) {
            for (QWidget *b : shown) {
                const QRect left = a->geometry();
                const QRect right = b->geometry();
                // Looks at pairs that share some height, with a to the left of b; the double loop
                // visits both orders, so no pair is missed. As right() is the last pixel inside, a
                // widget ending at 99 and one starting at 102 differ by 3 and fail, while a start
                // at 103 passes. Overlapping pairs are left to the check above.
                if (a != b && left.right() < right.left() && left.top() < right.bottom() && right.top() < left.bottom()
                    && right.left() - left.right() < 4)
                    misplaced << a->objectName() + u" against "_qs + b->objectName();
            }
        }
        // Searches at any depth, since a scroll area inside the toolbar would keep its bar further
        // down than the direct children seen above.
        for (QScrollBar *bar : toolbar->findChildren<QScrollBar *>()) {
            if (bar->isVisible())
                misplaced << u"a scroll bar"_qs;
        }
        EXPECT_EQ(misplaced, QStringList());
    }
}

// Beside the list the detail keeps the room its header needs: the status,
// "Change status", the chips and the delete button stand whole in the pane;
// where list and detail do not both fit, the list stands alone (a tap opens
// the detail page). The page's room at 1280 and 1366 wide with the rail
// expanded and the chat open, and beside the rail alone.
TEST_F(FeedbackScreens, TheDetailBesideTheListKeepsItsRoomOrTheListStandsAlone)
{
    for (const int width : {614, 700, 1023}) {
        auto *screen = new FeedbackReportsScreen(client(), nullptr);
        Host host(screen, QSize(width, 744));
        SCOPED_TRACE(std::to_string(width) + " px");
        ASSERT_TRUE(waitUntil([&] { return !screen->isLoading(); }));
        // The narrower widths may choose the list alone and are then skipped. Demanding the split
        // at 1023 makes sure that the checks below run at least once.
        if (width == 1023)
            EXPECT_TRUE(screen->isBodyWide());
        if (!screen->isBodyWide())
            continue;
        click(tileOf(screen, twoShots));
        ASSERT_TRUE(waitUntil([&] { return screen->selected() && !screen->isDetailLoading(); }));
        ReportDetail *detail = screen->detail();
        // The pictures are measured below, so they must have loaded and taken their final size
        // first.
        ASSERT_TRUE(waitUntil([&] {
            const auto images = detail->findChildren<AuthenticatedImage *>();
            return images.size() == 2 && !images.at(0)->isLoading() && !images.at(1)->isLoading();
        }));
        QApplication::processEvents();
        const QWidget *view = detail->viewport();
        // The content may not be wider than the viewport, or the pane would have to be scrolled
        // sideways to be read.
        EXPECT_LE(detail->widget()->width(), view->width());
        QStringList outside;
        for (const char *name : {"deleteReport", "statusMenu", "metadataChips"}) {
            const QWidget *part = shownChild<QWidget>(detail, QString::fromLatin1(name));
            // A part that is not shown is noted and skipped: without this a hidden delete button
            // would pass as fitting, or its null pointer would be used.
            if (!part) {
                outside << QString::fromLatin1(name) + u" missing"_qs;
                continue;
            }
            // Positions are mapped into the viewport, so parts nested at different depths are
            // measured on the same scale. The last visible column is the viewport's width less
            // one.
            const QRect at(part->mapTo(view, QPoint(0, 0)), part->size());
            if (at.left() < 0 || at.right() >= view->width())
                outside << QString::fromLatin1(name) + u" spans %1..%2 of %3"_qs.arg(at.left()).arg(at.right()).arg(
                                                          view->width());
        }
        for (const auto *image : detail->findChildren<AuthenticatedImage *>()) {
            const QRect at(image->mapTo(view, QPoint(0, 0)), image->size());
            if (at.right() >= view->width())
                outside << u"screenshot spans to %1 of %2"_qs.arg(at.right()).arg(view->width());
        }
        EXPECT_EQ(outside, QStringList());
        EXPECT_EQ(testing::cutTexts(detail), QStringList());
        saveShot(&host.window, u"feedback_reports_split_%1.png"_qs.arg(width));
    }
}

TEST_F(FeedbackScreens, ANarrowBodyOpensTheDetailAsAPageThatDeleteCloses)
{
    auto *screen = new FeedbackReportsScreen(client(), nullptr);
    // The window counts as wide, the screen beside the chat panel does not.
    Host host(screen, QSize(800, 600), 240);
    ASSERT_TRUE(waitUntil([&] { return !screen->isLoading(); }));
    EXPECT_FALSE(screen->isBodyWide());
    // The two layouts are decided by different widths. The body goes by the 560 pixels the screen
    // gets, the toolbar by the 800 of the window; at the end of this test a screen of the same 560
    // in a window of 560 has the narrow toolbar.
    EXPECT_TRUE(screen->isToolbarWide());
    EXPECT_TRUE(shownChild<QLineEdit>(screen, u"emailFilter"_qs));
    saveShot(&host.window, u"feedback_reports_800x600_list.png"_qs);

    click(tileOf(screen, twoShots));
    auto *body = screen->findChild<halvo_pluggable_ui::SplitBody *>();
    // The page is there directly after the click, before the detail has been fetched; the wait for
    // the loaded report comes only afterwards.
    ASSERT_TRUE(body && body->showsDetailPage());
    QWidget *page = body->detailPage();
    ASSERT_TRUE(waitUntil([&] { return screen->selected() && !screen->isDetailLoading(); }));
    EXPECT_EQ(page->findChild<halvo_pluggable_ui::PageBar *>()->titleText(), u"mara.lind@halvo.example");
    // The detail now lives inside the page, yet screen->detail() still returns it, so the checks
    // and lookups work the same in both layouts.
    EXPECT_TRUE(page->isAncestorOf(screen->detail()));
    ASSERT_TRUE(waitUntil([&] {
        const auto images = page->findChildren<AuthenticatedImage *>();
        return images.size() == 2 && !images.at(0)->isLoading() && !images.at(1)->isLoading();
    }));
    saveShot(&host.window, u"feedback_report_page_800x600.png"_qs);

    // The full-size view fetches the image anew and pans and zooms it.
    const qsizetype fetched = service.http().requests().size();
    // Index 1 is the second screenshot, while the title in the full-size view counts from one and
    // says #2.
    AuthenticatedImage *second = page->findChildren<AuthenticatedImage *>().at(1);
    click(second);
    QDialog *full = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (full = page->findChild<QDialog *>(u"fullSizeDialog"_qs)); }));
    EXPECT_EQ(full->findChild<QLabel *>(u"fullSizeTitle"_qs)->text(), u"Screenshot #2");
    ASSERT_TRUE(waitUntil([&] { return full->findChild<QWidget *>(u"zoomableImage"_qs) != nullptr; }));
    // Counts requests of every kind, so a reload of the report caused by opening the view would
    // fail this as well as a missing fetch.
    EXPECT_EQ(service.http().requests().size(), fetched + 1);
    full->resize(800, 600);
    ASSERT_TRUE(testing::drainEvents());
    saveShot(full, u"feedback_screenshot_full_size.png"_qs);
    click(full->findChild<QToolButton *>(u"closeFullSize"_qs));
    // Waits until the dialog is gone from the page and not merely hidden, since findChild also
    // finds hidden widgets.
    ASSERT_TRUE(waitUntil([&] { return !page->findChild<QDialog *>(u"fullSizeDialog"_qs); }));

    // The page's status change reaches the list too.
    for (QAction *action : page->findChild<QMenu *>(u"statusMenuList"_qs)->actions()) {
        if (action->objectName() == u"in_review")
            action->trigger();
    }
    ASSERT_TRUE(waitUntil([&] {
        return screen->detail()->report().status == ReportStatus::inReview && !screen->detail()->isUpdating();
    }));
    const auto listed = std::find_if(screen->reports().begin(), screen->reports().end(),
                                     [&](const Report &report) { return report.id == twoShots; });
    ASSERT_NE(listed, screen->reports().end());
    EXPECT_EQ(listed->status, ReportStatus::inReview);

    click(shownChild<QToolButton>(page, u"deleteReport"_qs));
    QDialog *question = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (question = screen->detail()->findChild<QDialog *>(u"deleteDialog"_qs)); }));
    click(question->findChild<QPushButton *>(u"confirmDelete"_qs));
    // Deleting has to end in two places: the report is gone from the service, and the page that
    // showed it has closed and given the room back to the list.
    ASSERT_TRUE(waitUntil([&] { return !service.report(twoShots) && !body->showsDetailPage(); }));
    EXPECT_FALSE(tileOf(screen, twoShots));
    EXPECT_EQ(messageText(screen), u"Report deleted");

    // A narrow window: the narrow toolbar, the count as a bare number.
    auto *narrow = new FeedbackReportsScreen(client(), nullptr);
    Host small(narrow, QSize(560, 600));
    ASSERT_TRUE(waitUntil([&] { return !narrow->isLoading() && !narrow->isToolbarWide(); }));
    EXPECT_FALSE(shownChild<QLineEdit>(narrow, u"emailFilter"_qs));
    // The deletion above left two of the three seeded reports. The bare number replaces the "2
    // reports" a wide toolbar would show.
    EXPECT_EQ(narrow->findChild<QLabel *>(u"reportCount"_qs)->text(), u"2");
}

// A report whose detail could not be fetched is said to have failed, with
// its retry: never shown as the listed report without screenshots.
TEST_F(FeedbackScreens, AFailedDetailFetchIsSaidWithItsRetry)
{
    service.http().on(u"GET"_qs, u"/api/manage/reports/"_qs + twoShots, ScriptedReply::text("down", 503));
    auto *screen = new FeedbackReportsScreen(client(), nullptr);
    Host host(screen, QSize(1280, 800));
    ASSERT_TRUE(waitUntil([&] { return !screen->isLoading(); }));
    click(tileOf(screen, twoShots));
    ASSERT_TRUE(waitUntil([&] { return screen->selected() && !screen->isDetailLoading(); }));
    auto *failed = screen->findChild<halvo_pluggable_ui::LoadStateView *>(u"detailFailed"_qs);
    ASSERT_TRUE(failed);
    EXPECT_TRUE(failed->isVisible() && failed->isErrorShown()) << "the failure is not said";
    EXPECT_TRUE(failed->errorText().startsWith(u"Could not load the report."_qs)) << failed->errorText().toStdString();
    EXPECT_FALSE(screen->detail()->isVisible()) << "the report shows as if it had no screenshots";

    // Takes the scripted 503 away, so that the retry is answered from the service's own data with
    // the two screenshots.
    service.http().clearRoutes();
    // Emits the signal itself instead of pressing a button, which ties the test to the screen's
    // handling of a retry and not to the look of the error view.
    emit failed->retryRequested();
    // Right after the signal loading may not have begun, so a finished load alone would not prove
    // much. The screenshots are unset until a detail has been read, which is different from the
    // empty list of a report that has none.
    ASSERT_TRUE(waitUntil([&] { return !screen->isDetailLoading() && screen->screenshots(); }));
    EXPECT_EQ(screen->screenshots()->size(), 2);
    EXPECT_TRUE(screen->detail()->isVisible());
    EXPECT_FALSE(failed->isVisible());
}

TEST_F(FeedbackScreens, ImagesFetchOncePerKeyAndShowTheirFailure)
{
    const QList<Json> shots = service.screenshotsOf(twoShots);
    const QString first = QString::fromStdString(shots.at(0)["r2_key"].get<std::string>());
    const QString second = QString::fromStdString(shots.at(1)["r2_key"].get<std::string>());
    // Counts the downloads of one key. The key is the tail of the path, so the two pictures are
    // counted apart.
    const auto fetches = [&](const QString &key) {
        return service.http().requestsTo(u"GET"_qs, u"/api/manage/assets/"_qs + key).size();
    };
    AuthenticatedImage image(client(), first, {320, 200, false});
    ASSERT_TRUE(waitUntil([&] { return !image.isLoading(); }));
    EXPECT_FALSE(image.image().isNull());
    // Setting the key it already has must neither start loading nor fetch again; the count of 1
    // below covers both calls. Another key does start a fetch.
    image.setKey(first);
    EXPECT_FALSE(image.isLoading());
    ASSERT_TRUE(testing::drainEvents());
    EXPECT_EQ(fetches(first), 1);
    image.setKey(second);
    ASSERT_TRUE(waitUntil([&] { return fetches(second) == 1 && !image.isLoading(); }));

    // The service holds nothing under this key. The picture shown before gives way to an error,
    // and the label must carry the same words as error().
    image.setKey(u"screenshots/gone.png"_qs);
    ASSERT_TRUE(waitUntil([&] { return image.error().has_value(); }));
    EXPECT_EQ(*image.error(), u"What was asked for was not found on the server.");
    EXPECT_EQ(image.findChild<QLabel *>(u"imageError"_qs)->text(), *image.error());
}

TEST_F(FeedbackScreens, StatisticsShowTheCardsInTheirOrder)
{
    struct Case
    {
        Json answer;
        QStringList totals;
        bool heading;
        QStringList byStatus;
    };
    // In the first case 10 reports less 7 submitted gives 3 drafts. The status cards follow a
    // fixed order and not that of the JSON; a count of zero still gets its card, while draft and
    // the unknown "archived" get none. In the second, 2 less 5 gives -3, and the absent screenshot
    // total reads as 0.
    const Case cases[] = {
        {Json{{"total_reports", 10}, {"submitted_reports", 7}, {"total_screenshots", 12},
              {"by_status", {{"resolved", 2}, {"draft", 3}, {"new", 0}, {"archived", 9}, {"in_review", 5}}}},
         {u"10"_qs, u"7"_qs, u"3"_qs, u"12"_qs}, true, {u"New 0"_qs, u"In Review 5"_qs, u"Resolved 2"_qs}},
        {Json{{"total_reports", 2}, {"submitted_reports", 5}, {"by_status", {{"draft", 2}}}},
         {u"2"_qs, u"5"_qs, u"-3"_qs, u"0"_qs}, true, {}},
        {Json::object(), {u"0"_qs, u"0"_qs, u"0"_qs, u"0"_qs}, false, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.answer.dump());
        service.http().on(u"GET"_qs, u"/api/manage/stats"_qs, testing::jsonReply(c.answer));
        FeedbackStatsScreen screen(client());
        screen.resize(1280, 800);
        screen.show();
        ASSERT_TRUE(waitUntil([&] { return !screen.isLoading(); }));
        QStringList totals;
        for (StatCard *card : screen.findChild<QWidget *>(u"totalCards"_qs)->findChildren<StatCard *>())
            totals << card->valueText();
        EXPECT_EQ(totals, c.totals);
        // The heading depends on by_status having an entry, not on a card being shown: the second
        // case holds only drafts, so it has the heading without any card. An empty answer has
        // neither.
        EXPECT_EQ(screen.findChild<QLabel *>(u"byStatusHeading"_qs) != nullptr, c.heading);
        QStringList byStatus;
        // The container of the status cards may be missing altogether. The list then stays empty,
        // which is what the cases without cards expect.
        if (QWidget *cards = screen.findChild<QWidget *>(u"statusCards"_qs)) {
            for (StatCard *card : cards->findChildren<StatCard *>())
                byStatus << card->label() + u' ' + card->valueText();
        }
        EXPECT_EQ(byStatus, c.byStatus);
    }

    service.http().on(u"GET"_qs, u"/api/manage/stats"_qs, ScriptedReply::text("boom", 500));
    FeedbackStatsScreen failing(client());
    failing.show();
    ASSERT_TRUE(waitUntil([&] { return !failing.isLoading(); }));
    EXPECT_EQ(failing.findChild<QLabel *>(u"statsError"_qs)->text(), u"An error occurred on the server.");
    EXPECT_TRUE(failing.findChild<QPushButton *>(u"retryStats"_qs)->isVisibleTo(&failing));
}

// A server's error body is not what the user reads (its words are, as
// plain text): markup in it is not rendered, "%2" is not filled in.
TEST_F(FeedbackScreens, StatisticsErrorShowsTheServersTextAsItStands)
{
    for (const QByteArray &body : {QByteArray("<b>x</b>"), QByteArray("<img src=\"file:///dev/zero\"> y"),
                                  QByteArray("%2 %1 z")}) {
        SCOPED_TRACE(body.toStdString());
        service.http().on(u"GET"_qs, u"/api/manage/stats"_qs, ScriptedReply::text(body, 500));
        FeedbackStatsScreen failing(client());
        failing.show();
        ASSERT_TRUE(waitUntil([&] { return !failing.isLoading(); }));
        auto *error = failing.findChild<QLabel *>(u"statsError"_qs);
        // The label holds the fixed sentence for a status of 500, and nothing of the three bodies
        // reaches it. The plain text format checked next means that markup would not be
        // interpreted in this label in any case.
        EXPECT_EQ(error->text(), u"An error occurred on the server."_qs);
        EXPECT_EQ(error->textFormat(), Qt::PlainText);
    }
}

TEST_F(FeedbackScreens, StatisticsOfTheServiceAtFullSize)
{
    auto *screen = new FeedbackStatsScreen(client());
    Host host(screen, QSize(1280, 800));
    ASSERT_TRUE(waitUntil([&] { return !screen->isLoading(); }));
    // The three reports are those of the fixture, counted by the service itself here instead of a
    // scripted answer.
    EXPECT_EQ(screen->stats()->totalReports, 3);
    saveShot(&host.window, u"feedback_stats_1280x800.png"_qs);
}

TEST_F(FeedbackScreens, SettingsAddTrimmedEntriesRefuseBlanksAndDelete)
{
    auto *screen = new FeedbackSettingsScreen(client());
    Host host(screen, QSize(1280, 800));
    ASSERT_TRUE(waitUntil([&] { return !screen->isLoadingWebhooks() && !screen->isLoadingAllowedUsers(); }));
    // Collects the texts of the visible labels with this name. Both sections use the same names
    // for their labels, so the result is a list with the webhooks' text before the allowed users'.
    const auto shownTexts = [&](const QString &name) {
        QStringList out;
        for (QLabel *label : screen->findChildren<QLabel *>(name)) {
            if (label->isVisibleTo(screen))
                out << label->text();
        }
        return out;
    };
    EXPECT_EQ(shownTexts(u"emptyText"_qs),
              (QStringList{u"No webhooks configured"_qs, u"No restrictions (all emails allowed)"_qs}));

    auto *hookApp = screen->findChild<QLineEdit *>(u"webhooksAppId"_qs);
    auto *hookUrl = screen->findChild<QLineEdit *>(u"webhookUrl"_qs);
    auto *addHook = screen->findChild<QPushButton *>(u"webhooksAdd"_qs);
    const auto posts = [&](const QString &path) { return service.http().requestsTo(u"POST"_qs, path).size(); };
    // Blank or empty fields send nothing.
    for (const auto &[app, url] : {std::pair{u"halvo-ai-kavra"_qs, QString()}, std::pair{u"   "_qs, u"https://x"_qs}}) {
        // One round leaves the address empty, the other gives an app id of spaces only. Each has
        // the other field filled in, so either field alone must be enough to stop the request.
        hookApp->setText(app);
        hookUrl->setText(url);
        click(addHook);
    }
    ASSERT_TRUE(testing::drainEvents());
    EXPECT_EQ(posts(u"/api/manage/webhooks"_qs), 0);

    hookApp->setText(u"  halvo-ai-kavra "_qs);
    hookUrl->setText(u" https://hooks.halvo.example/fb  "_qs);
    click(addHook);
    ASSERT_TRUE(waitUntil([&] { return screen->webhooks().size() == 1; }));
    // The blank ones sent nothing before it, whenever their requests would have come.
    EXPECT_EQ(posts(u"/api/manage/webhooks"_qs), 1);
    // The user typed neither the events nor the trimming: "feedback.created" is added by the
    // program, and the spaces around both values are gone.
    EXPECT_EQ(service.http().requestsTo(u"POST"_qs, u"/api/manage/webhooks"_qs).last().body,
              QByteArray(R"({"app_id":"halvo-ai-kavra","url":"https://hooks.halvo.example/fb","events":"feedback.created"})"));
    EXPECT_TRUE(hookApp->text().isEmpty());
    EXPECT_TRUE(hookUrl->text().isEmpty());
    ASSERT_TRUE(waitUntil([&] { return shownTexts(u"entrySubtitle"_qs).size() == 1; }));
    EXPECT_EQ(shownTexts(u"entrySubtitle"_qs), QStringList{u"halvo-ai-kavra • feedback.created"_qs});

    auto *userApp = screen->findChild<QLineEdit *>(u"allowedUsersAppId"_qs);
    auto *pattern = screen->findChild<QLineEdit *>(u"emailPattern"_qs);
    userApp->setText(u"halvo-ai-kavra"_qs);
    pattern->setText(u"  @Halvo.example "_qs);
    click(screen->findChild<QPushButton *>(u"allowedUsersAdd"_qs));
    ASSERT_TRUE(waitUntil([&] { return screen->allowedUsers().size() == 1; }));
    // The pattern is trimmed, but its capital letter is kept as typed.
    EXPECT_EQ(service.allowedUsers().first()["email_pattern"], "@Halvo.example");
    saveShot(&host.window, u"feedback_settings_1280x800.png"_qs);

    // A failed addition names the failure under its "+" and keeps the fields.
    service.http().on(u"POST"_qs, u"/api/manage/allowed-users"_qs, ScriptedReply::text("duplicate", 409));
    userApp->setText(u"halvo-ai-kavra"_qs);
    pattern->setText(u"@halvo.example"_qs);
    click(screen->findChild<QPushButton *>(u"allowedUsersAdd"_qs));
    ASSERT_TRUE(waitUntil([&] { return !shownTexts(u"allowedUsersAddFailure"_qs).isEmpty(); }));
    EXPECT_EQ(shownTexts(u"allowedUsersAddFailure"_qs),
              QStringList{u"Adding the allowed user failed: This does not match the state on the server: it already exists or was changed meanwhile."_qs});
    // The typed pattern survives the failure, so the user can press "+" again without entering it
    // anew. After a success the fields are emptied instead.
    EXPECT_EQ(pattern->text(), u"@halvo.example");

    // Deleting the last allowed user lifts every restriction.
    ASSERT_TRUE(waitUntil([&] { return shownChild<QToolButton>(screen, u"deleteAllowedUser"_qs) != nullptr; }));
    // This delete takes effect without a question, so no dialog is confirmed here. The scripted
    // failure stays in force meanwhile, but it covers only POST requests and does not touch the
    // deletion.
    click(shownChild<QToolButton>(screen, u"deleteAllowedUser"_qs));
    ASSERT_TRUE(waitUntil([&] { return screen->allowedUsers().isEmpty(); }));
    EXPECT_TRUE(service.allowedUsers().isEmpty());
    ASSERT_TRUE(waitUntil([&] { return shownTexts(u"emptyText"_qs).contains(u"No restrictions (all emails allowed)"_qs); }));
}

// Each "+" shows its add on its way and takes no press meanwhile: pressed
// twice while the service stalls, one webhook. A failed add is said in the
// line under its own "+" (the other's says nothing), with the line that it
// may have been saved where no answer came, and stays there until that "+"
// is pressed again.
TEST_F(FeedbackScreens, SettingsAddsShowThemselvesUnderwayAndSayWhichFailed)
{
    auto *screen = new FeedbackSettingsScreen(client());
    Host host(screen, QSize(1280, 800));
    ASSERT_TRUE(waitUntil([&] { return !screen->isLoadingWebhooks() && !screen->isLoadingAllowedUsers(); }));
    auto *addHook = screen->findChild<QPushButton *>(u"webhooksAdd"_qs);
    // Remembered before the first press, because the test asks only that the text differs while
    // the add is under way, whatever the wording.
    const QString idle = addHook->text();
    screen->findChild<QLineEdit *>(u"webhooksAppId"_qs)->setText(u"halvo-ai-kavra"_qs);
    screen->findChild<QLineEdit *>(u"webhookUrl"_qs)->setText(u"https://hooks.halvo.example/fb"_qs);
    service.http().holdWhere([](const testing::RecordedRequest &request) {
        return request.method == u"POST" && request.path == u"/api/manage/webhooks";
    });
    click(addHook);
    // The request must have reached the service before the second press. Otherwise the test could
    // not tell a refused press from one that came too early.
    ASSERT_TRUE(waitUntil([&] { return !service.http().held().isEmpty(); }));
    EXPECT_FALSE(addHook->isEnabled());
    EXPECT_NE(addHook->text(), idle) << "the + does not show its add on its way";
    click(addHook);
    service.http().release();
    ASSERT_TRUE(waitUntil([&] { return screen->webhooks().size() == 1 && addHook->isEnabled(); }));
    EXPECT_EQ(service.http().requestsTo(u"POST"_qs, u"/api/manage/webhooks"_qs).size(), 1);

    // Empty stands for a missing label as well as for a hidden one, since both mean that the user
    // reads nothing under that "+".
    const auto failureLine = [&](const QString &section) {
        auto *line = screen->findChild<QLabel *>(section + u"AddFailure"_qs);
        return line && line->isVisibleTo(screen) ? line->text() : QString();
    };
    const struct
    {
        const char *name;
        // section and other are the prefixes of the object names, so section + "Add" finds the
        // button and section + "AddFailure" its line. field is the second input beside the app id,
        // value its text, path the POST route, and words the start of the expected failure.
        QString section, other, field, value, path, words;
        QByteArray reason;
        int status;
        // A 500 is an answer from the service, so the add counts as refused. A 504 only says that
        // a gateway got no answer in time: the entry may have been stored, and the line must say
        // so.
        bool mayHaveStored;
    } cases[] = {
        {"a refused allowed user", u"allowedUsers"_qs, u"webhooks"_qs, u"emailPattern"_qs, u"@halvo.example"_qs,
         u"/api/manage/allowed-users"_qs, u"Adding the allowed user failed: "_qs, "down", 500, false},
        {"a webhook without an answer", u"webhooks"_qs, u"allowedUsers"_qs, u"webhookUrl"_qs,
         u"https://hooks.halvo.example/other"_qs, u"/api/manage/webhooks"_qs, u"Adding the webhook failed: "_qs,
         "gateway time-out", 504, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        service.http().on(u"POST"_qs, c.path, ScriptedReply::text(c.reason, c.status));
        screen->findChild<QLineEdit *>(c.section + u"AppId"_qs)->setText(u"halvo-ai-kavra"_qs);
        screen->findChild<QLineEdit *>(c.field)->setText(c.value);
        auto *add = screen->findChild<QPushButton *>(c.section + u"Add"_qs);
        click(add);
        // Also waits for the button to be enabled again, since the second press below would
        // otherwise be ignored.
        ASSERT_TRUE(waitUntil([&] { return !failureLine(c.section).isEmpty() && add->isEnabled(); }));
        EXPECT_TRUE(failureLine(c.section).startsWith(c.words)) << failureLine(c.section).toStdString();
        EXPECT_EQ(failureLine(c.section).contains(u"may have been saved"_qs), c.mayHaveStored)
            << failureLine(c.section).toStdString();
        EXPECT_EQ(failureLine(c.other), QString());
        // Pressed again: the line is empty while the add is on its way.
        service.http().clearRoutes();
        // The scripted failure was removed just before, so the held request gets the service's own
        // answer once it is released.
        service.http().holdWhere([&](const testing::RecordedRequest &request) {
            return request.method == u"POST" && request.path == c.path;
        });
        // A failed add leaves the fields filled, so a bare press sends the same entry again.
        click(add);
        ASSERT_TRUE(waitUntil([&] { return !service.http().held().isEmpty(); }));
        EXPECT_EQ(failureLine(c.section), QString());
        service.http().release();
        ASSERT_TRUE(waitUntil([&] { return add->isEnabled(); }));
    }
}

// A list that could not be read is said, never shown as empty (which reads
// as "anyone may send feedback"), and offers to try again.
TEST_F(FeedbackScreens, SettingsThatCannotLoadSayItAndTryAgain)
{
    // The two lists fail in different ways, one with an answer of 503 and one with a dropped
    // connection. Both must end in a message and neither in a screen that keeps loading.
    service.http().on(u"GET"_qs, u"/api/manage/webhooks"_qs, ScriptedReply::text("down", 503));
    service.http().on(u"GET"_qs, u"/api/manage/allowed-users"_qs, ScriptedReply::dropped());
    FeedbackSettingsScreen screen(client());
    screen.show();
    ASSERT_TRUE(waitUntil([&] { return !screen.isLoadingWebhooks() && !screen.isLoadingAllowedUsers(); }));
    const auto shown = [&](const QString &name) {
        QStringList texts;
        for (QLabel *label : screen.findChildren<QLabel *>(name)) {
            if (label->isVisibleTo(&screen))
                texts << label->text();
        }
        return texts;
    };
    EXPECT_EQ(shown(u"emptyText"_qs), QStringList());
    const QStringList failures = shown(u"errorText"_qs);
    // Fatal on purpose of the lines below: they index both entries, which must exist. The webhooks
    // come first.
    ASSERT_EQ(failures.size(), 2);
    EXPECT_TRUE(failures.at(0).startsWith(u"Could not load the webhooks."_qs)) << failures.at(0).toStdString();
    EXPECT_TRUE(failures.at(1).startsWith(u"Could not load the allowed users."_qs)) << failures.at(1).toStdString();

    service.http().clearRoutes();
    QPushButton *retry = nullptr;
    for (QPushButton *button : screen.findChildren<QPushButton *>(u"retryButton"_qs)) {
        // Both sections have a visible retry button. The check for null keeps the first one, which
        // belongs to the webhooks.
        if (button->isVisibleTo(&screen) && !retry)
            retry = button;
    }
    ASSERT_NE(retry, nullptr);
    EXPECT_EQ(retry->text(), u"Try again"_qs);
    click(retry);
    // The comparison is with exactly one text. The allowed users were not retried and still show
    // their failure, so their "No restrictions" must not appear, although the service would now
    // answer.
    ASSERT_TRUE(waitUntil([&] { return shown(u"emptyText"_qs) == QStringList{u"No webhooks configured"_qs}; }));
}
