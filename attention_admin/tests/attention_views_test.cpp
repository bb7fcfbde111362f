/*
 * Drives the inbox, the critical alerts, the audit trail, the plugin list and the small item
 * widgets, with a fake attention service behind the client. A view test fills the service, builds
 * a view, waits for its load, acts, and compares what the widgets show with what the service
 * stored or recorded. Service and clock share one fixed time, which makes ages and dates
 * predictable. Loads and markings end later than the call that starts them, so the tests wait for
 * a state before checking it. Some tests script a failing, late or held answer to force one order
 * of events.
 */
#include "halvo_pluggable_ui/views/kit/message_bar.h"
#include "halvo_pluggable_ui/views/kit/state_marks.h"
#include "attention_admin/plugins/attention_admin_plugins.h"
#include "attention_admin/views/attention_item_views.h"
#include "attention_admin/views/audit_view.h"
#include "attention_admin/views/critical_alerts_view.h"
#include "attention_admin/views/inbox_view.h"
#include "halvo_attention/services/halvo_attention_client.h"
#include "halvo_base/time/clock.h"
#include "halvo_log/fakes/scoped_error_reporter.h"
#include "halvo_log/services/detached_task.h"
#include "halvo_log/services/global_error_handlers.h"
#include "halvo_pluggable_ui/core/ui_context.h"
#include "halvo_pluggable_ui/core/unfinished_loads.h"
#include "testing/fake_attention_service.h"
#include "testing/json_reply.h"
#include "testing/run_task.h"
#include "testing/layout_probe.h"
#include "testing/screen_sizes.h"
#include "testing/text_fonts.h"
#include "attention_admin/tests/attention_view_support.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QPointer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QTest>
#include <gtest/gtest.h>

using namespace attention_admin;
using namespace attention_test;
using halvo_attention::HalvoAttentionClient;
using halvo_attention::HalvoAttentionConfig;
using testing::FakeAttentionService;
using testing::ScriptedReply;
using Json = FakeAttentionService::Json;

namespace {

// Both the fake service and the clock are set to this moment. An item created at 07:30 UTC on this
// day is therefore two hours old in each run.
const QDateTime kAttentionNow(QDate(2025, 3, 12), QTime(9, 30), Qt::UTC);

// Holds what a view needs to run. The order of the members matters: the client's initializer reads
// the service's base URL, so the service must be declared, and thus built, before it. Destruction
// runs the other way round, and the service outlives the client.
struct AttentionViewFixture : ::testing::Test
{
    FakeAttentionService service;
    std::shared_ptr<HalvoAttentionClient> client =
        std::make_shared<HalvoAttentionClient>(HalvoAttentionConfig{service.baseUrl().toString()});
    std::shared_ptr<halvo_pluggable_ui::UIContextNotifier> uiContext =
        std::make_shared<halvo_pluggable_ui::UIContextNotifier>();
    halvo_base::ManualClock clock{kAttentionNow};

    // The recipient set here has to match the one the tests seed entries for, "user-1"; the client
    // asks for the inbox in that name.
    AttentionViewFixture()
    {
        service.setNow(kAttentionNow);
        client->setRecipientId(u"user-1"_qs);
    }

    // Matches the exact inbox path with GET, so the POST that marks an entry as read, which goes
    // to a longer path below it, is not counted as a load.
    QList<testing::RecordedRequest> inboxLoads() const
    {
        return service.http().requestsTo(u"GET"_qs, FakeAttentionService::path(u"/inbox"_qs));
    }

    template <typename View>
    void waitLoaded(View &view)
    {
        // A fatal assertion returns from this helper, not from the test that called it. After a
        // timeout the test is marked as failed, but its next lines still run.
        ASSERT_TRUE(testing::waitUntil([&view] { return !view.isLoading(); }));
    }

    // A copy of the first entry whose item is open (a reload replaces the
    // list).
    static std::optional<halvo_attention::InboxItem> firstOpenEntry(const InboxContent &view)
    {
        for (const halvo_attention::InboxItem &entry : view.entries()) {
            // An entry can come without its item, so the item is checked before its status is
            // read.
            if (entry.item && entry.item->status == ItemStatus::open)
                return entry;
        }
        return std::nullopt;
    }
};

} // namespace

// Follows one click through everything it sets off: the selection, the marking at the service, the
// entity published in the UI context and the detail pane. The same view is then narrowed to check
// the detail page.
TEST_F(AttentionViewFixture, InboxSelectionMarksReadPublishesAndShowsTheDetail)
{
    service.seedDemo(u"user-1"_qs);
    InboxContent view(client, uiContext, clock);
    view.resize(1280, 800);
    view.show();
    waitLoaded(view);
    EXPECT_EQ(labelTexts(&view, u"attention-inbox-count"_qs), QStringList{u"7 items"_qs});
    // Under "All" every tile carries its status chip.
    EXPECT_EQ(shownWidgets<StatusChip>(view.findChild<QWidget *>(u"attention-inbox-list"_qs)).size(), 7);

    // A copy from before the click. Its read flag stays false while the service's entry turns
    // true, and its id and subject remain at hand for the comparisons below.
    const halvo_attention::InboxItem first = view.entries().first();
    ASSERT_FALSE(first.read);
    // A click on the first tile selects it.
    auto tiles = shownWidgets<AttentionItemTile>(&view);
    ASSERT_FALSE(tiles.isEmpty());
    QTest::mouseClick(tiles.first(), Qt::LeftButton, {}, QPoint(30, 10));
    EXPECT_EQ(view.selectedEntryId(), first.id);
    EXPECT_TRUE(tiles.first()->isSelected());
    EXPECT_FALSE(view.showsDetailPage());
    // The marking travels to the service after the click has returned, so its arrival is waited
    // for. Only then can the last recorded request be taken for the marking, whose path holds the
    // entry's id.
    ASSERT_TRUE(testing::waitUntil([&] { return service.inboxEntry(first.id)->at("read") == true; }));
    EXPECT_EQ(service.http().lastRequest()->rawPath,
              FakeAttentionService::path(u"/inbox/"_qs + first.id + u"/read"_qs));

    const auto selected = uiContext->state().selectedEntity;
    ASSERT_TRUE(selected);
    EXPECT_EQ(selected->type, u"attention_item"_qs);
    // The published entity carries the id of the attention item, not the id of the inbox entry
    // that was clicked. The two differ in what they address: items are acknowledged, entries are
    // marked as read.
    EXPECT_EQ(selected->id, first.attentionItemId);
    // The whole JSON text is compared, so the order of the keys counts, and an added key would
    // fail here too.
    EXPECT_EQ(selected->data->dump(), R"({"urgency":"critical","status":"open","category":"infrastructure"})");

    QWidget *detail = view.findChild<QWidget *>(u"attention-inbox-detail"_qs);
    EXPECT_EQ(labelTexts(detail, u"attention-detail-subject"_qs), QStringList{first.item->subject});
    // The creation time as read: 4 minutes before 09:30 UTC.
    EXPECT_EQ(labelTexts(detail, u"attention-detail-created"_qs), QStringList{u"12.03.2025 09:26"_qs});
    // Snooze and Delegate have no operation: shown, disabled.
    for (const char *name : {"attention-snooze", "attention-delegate"}) {
        auto *button = detail->findChild<QPushButton *>(QString::fromLatin1(name));
        ASSERT_TRUE(button) << name;
        EXPECT_FALSE(button->isEnabled()) << name;
        // ... and say why.
        EXPECT_TRUE(button->toolTip().contains(u"Not available"_qs)) << name;
    }
    EXPECT_TRUE(detail->findChild<QPushButton *>(u"attention-acknowledge"_qs)->isEnabled());
    ASSERT_TRUE(testing::drainEvents());
    saveAttentionShot(&view, u"attention_inbox_1280.png"_qs);

    // Narrow: no pane, the tap opens the detail page; back keeps the selection.
    view.resize(560, 800);
    view.select(view.entries().at(1).id);
    EXPECT_FALSE(view.showsDetailPane());
    EXPECT_TRUE(view.showsDetailPage());
    EXPECT_EQ(detailPageTitle(&view), view.entries().at(1).item->subject);
    ASSERT_TRUE(testing::drainEvents());
    saveAttentionShot(&view, u"attention_inbox_560_detail.png"_qs);
    view.closeDetailPage();
    EXPECT_EQ(view.selectedEntryId(), view.entries().at(1).id);
    ASSERT_TRUE(testing::drainEvents());
    saveAttentionShot(&view, u"attention_inbox_560.png"_qs);
}

