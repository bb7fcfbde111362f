/*
 * Drives a log client against a fake HTTP service and checks what it uploads, when, and what it
 * holds back. Entries that get past the level filter, the rate cap and the pause go into a buffer,
 * which leaves as one batch when it is flushed, when its timer fires or when it reaches ten
 * entries. Finished uploads feed the count of failures in a row that starts a pause. Times in
 * entries, the rate window and the pause follow the fixture's ManualClock, while the flush timer
 * runs on real time, so a test moves the clock by hand but waits for uploads.
 */
#include "halvo_log/fakes/scoped_error_reporter.h"
#include "halvo_log/services/halvo_log.h"

#include "halvo_base/time/clock.h"
#include "testing/fake_http_service.h"
#include "testing/run_task.h"

#include <QDeadlineTimer>
#include <QRegularExpression>
#include <gtest/gtest.h>

using halvo_base::Json;
using halvo_base::ManualClock;
using halvo_log::HalvoLog;
using halvo_log::HalvoLogConfig;
using halvo_log::HalvoLogLevel;
using testing::FakeHttpService;
using testing::ScriptedReply;

namespace {

const QString kKey = u"halvolog_0123456789abcdef0123456789abcdef"_qs;
const QString kBulk = u"/api/log/bulk"_qs;

// A log client against the fake service, on a test clock.
struct LogFixture
{
    explicit LogFixture(HalvoLogConfig config = {}, bool withKey = true)
    {
        // The trailing slash makes the client join an address ending in "/" with a path starting
        // with one.
        if (config.baseUrl.isEmpty())
            config.baseUrl = service.baseUrl().toString() + u'/';
        if (withKey)
            config.serviceKey = kKey;
        log = std::make_unique<HalvoLog>(config, u"session-1"_qs, clock);
        // Counts failed uploads too, and batches given up for want of a key, so a wait does not
        // hang on them.
        QObject::connect(log.get(), &HalvoLog::uploadFinished, [this] { ++finished; });
    }

    QList<Json> batches() const
    {
        QList<Json> out;
        // Holds the batches of refused uploads as well, in the order the service got them.
        for (const auto &request : service.requestsTo(u"POST"_qs, kBulk))
            out.append(halvo_base::parseJson(request.body)->at("entries"));
        return out;
    }
    // count is the total since the fixture was made, not since the last wait.
    bool waitForUploads(int count) { return testing::waitUntil([&] { return finished >= count; }); }
    // Logs the numbers from up to but not including to, the same range that numbered() lists.
    void logNumbered(int from, int to)
    {
        for (int i = from; i < to; ++i)
            log->info(u"kavra_app.test"_qs, u"step"_qs, QString::number(i));
    }

    // The service and the clock are declared ahead of log and so outlive it; the client works with
    // both until it is destroyed.
    FakeHttpService service;
    ManualClock clock{QDateTime(QDate(2024, 5, 1), QTime(8, 0, 0, 123), Qt::UTC)};
    std::unique_ptr<HalvoLog> log;
    int finished = 0;
};

QStringList messagesOf(const Json &batch)
{
    QStringList out;
    for (const auto &entry : batch)
        out.append(halvo_base::toQString(entry.at("message").get<std::string>()));
    return out;
}

QStringList numbered(int from, int to)
{
    QStringList out;
    for (int i = from; i < to; ++i)
        out.append(QString::number(i));
    return out;
}

} // namespace

