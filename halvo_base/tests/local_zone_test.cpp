#include "halvo_base/time/local_zone.h"
#include "halvo_base/time/timestamps.h"
#include "testing/scoped_time_zone.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace halvo_base;
using namespace std::chrono_literals;

TEST(LocalZoneCache, LooksTheZoneUpAgainOnlyWhenItsSettingsChange)
{
    QByteArray variable = "Europe/Berlin";
    QByteArray files = "inode-1";
    int fileChecks = 0;
    LocalZoneCache::Source source;
    source.variable = [&] { return variable; };
    source.files = [&] {
        ++fileChecks;
        return files;
    };
    source.lookup = [&] { return QTimeZone(variable); };

    // Files are checked once per interval; the variable on every use.
    LocalZoneCache slow(source, 1h);
    for (int i = 0; i < 1000; ++i)
        EXPECT_EQ(slow.zone().id(), "Europe/Berlin");
    EXPECT_EQ(slow.lookups(), 1u);
    EXPECT_EQ(fileChecks, 1);
    variable = "Asia/Tokyo";
    EXPECT_EQ(slow.zone().id(), "Asia/Tokyo");
    EXPECT_EQ(slow.lookups(), 2u);
    files = "inode-2"; // not seen before the interval is over
    slow.zone();
    EXPECT_EQ(slow.lookups(), 2u);

    LocalZoneCache eager(source, 0ms);
    eager.zone();
    eager.zone();
    EXPECT_EQ(eager.lookups(), 1u);
    files = "inode-3";
    eager.zone();
    EXPECT_EQ(eager.lookups(), 2u);
}

TEST(LocalZone, ManyLocalTimesShareOneLookupAndFollowAChangedZone)
{
    const testing::ScopedTimeZone berlin("Europe/Berlin");
    const QDateTime summerNoonUtc(QDate(2024, 5, 1), QTime(10, 0), Qt::UTC);
    localZone();
    const quint64 before = localZoneLookups();
    for (int i = 0; i < 10000; ++i) {
        const auto parsed = parseTimestamp(u"2024-05-01T12:00:00.250"_qs, ZonelessAs::Local);
        ASSERT_TRUE(parsed);
        ASSERT_EQ(parsed->toMSecsSinceEpoch(), summerNoonUtc.toMSecsSinceEpoch() + 250);
        ASSERT_EQ(formatLocalIso(*parsed), u"2024-05-01T12:00:00.250"_qs);
    }
    EXPECT_LE(localZoneLookups() - before, 1u);
    EXPECT_EQ(toLocalZone(summerNoonUtc).timeZone().id(), "Europe/Berlin");
    EXPECT_TRUE(isLocalZone(toLocalZone(summerNoonUtc)));
    EXPECT_FALSE(isLocalZone(summerNoonUtc));

    const testing::ScopedTimeZone tokyo("Asia/Tokyo");
    EXPECT_EQ(formatLocalIso(summerNoonUtc), u"2024-05-01T19:00:00.000"_qs);
    EXPECT_EQ(parseTimestamp(u"2024-05-01T19:00:00"_qs, ZonelessAs::Local), summerNoonUtc);
}
