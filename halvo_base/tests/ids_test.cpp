#include "halvo_base/ids/ids.h"

#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>

using namespace halvo_base;

TEST(Ids, RandomStringsHaveTheirFormAndDiffer)
{
    const QRegularExpression base36(u"^[0-9a-z]{7}$"_qs);
    QSet<QString> seen;
    for (int i = 0; i < 200; ++i) {
        const QString id = randomBase36(7);
        EXPECT_TRUE(base36.match(id).hasMatch()) << id.toStdString();
        seen.insert(id);
    }
    EXPECT_GT(seen.size(), 195);

    const QRegularExpression uuid(u"^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"_qs);
    EXPECT_TRUE(uuid.match(uuidV4()).hasMatch());
    EXPECT_NE(uuidV4(), uuidV4());
    EXPECT_EQ(secureRandomBytes(32).size(), 32);
}

#include "halvo_base/text/secret_summary.h"

TEST(SecretSummary, NamesPresenceAndLengthOnly)
{
    EXPECT_EQ(halvo_base::secretSummary(QString()), u"absent");
    const QString summary = halvo_base::secretSummary(u"sk-abcdef"_qs);
    EXPECT_EQ(summary, u"present (9 chars)");
    EXPECT_FALSE(summary.contains(u"abc"));
}

#include "halvo_base/text/count_text.h"

TEST(CountText, OneTakesTheSingularEveryOtherCountThePlural)
{
    const struct
    {
        qint64 count;
        const char *text;
    } cases[] = {{0, "0 policies"}, {1, "1 policy"}, {2, "2 policies"}, {-1, "-1 policies"}, {11, "11 policies"}};
    for (const auto &c : cases)
        EXPECT_EQ(halvo_base::countText(c.count, u"policy", u"policies"), QString::fromLatin1(c.text));
}

// A list's count stands only over a list that was read.
TEST(CountText, AListCountsOnlyWhatWasRead)
{
    const struct
    {
        qint64 count;
        bool everRead;
        bool failed;
        const char *text;
    } cases[] = {
        {0, false, false, ""},           // the first load still runs
        {0, false, true, ""},            // the first load failed
        {3, true, true, ""},             // a reload failed beside an earlier read
        {0, true, false, "0 policies"},  // read, and empty
        {1, true, false, "1 policy"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(halvo_base::listCountText(c.count, u"policy", u"policies", c.everRead, c.failed),
                  QString::fromLatin1(c.text));
}