// The inbox's rows and tabs at every width the page gets, and where the
// split leaves the list least (beside the expanded rail and the chat at
// 1280 x 800): the title has its line to itself, status, category, age and
// sender stand apart and give way with "…", and every status tab is in view.
TEST_F(AttentionViewFixture, InboxRowsAndTabsStayWholeAtEveryWidth)
{
    service.seedDemo(u"user-1"_qs);
    // A summary in a script the font lacks is drawn in the machine's
    // fallback font, whose lines are taller than the font's own.
    const QString far = u"二〇二四年の配備は予定どおりに終わりました。次の配備は来週の月曜日です。"
                        u"その次の配備は再来月の最初の週になります。"_qs;
    // The sample needs a font on the machine that can draw it. Without one the test ends here,
    // rather than in the height checks below, which would then measure something else.
    ASSERT_EQ(testing::fontsDrawing(far, QApplication::font()).missing, QString());
    // The text is doubled so that it overflows two lines even at the widest size, because the cut
    // with "…" is expected at each size.
    service.addInboxEntry(u"user-1"_qs, service.addItem(Json{{"subject", "Deploy report"},
                                                              {"summary", (far + far).toStdString()},
                                                              {"created_at", "2025-03-12T09:00:00Z"}}),
                          false);
    QList<QSize> sizes{QSize(614, 740)};
    for (const testing::ScreenSize &size : testing::kScreenSizes)
        sizes << size.size;
    for (const QSize size : sizes) {
        SCOPED_TRACE(size.width());
        // A new view per size, so that no layout from the size before is carried over.
        InboxContent view(client, uiContext, clock);
        view.resize(size);
        view.show();
        waitLoaded(view);
        ASSERT_TRUE(testing::drainEvents());
        const auto tiles = shownWidgets<AttentionItemTile>(&view);
        ASSERT_FALSE(tiles.isEmpty());
        // Records that the tile with the long summary was met. Without this flag the checks inside
        // the branch could be passed over at some width and the test would still succeed.
        bool farShown = false;
        for (AttentionItemTile *tile : tiles) {
            EXPECT_EQ(testing::cutTexts(tile), QStringList());
            auto *summary = tile->findChild<QLabel *>(u"attention-tile-summary"_qs);
            if (summary->text().startsWith(far.left(8))) {
                farShown = true;
                // Two lines, drawn whole in the label, cut with "…".
                const QRect drawn = summary->fontMetrics().boundingRect(
                    QRect(0, 0, summary->contentsRect().width(), 10000), Qt::TextWordWrap, summary->text());
                EXPECT_LE(drawn.height(), summary->contentsRect().height());
                // The limit is three line spacings and not two, since the fallback font's lines
                // may be taller. With a spacing of 16, two lines of 20 give 40 and pass below 48,
                // while three such lines give 60 and fail.
                EXPECT_LT(drawn.height(), 3 * summary->fontMetrics().lineSpacing());
                EXPECT_TRUE(summary->text().endsWith(u'…'));
            }
            // The deductions for margins, dot and gaps come to 52 pixels, so in a tile 400 wide
            // the title must get at least 348. A title sharing its line with other facts would
            // fall short of that.
            auto *subject = tile->findChild<QLabel *>(u"attention-tile-subject"_qs);
            // The title spans the row but for the urgency dot.
            EXPECT_GE(subject->width(), tile->width() - 2 * 16 - 8 - 8 - 4);
            // Collects the places of the facts already visited in this tile. Each new one is
            // compared with those before it, so each pair is checked once: four visible parts make
            // six comparisons.
            QList<QRect> meta;
            for (const char *name : {"attention-status-chip", "attention-tile-category", "attention-tile-time",
                                     "attention-tile-sender"}) {
                for (QWidget *part : shownWidgets<QWidget>(tile, QString::fromLatin1(name))) {
                    // The parts may sit in nested widgets, so their positions are mapped to the
                    // tile; rectangles in different coordinates could not be compared.
                    const QRect at(part->mapTo(tile, QPoint()), part->size());
                    EXPECT_TRUE(tile->rect().contains(at)) << name;
                    for (const QRect &other : meta)
                        EXPECT_FALSE(at.intersects(other)) << name << " runs into its neighbour";
                    meta << at;
                }
            }
        }
        EXPECT_TRUE(farShown);
        auto *tabs = view.findChild<QTabBar *>(u"attention-inbox-tabs"_qs);
        // A tab that had been scrolled out of the bar would have a rectangle reaching beyond the
        // bar's own.
        for (int i = 0; i < tabs->count(); ++i)
            EXPECT_TRUE(tabs->rect().contains(tabs->tabRect(i))) << tabs->tabText(i).toStdString();
        EXPECT_EQ(testing::overlappingControls(&view), QStringList());
        saveAttentionShot(&view, u"attention_inbox_rows_%1x%2.png"_qs.arg(size.width()).arg(size.height()));
    }
}

