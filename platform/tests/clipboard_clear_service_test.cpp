/*
 * Checks the timed clearing of copied secrets against a clock moved by hand. The service writes
 * into a recording clipboard, whose text, mark and count of clearings are then compared. Time
 * passes in two steps: the manual clock is advanced first, then the event loop runs for a moment
 * so that the service's 2 ms tick can see the new time. Without the second step a check would look
 * at the clipboard before the service had a chance to act.
 */
#include "platform/interfaces/clipboard.h"
#include "platform/interfaces/clipboard_clear_service.h"
#include "testing/run_task.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

using platform::ClipboardClearService;

namespace {

// Tells the two ways of writing apart: an empty setText counts as a clearing, and `secret` shows
// whether the last write came through setSecretText.
class CountingClipboard final : public platform::Clipboard
{
public:
    QString text() const override { return m_text; }
    void setText(const QString &text) override
    {
        m_text = text;
        secret = false;
        if (text.isEmpty())
            ++clears;
    }
    void setSecretText(const QString &text) override
    {
        m_text = text;
        secret = true;
    }
    int clears = 0;
    bool secret = false;

private:
    QString m_text;
};

} // namespace

TEST(ClipboardClearServiceTest, ClearsOnceAfterTheLastCopyAndLeavesOtherTextsAlone)
{
    halvo_base::ManualClock clock{QDateTime(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC)};
    auto clipboard = std::make_shared<CountingClipboard>();
    // 30 ms of real time leaves room for about fifteen ticks, so a clearing that comes too early
    // has happened before the checks that expect none.
    const auto settle = [] { testing::letTimePass(std::chrono::milliseconds(30)); };
    {
        // The service outlives whatever view asked it to copy.
        ClipboardClearService service(clipboard, {.clock = &clock, .tick = std::chrono::milliseconds(2)});
        service.copySecret(u"first secret"_qs);
        clock.advanceSecs(20);
        settle();
        service.copySecret(u"second secret"_qs);
        EXPECT_EQ(clipboard->text(), u"second secret"_qs);
        // Marked, so that clipboard managers keep it out of their history.
        EXPECT_TRUE(clipboard->secret);
        // Now 29 s after the second copy. A deadline still counted from the first would have
        // passed at 30 s; the new one falls due with the next second.
        clock.advanceSecs(29);
        settle();
        EXPECT_EQ(clipboard->text(), u"second secret"_qs); // 49 s after the first copy
        EXPECT_EQ(clipboard->clears, 0);
        clock.advanceSecs(1);
        EXPECT_TRUE(testing::waitUntil([&] { return clipboard->clears == 1; }));
        EXPECT_EQ(clipboard->text(), QString());
        clock.advanceSecs(60);
        settle();
        EXPECT_EQ(clipboard->clears, 1);
        EXPECT_FALSE(service.clearDeadline());

        // Someone else copied meanwhile: their text stays.
        service.copySecret(u"third secret"_qs);
        clipboard->setText(u"meeting notes"_qs);
        // The deadline passes without a clearing to wait for, so the wait is for clearDeadline()
        // to become empty.
        clock.advanceSecs(31);
        EXPECT_TRUE(testing::waitUntil([&] { return !service.clearDeadline(); }));
        EXPECT_EQ(clipboard->text(), u"meeting notes"_qs);
        EXPECT_EQ(clipboard->clears, 1);
    }
}

TEST(ClipboardClearServiceTest, AClearingStillPendingAtTheEndIsCarriedOut)
{
    halvo_base::ManualClock clock{QDateTime(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC)};
    auto clipboard = std::make_shared<CountingClipboard>();
    const struct
    {
        const char *name;
        bool quit; // the application quits; else the service goes
        bool copiedOver;
    } cases[] = {
        {"application quits", true, false},
        {"service goes", false, false},
        {"application quits after another copy", true, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The clipboard serves all three cases, so its count starts again from zero.
        clipboard->clears = 0;
        auto service = std::make_unique<ClipboardClearService>(
            clipboard, ClipboardClearService::Options{.clock = &clock, .tick = std::chrono::milliseconds(2)});
        service->copySecret(u"secret"_qs);
        if (c.copiedOver)
            clipboard->setText(u"meeting notes"_qs);
        // Emitting aboutToQuit by name runs what is connected to it while the application stays up
        // for the next case.
        if (c.quit)
            QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit");
        else
            service.reset();
        EXPECT_EQ(clipboard->text(), c.copiedOver ? u"meeting notes"_qs : QString());
        EXPECT_EQ(clipboard->clears, c.copiedOver ? 0 : 1);
        if (service)
            EXPECT_FALSE(service->clearDeadline());
        // After a quit the service still exists, and its destructor must find nothing pending.
        // Where the service went already, the pointer is null and this does nothing.
        service.reset();
        EXPECT_EQ(clipboard->clears, c.copiedOver ? 0 : 1); // not twice
    }
}
