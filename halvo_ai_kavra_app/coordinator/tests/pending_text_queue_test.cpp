/*
 * Checks a queue of texts waiting to be submitted, which is kept as a JSON list in the preferences
 * under a key for each user. The fixture holds the preferences, a manual clock and the current
 * user id, and its queue() builds and loads the service on first use, so data that the first load
 * should find has to be stored before. The service asks for the user through a callback and so
 * sees a later change of userId. Tests compare the list in memory with the stored JSON, since a
 * change has to reach both.
 */
#include "halvo_ai_kavra_app/coordinator/services/pending_text_submit_queue_service.h"
#include "halvo_base/time/clock.h"
#include "halvo_base/time/timestamps.h"
#include "platform/fakes/fake_platform.h"
#include "platform/linux/settings_preferences.h"
#include "testing/temp_preferences.h"

#include <gtest/gtest.h>

using halvo_ai_kavra_app::PendingTextItem;
using halvo_ai_kavra_app::PendingTextSubmitQueueService;
using halvo_base::Json;

namespace {

const QString kAnnaKey = PendingTextSubmitQueueService::storageKeyFor(u"u-anna"_qs);

QDateTime utc(int hour, int minute)
{
    return QDateTime(QDate(2025, 3, 1), QTime(hour, minute), Qt::UTC);
}

// Writes the five keys that the queue itself stores for an item without context or error.
Json storedItem(const char *id, const char *content, const QDateTime &ts)
{
    return Json{{"id", id},
                {"content", content},
                {"session_key", "default"},
                {"ts", halvo_base::formatUtcIso(ts).toStdString()},
                {"retries", 0}};
}

// The bubble id sits inside extra, where the queue looks for it to recognise a bubble it already
// holds.
Json chatContext(const char *bubbleId)
{
    return Json{{"route", "/"}, {"extra", Json{{"chat_session_key", "default"}, {"user_bubble_id", bubbleId}}}};
}

class PendingTextQueueTest : public ::testing::Test
{
protected:
    // Built on the first call so that a test can fill the preferences or change the user
    // beforehand. Later calls do not load again, which is why tests that replace the stored value
    // call load themselves.
    PendingTextSubmitQueueService &queue()
    {
        if (!m_queue) {
            // The callback reads the fixture's userId each time it is called, so a plain
            // assignment is enough to switch users.
            m_queue = std::make_unique<PendingTextSubmitQueueService>(preferences, [this] { return userId; },
                                                                      clock);
            m_queue->load();
        }
        return *m_queue;
    }
    void store(const QString &key, const Json &value)
    {
        preferences->setValue(key, QString::fromStdString(value.dump()));
    }
    Json stored(const QString &key) const
    {
        // With exceptions turned off, text that is not JSON gives a discarded value instead of a
        // throw.
        return Json::parse(preferences->string(key).toStdString(), nullptr, false);
    }
    QStringList contents()
    {
        QStringList out;
        for (const auto &item : queue().items())
            out.append(item.content);
        return out;
    }

    std::shared_ptr<platform::FakePreferences> preferences = std::make_shared<platform::FakePreferences>();
    halvo_base::ManualClock clock{utc(12, 0)};
    QString userId = u"u-anna"_qs;

private:
    // Declared after the clock and the user id it works with, so it is destroyed before them.
    std::unique_ptr<PendingTextSubmitQueueService> m_queue;
};

} // namespace

// The stored order is 10:05, 10:01, 10:03, and loading sorts it by time. The new text gets the
// clock's 12:00 and goes last, in memory and in the store.
TEST_F(PendingTextQueueTest, LoadsInTimeOrderAndAppendsNewTextsLast)
{
    store(kAnnaKey, Json::array({storedItem("1", "zehn nach fünf", utc(10, 5)),
                                 storedItem("2", "zehn nach eins", utc(10, 1)),
                                 storedItem("3", "zehn nach drei", utc(10, 3))}));
    EXPECT_EQ(queue().items().size(), 3);
    EXPECT_EQ(contents(), (QStringList{u"zehn nach eins"_qs, u"zehn nach drei"_qs, u"zehn nach fünf"_qs}));
    EXPECT_EQ(queue().items().at(0).ts, utc(10, 1));

    queue().enqueue(u"neu"_qs, std::nullopt, u"offline"_qs, u"default"_qs);
    EXPECT_EQ(contents().last(), u"neu"_qs);
    EXPECT_EQ(stored(kAnnaKey).size(), 4);
    EXPECT_EQ(stored(kAnnaKey).back().value("content", ""), "neu");
}

