#include "halvo_base/time/clock.h"
#include "halvo_base/time/local_zone.h"
#include "halvo_base/time/timestamps.h"
#include "testing/scoped_time_zone.h"

#include <QTimeZone>
#include <time.h>
#include <gtest/gtest.h>

using namespace halvo_base;

TEST(Timestamps, ParsesTheFormsServicesWrite)
{
    struct Case
    {
        const char *text;
        ZonelessAs zoneless;
        qint64 utcMsecs; // expected instant; -1: local wall time 2024-05-01 10:00:00
    };
    const qint64 utc10 = QDateTime(QDate(2024, 5, 1), QTime(10, 0), Qt::UTC).toMSecsSinceEpoch();
    const Case cases[] = {
        {"2024-05-01T10:00:00Z", ZonelessAs::Local, utc10},
        {"2024-05-01T10:00:00.000Z", ZonelessAs::Local, utc10},
        {"2024-05-01T10:00:00.123456Z", ZonelessAs::Local, utc10 + 123},
        {"2024-05-01T12:00:00+02:00", ZonelessAs::Local, utc10},
        {"2024-05-01T12:00:00+0200", ZonelessAs::Local, utc10},
        {"2024-05-01T07:30:00-02:30", ZonelessAs::Local, utc10},
        {"2024-05-01 10:00:00", ZonelessAs::Utc, utc10},
        {"2024-05-01T10:00:00", ZonelessAs::Utc, utc10},
        {"2024-05-01T10:00:00", ZonelessAs::Local, -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        const auto parsed = parseTimestamp(QString::fromLatin1(c.text), c.zoneless);
        ASSERT_TRUE(parsed.has_value());
        if (c.utcMsecs >= 0) {
            EXPECT_EQ(parsed->toMSecsSinceEpoch(), c.utcMsecs);
        } else {
            EXPECT_TRUE(halvo_base::isLocalZone(*parsed));
            EXPECT_EQ(parsed->time(), QTime(10, 0));
        }
    }
    EXPECT_EQ(parseTimestamp(u"2024-05-01"_qs, ZonelessAs::Utc)->time(), QTime(0, 0));
}

TEST(Timestamps, RejectsMalformedText)
{
    for (const char *text : {"", "yesterday", "2024-13-01T00:00:00Z", "2024-02-30", "2024-05-01T25:00:00",
                             "2024-05-01T10:00:00+25:00", "12:00",
                             // Offsets beyond what a time zone holds give none, never an invalid time.
                             "2024-05-01T10:00:00+21:00", "2024-05-01T10:00:00-14:01", "2024-05-01+21:00",
                             "2024-05-01 -23:59", "2024-05-01T10:00:00+1460"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(parseTimestamp(QString::fromLatin1(text), ZonelessAs::Utc).has_value());
    }
    // The widest offsets in use still read.
    const qint64 utc10 = QDateTime(QDate(2024, 5, 1), QTime(10, 0), Qt::UTC).toMSecsSinceEpoch();
    EXPECT_EQ(parseTimestamp(u"2024-05-02T00:00:00+14:00"_qs, ZonelessAs::Utc)->toMSecsSinceEpoch(), utc10);
    EXPECT_EQ(parseTimestamp(u"2024-04-30T22:00:00-12:00"_qs, ZonelessAs::Utc)->toMSecsSinceEpoch(), utc10);
    const auto dateOnly = parseTimestamp(u"2024-05-01+02:00"_qs, ZonelessAs::Utc);
    ASSERT_TRUE(dateOnly.has_value());
    EXPECT_TRUE(dateOnly->isValid());
}

TEST(Timestamps, FormatsUtcAndLocalRoundTrip)
{
    const QDateTime t(QDate(2024, 5, 1), QTime(8, 0, 0, 5), Qt::UTC);
    EXPECT_EQ(formatUtcIso(t), u"2024-05-01T08:00:00.005Z");
    const QString local = formatLocalIso(t);
    EXPECT_FALSE(local.endsWith(u'Z'));
    EXPECT_EQ(parseTimestamp(local, ZonelessAs::Local)->toMSecsSinceEpoch(), t.toMSecsSinceEpoch());
}

TEST(Clock, ManualClockMovesOnlyWhenTold)
{
    ManualClock clock(QDateTime(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC));
    const auto start = clock.nowMsecsSinceEpoch();
    clock.advanceSecs(5);
    clock.advanceMsecs(250);
    EXPECT_EQ(clock.nowMsecsSinceEpoch() - start, 5250);
    EXPECT_GT(SystemClock::instance().now().date().year(), 2000);
}

using testing::ScopedTimeZone;

TEST(Timestamps, ZonelessTimeInTheDaylightSavingGapIsStillATime)
{
    const ScopedTimeZone berlin("Europe/Berlin");
    // Clocks go from 02:00 to 03:00 on 2026-03-29; from 03:00 back to 02:00
    // on 2026-10-25 (there 02:30 exists twice).
    const auto gap = parseTimestamp(u"2026-03-29T02:30:00"_qs, ZonelessAs::Local);
    ASSERT_TRUE(gap.has_value());
    ASSERT_TRUE(gap->isValid());
    EXPECT_EQ(formatUtcIso(*gap), u"2026-03-29T01:30:00.000Z");
    EXPECT_EQ(formatLocalIso(*gap), u"2026-03-29T03:30:00.000");

    const auto before = parseTimestamp(u"2026-03-29T01:59:59"_qs, ZonelessAs::Local);
    EXPECT_EQ(formatUtcIso(*before), u"2026-03-29T00:59:59.000Z");
    const auto after = parseTimestamp(u"2026-03-29T03:00:00"_qs, ZonelessAs::Local);
    EXPECT_EQ(formatUtcIso(*after), u"2026-03-29T01:00:00.000Z");
    const auto repeated = parseTimestamp(u"2026-10-25T02:30:00"_qs, ZonelessAs::Local);
    ASSERT_TRUE(repeated && repeated->isValid());
}

TEST(Timestamps, AGivenZoneReadsZonelessTimesAndNothingElse)
{
    // The process runs in UTC; the zone handed in is Berlin's.
    const ScopedTimeZone utc("UTC");
    const QTimeZone berlin("Europe/Berlin");
    struct Case
    {
        const char *text;
        ZonelessAs zoneless;
        const char *utc;
    };
    const Case cases[] = {
        {"2024-05-01T10:00:00", ZonelessAs::Local, "2024-05-01T08:00:00.000Z"},
        {"2026-03-29T02:30:00", ZonelessAs::Local, "2026-03-29T01:30:00.000Z"}, // in the daylight saving gap
        {"2024-05-01T10:00:00Z", ZonelessAs::Local, "2024-05-01T10:00:00.000Z"},
        {"2024-05-01T12:00:00+02:00", ZonelessAs::Local, "2024-05-01T10:00:00.000Z"},
        {"2024-05-01T10:00:00", ZonelessAs::Utc, "2024-05-01T10:00:00.000Z"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        const auto parsed = parseTimestamp(QString::fromLatin1(c.text), c.zoneless, berlin);
        ASSERT_TRUE(parsed && parsed->isValid());
        EXPECT_EQ(formatUtcIso(*parsed), QString::fromLatin1(c.utc));
    }
    EXPECT_EQ(parseTimestamp(u"2024-05-01T10:00:00"_qs, ZonelessAs::Local, berlin)->timeZone(), berlin);
    EXPECT_FALSE(parseTimestamp(u"2024-13-01T10:00:00"_qs, ZonelessAs::Local, berlin));
}
