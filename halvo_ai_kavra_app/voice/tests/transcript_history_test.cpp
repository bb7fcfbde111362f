/*
 * Checks TranscriptHistoryService, which keeps sent transcripts and the ids of spoken summaries as
 * values in a preferences store. The store is the only state its instances share, so the tests
 * write through one instance and read through another, or look at the stored value directly. Both
 * lists run newest first and drop their oldest items at a limit. The remaining tests cover the
 * JSON form of an entry, damaged stored data and the separation of users.
 */
#include "halvo_ai_kavra_app/coordinator/services/transcript_history_service.h"
#include "halvo_ai_kavra_app/coordinator/tests/core_test_support.h"
#include "platform/linux/settings_preferences.h"
#include "testing/temp_preferences.h"

#include <gtest/gtest.h>

using halvo_ai_kavra_app::TranscriptEntry;
using halvo_ai_kavra_app::TranscriptHistoryService;
using halvo_base::Json;
using kavra_app_tests::withEvent;
using testing::FakeHttpService;

namespace {

// The time is fixed, so two entries built from the same arguments compare equal and the JSON text
// is predictable. Machine, session and window stay unset.
TranscriptEntry entry(const QString &id, const QString &text = u"text"_qs)
{
    TranscriptEntry e;
    e.id = id;
    e.at = QDateTime(QDate(2024, 5, 1), QTime(10, 0, 0));
    e.text = text;
    return e;
}

} // namespace

// With 201 records the limit is passed by one: "1" falls out, "201" leads and "2" is last. The
// comparison of a whole entry shows that the fields survive storing and reading.
TEST(TranscriptHistory, KeepsThe200NewestEntriesNewestFirst)
{
    auto preferences = std::make_shared<platform::FakePreferences>();
    TranscriptHistoryService history(preferences);
    for (int i = 1; i <= 201; ++i)
        history.record(entry(QString::number(i)));
    // Another instance sees the same list: nothing is held in memory.
    const auto entries = TranscriptHistoryService(preferences).getAll();
    ASSERT_EQ(entries.size(), 200);
    EXPECT_EQ(entries.first().id, u"201"_qs);
    EXPECT_EQ(entries.last().id, u"2"_qs);
    EXPECT_EQ(entries.first(), entry(u"201"_qs));
    history.clear();
    EXPECT_TRUE(history.getAll().isEmpty());
}

TEST(TranscriptHistory, EntriesWriteOnlyTheFieldsTheyHaveAndNameTheirReceiver)
{
    // Comparing the text fixes the field order too, and shows that unset fields are left out, not
    // written as null.
    EXPECT_EQ(entry(u"1"_qs).toJson().dump(), R"({"id":"1","at":"2024-05-01T10:00:00.000","text":"text"})");

    struct Case
    {
        std::optional<QString> machine, session, window;
        QString label;
    };
    // The most specific receiver wins. Without a machine the label is "coordinator" even if a
    // window is set, a machine without a session hides the window, and a session replaces the
    // machine name, with the window appended if there is one.
    const std::vector<Case> cases = {
        {std::nullopt, std::nullopt, u"main"_qs, u"coordinator"_qs},
        {u"talvik"_qs, std::nullopt, u"main"_qs, u"talvik"_qs},
        {u"talvik"_qs, u"dev"_qs, u"editor"_qs, u"dev:editor"_qs},
        {u"talvik"_qs, u"dev"_qs, std::nullopt, u"dev"_qs},
    };
    for (const auto &c : cases) {
        TranscriptEntry e = entry(u"1"_qs);
        e.machine = c.machine;
        e.session = c.session;
        e.window = c.window;
        EXPECT_EQ(e.receiverLabel(), c.label);
        EXPECT_EQ(TranscriptEntry::fromJson(e.toJson()), e);
    }
}

TEST(TranscriptHistory, AnUnreadableEntryIsSkippedAndTheRestSurvivesTheNextRecord)
{
    FakeHttpService log;
    halvo_log::ScopedErrorReporter reporter(log);
    auto preferences = std::make_shared<platform::FakePreferences>();
    // Of the four stored entries, "broken" has no text and "bad-time" has a time that cannot be
    // parsed. The two readable ones stand around them, so reading must go on after a bad entry.
    preferences->setValue(QString::fromLatin1(TranscriptHistoryService::kHistoryKey),
                          QString::fromUtf8(R"([{"id":"2","at":"2024-05-01T10:00:00","text":"neu"},)"
                                            R"({"id":"broken","at":"2024-05-01T09:00:00"},)"
                                            R"({"id":"bad-time","at":"gestern","text":"x"},)"
                                            R"({"id":"1","at":"2024-04-30T10:00:00","text":"alt","machine":"talvik"}])"));
    TranscriptHistoryService history(preferences);
    const auto entries = history.getAll();
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries.at(0).text, u"neu"_qs);
    EXPECT_EQ(entries.at(1).machine, u"talvik"_qs);

    // The new entry goes in front of the readable ones, giving 3, 2, 1. Were the whole list given
    // up over one bad entry, this write would lose the old history.
    history.record(entry(u"3"_qs));
    const auto after = history.getAll();
    ASSERT_EQ(after.size(), 3);
    EXPECT_EQ(after.at(0).id, u"3"_qs);
    EXPECT_EQ(after.at(2).id, u"1"_qs);

    const auto skips = withEvent(reporter.uploadedEntries(), "unreadable_entries_skipped");
    // Two reads and a record lead to a single report, which carries the number of skipped entries.
    ASSERT_EQ(skips.size(), 1);
    EXPECT_EQ(skips.at(0).at("extra").at("skipped"), 2);

    // A value that is no list at all reads as empty and is replaced by the next record.
    preferences->setValue(QString::fromLatin1(TranscriptHistoryService::kHistoryKey), u"{kaputt"_qs);
    EXPECT_TRUE(history.getAll().isEmpty());
    history.record(entry(u"4"_qs));
    EXPECT_EQ(history.getAll().size(), 1);
}