// At every width the inbox gets (a window of its own, or beside the rail and
// the chat panel at 800 x 600 and 1280 x 800), an open item's Acknowledge and
// Resolve lie inside the view, and the detail pane is wide enough for what
// it shows; acknowledging from the page closes it.
TEST_F(AttentionViewFixture, InboxActionsAreAlwaysReachableAndTheDetailIsNeverCut)
{
    service.seedDemo(u"user-1"_qs);
    for (const testing::ScreenSize &size : testing::kScreenSizes) {
        SCOPED_TRACE(size.name);
        // The split begins at this width inclusive: a view exactly that wide has the pane, one
        // pixel less gives the page.
        const bool pane = size.size.width() >= InboxContent::kSplitWidth;
        InboxContent view(client, uiContext, clock);
        view.resize(size.size);
        view.show();
        waitLoaded(view);
        const std::optional<halvo_attention::InboxItem> open = firstOpenEntry(view);
        ASSERT_TRUE(open);
        // A copy, because acknowledging below reloads the list while the item's id is still needed
        // to ask the service.
        const halvo_attention::InboxItem target = *open;
        view.select(target.id);
        EXPECT_EQ(view.showsDetailPane(), pane);
        EXPECT_EQ(view.showsDetailPage(), !pane);
        ASSERT_TRUE(testing::drainEvents());
        for (const char *name : {"attention-acknowledge", "attention-resolve"}) {
            // Hidden buttons of the same name are passed over; the pointer stays null if none is
            // shown, which the assertion after the loop catches.
            QPushButton *button = nullptr;
            for (QPushButton *candidate : shownWidgets<QPushButton>(&view, QString::fromLatin1(name)))
                button = candidate;
            ASSERT_TRUE(button) << name;
            EXPECT_TRUE(button->isEnabled()) << name;
            const QRect onView(button->mapTo(&view, QPoint(0, 0)), button->size());
            EXPECT_TRUE(view.rect().contains(onView)) << name;
        }
        if (pane) {
            auto *detail = view.findChild<QScrollArea *>(u"attention-inbox-detail"_qs);
            ASSERT_TRUE(detail && detail->widget());
            // The content's smallest width has to fit the viewport. If it did not, part of the
            // detail would lie outside the visible area and the user would have to scroll
            // sideways.
            EXPECT_LE(detail->widget()->minimumSizeHint().width(), detail->viewport()->width());
            EXPECT_GE(detail->width(), kAttentionMinDetailWidth);
            // The list beside it keeps room for its rows' facts.
            EXPECT_GE(view.width() - 1 - detail->width(), kAttentionMinListWidth);
        }
        saveAttentionShot(&view, u"attention_inbox_actions_%1x%2.png"_qs.arg(size.size.width()).arg(size.size.height()));
        // Acknowledging happens at the narrow sizes, where the page is expected to close. The
        // service is shared by the whole loop, so each narrow size uses up one open item, and the
        // seed must hold enough of them for the sizes that follow.
        if (!pane) {
            QPushButton *acknowledge = nullptr;
            for (QPushButton *candidate : shownWidgets<QPushButton>(&view, u"attention-acknowledge"_qs))
                acknowledge = candidate;
            acknowledge->click();
            // Both conditions are awaited together: the action has to be over and the page gone
            // before the service's item is checked.
            ASSERT_TRUE(testing::waitUntil([&] { return !view.isActing() && !view.showsDetailPage(); }));
            EXPECT_EQ(service.item(target.attentionItemId)->at("status"), "acknowledged");
        }
    }
}

// An item open beside the list stays open while the window narrows past
// the split: the detail page takes it over from the pane, and the pane
// shows it again where the window widens.
TEST_F(AttentionViewFixture, AnOpenItemStaysOpenWhileTheWindowNarrows)
{
    service.seedDemo(u"user-1"_qs);
    InboxContent view(client, uiContext, clock);
    // Wide enough for the split, which the assertion after the selection confirms; the narrowing
    // below has to start from an open pane.
    view.resize(1000, 700);
    view.show();
    waitLoaded(view);
    const std::optional<halvo_attention::InboxItem> open = firstOpenEntry(view);
    ASSERT_TRUE(open);
    const halvo_attention::InboxItem target = *open;
    view.select(target.id);
    ASSERT_TRUE(view.showsDetailPane());
    // Looks the detail up anew at each call, since it changes places between pane and page. A
    // hidden or absent detail gives an empty string, which cannot equal the item's subject.
    const auto shownSubject = [&]() -> QString {
        QWidget *pane = view.findChild<QWidget *>(u"attention-inbox-detail"_qs);
        const QStringList subjects = pane && pane->isVisible() ? labelTexts(pane, u"attention-detail-subject"_qs)
                                                               : QStringList();
        return subjects.value(0);
    };
    // The widths step over the limit by a single pixel, go well below it and return to 1000, so
    // that the change is made in both directions.
    for (const int width : {1000, 800, InboxContent::kSplitWidth, InboxContent::kSplitWidth - 1, 600, 480, 1000}) {
        SCOPED_TRACE(width);
        view.resize(width, 700);
        QCoreApplication::processEvents();
        EXPECT_EQ(view.selectedEntryId(), target.id);
        // The two must differ, so exactly one of pane and page shows the item: neither both at
        // once nor none.
        EXPECT_NE(view.showsDetailPane(), view.showsDetailPage());
        EXPECT_EQ(shownSubject(), target.item->subject);
    }
    // The page that gave way to the pane is gone; the pane acts on the item.
    ASSERT_TRUE(testing::waitUntil([&] {
        return view.findChildren<QWidget *>(u"splitDetailPage"_qs).isEmpty();
    }));
    // Acknowledge takes no argument and acts on the selection. The item changed at the service
    // thus proves that the selection survived all the resizing.
    testing::runTask(view.acknowledge());
    EXPECT_EQ(service.item(target.attentionItemId)->at("status"), "acknowledged");
    saveAttentionShot(&view, u"attention_inbox_kept_open.png"_qs);
}

