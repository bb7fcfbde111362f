/*
 * Checks both clients against a local fake HTTP service: the requests they send, how they read
 * answers, and which exception a bad answer ends in. Most tests script the replies first, then run
 * the call to its end with runTask and look at the result or at the recorded request. One test
 * uses a stateful fake instead, where created and deleted definitions show up in later lists. The
 * last test covers the words shown for a refusal, for both clients together.
 */
#include "chat_test_admin/models/record_fields.h"
#include "chat_test_admin/services/chat_test_api_client.h"
#include "chat_test_admin/services/tts_cache_client.h"
#include "platform/net/api_call.h"
#include "testing/fake_chat_test_service.h"
#include "testing/fake_http_service.h"
#include "testing/run_task.h"
#include "testing/task_failure.h"

#include <gtest/gtest.h>

#include <functional>

using namespace chat_test_admin;
using halvo_base::Json;
using testing::FakeHttpService;
using testing::RecordedRequest;
using testing::failureOf;
using testing::runTask;
using testing::ScriptedReply;

namespace {

// GoogleTest makes a new fixture for each test, so scripted replies and recorded requests do not
// carry over from one test to another.
struct ChatTestClientFixture : ::testing::Test
{
    FakeHttpService service;

    // The client cannot be copied; returning it works because the object is built directly in the
    // caller's variable. The suffix lets a test spoil the end of the address.
    ChatTestApiClient client(const QString &suffix = {}) const
    {
        return ChatTestApiClient(service.baseUrl().toString() + suffix);
    }

    RecordedRequest last() const
    {
        const auto request = service.lastRequest();
        EXPECT_TRUE(request.has_value());
        // The expectation above does not stop the test, so an empty record stands in for a missing
        // one and value() is not called on nothing.
        return request.value_or(RecordedRequest{});
    }
};

// Works on the raw, still encoded parts, so that the tests can see the escaping itself.
QString pathAndQuery(const RecordedRequest &request)
{
    return request.rawQuery.isEmpty() ? request.rawPath : request.rawPath + u'?' + request.rawQuery;
}

} // namespace

// Every operation's method, path and query, with a base address that ends in
// slashes; "Content-Type: application/json" and no authorization on each.
TEST_F(ChatTestClientFixture, RequestsOfEveryOperation)
{
    service.onAny([](const RecordedRequest &request) {
        if (request.method == u"DELETE")
            return ScriptedReply::text("not json", 200); // a DELETE answer is not read
        // createDefinition reads its answer as a definition, so this reply needs the required
        // fields or the call would throw before its request is checked.
        if (request.method == u"POST")
            return ScriptedReply::json(R"({"id":"d9","title":"T","created_at":"c","updated_at":"u"})", 201);
        if (request.rawPath.endsWith(u"/evaluation"))
            return ScriptedReply::json(R"({"id":"v","run_id":"a/b","created_at":"c"})");
        // An empty object is enough for the list calls, which read a missing list as empty.
        return ScriptedReply::json("{}");
    });
    const ChatTestApiClient api = client(u"//"_qs);
    // The two slashes added above must be gone from the stored address.
    EXPECT_EQ(api.baseUrl(), service.baseUrl().toString());

    // The odd ids and filters show the escaping: "a b&c" must arrive as "a%20b%26c", since a bare
    // "&" would start another parameter, and "../x" as "..%2Fx", since a bare slash would change
    // the path.
    const struct
    {
        std::function<void()> call;
        const char *method;
        const char *target;
    } cases[] = {
        {[&] { runTask(api.listDefinitions()); }, "GET", "/api/definitions?limit=50&offset=0"},
        {[&] { runTask(api.listDefinitions(u"fr-CH"_qs)); }, "GET", "/api/definitions?limit=50&offset=0&language=fr-CH"},
        {[&] { runTask(api.listRuns()); }, "GET", "/api/runs?limit=50&offset=0"},
        {[&] { runTask(api.listRuns(u"realtime_voice"_qs, u"failed"_qs)); }, "GET",
         "/api/runs?limit=50&offset=0&chat_mode=realtime_voice&status=failed"},
        {[&] { runTask(api.listRuns(std::nullopt, u"a b&c"_qs)); }, "GET", "/api/runs?limit=50&offset=0&status=a%20b%26c"},
        {[&] { runTask(api.listEvents(u"a/b?c"_qs)); }, "GET", "/api/runs/a%2Fb%3Fc/events"},
        {[&] { runTask(api.getEvaluation(u"a/b"_qs)); }, "GET", "/api/runs/a%2Fb/evaluation"},
        {[&] { runTask(api.deleteDefinition(u"../x"_qs)); }, "DELETE", "/api/definitions/..%2Fx"},
        {[&] { runTask(api.createDefinition(Json{{"title", "T"}})); }, "POST", "/api/definitions"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.target);
        // Clearing first means that last() can only find the request of this case; a call that
        // sent nothing fails instead of matching an older one.
        service.clearRequests();
        c.call();
        const RecordedRequest request = last();
        EXPECT_EQ(request.method, QString::fromLatin1(c.method));
        EXPECT_EQ(pathAndQuery(request), QString::fromLatin1(c.target));
        EXPECT_EQ(request.header("Content-Type"), QByteArray("application/json"));
        EXPECT_FALSE(request.hasHeader("Authorization"));
    }
    // This relies on the POST being the last case of the table, as last() still holds its request
    // here. A case added after it would break the check.
    EXPECT_EQ(last().body, QByteArray(R"({"title":"T"})"));
}