// Marking "a" again neither adds it twice nor moves it to the front, so the list stays b, a. The
// 501 further ids make 503 in total; the oldest three, "a", "b" and "id-0", are dropped.
TEST(TranscriptHistory, SpokenSummariesAreMarkedOnceAndKeepThe500Newest)
{
    auto preferences = std::make_shared<platform::FakePreferences>();
    TranscriptHistoryService history(preferences);
    history.markSummarySpoken(u"a"_qs);
    history.markSummarySpoken(u"b"_qs);
    history.markSummarySpoken(u"a"_qs);
    const QString key = QString::fromLatin1(TranscriptHistoryService::kSpokenKey);
    // The stored list is read directly because the service returns a set, which has no order.
    EXPECT_EQ(preferences->value(key).toStringList(), QStringList({u"b"_qs, u"a"_qs}));

    for (int i = 0; i < 501; ++i)
        history.markSummarySpoken(u"id-"_qs + QString::number(i));
    const QStringList ids = preferences->value(key).toStringList();
    ASSERT_EQ(ids.size(), 500);
    EXPECT_EQ(ids.first(), u"id-500"_qs);
    EXPECT_EQ(ids.last(), u"id-1"_qs);
    EXPECT_TRUE(history.getSpokenSummaryIds().contains(u"id-250"_qs));
    EXPECT_FALSE(history.getSpokenSummaryIds().contains(u"a"_qs));
}

// What one user sent is not shown to the next user of the machine, whatever
// the ids hold ("/" and "\\" too), in the settings file as it is and in the
// in-memory one, across a restart; the machine's history goes to nobody
// unasked.
TEST(TranscriptHistory, EachUserHasTheirOwn)
{
    // Most of these ids differ only in their slashes. They would meet on one key in a store that
    // folds repeated, trailing or backward slashes.
    const QStringList users{u"ana"_qs, u"a/b"_qs, u"a\\b"_qs, u"a//b"_qs, u"a"_qs, u"a/"_qs};
    testing::TempFolder dir;
    const QString file = dir.file(u"prefs.ini"_qs);
    auto fake = std::make_shared<platform::FakePreferences>();
    auto real = std::make_shared<platform::SettingsPreferences>(file);
    for (const std::shared_ptr<platform::Preferences> &preferences :
         std::initializer_list<std::shared_ptr<platform::Preferences>>{fake, real}) {
        TranscriptHistoryService machine(preferences);
        // Recorded before any user appears, so a user who inherited the machine's history would
        // fail the check for an empty list.
        machine.record(entry(u"earlier"_qs));
        for (const QString &user : users) {
            TranscriptHistoryService own(preferences, user);
            // Each user is checked before their own first record but after the earlier users wrote
            // theirs, so a shared key shows up here.
            EXPECT_TRUE(own.getAll().isEmpty()) << user.toStdString();
            own.record(entry(user));
            own.markSummarySpoken(u"thread-"_qs + user);
        }
    }
    // The values are written out and the first store is released before a second one opens the
    // same file, so what follows is read from disk. The fake simply lives on.
    real->sync();
    real.reset();
    const auto again = std::make_shared<platform::SettingsPreferences>(file);
    for (const std::shared_ptr<platform::Preferences> &preferences :
         std::initializer_list<std::shared_ptr<platform::Preferences>>{fake, again}) {
        for (const QString &user : users) {
            TranscriptHistoryService own(preferences, user);
            const auto entries = own.getAll();
            // Exactly one entry with the user's own id means that no later user added to this
            // history or overwrote it.
            ASSERT_EQ(entries.size(), 1) << user.toStdString();
            EXPECT_EQ(entries.first().id, user);
            EXPECT_EQ(own.getSpokenSummaryIds(), QSet<QString>({u"thread-"_qs + user}));
        }
        EXPECT_EQ(TranscriptHistoryService(preferences).getAll().first().id, u"earlier"_qs);
    }
}