// The audit trail needs an item's id, which the inbox shows: its detail,
// wide or as a page, opens the trail of the item it shows.
TEST_F(AttentionViewFixture, InboxDetailOpensTheItemsAuditTrail)
{
    service.seedDemo(u"user-1"_qs);
    for (const int width : {1280, 500}) {
        SCOPED_TRACE(width);
        InboxContent view(client, uiContext, clock);
        view.resize(width, 800);
        view.show();
        waitLoaded(view);
        const halvo_attention::InboxItem entry = view.entries().first();
        ASSERT_TRUE(entry.item);
        view.select(entry.id);
        // A guarded pointer: it turns null if the opened trail is deleted, so the assertions on it
        // do not read a dead object.
        QPointer<AuditContent> trail;
        QObject::connect(&view, &InboxContent::auditTrailOpened, &view, [&](AuditContent *opened) { trail = opened; });
        QAbstractButton *open = nullptr;
        // The button may appear only after the detail has been built, and others of the same name
        // may be hidden, so the search is repeated until one is visible in this view.
        ASSERT_TRUE(testing::waitUntil([&] {
            for (auto *button : view.findChildren<QAbstractButton *>(u"attention-open-audit"_qs)) {
                if (button->isVisibleTo(&view))
                    open = button;
            }
            return open != nullptr;
        }));
        // The signal has to arrive during the click itself, as the trail is checked in the next
        // line without waiting.
        open->click();
        ASSERT_TRUE(trail);
        // The test takes over the trail's top-level window and deletes it at the end of the round,
        // ahead of the view, which was created earlier.
        std::unique_ptr<QWidget> page(trail->window());
        // The field must hold the item's id, not the entry's, because the trail is looked up by
        // item.
        EXPECT_EQ(trail->idField()->text(), entry.item->id);
        ASSERT_TRUE(testing::waitUntil([&] { return !trail->isLoading(); }));
        EXPECT_FALSE(trail->errorText());
        EXPECT_FALSE(trail->events().isEmpty());
    }
}

// Two loads overlap here: a slow one for "All", then a quick one for "Open". The answer to the
// older request arrives last and must not replace the list of the tab now chosen.
TEST_F(AttentionViewFixture, InboxTabSwitchClearsTheSelectionAndOnlyTheLatestLoadApplies)
{
    service.seedDemo(u"user-1"_qs);
    InboxContent view(client, uiContext, clock);
    view.resize(1280, 800);
    waitLoaded(view);
    view.select(view.entries().first().id);

    // The "All" answer comes late; the "Open" answer is already shown by then.
    service.http().onHandler(u"GET"_qs, FakeAttentionService::path(u"/inbox"_qs),
                             [](const testing::RecordedRequest &request) {
                                 // The "All" load sends no status parameter, which is how the
                                 // handler tells the two loads apart. With a status the answer is
                                 // an empty list at once; without one it is a single entry after
                                 // 400 ms.
                                 if (request.query().hasQueryItem(u"status"_qs)) {
                                     return testing::jsonReply(Json{{"items", Json::array()}});
                                 }
                                 Json entry{{"id", "x"},
                                            {"attention_item_id", "y"},
                                            {"recipient_id", "user-1"},
                                            {"status", "open"},
                                            {"created_at", "2025-01-01T00:00:00Z"},
                                            {"updated_at", "2025-01-01T00:00:00Z"}};
                                 Json answer = Json::object();
                                 answer["items"] = Json::array({entry});
                                 ScriptedReply late = testing::jsonReply(answer);
                                 late.delayMs = 400;
                                 return late;
                             });
    auto *tabs = view.findChild<QTabBar *>(u"attention-inbox-tabs"_qs);
    QStringList labels;
    for (int i = 0; i < tabs->count(); ++i)
        labels << tabs->tabText(i);
    EXPECT_EQ(labels, (QStringList{u"All"_qs, u"Open"_qs, u"Acknowledged"_qs, u"Snoozed"_qs, u"Resolved"_qs}));

    // The view has already loaded once when it was built, so the wait below compares with this
    // count and not with a fixed number.
    const auto loadsBefore = inboxLoads().size();
    view.reload(); // "All", slow
    // Recorded before the tab switches, so the "Open" load is recorded last.
    ASSERT_TRUE(testing::waitUntil([&] { return inboxLoads().size() == loadsBefore + 1; }));
    tabs->setCurrentIndex(1);
    // Checked directly after the tab change, with no wait: the selection has to go at once, not
    // when the new list arrives.
    EXPECT_FALSE(view.selectedEntryId());
    EXPECT_EQ(view.statusFilter(), halvo_attention::ItemStatus::open);
    waitLoaded(view);
    EXPECT_EQ(inboxLoads().last().rawQuery, u"status=open&limit=100"_qs);
    // Every answer is in: the earlier tab's was dropped.
    ASSERT_TRUE(testing::waitUntil([] { return halvo_pluggable_ui::unfinishedLoads() == 0; }));
    // The late answer held one entry, so a list taken from it would not be empty here. This check
    // means something only after the wait above; earlier it would pass simply because the late
    // answer was still on its way.
    EXPECT_TRUE(view.entries().isEmpty());
    EXPECT_FALSE(view.isLoading());
    // Asking for position 0 this way gives a null pointer when nothing is shown, and the assertion
    // reports that instead of the test crashing.
    auto *panel = shownWidgets<EmptyState>(&view).value(0);
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->title(), u"Inbox is empty"_qs);
}

// An entry whose marking as read failed says so in its detail; another
// entry opened shows no such line.
TEST_F(AttentionViewFixture, InboxSaysWhenAnOpenedEntryCouldNotBeMarkedRead)
{
    service.seedDemo(u"user-1"_qs);
    InboxContent view(client, uiContext, clock);
    view.resize(1280, 800);
    view.show();
    waitLoaded(view);
    const halvo_attention::InboxItem first = view.entries().first();
    const halvo_attention::InboxItem second = view.entries().at(1);
    ASSERT_FALSE(first.read);
    const QString read = FakeAttentionService::path(u"/inbox/"_qs + first.id + u"/read"_qs);
    // Only the marking of this one entry is made to fail; the second entry's marking still reaches
    // the service's normal handling, which the end of the test depends on.
    service.http().on(u"POST"_qs, read, ScriptedReply::json(R"({"error":"boom"})", 500));
    // Returns the failure line when it can be seen, and null both when there is no such line and
    // when it is hidden.
    const auto said = [&]() -> QLabel * {
        auto *line = view.findChild<QLabel *>(u"attention-detail-failure"_qs);
        return line && line->isVisible() ? line : nullptr;
    };
    view.select(first.id);
    ASSERT_TRUE(testing::waitUntil([&] { return said() != nullptr; })) << "the failed marking is not said";
    EXPECT_TRUE(halvo_pluggable_ui::isFailureDisplay(said()));
    EXPECT_TRUE(said()->text().startsWith(u"Could not mark the item as read."_qs)) << said()->text().toStdString();
    // The service still holds the entry as unread, so the line shown to the user tells the truth.
    EXPECT_EQ(service.inboxEntry(first.id)->at("read"), false);

    view.select(second.id);
    // Waiting for the second marking to be stored gives a wrongly kept failure line the time to
    // show before its absence is checked.
    ASSERT_TRUE(testing::waitUntil([&] { return service.inboxEntry(second.id)->at("read") == true; }));
    EXPECT_EQ(said(), nullptr);
}