TEST(HalvoLog, EntriesCarryTheirKeysInOrderAndUploadWithTheBearerKey)
{
    LogFixture f;
    f.service.on(u"POST"_qs, kBulk, ScriptedReply::empty(204));
    Json extra = Json::object();
    extra["machine"] = "talvik";
    extra["count"] = 3;
    f.log->warn(u"kavra_app.threads"_qs, u"job_failed"_qs, u"Job ended"_qs, extra);
    // An empty object and a left-out extra give the same wire form: no "extra" member.
    f.log->info(u"kavra_app.threads"_qs, u"empty_extra"_qs, u"no extra"_qs, Json::object());
    f.log->debug(u"kavra_app.threads"_qs, u"null_extra"_qs, u"no extra either"_qs);
    f.log->flush();
    ASSERT_TRUE(f.waitForUploads(1));

    const auto request = f.service.lastRequest();
    ASSERT_TRUE(request);
    EXPECT_EQ(request->path, kBulk); // the trailing "/" of the base address is not doubled
    EXPECT_EQ(request->header("Authorization"), "Bearer " + kKey.toUtf8());
    EXPECT_EQ(request->header("Content-Type"), "application/json");
    const QString ts = u"\"ts\":\"2024-05-01T08:00:00.123Z\""_qs;
    const QString head = u"{\"app\":\"halvo_ai_kavra_app\",\"session_id\":\"session-1\","_qs;
    const QString expected = u"{\"entries\":["_qs
        + head + u"\"level\":\"warn\",\"source\":\"kavra_app.threads\",\"event\":\"job_failed\",\"message\":\"Job ended\","_qs
        + ts + u",\"extra\":{\"machine\":\"talvik\",\"count\":3}},"_qs
        + head + u"\"level\":\"info\",\"source\":\"kavra_app.threads\",\"event\":\"empty_extra\",\"message\":\"no extra\","_qs
        + ts + u"},"_qs
        + head + u"\"level\":\"debug\",\"source\":\"kavra_app.threads\",\"event\":\"null_extra\",\"message\":\"no extra either\","_qs
        + ts + u"}]}"_qs;
    // Compared as text and not as parsed JSON, so a changed member order fails the test too.
    EXPECT_EQ(QString::fromUtf8(request->body), expected);
    EXPECT_EQ(f.log->consecutiveFailures(), 0);
}

TEST(HalvoLog, NineEntriesWaitForTheTimerStartedByTheFirstAndTheTenthSendsAllAtOnce)
{
    HalvoLogConfig config;
    config.flushInterval = std::chrono::milliseconds(2000);
    LogFixture f(config);
    f.service.on(u"POST"_qs, kBulk, ScriptedReply::empty(204));

    f.logNumbered(0, 1);
    testing::letTimePass(std::chrono::milliseconds(700));
    f.logNumbered(1, 9);
    const qint64 ninthAt = QDeadlineTimer::current().deadline();
    EXPECT_TRUE(f.log->flushPending());
    EXPECT_TRUE(f.service.requests().isEmpty());
    // The timer started by the first entry fires at most 1.3 s after the
    // ninth; one restarted by later entries would fire 2 s after it.
    ASSERT_TRUE(f.waitForUploads(1));
    ASSERT_EQ(f.service.requests().size(), 1);
    // With the ninth entry about 700 ms after the first, a timer of 2000 ms fires some 1300 ms
    // later; 1900 leaves 600 ms for a slow machine and still lies below the 2000 of a restarted
    // timer.
    EXPECT_LT(f.service.requests().first().receivedAtMs - ninthAt, 1900);
    ASSERT_EQ(f.batches().size(), 1);
    EXPECT_EQ(messagesOf(f.batches().at(0)), numbered(0, 9));

    f.logNumbered(0, 9);
    EXPECT_TRUE(f.log->flushPending());
    f.logNumbered(9, 10);
    EXPECT_FALSE(f.log->flushPending());
    EXPECT_EQ(f.log->bufferedCount(), 0);
    ASSERT_TRUE(f.waitForUploads(2));
    EXPECT_EQ(messagesOf(f.batches().at(1)), numbered(0, 10));
}

