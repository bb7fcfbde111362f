/*
 * Checks how JSON answers of the log service become entries, sessions, connections and span
 * statistics, and which texts are shown for them. Each test feeds literal JSON or plain numbers to
 * the code and compares fields and strings, or expects LogFormatException. Where a missing time
 * falls back on the current one, a shared fixed clock makes the result comparable.
 */
#include "halvo_base/time/clock.h"
#include "halvo_base/time/local_zone.h"
#include "log_admin/models/log_connection.h"
#include "log_admin/models/log_entry.h"
#include "log_admin/models/log_texts.h"
#include "log_admin/services/log_api_exception.h"

#include <gtest/gtest.h>

using halvo_base::Json;
using namespace log_admin;

namespace {

// Built on the first call and kept for the whole run, so the reference stays valid and a parse and
// a later now() agree.
const halvo_base::ManualClock &fixedClock()
{
    static const halvo_base::ManualClock clock(QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5), Qt::UTC));
    return clock;
}

LogEntry entryOf(const char *json)
{
    return LogEntry::fromJson(Json::parse(json), fixedClock());
}

} // namespace

TEST(LogRecords, EntryDefaultsTimeChoiceAndExtraRule)
{
    const LogEntry bare = entryOf("{}");
    EXPECT_EQ(bare.level, u"info"_qs);
    EXPECT_FALSE(bare.id);
    EXPECT_FALSE(bare.sessionId);
    EXPECT_FALSE(bare.extra);
    EXPECT_EQ(bare.timestamp, fixedClock().now());

    // client_ts wins over created_at when both are there (10:00, not 11:00). A null client_ts
    // counts as absent and does not fail the entry.
    const LogEntry both = entryOf(R"({"client_ts":"2025-03-01T10:00:00Z","created_at":"2025-03-01T11:00:00Z"})");
    EXPECT_EQ(both.timestamp, QDateTime(QDate(2025, 3, 1), QTime(10, 0), Qt::UTC));
    const LogEntry created = entryOf(R"({"client_ts":null,"created_at":"2025-03-01T11:00:00Z"})");
    EXPECT_EQ(created.timestamp, QDateTime(QDate(2025, 3, 1), QTime(11, 0), Qt::UTC));

    // Zoneless is local, zoned is UTC; both show the clock time they were written with.
    const LogEntry local = entryOf(R"({"client_ts":"2025-03-01T10:15:30"})");
    // The zone needs its own check: a UTC time of 10:15:30 would format to the same text.
    EXPECT_TRUE(halvo_base::isLocalZone(local.timestamp));
    EXPECT_EQ(formatLogTime(local.timestamp, u"yyyy-MM-dd HH:mm:ss"_qs), u"2025-03-01 10:15:30"_qs);
    // An offset is converted to UTC while parsing: 10:15:30 at +02:00 becomes 08:15:30, and
    // formatting does not turn that into local time.
    const LogEntry zoned = entryOf(R"({"client_ts":"2025-03-01T10:15:30+02:00"})");
    EXPECT_EQ(zoned.timestamp.timeSpec(), Qt::UTC);
    EXPECT_EQ(formatLogTime(zoned.timestamp, u"HH:mm:ss"_qs), u"08:15:30"_qs);
    const LogEntry utc = entryOf(R"({"client_ts":"2025-03-01T10:15:30.250Z"})");
    EXPECT_EQ(formatLogTime(utc.timestamp, u"HH:mm:ss"_qs), u"10:15:30"_qs);

    struct ExtraCase
    {
        const char *json;
        std::optional<Json> extra;
    };
    // extra is kept only if it is an object, given directly or as a string that holds one. Other
    // forms leave it unset without failing the entry, unlike a mistyped level or id.
    const ExtraCase extras[] = {
        {R"({"extra":{"a":1}})", Json{{"a", 1}}},
        {R"({"extra":"{\"b\":2}"})", Json{{"b", 2}}},
        {R"({"extra":"[1,2]"})", std::nullopt},
        {R"({"extra":"not json"})", std::nullopt},
        {R"({"extra":""})", std::nullopt},
        {R"({"extra":7})", std::nullopt},
    };
    for (const ExtraCase &c : extras)
        EXPECT_EQ(entryOf(c.json).extra, c.extra) << c.json;
}