// An entry opened again while its marking as read is on its way, or after
// it was stored, is not marked again. Counted at the service, after the
// marking of an entry opened later has arrived there.
TEST_F(AttentionViewFixture, InboxMarksAnEntryReadOnce)
{
    service.seedDemo(u"user-1"_qs);
    InboxContent view(client, uiContext, clock);
    view.resize(1280, 800);
    view.show();
    waitLoaded(view);
    // Entries already read would send no marking, so they are left out. Three are needed: one to
    // reopen, one to switch to, and one that closes the sequence.
    const QList<halvo_attention::InboxItem> unread = [&] {
        QList<halvo_attention::InboxItem> found;
        for (const halvo_attention::InboxItem &entry : view.entries()) {
            if (!entry.read && entry.item)
                found << entry;
        }
        return found;
    }();
    ASSERT_GE(unread.size(), 3);
    const QString first = unread.at(0).id;
    const QString other = unread.at(1).id;
    const QString later = unread.at(2).id;
    const auto readPath = [](const QString &id) { return FakeAttentionService::path(u"/inbox/"_qs + id + u"/read"_qs); };
    const auto isRead = [&](const QString &id) { return service.inboxEntry(id)->at("read") == true; };
    // Holds back the first entry's marking, so that the reopening below surely falls into the time
    // when it is still under way.
    service.http().holdWhere([&](const testing::RecordedRequest &request) { return request.rawPath == readPath(first); });
    view.select(first);
    // Without this wait the selection could change before the first marking had even been sent,
    // and the case under test would not arise.
    ASSERT_TRUE(testing::waitUntil([&] { return !service.http().held().isEmpty(); }));
    view.select(other);
    view.select(first);
    service.http().release();
    ASSERT_TRUE(testing::waitUntil([&] { return isRead(first) && isRead(other); }));
    // The second round repeats the switch after the marking was stored. Together with the held
    // round it covers both moments at which a repeated request could go out.
    view.select(other);
    view.select(first);
    view.select(later);
    ASSERT_TRUE(testing::waitUntil([&] { return isRead(later); }));
    EXPECT_EQ(service.http().requestsTo(u"POST"_qs, readPath(first)).size(), 1);
}

// Checks the order inside an acknowledge: the POST first, then a load with the filter of the
// current tab, and the selection cleared by the time the call is over.
TEST_F(AttentionViewFixture, InboxAcknowledgeReloadsThenClearsAndTheOpenTabLosesTheItem)
{
    service.seedDemo(u"user-1"_qs);
    InboxContent view(client, uiContext, clock);
    view.resize(1280, 800);
    // Switches the tab while the first load may still be running. The wait that follows covers the
    // load for "Open", whose list has four entries, against seven under "All".
    view.findChild<QTabBar *>(u"attention-inbox-tabs"_qs)->setCurrentIndex(1);
    waitLoaded(view);
    ASSERT_EQ(view.entries().size(), 4);
    // Under "Open" the tiles carry no status chip.
    EXPECT_TRUE(shownWidgets<StatusChip>(view.findChild<QWidget *>(u"attention-inbox-list"_qs)).isEmpty());
    const auto target = view.entries().first();
    view.select(target.id);
    // Drops the loads made so far. The marking caused by the selection may be recorded before or
    // after this point, which is why the loop below leaves out the read requests.
    service.http().clearRequests();

    // Runs the action to its end, reload included, so the state can be checked directly afterwards
    // without another wait.
    testing::runTask(view.acknowledge());
    EXPECT_FALSE(view.isActing());
    EXPECT_FALSE(view.selectedEntryId());
    // The acknowledge, then a load of the same tab.
    QStringList sent;
    for (const auto &request : service.http().requests()) {
        // Method, path and query are joined into one string. The acknowledge has no query, so its
        // expected text ends with a bare question mark.
        if (!request.path.contains(u"/read"_qs))
            sent << request.method + u' ' + request.rawPath + u'?' + request.rawQuery;
    }
    EXPECT_EQ(sent, (QStringList{u"POST "_qs + FakeAttentionService::path(u"/items/"_qs + target.attentionItemId)
                                     + u"/ack?"_qs,
                                 u"GET "_qs + FakeAttentionService::path(u"/inbox"_qs) + u"?status=open&limit=100"_qs}));
    // One of the four open entries was acknowledged, so three are left.
    EXPECT_EQ(view.entries().size(), 3);
    for (const auto &entry : view.entries())
        EXPECT_NE(entry.id, target.id);
}

TEST_F(AttentionViewFixture, InboxLoadFailureShowsTheDecoderTextAndRetries)
{
    service.seedDemo(u"user-1"_qs);
    const QString path = FakeAttentionService::path(u"/inbox"_qs);
    // The answers are given in this order. The first lacks required fields and cannot be decoded;
    // the second is complete as an entry but comes without its item, which is allowed.
    service.http().onSequence(u"GET"_qs, path,
                              {ScriptedReply::json(R"({"items":[{"id":"e"}]})"),
                               ScriptedReply::json(R"({"items":[{"id":"e","attention_item_id":"i","recipient_id":"user-1",)"
                                                   R"("status":"open","created_at":"2025-03-01T08:00:00Z",)"
                                                   R"("updated_at":"2025-03-01T08:00:00Z"}]})")});
    InboxContent view(client, uiContext, clock);
    view.resize(1280, 800);
    // Nothing is counted while the list is on its way.
    EXPECT_TRUE(view.isLoading());
    EXPECT_EQ(view.findChild<QLabel *>(u"attention-inbox-count"_qs)->text(), QString());
    waitLoaded(view);
    ASSERT_TRUE(view.errorText());
    // An answer of the wrong shape reads in the screen's words; the
    // decoder's text goes to the log. A list that failed counts nothing.
    EXPECT_EQ(*view.errorText(), u"An unexpected error occurred."_qs);
    auto *panel = shownWidgets<EmptyState>(&view).value(0);
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->title(), u"Failed to load inbox"_qs);
    EXPECT_EQ(panel->hint(), *view.errorText());
    EXPECT_EQ(view.findChild<QLabel *>(u"attention-inbox-count"_qs)->text(), QString());
    // The button is searched inside the panel, so it is the retry that belongs to the failure
    // message.
    auto *retry = panel->findChild<QPushButton *>(u"attention-retry"_qs);
    ASSERT_TRUE(retry);
    retry->click();
    // This wait relies on the click having put the view into its loading state already; otherwise
    // it would end at once and the old error would still be there.
    waitLoaded(view);
    EXPECT_FALSE(view.errorText());
    EXPECT_EQ(inboxLoads().size(), 2);
    // An entry without its item counts, but takes no row.
    EXPECT_EQ(labelTexts(&view, u"attention-inbox-count"_qs), QStringList{u"1 item"_qs});
    EXPECT_TRUE(shownWidgets<AttentionItemTile>(&view).isEmpty());
    // No empty panel either: the list has an entry, even though that entry has no row to show.
    EXPECT_TRUE(shownWidgets<EmptyState>(view.findChild<QWidget *>(u"attention-inbox-list"_qs)).isEmpty());

}

