/*
 * Checks how a creation time reads in the tile, the card and the detail. The current time is
 * passed in, so the results do not hang on the machine's clock. Tile and card agree below one
 * week; from there the tile gives a date while the card goes on counting days.
 */
#include "attention_admin/models/attention_time_texts.h"

#include <gtest/gtest.h>

using namespace attention_admin;

TEST(AttentionTimeTexts, TileAndCardAgreeBelowAWeekAndPartAfter)
{
    const QDateTime now(QDate(2025, 3, 12), QTime(12, 0), Qt::UTC);
    struct Case
    {
        qint64 secondsAgo;
        const char *tile;
        const char *card;
    };
    // The ages sit on both sides of a change of unit: 59 seconds is still "just now", 60 is "1m
    // ago". Seven days before 12 March is 5 March.
    const Case cases[] = {
        {-3600, "just now", "just now"}, // in the future
        {59, "just now", "just now"},
        {60, "1m ago", "1m ago"},
        {59 * 60 + 59, "59m ago", "59m ago"},
        {3600, "1h ago", "1h ago"},
        {23 * 3600 + 59 * 60, "23h ago", "23h ago"},
        {24 * 3600, "1d ago", "1d ago"},
        {6 * 86400 + 23 * 3600, "6d ago", "6d ago"},
        {7 * 86400, "5.3.2025", "7d ago"},
        {30 * 86400, "10.2.2025", "30d ago"},
    };
    for (const Case &c : cases) {
        const QDateTime created = now.addSecs(-c.secondsAgo);
        EXPECT_EQ(attentionTileTime(created, now), QString::fromLatin1(c.tile)) << c.secondsAgo;
        EXPECT_EQ(attentionCardTime(created, now), QString::fromLatin1(c.card)) << c.secondsAgo;
    }
}

TEST(AttentionTimeTexts, DatesAreTakenFromTheTimeAsRead)
{
    // 23:30 UTC is already the next day in Zurich; the UTC date is shown.
    const QDateTime created(QDate(2025, 3, 4), QTime(23, 30), Qt::UTC);
    EXPECT_EQ(attentionTileTime(created, created.addDays(8)), u"4.3.2025"_qs);
    EXPECT_EQ(attentionDetailTime(created), u"04.03.2025 23:30"_qs);
    EXPECT_EQ(attentionDetailTime(QDateTime(QDate(987, 1, 2), QTime(3, 4), Qt::UTC)), u"02.01.0987 03:04"_qs);
}