// A text as id is all an entry needs. The entry with the number 9 and the plain string drop out;
// the other two stay, with defaults for what is missing or unreadable.
TEST_F(PendingTextQueueTest, ReadsStoredItemsLeniently)
{
    store(kAnnaKey, Json::array({Json{{"id", "7"}},
                                 Json{{"id", "8"}, {"ts", "nonsense"}, {"retries", 2.9}, {"last_error", "503"},
                                      {"context", chatContext("b1")}, {"session_key", "plugin:notes"}},
                                 Json{{"id", 9}, {"content", "id is no text"}},
                                 Json("no object")}));
    ASSERT_EQ(queue().items().size(), 2);
    const PendingTextItem &bare = queue().items().at(0);
    EXPECT_EQ(bare.sessionKey, u"default"_qs);
    EXPECT_EQ(bare.content, QString());
    // A missing time becomes the current one. The manual clock stands still, so the two are
    // exactly equal.
    EXPECT_EQ(bare.ts, clock.now());
    EXPECT_EQ(bare.retries, 0);
    EXPECT_FALSE(bare.lastError.has_value());
    EXPECT_FALSE(bare.context.has_value());
    const PendingTextItem &full = queue().items().at(1);
    // The stored 2.9 is cut down to 2, not rounded.
    EXPECT_EQ(full.retries, 2);
    EXPECT_EQ(full.lastError, u"503"_qs);
    EXPECT_EQ(full.sessionKey, u"plugin:notes"_qs);
    EXPECT_EQ(full.userBubbleId(), u"b1"_qs);
}

// One service object reloads after each change of the stored value, so what it held before can
// show in the result.
TEST_F(PendingTextQueueTest, StoredValuesThatAreNoList)
{
    store(kAnnaKey, Json::array({storedItem("1", "eins", utc(10, 0))}));
    ASSERT_EQ(queue().items().size(), 1);

    // An object instead of a list leaves the loaded list as it is.
    store(kAnnaKey, Json{{"id", "2"}});
    queue().load();
    EXPECT_EQ(contents(), QStringList{u"eins"_qs});

    // Text that is no JSON at all reads as an empty queue, as does nothing;
    // it is kept aside, not written over.
    preferences->setValue(kAnnaKey, u"{kaputt"_qs);
    queue().load();
    EXPECT_TRUE(queue().items().isEmpty());
    // Enqueueing writes a new list under the same key, which would wipe out the broken text if it
    // had not been copied to the key ending in _unreadable.
    queue().enqueue(u"neu"_qs, std::nullopt, std::nullopt, u"default"_qs);
    EXPECT_EQ(preferences->string(kAnnaKey + u"_unreadable"_qs), u"{kaputt"_qs);
    // Without this the reload would find the list that was just written, with "neu" in it.
    preferences->remove(kAnnaKey);
    queue().load();
    EXPECT_TRUE(queue().items().isEmpty());
}

// An empty user id is stored under the name anon. Comparing the keys as a list shows that context
// and last_error are absent, not written as null.
TEST_F(PendingTextQueueTest, WritesPerUserAndOnlyThePresentOptionalKeys)
{
    userId.clear();
    queue().enqueue(u"ohne Nutzer"_qs, std::nullopt, std::nullopt, u"default"_qs);
    const Json anon = stored(u"pending_text_queue_v1_anon"_qs);
    ASSERT_EQ(anon.size(), 1);
    EXPECT_EQ(anon[0].value("ts", ""), "2025-03-01T12:00:00.000Z");
    Json keys = Json::array();
    for (const auto &item : anon[0].items())
        keys.push_back(item.key());
    EXPECT_EQ(keys, Json::array({"id", "content", "session_key", "ts", "retries"}));
}

// The error given on enqueueing does not count as a retry: the item starts at 0, and two recorded
// failures make 2. The newest error text replaces the one before.
TEST_F(PendingTextQueueTest, RecordFailureCountsOnTheItemAndIgnoresUnknownIds)
{
    const PendingTextItem item = queue().enqueue(u"eins"_qs, std::nullopt, u"erst"_qs, u"default"_qs);
    queue().recordFailure(item.id, u"zweiter Fehler"_qs);
    queue().recordFailure(item.id, u"dritter Fehler"_qs);
    queue().recordFailure(u"unbekannt"_qs, u"egal"_qs);
    ASSERT_EQ(queue().items().size(), 1);
    EXPECT_EQ(queue().items().at(0).retries, 2);
    EXPECT_EQ(queue().items().at(0).lastError, u"dritter Fehler"_qs);
    // The count has to reach the store as well, or it would be lost with the next load.
    EXPECT_EQ(stored(kAnnaKey)[0].value("retries", 0), 2);
}

// An id is the clock's time in milliseconds as text. The clock does not move between the two
// calls, so the second text needs a different id, or remove could not tell the two apart.
TEST_F(PendingTextQueueTest, TextsQueuedInOneMillisecondKeepIdsOfTheirOwn)
{
    const PendingTextItem first = queue().enqueue(u"eins"_qs, std::nullopt, std::nullopt, u"default"_qs);
    const PendingTextItem second = queue().enqueue(u"zwei"_qs, std::nullopt, std::nullopt, u"default"_qs);
    EXPECT_EQ(first.id, QString::number(clock.nowMsecsSinceEpoch()));
    EXPECT_NE(first.id, second.id);
    queue().remove(first.id);
    EXPECT_EQ(contents(), QStringList{u"zwei"_qs});
}