// A failed acknowledge is handled where it happened: logged and said in the
// item's detail, which stays; it reaches no process-wide handling.
TEST_F(AttentionViewFixture, FailedAcknowledgeIsSaidInTheItemsDetail)
{
    // Declared before the reporter that is given it, so it is destroyed after the reporter.
    testing::FakeHttpService logService;
    halvo_log::ScopedErrorReporter reporter{logService};
    halvo_log::installGlobalErrorHandlers();
    service.seedDemo(u"user-1"_qs);
    InboxContent view(client, uiContext, clock);
    view.resize(1280, 800);
    view.show();
    waitLoaded(view);
    const auto target = view.entries().first();
    view.select(target.id);
    // Set after the list has loaded, and for this item's acknowledge alone; the request is refused
    // with status 410.
    service.http().on(u"POST"_qs, FakeAttentionService::path(u"/items/"_qs + target.attentionItemId + u"/ack"_qs),
                      ScriptedReply::text("gone", 410));
    const int loadsBefore = int(inboxLoads().size());
    // The counter belongs to the whole process and may have grown in earlier tests, so the
    // difference is checked and not the number itself.
    const int uncaughtBefore = halvo_log::uncaughtExceptionsReported();
    // Started without anyone waiting for its result. An exception leaving the task would have no
    // caller to go to and would end up in the process-wide handling, which the unchanged counter
    // rules out.
    halvo_log::runDetached(view.acknowledge());
    ASSERT_TRUE(testing::waitUntil([&] {
        const auto entries = reporter.uploadedEntries();
        return std::any_of(entries.begin(), entries.end(), [](const Json &entry) {
            // Entries without a message count as empty text. The status and the answer's body must
            // both be in the log, while the user reads a plain sentence.
            return entry.value("message", "").find("HalvoAttentionException(410): gone") != std::string::npos;
        });
    }));
    ASSERT_TRUE(testing::waitUntil([&] { return !view.isActing(); }));
    auto *said = view.findChild<QLabel *>(u"attention-detail-failure"_qs);
    ASSERT_TRUE(said && said->isVisible()) << "the failed acknowledge is not said";
    EXPECT_TRUE(halvo_pluggable_ui::isFailureDisplay(said));
    EXPECT_TRUE(said->text().startsWith(u"Could not acknowledge the item."_qs)) << said->text().toStdString();
    EXPECT_EQ(halvo_log::uncaughtExceptionsReported(), uncaughtBefore) << "the failure reached no handler";
    EXPECT_EQ(view.selectedEntryId(), target.id);
    // A failed acknowledge starts no reload: the number of inbox loads is the same as before.
    EXPECT_EQ(int(inboxLoads().size()), loadsBefore);
}

// One view goes through a good load, a successful action, a refused action, a half failed load and
// a recovery. The header's count is compared after each stage.
TEST_F(AttentionViewFixture, AlertsListCriticalThenUrgentAndKeepCountsWhenALoadFails)
{
    for (int i = 0; i < 3; ++i)
        service.addItem(Json{{"urgency", "critical"}, {"subject", "Critical " + std::to_string(i)},
                             {"summary", "Something broke"}, {"category", "infrastructure"},
                             {"created_at", kAttentionNow.addDays(-30).toString(Qt::ISODate).toStdString()}});
    for (int i = 0; i < 2; ++i)
        service.addItem(Json{{"urgency", "urgent"}, {"subject", "Urgent " + std::to_string(i)},
                             {"summary", "Needs a look"},
                             {"created_at", kAttentionNow.addSecs(-7200).toString(Qt::ISODate).toStdString()}});
    // These two must stay out of the list, one for its urgency and one for its status. Seven items
    // are stored, five are shown: three critical and two urgent.
    service.addItem(Json{{"urgency", "important"}, {"subject", "Not listed"}});
    service.addItem(Json{{"urgency", "critical"}, {"status", "resolved"}, {"subject", "Done"}});

    CriticalAlertsContent view(client, clock);
    view.resize(1280, 800);
    view.show();
    waitLoaded(view);
    const auto loads = service.http().requestsTo(u"GET"_qs, FakeAttentionService::path(u"/items"_qs));
    // One request per urgency, the critical one first. The two answers are joined in a single
    // list, which is why one failing load affects the whole view.
    ASSERT_EQ(loads.size(), 2);
    EXPECT_EQ(loads[0].rawQuery, u"status=open&urgency=critical&limit=50"_qs);
    EXPECT_EQ(loads[1].rawQuery, u"status=open&urgency=urgent&limit=50"_qs);
    EXPECT_EQ(view.headerText(), u"5 active alerts"_qs);
    EXPECT_EQ(labelTexts(&view, u"attention-alerts-section"_qs), (QStringList{u"CRITICAL (3)"_qs, u"URGENT (2)"_qs}));
    const QStringList times = labelTexts(&view, u"attention-alert-time"_qs);
    // Cards count days beyond a week, so 30 days read "30d ago" and not a date. The 7200 seconds
    // of the urgent items make "2h ago".
    EXPECT_EQ(times, (QStringList{u"30d ago"_qs, u"30d ago"_qs, u"30d ago"_qs, u"2h ago"_qs, u"2h ago"_qs}));

    const auto cards = shownWidgets<QFrame>(&view, u"attention-alert-card"_qs);
    ASSERT_EQ(cards.size(), 5);
    // Writes a card's buttons as text, adding " (off)" to disabled ones, so that one comparison
    // covers the choice, the order and the state.
    const auto buttonsOf = [](QWidget *card) {
        QStringList out;
        for (auto *button : card->findChildren<QPushButton *>())
            out << button->text() + (button->isEnabled() ? u""_qs : u" (off)"_qs);
        return out;
    };
    // The first card is critical and offers no Snooze; the last one is urgent and shows it
    // disabled.
    EXPECT_EQ(buttonsOf(cards.first()), (QStringList{u"Acknowledge"_qs, u"Resolve"_qs, u"Delegate (off)"_qs}));
    EXPECT_EQ(buttonsOf(cards.last()),
              (QStringList{u"Acknowledge"_qs, u"Snooze (off)"_qs, u"Resolve"_qs, u"Delegate (off)"_qs}));
    ASSERT_TRUE(testing::drainEvents());
    saveAttentionShot(&view, u"attention_alerts_1280.png"_qs);
    view.resize(560, 800);
    ASSERT_TRUE(testing::drainEvents());
    saveAttentionShot(&view, u"attention_alerts_560.png"_qs);

    // Acknowledging a card reloads; the item is no longer open.
    const QString first = view.criticalItems().first().id;
    testing::runTask(view.acknowledge(first));
    EXPECT_FALSE(view.isBusy(first));
    EXPECT_EQ(view.headerText(), u"4 active alerts"_qs);

    // A refused resolve is handled here and said over the list, which stays.
    const QString second = view.criticalItems().first().id;
    // Refuses the resolve of this one alert with status 410; other requests are answered as
    // before.
    service.http().on(u"POST"_qs, FakeAttentionService::path(u"/items/"_qs + second + u"/resolve"_qs),
                      ScriptedReply::text("gone", 410));
    const int uncaughtBefore = halvo_log::uncaughtExceptionsReported();
    testing::runTask(view.resolve(second));
    EXPECT_FALSE(view.isBusy(second));
    EXPECT_EQ(halvo_log::uncaughtExceptionsReported(), uncaughtBefore) << "the failure reached no handler";
    ASSERT_TRUE(halvo_pluggable_ui::MessageBar::current(&view)) << "the failed resolve is not said";
    EXPECT_TRUE(halvo_pluggable_ui::MessageBar::current(&view)->text().startsWith(u"Could not resolve the alert."_qs));
    EXPECT_EQ(view.headerText(), u"4 active alerts"_qs);
    // Removes the scripted refusal so that it does not mix with the answers set up next.
    service.http().clearRoutes();

    // The critical answer arrives, the urgent one fails: the lists are not
    // taken from half a load, and the failure takes their place and count.
    service.http().onHandler(u"GET"_qs, FakeAttentionService::path(u"/items"_qs),
                             [](const testing::RecordedRequest &request) {
                                 // Only the urgent request fails. The critical one succeeds with
                                 // an empty list, so a view that applied it alone would drop the
                                 // critical cards.
                                 if (request.query().queryItemValue(u"urgency"_qs) == u"urgent")
                                     return ScriptedReply::text("down", 503);
                                 return testing::jsonReply(Json{{"items", Json::array()}});
                             });
    view.reload();
    waitLoaded(view);
    EXPECT_EQ(view.errorText(), u"The service is not available right now."_qs);
    // The count is blank and not "0 active alerts", because a failed load says nothing about how
    // many there are.
    EXPECT_EQ(view.headerText(), QString());
    auto *panel = shownWidgets<EmptyState>(&view).value(0);
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->title(), u"Failed to load alerts"_qs);
    // With the scripts gone the service answers from its stored items again. Four alerts return,
    // which also shows that the refused resolve changed nothing there.
    service.http().clearRoutes();
    view.reload();
    waitLoaded(view);
    EXPECT_EQ(view.headerText(), u"4 active alerts"_qs);
}

