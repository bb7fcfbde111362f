/*
 * Checks chat widgets that show passing time against a ManualClock, so that the expected times are
 * exact. A test moves the clock, then polls with waitUntil() until the widget has caught up, since
 * the change need not show at once. States that hold from construction on are checked directly.
 */
#include "halvo_pluggable_ui/views/chat/chat_working_bubble.h"
#include "halvo_pluggable_ui/views/chat/collapsible_bubble_content.h"
#include "halvo_pluggable_ui/views/chat/delivery_receipt.h"

#include "halvo_base/time/timestamps.h"
#include "testing/run_task.h"

#include <QToolButton>
#include <gtest/gtest.h>

using namespace halvo_pluggable_ui;
using halvo_base::Json;

TEST(ChatWorkingBubble, CountsTheRunningTimeFromTheClock)
{
    const QDateTime now(QDate(2024, 5, 1), QTime(10, 0), Qt::LocalTime);
    halvo_base::ManualClock clock(now);
    // The start in the metadata wins over the time passed beside it, 600 s back, which would give
    // 10:00.
    const Json metadata{{"started_at", halvo_base::toStdString(halvo_base::formatLocalIso(now.addSecs(-42)))}};

    ChatWorkingBubble bubble(u"  "_qs, now.addSecs(-600), metadata, clock);
    EXPECT_EQ(bubble.elapsedText(), u"Verarbeite… · läuft seit 0:42");
    clock.advanceSecs(1);
    ASSERT_TRUE(testing::waitUntil([&] { return bubble.elapsedText().endsWith(u"0:43"); }, std::chrono::seconds(3)));

    // A newer version with progress text and a start that is not a date.
    bubble.setWorking(u"Baue **Image**"_qs, now.addSecs(-185 + 1), Json{{"started_at", "bald"}});
    // "bald" does not parse, so the passed time counts: 184 s before now plus the 1 s the clock
    // advanced is 185 s, or 3:05.
    EXPECT_EQ(bubble.elapsedText(), u"läuft seit 3:05");
}

TEST(ChatWorkingBubble, LongProgressTextsFold)
{
    const QDateTime now(QDate(2024, 5, 1), QTime(10, 0), Qt::LocalTime);
    halvo_base::ManualClock clock(now);
    QStringList lines;
    for (int i = 1; i <= 30; ++i)
        lines.append(u"Schritt %1"_qs.arg(i));
    ChatWorkingBubble bubble(lines.join(u'\n'), now, Json::object(), clock);
    auto *content = bubble.findChild<CollapsibleBubbleContent *>();
    ASSERT_NE(content, nullptr);
    EXPECT_EQ(content->shownText(), lines.mid(0, 20).join(u'\n'));
    auto *toggle = bubble.findChild<QToolButton *>(u"collapsibleToggle"_qs);
    ASSERT_NE(toggle, nullptr);
    // The bubble is never shown, so isVisible() would be false here even for a toggle that is
    // offered.
    EXPECT_FALSE(toggle->isHidden());
    EXPECT_EQ(bubble.elapsedText(), u"läuft seit 0:00");
}

TEST(DeliveryReceipt, WarnsAfterThirtySecondsUnlessDelivered)
{
    const QDateTime sent = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000);
    // 200 ms short of the thirty seconds, so the short advance below makes the warning due.
    halvo_base::ManualClock clock(sent.addMSecs(29'800));
    DeliveryReceipt late(sent, std::nullopt, clock);
    EXPECT_EQ(late.state(), DeliveryReceiptState::Waiting);
    EXPECT_TRUE(late.warningPending());
    clock.advanceMsecs(200);
    ASSERT_TRUE(testing::waitUntil([&] { return late.state() == DeliveryReceiptState::Overdue; }));
    EXPECT_EQ(late.toolTip(), u"Noch nicht zugestellt");
    EXPECT_FALSE(late.warningPending());

    // Back to 25 s after sending, so this receipt starts inside the limit; the later advance to 85
    // s must not make it overdue.
    clock.set(sent.addSecs(25));
    DeliveryReceipt delivered(sent, std::nullopt, clock);
    delivered.setDeliveredAt(sent.addSecs(26));
    clock.advanceSecs(60);
    EXPECT_EQ(delivered.state(), DeliveryReceiptState::Delivered);
    EXPECT_FALSE(delivered.warningPending());

    // The clock still stands at 85 s, so this one is overdue from the start, with no warning left
    // to wait for.
    DeliveryReceipt old(sent, std::nullopt, clock);
    EXPECT_EQ(old.state(), DeliveryReceiptState::Overdue);
    EXPECT_FALSE(old.warningPending());

    EXPECT_EQ(PendingRfvHeader(1).text(), u"1 offene Frage");
    EXPECT_EQ(PendingRfvHeader(3).text(), u"3 offene Fragen");
}