TEST_F(ChatTestClientFixture, ListsReadTheirKeysAndMissingOrNullListsAreEmpty)
{
    // The three replies are used up in order by the three calls below: no list at all, a null
    // list, then one record.
    service.onSequence(u"GET"_qs, u"/api/definitions"_qs,
                       {ScriptedReply::json(R"({"total":0})"), ScriptedReply::json(R"({"definitions":null})"),
                        ScriptedReply::json(R"({"definitions":[{"id":"d","title":"T","created_at":"c","updated_at":"u",
                                               "language":null,"target_chat_modes":"legacy_text"}]})")});
    const ChatTestApiClient api = client();
    EXPECT_TRUE(runTask(api.listDefinitions()).isEmpty());
    EXPECT_TRUE(runTask(api.listDefinitions()).isEmpty());
    const auto definitions = runTask(api.listDefinitions());
    ASSERT_EQ(definitions.size(), 1);
    // The record sends null for the language, and the default of the struct stays in place.
    EXPECT_EQ(definitions.first().language, u"de-CH"_qs);
    // A plain text where a list is expected reads as an empty list and does not fail the record.
    EXPECT_TRUE(definitions.first().targetChatModes.isEmpty());

    // The later event, at offset 5, is sent first, so sorting by time or id would be noticed
    // below.
    service.on(u"GET"_qs, u"/api/runs/r/events"_qs,
               ScriptedReply::json(R"({"events":[{"id":"2","run_id":"r","timestamp":"t","offset_ms":5,"direction":"tool","event_type":"x"},
                                                 {"id":"1","run_id":"r","timestamp":"t","offset_ms":1,"direction":"user","event_type":"y"}]})"));
    const auto events = runTask(api.listEvents(u"r"_qs));
    ASSERT_EQ(events.size(), 2);
    EXPECT_EQ(events.at(0).id, u"2"_qs); // the service's order
}