// An acknowledge or resolve changes the list once: the other cards are kept
// (not made again), the list stays on screen through the reload, and the
// scroll position stays where the user left it.
TEST_F(AttentionViewFixture, AlertsActingOnACardKeepsTheOtherCardsAndTheScrollPosition)
{
    for (int i = 0; i < 30; ++i)
        service.addItem(Json{{"urgency", i < 18 ? "critical" : "urgent"}, {"subject", "Alert " + std::to_string(i)},
                             {"summary", "Needs a look"},
                             {"created_at", kAttentionNow.addSecs(-60 * (i + 1)).toString(Qt::ISODate).toStdString()}});
    CriticalAlertsContent view(client, clock);
    view.resize(1280, 800);
    view.show();
    waitLoaded(view);
    auto *list = view.findChild<QScrollArea *>(u"attention-alerts-list"_qs);
    ASSERT_TRUE(list);
    // The range has to reach well beyond the position set next. With more than 1500 there is room
    // for the list to lose two cards without the bar being forced back from 1000.
    ASSERT_TRUE(testing::waitUntil([&] { return list->verticalScrollBar()->maximum() > 1500; }));
    list->verticalScrollBar()->setValue(1000);
    EXPECT_EQ(view.cardsMade(), 30);

    for (const bool resolve : {false, true}) {
        SCOPED_TRACE(resolve ? "resolve" : "acknowledge");
        // The last card, below the part in view.
        const QString target = view.urgentItems().last().id;
        // Guarded pointers turn null when their widget is deleted. That is how the test tells a
        // card that was kept from one that was replaced by an equal copy.
        QList<QPointer<QFrame>> others;
        QPointer<QFrame> targetCard;
        for (QFrame *card : shownWidgets<QFrame>(&view, u"attention-alert-card"_qs)) {
            // The subjects are numbered and therefore unique, so the accessible name is enough to
            // find the card.
            if (card->accessibleName() == view.urgentItems().last().subject)
                targetCard = card;
            else
                others.append(card);
        }
        ASSERT_TRUE(targetCard);
        const int made = view.cardsMade();

        testing::runTask(resolve ? view.resolve(target) : view.acknowledge(target));
        // Widgets given up with deleteLater live until their delete event is handled. Sending
        // those events now makes the removed card's pointer null before it is checked.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        // No card may be built during the action, although the list was loaded again: removing one
        // card needs no new ones.
        EXPECT_EQ(view.cardsMade(), made);
        EXPECT_FALSE(targetCard);
        for (const auto &card : others) {
            ASSERT_TRUE(card);
            EXPECT_TRUE(card->isVisibleTo(&view));
        }
        EXPECT_EQ(view.findChild<QScrollArea *>(u"attention-alerts-list"_qs), list);
        EXPECT_TRUE(list->isVisibleTo(&view));
        EXPECT_EQ(list->verticalScrollBar()->value(), 1000);
        EXPECT_EQ(shownWidgets<QFrame>(&view, u"attention-alert-card"_qs).size(), others.size());
    }
    // Both actions took an urgent card, so 12 became 10 and the 18 critical ones are untouched.
    EXPECT_EQ(labelTexts(&view, u"attention-alerts-section"_qs), (QStringList{u"CRITICAL (18)"_qs, u"URGENT (10)"_qs}));

    // A changed item gets a card made again; the rest stay.
    service.addItem(Json{{"urgency", "critical"}, {"subject", "New"}, {"summary", "Just in"},
                         {"created_at", kAttentionNow.toString(Qt::ISODate).toStdString()}});
    const int made = view.cardsMade();
    view.reload();
    waitLoaded(view);
    // The new item accounts for the one card made. The total is 19 critical and 10 urgent, 29 in
    // the header.
    EXPECT_EQ(view.cardsMade(), made + 1);
    EXPECT_EQ(view.headerText(), u"29 active alerts"_qs);
}

// No count stands over lists that were not read: none while the first load
// runs, none above its failure.
TEST_F(AttentionViewFixture, AlertsCountNothingThatWasNotRead)
{
    // Both loads get the same refusal, so the view fails without having read either list.
    service.http().on(u"GET"_qs, FakeAttentionService::path(u"/items"_qs), ScriptedReply::text("down", 503));
    CriticalAlertsContent view(client, clock);
    view.show();
    EXPECT_TRUE(view.isLoading());
    // Read while the first load is still running: the label exists already but must be blank, not
    // zero.
    EXPECT_EQ(view.findChild<QLabel *>(u"attention-alerts-count"_qs)->text(), QString());
    waitLoaded(view);
    ASSERT_TRUE(view.errorText());
    EXPECT_EQ(view.findChild<QLabel *>(u"attention-alerts-count"_qs)->text(), QString());
    EXPECT_TRUE(shownWidgets<EmptyState>(&view).value(0));
}