// The bubble id decides whether a text is already queued. The second "hallo" for b1 gives back the
// existing item, with retries raised from 0 to 1 and the error replaced, while b2 has an item of
// its own.
TEST_F(PendingTextQueueTest, ABubbleIsQueuedOnceAndLeavesWhenSent)
{
    queue().enqueue(u"hallo"_qs, chatContext("b1"), u"erster"_qs, u"default"_qs);
    queue().enqueue(u"anderes"_qs, chatContext("b2"), u"erster"_qs, u"default"_qs);
    const PendingTextItem again = queue().enqueue(u"hallo"_qs, chatContext("b1"), u"zweiter"_qs, u"default"_qs);
    ASSERT_EQ(queue().items().size(), 2);
    EXPECT_EQ(again.id, queue().items().at(0).id);
    EXPECT_EQ(queue().items().at(0).retries, 1);
    EXPECT_EQ(queue().items().at(0).lastError, u"zweiter"_qs);

    queue().removeForUserBubble(u"b1"_qs);
    EXPECT_EQ(contents(), QStringList{u"anderes"_qs});
    EXPECT_EQ(stored(kAnnaKey).size(), 1);
}

TEST_F(PendingTextQueueTest, AfterAChangeOfUserTheNewUsersListIsWrittenUnderTheirKey)
{
    store(kAnnaKey, Json::array({storedItem("1", "von Anna", utc(10, 0))}));
    const QString benKey = PendingTextSubmitQueueService::storageKeyFor(u"u-ben"_qs);
    store(benKey, Json::array({storedItem("2", "von Ben", utc(10, 0))}));
    // Makes the service load Anna's list, so that her text is in memory when the user changes.
    ASSERT_EQ(contents(), QStringList{u"von Anna"_qs});

    // No load follows the change, so enqueue itself has to notice the new user and read Ben's list
    // first. Otherwise Anna's text would be written under his key.
    userId = u"u-ben"_qs;
    queue().enqueue(u"neu von Ben"_qs, std::nullopt, std::nullopt, u"default"_qs);
    EXPECT_EQ(contents(), (QStringList{u"von Ben"_qs, u"neu von Ben"_qs}));
    EXPECT_EQ(stored(benKey).size(), 2);
    ASSERT_EQ(stored(kAnnaKey).size(), 1);
    EXPECT_EQ(stored(kAnnaKey)[0].value("content", ""), "von Anna");

    // Removing by an id of the other user's list touches neither.
    queue().remove(u"1"_qs);
    EXPECT_EQ(stored(kAnnaKey).size(), 1);
}

// Each user's list is under a key of their own whatever the id holds, in the
// settings file as it is; a list an earlier version kept under the raw id
// is taken over by its user, and one under it (an id that goes on with "/")
// is left to its own.
TEST_F(PendingTextQueueTest, EachUserHasAListOfTheirOwnAndTakesOverTheEarlierOne)
{
    // A real settings file takes the place of the fake preferences, so what it makes of keys with
    // slashes is part of the test.
    testing::TempFolder dir;
    auto settings = std::make_shared<platform::SettingsPreferences>(dir.file(u"prefs.ini"_qs));
    // Writes straight to the raw key, past the service and storageKeyFor, to set up lists in the
    // earlier form.
    const auto storeIn = [&](const QString &key, const char *content) {
        settings->setValue(key, QString::fromStdString(Json::array({storedItem("1", content, utc(10, 0))}).dump()));
    };
    storeIn(u"pending_text_queue_v1_a"_qs, "von a");
    storeIn(u"pending_text_queue_v1_a/b"_qs, "von a/b");
    // Each call builds a new service with nothing in memory, so the result comes from the settings
    // alone.
    const auto listOf = [&](const QString &user) {
        PendingTextSubmitQueueService queue(settings, [user] { return user; }, clock);
        queue.load();
        QStringList out;
        for (const auto &item : queue.items())
            out.append(item.content);
        return out;
    };
    EXPECT_EQ(listOf(u"a"_qs), QStringList{u"von a"_qs});
    EXPECT_EQ(listOf(u"a/b"_qs), QStringList{u"von a/b"_qs});
    // Asked a second time to show that the list of a is still there after both takeovers.
    EXPECT_EQ(listOf(u"a"_qs), QStringList{u"von a"_qs});
    // These ids differ from a and a/b just in their slashes, and still must not be given the list
    // of either.
    for (const QString &other : {u"a/"_qs, u"a//b"_qs, u"a\\b"_qs})
        EXPECT_TRUE(listOf(other).isEmpty()) << other.toStdString();
    {
        // Gives the user "a/" a list of their own. The checks after it show that it neither
        // replaces nor joins the list of a.
        PendingTextSubmitQueueService queue(settings, [] { return u"a/"_qs; }, clock);
        queue.enqueue(u"von a/"_qs, std::nullopt, std::nullopt, u"default"_qs);
    }
    EXPECT_EQ(listOf(u"a"_qs), QStringList{u"von a"_qs});
    EXPECT_EQ(listOf(u"a/"_qs), QStringList{u"von a/"_qs});
}