TEST(LogRecords, MistypedFieldsAndBadTimesFailTheWholeAnswer)
{
    // One wrong item is enough: in the first answer the good "info" entry does not save the answer
    // from the numeric level after it.
    const char *bad[] = {
        R"({"entries":[{"level":"info"},{"level":3}]})",
        R"({"entries":[{"id":"7"}]})",
        R"({"entries":[{"client_ts":"yesterday"}]})",
        R"({"entries":[1]})",
        R"({"entries":{"a":1}})",
        R"({"entries":[],"total_count":"3"})",
    };
    for (const char *json : bad)
        EXPECT_THROW(LogQueryResult::fromJson(Json::parse(json), fixedClock()), LogFormatException) << json;

    EXPECT_THROW(logSessionsFromJson(Json::parse(R"({"sessions":[{"entry_count":"3"}]})")), LogFormatException);
    EXPECT_THROW(logSessionsFromJson(Json::parse(R"({"sessions":[{"last_seen":"x"}]})")), LogFormatException);

    // Without total_count the total is the number of entries, here 7. A total that is given stands
    // even if it differs from the list: null entries with 120 stay 120.
    const LogQueryResult counted = LogQueryResult::fromJson(
        Json::parse(R"({"entries":[{},{},{},{},{},{},{}]})"), fixedClock());
    EXPECT_EQ(counted.totalCount, 7);
    EXPECT_EQ(LogQueryResult::fromJson(Json::parse(R"({"entries":null,"total_count":120})")).totalCount, 120);
}

TEST(LogRecords, SessionsAndTheirLabels)
{
    const QList<LogSession> sessions = logSessionsFromJson(
        Json::parse(R"({"sessions":[{"session_id":"abcdefghijkl","app":"kavra","entry_count":12,"error_count":3,
                                     "first_seen":"2025-03-01T10:00:00","last_seen":"2025-03-01T11:30:00"},
                                    {"session_id":"abc","label":"Nightly"},
                                    {"session_id":"xyz"}]})"),
        fixedClock());
    ASSERT_EQ(sessions.size(), 3);
    // Without a label the first eight characters of the id are shown, and a shorter id such as
    // "xyz" is shown whole. The label field itself stays unset.
    EXPECT_EQ(sessions[0].displayLabel(), u"abcdefgh"_qs);
    EXPECT_FALSE(sessions[0].label);
    EXPECT_EQ(logSessionSubtitle(sessions[0]), u"kavra \u00b7 12 entries \u00b7 3 errors"_qs);
    EXPECT_EQ(formatLogTime(sessions[0].lastSeen, u"MMM d, HH:mm"_qs), u"Mar 1, 11:30"_qs);
    EXPECT_EQ(sessions[1].displayLabel(), u"Nightly"_qs);
    EXPECT_EQ(sessions[2].displayLabel(), u"xyz"_qs);
    EXPECT_EQ(sessions[2].firstSeen, fixedClock().now());
}

TEST(LogRecords, EntriesMatchByIdOnlyWhenBothHaveOne)
{
    // All four share one time, so the time cannot decide. With equal ids a changed message still
    // matches; without ids, "one" and "two" differ by message alone.
    const LogEntry a = entryOf(R"({"id":1,"message":"a","created_at":"2025-03-01T10:00:00Z"})");
    const LogEntry aAgain = entryOf(R"({"id":1,"message":"changed","created_at":"2025-03-01T10:00:00Z"})");
    const LogEntry noIdOne = entryOf(R"({"message":"one","created_at":"2025-03-01T10:00:00Z"})");
    const LogEntry noIdTwo = entryOf(R"({"message":"two","created_at":"2025-03-01T10:00:00Z"})");
    EXPECT_TRUE(a.sameEntry(aAgain));
    EXPECT_TRUE(noIdOne.sameEntry(noIdOne));
    EXPECT_FALSE(noIdOne.sameEntry(noIdTwo));
    EXPECT_FALSE(noIdOne.sameEntry(a));
}