// The service is left empty here, so both loads succeed with nothing in them. Then the header does
// count, with "0 active alerts", unlike after a failed load, where it stays blank.
TEST_F(AttentionViewFixture, AlertsWithNothingOpenSayWhy)
{
    CriticalAlertsContent view(client, clock);
    waitLoaded(view);
    EXPECT_EQ(view.headerText(), u"0 active alerts"_qs);
    auto *panel = view.findChild<EmptyState *>();
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->title(), u"No active alerts"_qs);
}

// Plugins are made on first request and kept. Listing the views makes none: after two listings and
// two requests for the inbox the counter stands at 1.
TEST_F(AttentionViewFixture, ArtefactPluginMakesEachViewPluginOnce)
{
    const auto artefact = AttentionAdminPlugins::asArtefact(client);
    EXPECT_EQ(artefact->artefactId(), u"velmora.infrastructure.halvo_attention"_qs);
    EXPECT_EQ(artefact->pluginsMade(), 0);
    const auto first = artefact->views();
    const auto second = artefact->views();
    EXPECT_EQ(first.keys(), second.keys());
    EXPECT_EQ(first.size(), 8);
    const auto *inbox = artefact->plugin(u"attention-inbox"_qs);
    EXPECT_EQ(artefact->plugin(u"attention-inbox"_qs), inbox);
    EXPECT_EQ(artefact->pluginsMade(), 1);
    // The expected ids with the names shown to the user. The ids also give the routes, for example
    // "/attention-inbox".
    const struct
    {
        const char16_t *id;
        const char16_t *name;
    } expected[] = {{u"attention-inbox", u"Inbox"},         {u"attention-alerts", u"Critical Alerts"},
                    {u"attention-digests", u"Digests"},     {u"attention-preferences", u"Preferences"},
                    {u"attention-availability", u"Availability"}, {u"attention-escalation", u"Escalation"},
                    {u"attention-recipients", u"Recipients"}, {u"attention-audit", u"Audit Trail"}};
    for (const auto &entry : expected) {
        const QString id = QString::fromUtf16(entry.id);
        const auto *plugin = artefact->plugin(id);
        ASSERT_TRUE(plugin);
        EXPECT_EQ(plugin->displayName(), QString::fromUtf16(entry.name));
        const auto items = plugin->navigationItems();
        ASSERT_EQ(items.size(), 1);
        EXPECT_EQ(items.first().route, u"/"_qs + id);
        EXPECT_EQ(items.first().label, plugin->displayName());
        EXPECT_FALSE(items.first().group);
    }
    // The inbox was requested before the loop and again within it, yet the counter ends at eight,
    // one per id.
    EXPECT_EQ(artefact->pluginsMade(), 8);
    // An unknown id gives null and not a new plugin.
    EXPECT_FALSE(artefact->plugin(u"attention-unknown"_qs));
}

// Checks the small widgets without service or fixture, as they take their whole state through
// their constructors.
TEST(AttentionItemViews, BadgesChipsAndButtonsFollowTheirTables)
{
    const UrgencyBadge urgent(UrgencyLevel::urgent, false);
    EXPECT_EQ(urgent.text(), u"URGENT"_qs);
    // The colour is written as alpha, red, green and blue in hexadecimal: 0xFFEF4444 is opaque
    // with red 239, green 68 and blue 68.
    EXPECT_EQ(UrgencyBadge::colorFor(UrgencyLevel::urgent), QColor(0xFFEF4444));
    EXPECT_EQ(UrgencyBadge::colorFor(UrgencyLevel::critical), QColor(0xFFDC2626));
    // With the second argument true the badge shrinks to a dot of 8 by 8 pixels, the form used
    // where there is no room for the word.
    const UrgencyBadge dot(UrgencyLevel::urgent, true);
    EXPECT_EQ(dot.size(), QSize(8, 8));
    EXPECT_EQ(StatusChip(ItemStatus::snoozed).text(), u"Snoozed"_qs);
    EXPECT_EQ(AttentionStyles::statusColor(ItemStatus::acknowledged), QColor(0xFF10B981));
    EXPECT_EQ(AttentionStyles::channelLabel(DeliveryChannel::spokenAlert), u"Voice"_qs);
    EXPECT_EQ(AttentionStyles::channelLabel(DeliveryChannel::googleDocDigest), u"Google Doc"_qs);

    // An empty channel list is valid and simply makes no chips.
    const ChannelChips none({});
    EXPECT_TRUE(none.findChildren<QFrame *>(u"attention-channel-chip"_qs).isEmpty());
    const ChannelChips two({DeliveryChannel::inApp, DeliveryChannel::voipCall});
    QStringList chips;
    for (auto *chip : two.findChildren<QFrame *>(u"attention-channel-chip"_qs))
        chips << chip->accessibleName();
    EXPECT_EQ(chips, (QStringList{u"In-App"_qs, u"VoIP"_qs}));

    struct Case
    {
        bool showSnooze;
        QStringList expected;
    };
    // Just the acknowledge action is supplied below, so Resolve is shown disabled. Whether Snooze
    // appears depends on the flag, and when it does it is disabled as well.
    const Case cases[] = {
        {true, {u"Acknowledge"_qs, u"Snooze (off)"_qs, u"Resolve (off)"_qs, u"Delegate (off)"_qs}},
        {false, {u"Acknowledge"_qs, u"Resolve (off)"_qs, u"Delegate (off)"_qs}},
    };
    for (const Case &c : cases) {
        int acknowledged = 0;
        AttentionActionButtons::Actions actions;
        // The counter is captured by reference and is declared before the buttons, so it is still
        // there for as long as they can call it.
        actions.onAcknowledge = [&acknowledged] { ++acknowledged; };
        AttentionActionButtons buttons(actions, c.showSnooze, false);
        QStringList shown;
        for (auto *button : buttons.findChildren<QPushButton *>())
            shown << button->text() + (button->isEnabled() ? u""_qs : u" (off)"_qs);
        EXPECT_EQ(shown, c.expected);
        buttons.findChild<QPushButton *>(u"attention-acknowledge"_qs)->click();
        EXPECT_EQ(acknowledged, 1);
    }
    // While busy, the marker takes the place of the whole row of buttons, even though Snooze was
    // asked for. Nothing is left to press a second time.
    const AttentionActionButtons busy({}, true, true);
    EXPECT_TRUE(busy.findChildren<QPushButton *>().isEmpty());
    EXPECT_TRUE(busy.findChild<QWidget *>(u"attention-actions-busy"_qs));
}