TEST(HalvoLog, EntriesOverTheRateCapAreSummarisedAtTheHeadOfTheNextBatch)
{
    LogFixture f;
    f.service.on(u"POST"_qs, kBulk, ScriptedReply::empty(204));
    // A hundred entries fill ten batches of ten, so they leave without a flush, and they use up
    // the cap at one single clock time, 08:00:00.123.
    f.logNumbered(0, 100);
    ASSERT_TRUE(f.waitForUploads(10));

    f.logNumbered(100, 101); // the 101st within 60 seconds
    EXPECT_EQ(f.log->bufferedCount(), 0);
    // The edge of the window is inclusive: at exactly 60 s "101" is dropped like "100", and one
    // millisecond more lets "102" through. That gives dropped 2 and, from 08:00:00.123 plus 60.001
    // s, the summary's time 08:01:00.124.
    f.clock.advanceSecs(60);
    f.logNumbered(101, 102); // the window still holds the first hundred
    EXPECT_EQ(f.log->bufferedCount(), 0);

    f.clock.advanceMsecs(1);
    f.logNumbered(102, 103);
    f.log->flush();
    ASSERT_TRUE(f.waitForUploads(11));
    const Json batch = f.batches().last();
    ASSERT_EQ(batch.size(), 2u);
    EXPECT_EQ(batch.at(0).dump(),
              R"({"app":"halvo_ai_kavra_app","session_id":"session-1","level":"warn","source":"halvo_log",)"
              R"("event":"rate_cap","message":"halvo_log: local rate cap — 2 entries dropped in last 60s",)"
              R"("ts":"2024-05-01T08:01:00.124Z","extra":{"dropped":2,"reason":"local_cap"}})");
    EXPECT_EQ(batch.at(1).at("message"), "102");

    // The count starts again after a summary.
    f.logNumbered(103, 104);
    f.log->flush();
    ASSERT_TRUE(f.waitForUploads(12));
    EXPECT_EQ(messagesOf(f.batches().last()), QStringList{u"103"_qs});
}