TEST(LogRecords, ConnectionRowsAndTheirConfigForms)
{
    struct Case
    {
        const char *row;
        QString key;
    };
    // A config may be an object or a string holding one. A missing, empty or numeric config and a
    // null key still give a connection, with an empty key.
    const Case cases[] = {
        {R"({"id":"c1","name":"N","url":"https://l","config":"{\"api_key\":\"halvolog_1\"}"})", u"halvolog_1"_qs},
        {R"({"id":"c1","name":"N","url":"https://l","config":{"api_key":"halvolog_2"}})", u"halvolog_2"_qs},
        {R"({"id":"c1","name":"N","url":"https://l","config":{"other":1}})", QString()},
        {R"({"id":"c1","name":"N","url":"https://l"})", QString()},
        {R"({"id":"c1","name":"N","url":"https://l","config":""})", QString()},
        {R"({"id":"c1","name":"N","url":"https://l","config":42})", QString()},
        {R"({"id":"c1","name":"N","url":"https://l","config":{"api_key":null}})", QString()},
    };
    for (const Case &c : cases) {
        const auto connection = LogConnection::fromConnectionRow(Json::parse(c.row));
        EXPECT_EQ(connection->apiKey(), c.key) << c.row;
        EXPECT_EQ(connection->id(), u"c1"_qs);
        EXPECT_EQ(connection->url(), u"https://l"_qs);
    }
    // A config string with text in it must parse to an object, or the row is refused; an entry's
    // extra of that kind is merely dropped.
    const char *bad[] = {
        R"({"id":1,"name":"N","url":"https://l"})",
        R"({"id":"c1","url":"https://l"})",
        R"({"id":"c1","name":"N","url":"https://l","config":"[1]"})",
        R"({"id":"c1","name":"N","url":"https://l","config":"{oops"})",
    };
    for (const char *row : bad)
        EXPECT_THROW(LogConnection::fromConnectionRow(Json::parse(row)), LogFormatException) << row;
}

TEST(LogRecords, PagingTexts)
{
    // Offsets count from zero, the text from one: offset 100 with 20 rows reads 101 to 120. The
    // end is offset plus rows, capped at the total.
    EXPECT_EQ(logRangeText(0, 0, 0), u"0"_qs);
    EXPECT_EQ(logRangeText(0, 50, 120), u"1\u201350"_qs);
    EXPECT_EQ(logRangeText(100, 20, 120), u"101\u2013120"_qs);
    // A shrunken total never reads past it.
    EXPECT_EQ(logRangeText(100, 50, 110), u"101\u2013110"_qs);
    EXPECT_FALSE(logHasPreviousPage(0));
    // These results fit pages of 50: from 50 the next page starts at 100, below 120, while from
    // 100 it would start at 150.
    EXPECT_TRUE(logHasNextPage(50, 120));
    EXPECT_FALSE(logHasNextPage(100, 120));
    EXPECT_FALSE(logHasNextPage(0, 50));
    // Going back subtracts 50 and stays within zero and the total: 30 would give -20 and becomes
    // 0, 200 would give 150 and becomes 120.
    EXPECT_EQ(logPreviousOffset(100, 120), 50);
    EXPECT_EQ(logPreviousOffset(30, 120), 0);
    EXPECT_EQ(logPreviousOffset(200, 120), 120);
}

TEST(LogRecords, SpanTextsRoundAndMarkMissingValues)
{
    // Halves round up: 97.5 shows 98 and 0.5 shows 1, while 0.49 shows 0. A missing time shows
    // "?", but a missing count shows 0.
    const QList<LogSpanStat> stats = logSpanStats(Json::parse(
        R"({"spans":[{"event":"load","count":12,"avg_ms":40.4,"p95_ms":97.5},
                     {"event":"tiny","count":1,"avg_ms":0.5,"p95_ms":0.49},
                     {}]})"));
    ASSERT_EQ(stats.size(), 3);
    EXPECT_EQ(stats[0].subtitle, u"count: 12 \u00b7 avg: 40 ms \u00b7 p95: 98 ms"_qs);
    EXPECT_EQ(stats[1].subtitle, u"count: 1 \u00b7 avg: 1 ms \u00b7 p95: 0 ms"_qs);
    EXPECT_EQ(stats[2].event, QString());
    EXPECT_EQ(stats[2].subtitle, u"count: 0 \u00b7 avg: ? ms \u00b7 p95: ? ms"_qs);
    EXPECT_TRUE(logSpanStats(Json::parse(R"({"spans":null})")).isEmpty());
    EXPECT_TRUE(logSpanStats(Json::object()).isEmpty());
    EXPECT_THROW(logSpanStats(Json::parse(R"({"spans":[{"avg_ms":"fast"}]})")), LogFormatException);
    EXPECT_THROW(logSpanStats(Json::parse(R"({"spans":{"a":1}})")), LogFormatException);

    // One session detail feeds both readers. A null timeline reads as no timeline, and a span
    // without a duration keeps its row.
    const Json detail = Json::parse(R"({"spans":[{"event":"boot","duration_ms":120},{"event":"x"}],"timeline":null})");
    const QList<LogSessionSpan> spans = logSessionSpans(detail);
    ASSERT_EQ(spans.size(), 2);
    EXPECT_EQ(spans[0].durationText, u"120 ms"_qs);
    EXPECT_EQ(spans[1].durationText, u"? ms"_qs);
    EXPECT_FALSE(logSessionTimeline(detail));
    EXPECT_EQ(logIndentedJson(Json{{"a", 1}}), u"{\n  \"a\": 1\n}"_qs);
}