// A status of 400 or more fails with the status and body; the service's own
// 404 of an evaluation means none, a 404 page of whatever stands between is a
// failure; an unreadable record or answer fails the whole call.
TEST_F(ChatTestClientFixture, FailuresAndTheMissingEvaluation)
{
    service.on(u"GET"_qs, u"/api/runs/none/evaluation"_qs, ScriptedReply::json(R"({"detail":"no evaluation"})", 404));
    service.on(u"GET"_qs, u"/api/runs/proxied/evaluation"_qs,
               ScriptedReply::text("<html><body><h1>404 Not Found</h1>nginx</body></html>", 404));
    service.on(u"GET"_qs, u"/api/runs/bad/evaluation"_qs, ScriptedReply::text("boom", 500));
    // The evaluation lacks "created_at", a required field, so a good status still ends in a format
    // error.
    service.on(u"GET"_qs, u"/api/runs/odd/evaluation"_qs, ScriptedReply::json(R"({"id":"v","run_id":"odd"})"));
    // The first run is complete and the second lacks "chat_mode"; the call must fail and not
    // return the one good run.
    service.on(u"GET"_qs, u"/api/runs"_qs,
               ScriptedReply::json(R"({"runs":[{"id":"ok","chat_mode":"m","language":"l","created_at":"c","updated_at":"u"},
                                               {"id":"broken","language":"l","created_at":"c","updated_at":"u"}]})"));
    // Valid JSON, but an array at the top level. It is turned down before any record is read,
    // hence ApiError below and not the format error of the next reply.
    service.on(u"GET"_qs, u"/api/runs/list/events"_qs, ScriptedReply::json(R"([])"));
    service.on(u"GET"_qs, u"/api/runs/num/events"_qs, ScriptedReply::json(R"({"events":[1]})"));
    // Only getEvaluation gives a 404 a meaning of its own; for a deletion it remains a failure.
    service.on(u"DELETE"_qs, u"/api/definitions/gone"_qs, ScriptedReply::text("missing", 404));
    service.on(u"POST"_qs, u"/api/definitions"_qs, ScriptedReply::json(R"({"id":"d"})", 201));
    const ChatTestApiClient api = client();

    EXPECT_FALSE(runTask(api.getEvaluation(u"none"_qs)).has_value());
    // Written as try and catch, not EXPECT_THROW, because the status of the caught exception is
    // checked too. ADD_FAILURE marks the case where nothing was thrown.
    try {
        runTask(api.getEvaluation(u"proxied"_qs));
        ADD_FAILURE() << "a 404 page was taken for no evaluation";
    } catch (const ChatTestApiException &error) {
        EXPECT_EQ(error.statusCode(), 404);
    }
    try {
        runTask(api.getEvaluation(u"bad"_qs));
        ADD_FAILURE() << "a 500 did not fail";
    } catch (const ChatTestApiException &error) {
        EXPECT_EQ(error.statusCode(), 500);
        // what() and toString() must give the same text, with the status and the untouched body.
        EXPECT_EQ(QString::fromUtf8(error.what()), u"ChatTestApiException(500): boom"_qs);
        EXPECT_EQ(error.toString(), u"ChatTestApiException(500): boom"_qs);
    }
    EXPECT_THROW(runTask(api.getEvaluation(u"odd"_qs)), ChatTestFormatException);
    EXPECT_THROW(runTask(api.listRuns()), ChatTestFormatException);
    EXPECT_THROW(runTask(api.listEvents(u"list"_qs)), platform::ApiError);
    EXPECT_THROW(runTask(api.listEvents(u"num"_qs)), ChatTestFormatException);
    EXPECT_THROW(runTask(api.deleteDefinition(u"gone"_qs)), ChatTestApiException);
    EXPECT_THROW(runTask(api.createDefinition(Json{{"title", "T"}})), ChatTestFormatException);

    // Without an address nothing is sent.
    service.clearRequests();
    // The request log was cleared just before, so the empty list below shows that the refusal came
    // before anything was sent.
    EXPECT_THROW(runTask(ChatTestApiClient(QString()).listRuns()), platform::ApiError);
    EXPECT_TRUE(service.requests().isEmpty());
}