TEST(HalvoLog, UploadOutcomesCountAsSuccessOrFailure)
{
    struct Case
    {
        const char *name;
        QList<ScriptedReply> replies; // the first reply always fails
        bool withKey;
        // Failures in a row after both uploads: 500 then 204 gives 0, 500 then 401 gives 2.
        qint64 failuresAfterTwo;
    };
    const QList<Case> cases = {
        {"no content is a success", {ScriptedReply::empty(500), ScriptedReply::empty(204)}, true, 0},
        {"200 is a success", {ScriptedReply::empty(500), ScriptedReply::json("{}", 200)}, true, 0},
        {"500 is a failure", {ScriptedReply::empty(500), ScriptedReply::empty(500)}, true, 2},
        {"401 is a failure", {ScriptedReply::empty(500), ScriptedReply::text("no", 401)}, true, 2},
        {"a dropped connection is a failure", {ScriptedReply::empty(500), ScriptedReply::dropped()}, true, 2},
        {"no key sends nothing and fails", {ScriptedReply::empty(204)}, false, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        LogFixture f({}, c.withKey);
        f.service.onSequence(u"POST"_qs, kBulk, c.replies);
        for (int i = 0; i < 2; ++i) {
            f.logNumbered(i, i + 1);
            f.log->flush();
            // Waiting for one upload before logging the next keeps the replies in step with the
            // uploads.
            ASSERT_TRUE(f.waitForUploads(i + 1));
        }
        EXPECT_EQ(f.log->consecutiveFailures(), c.failuresAfterTwo);
        // Without a key no request goes out, though both batches count as failures.
        EXPECT_EQ(f.service.requests().isEmpty(), !c.withKey);
    }
}

TEST(HalvoLog, FiveFailedUploadsPauseTheClientForFiveMinutes)
{
    LogFixture f;
    // The fifth answer comes late, so that an entry is buffered when the pause begins.
    ScriptedReply late = ScriptedReply::empty(500);
    late.delayMs = 300;
    f.service.onSequence(u"POST"_qs, kBulk,
                         {ScriptedReply::empty(500), ScriptedReply::empty(500), ScriptedReply::empty(500),
                          ScriptedReply::empty(500), late, ScriptedReply::empty(204)});
    for (int i = 0; i < 5; ++i) {
        f.logNumbered(i, i + 1);
        f.log->flush();
        // The fifth upload is left under way: with four failures the client still takes entries,
        // so the next one lands in the buffer.
        if (i < 4) {
            ASSERT_TRUE(f.waitForUploads(i + 1));
        }
    }
    f.log->info(u"kavra_app.test"_qs, u"step"_qs, u"buffered before the pause"_qs);
    ASSERT_TRUE(f.waitForUploads(5));
    ASSERT_TRUE(f.log->pausedUntil());
    EXPECT_EQ(*f.log->pausedUntil(), f.clock.now().addSecs(300));

    // The timer fires during the pause: the buffered entry stays.
    f.log->flush();
    EXPECT_EQ(f.log->bufferedCount(), 1);
    // One second before the end a new entry is still thrown away: the count stays at 1 and no
    // timer starts.
    f.clock.advanceSecs(299);
    f.log->info(u"kavra_app.test"_qs, u"step"_qs, u"discarded"_qs);
    EXPECT_EQ(f.log->bufferedCount(), 1);
    EXPECT_FALSE(f.log->flushPending());

    // At exactly 300 s the pause is over. The next entry is taken, the timer starts again and the
    // failures count from 0, though no upload has succeeded in between.
    f.clock.advanceSecs(1);
    f.log->info(u"kavra_app.test"_qs, u"step"_qs, u"after the pause"_qs);
    EXPECT_TRUE(f.log->flushPending());
    EXPECT_EQ(f.log->consecutiveFailures(), 0);
    f.log->flush();
    ASSERT_TRUE(f.waitForUploads(6));
    EXPECT_EQ(messagesOf(f.batches().last()), (QStringList{u"buffered before the pause"_qs, u"after the pause"_qs}));
    // Discarded entries are not summarised as dropped.
    EXPECT_EQ(f.batches().size(), 6);
}

TEST(HalvoLog, WithoutAKeyFiveBatchesPauseTheClient)
{
    LogFixture f({}, false);
    for (int i = 0; i < 5; ++i) {
        f.logNumbered(i, i + 1);
        // No wait is needed: a batch without a key has failed by the time flush() returns, so the
        // fifth flush starts the pause.
        f.log->flush();
    }
    EXPECT_TRUE(f.log->pausedUntil());
    EXPECT_TRUE(f.service.requests().isEmpty());
}

TEST(HalvoLog, TagLevelsFilterBySourceWithTheLongestDottedPrefix)
{
    HalvoLogConfig config;
    config.minLevel = HalvoLogLevel::info;
    // "kavra_app.threads.poll" fits both tags and takes debug from the longer one.
    // "kavra_app.threadsx" is not below "kavra_app.threads", as no dot follows, and falls back to
    // warn from "kavra_app"; "kavra_appx" fits neither and gets minLevel.
    config.tagLevels = {{u"kavra_app"_qs, HalvoLogLevel::warn}, {u"kavra_app.threads"_qs, HalvoLogLevel::debug}};
    struct Case
    {
        QString source;
        HalvoLogLevel level;
        bool passes;
    };
    const QList<Case> cases = {
        {u"kavra_app"_qs, HalvoLogLevel::info, false},
        {u"kavra_app"_qs, HalvoLogLevel::warn, true},
        {u"kavra_app.auth"_qs, HalvoLogLevel::info, false},
        {u"kavra_app.threads"_qs, HalvoLogLevel::debug, true},
        {u"kavra_app.threads.poll"_qs, HalvoLogLevel::debug, true},
        {u"kavra_app.threadsx"_qs, HalvoLogLevel::info, false},
        {u"kavra_appx"_qs, HalvoLogLevel::info, true},
        {u"kavra_appx"_qs, HalvoLogLevel::debug, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.source.toStdString() + " " + halvo_log::wireText(c.level).toStdString());
        LogFixture f(config);
        f.log->log(c.level, c.source, u"e"_qs, u"m"_qs);
        EXPECT_EQ(f.log->bufferedCount(), c.passes ? 1 : 0);
    }
}

TEST(HalvoLog, SessionIdsAreRandomHexadecimalInUuidGroups)
{
    // Checks the groups of 8-4-4-4-12 lower-case digits, not the version digit a UUID may carry.
    static const QRegularExpression form(u"^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"_qs);
    const QString a = HalvoLog::generateUuid();
    EXPECT_TRUE(form.match(a).hasMatch()) << a.toStdString();
    EXPECT_NE(a, HalvoLog::generateUuid());
}