// The stateful fake behaves as the client expects of the service.
TEST(FakeChatTestService, ServesItsSampleDataThroughTheClient)
{
    testing::FakeChatTestService fake;
    fake.addSampleData();
    const ChatTestApiClient api(fake.baseUrl().toString());
    EXPECT_EQ(runTask(api.listDefinitions()).size(), 4);
    EXPECT_EQ(runTask(api.listDefinitions(u"fr-CH"_qs)).size(), 1);
    // The new definition is English, so the English list must hold two: this one and one from the
    // sample data.
    const auto created = runTask(api.createDefinition(Json{{"title", "New"}, {"language", "en"}}));
    EXPECT_EQ(runTask(api.listDefinitions(u"en"_qs)).size(), 2);
    runTask(api.deleteDefinition(created.id));
    // Back to four, which shows that the deletion reached the record just created.
    EXPECT_EQ(runTask(api.listDefinitions()).size(), 4);

    EXPECT_EQ(runTask(api.listRuns()).size(), 5);
    EXPECT_EQ(runTask(api.listRuns(std::nullopt, u"created"_qs)).size(), 1);
    // A set counts the different directions among the events, however many events share one.
    QSet<QString> directions;
    for (const RunEvent &event : runTask(api.listEvents(u"run-voice-1"_qs)))
        directions.insert(event.direction);
    EXPECT_EQ(directions.size(), 4);
    EXPECT_TRUE(runTask(api.getEvaluation(u"run-voice-1"_qs)).has_value());
    // This run has no evaluation, so the fake's answer must be one that the client takes for none
    // and not for a failure.
    EXPECT_FALSE(runTask(api.getEvaluation(u"run-text-2"_qs)).has_value());
    EXPECT_THROW(runTask(api.listEvents(u"unknown"_qs)), ChatTestApiException);
}

// A refusal's reason is shown unless it repeats what the call carried: a
// value of its path or query, the text-to-speech cache's short key. Both
// clients of the chat tests read it by the request layer's rule.
TEST_F(ChatTestClientFixture, ARefusalsReasonNeverRepeatsWhatTheCallCarried)
{
    const ChatTestApiClient api = client();
    const TtsCacheClient cache(service.baseUrl().toString(), u"tok-9f8e7d6c5b"_qs);
    // In the first three cases the reason contains the very value that the call sent, and must be
    // held back. The last two repeat calls from above with a neutral reason, which shows that the
    // reason decides and not the kind of call.
    const struct
    {
        const char *name;
        std::function<std::exception_ptr()> call;
        QByteArray reason;
        bool shown;
    } cases[] = {
        {"a query value", [&] { return failureOf(api.listDefinitions(u"rumantsch"_qs)); }, "unknown language rumantsch",
         false},
        {"a path value", [&] { return failureOf(api.listEvents(u"run-4711"_qs)); }, "no events for run-4711", false},
        {"the cache's key", [&] { return failureOf(cache.listArtifacts(u"all"_qs)); }, "unknown key tok-9f8e7d6c5b",
         false},
        {"a reason of its own", [&] { return failureOf(api.listDefinitions(u"rumantsch"_qs)); },
         "language filter is switched off", true},
        {"the cache's reason of its own", [&] { return failureOf(cache.listArtifacts(u"all"_qs)); },
         "the cache is being rebuilt", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The reason is placed into the JSON as it is, so a reason in the table must not contain
        // quotes or backslashes. Registering the reply inside the loop gives each case its own
        // answer.
        service.onAny([&](const RecordedRequest &) { return ScriptedReply::json(R"({"error":")" + c.reason + R"("})", 422); });
        const QString words = platform::wordsOf(c.call(), platform::Language::english);
        // Compares with the expected flag, so one line covers both shown and hidden reasons; the
        // words are printed when it fails.
        EXPECT_EQ(words.contains(QString::fromUtf8(c.reason)), c.shown) << words.toStdString();
        // The general sentence for a 422 must come first in either case, so a user still gets an
        // explanation when the reason is held back.
        EXPECT_TRUE(words.startsWith(u"The service did not accept the input."_qs)) << words.toStdString();
    }
}
