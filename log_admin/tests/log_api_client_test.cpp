#include "log_admin/services/log_api_client.h"
#include "testing/fake_http_service.h"
#include "testing/fake_log_query_server.h"
#include "testing/run_task.h"

#include <gtest/gtest.h>

using halvo_base::Json;
using log_admin::LogApiClient;
using log_admin::LogApiException;
using log_admin::LogFormatException;
using log_admin::LogTransportException;
using testing::FakeHttpService;
using testing::ScriptedReply;

TEST(LogApiClient, QueriesCarryTheirParametersInOrderAndTheKey)
{
    FakeHttpService server;
    server.on(u"GET"_qs, u"/api/query/logs"_qs, ScriptedReply::json(R"({"entries":[],"total_count":0})"));
    server.on(u"GET"_qs, u"/api/query/sessions"_qs, ScriptedReply::json(R"({"sessions":[]})"));
    server.on(u"GET"_qs, u"/api/query/stats"_qs, ScriptedReply::json(R"({"spans":[]})"));
    server.on(u"GET"_qs, u"/api/query/sessions/a/b c"_qs, ScriptedReply::json(R"({"spans":[]})"));
    // Trailing slashes of the base never double the one before the path.
    const LogApiClient client(server.baseUrl().toString() + u"///"_qs, u"halvolog_k"_qs);

    struct Case
    {
        std::function<QCoro::Task<void>()> call;
        QString rawPath;
        QString rawQuery;
    };
    const auto ignore = [](auto task) -> QCoro::Task<void> { co_await std::move(task); };
    const Case cases[] = {
        {[&] { return ignore(client.queryLogs({}, u"error"_qs, 100, {})); }, u"/api/query/logs"_qs,
         u"limit=50&offset=100&level=error"_qs},
        {[&] { return ignore(client.queryLogs(u"kavra app"_qs, {}, 0, u"a&b=c"_qs)); }, u"/api/query/logs"_qs,
         u"limit=50&offset=0&app=kavra+app&search=a%26b%3Dc"_qs},
        {[&] { return ignore(client.listSessions()); }, u"/api/query/sessions"_qs, u"limit=50"_qs},
        {[&] { return ignore(client.listSessions(u"kavra"_qs)); }, u"/api/query/sessions"_qs,
         u"limit=50&app=kavra"_qs},
        {[&] { return ignore(client.getStats()); }, u"/api/query/stats"_qs, QString()},
        // The id is one path segment, whatever it holds.
        {[&] { return ignore(client.getSession(u"a/b c"_qs)); }, u"/api/query/sessions/a%2Fb%20c"_qs, QString()},
    };
    for (const Case &c : cases) {
        server.clearRequests();
        testing::runTask(c.call());
        const auto request = server.lastRequest();
        ASSERT_TRUE(request);
        EXPECT_EQ(request->rawPath, c.rawPath);
        EXPECT_EQ(request->rawQuery, c.rawQuery);
        EXPECT_EQ(request->header("Authorization"), QByteArray("Bearer halvolog_k"));
        EXPECT_EQ(request->header("Content-Type"), QByteArray("application/json"));
    }

    // An empty key is still sent as a bearer header.
    const LogApiClient keyless(server.baseUrl().toString(), QString());
    server.clearRequests();
    testing::runTask(keyless.getStats());
    ASSERT_TRUE(server.lastRequest());
    EXPECT_TRUE(server.lastRequest()->hasHeader("Authorization"));
    EXPECT_TRUE(server.lastRequest()->header("Authorization").startsWith("Bearer"));
}

TEST(LogApiClient, HealthIsTrueOnlyFor200AndNeverThrows)
{
    FakeHttpService server;
    const LogApiClient client(server.baseUrl().toString(), u"halvolog_k"_qs);
    const struct
    {
        ScriptedReply reply;
        bool healthy;
    } cases[] = {
        {ScriptedReply::text("anything", 200), true},
        {ScriptedReply::empty(204), false},
        {ScriptedReply::text("no", 404), false},
        {ScriptedReply::text("down", 503), false},
        {ScriptedReply::dropped(), false},
    };
    for (const auto &c : cases) {
        server.on(u"GET"_qs, u"/health"_qs, c.reply);
        server.clearRequests();
        EXPECT_EQ(testing::runTask(client.validateConnection()), c.healthy) << c.reply.status;
        ASSERT_TRUE(server.lastRequest());
        EXPECT_FALSE(server.lastRequest()->hasHeader("Authorization"));
    }
    // Nobody listening.
    quint16 port = 0;
    {
        FakeHttpService gone;
        port = gone.port();
    }
    const LogApiClient unreachable(u"http://127.0.0.1:%1"_qs.arg(port), QString());
    EXPECT_FALSE(testing::runTask(unreachable.validateConnection()));
    const LogApiClient malformed(u"::not a url"_qs, QString());
    EXPECT_FALSE(testing::runTask(malformed.validateConnection()));
}

TEST(LogApiClient, FailuresKeepTheirKinds)
{
    FakeHttpService server;
    const LogApiClient client(server.baseUrl().toString(), u"k"_qs);
    server.on(u"GET"_qs, u"/api/query/stats"_qs, ScriptedReply::text("{\"detail\":\"bad key\"}", 401));
    try {
        testing::runTask(client.getStats());
        ADD_FAILURE() << "no exception";
    } catch (const LogApiException &error) {
        EXPECT_EQ(error.statusCode(), 401);
        EXPECT_EQ(error.toString(), u"LogApiException(401): {\"detail\":\"bad key\"}"_qs);
        EXPECT_STREQ(error.what(), "LogApiException(401): {\"detail\":\"bad key\"}");
    }
    // A redirect status below 400 is no refusal; its body must still be an object.
    server.on(u"GET"_qs, u"/api/query/sessions"_qs, ScriptedReply::json("[]", 200));
    EXPECT_THROW(testing::runTask(client.listSessions()), LogFormatException);
    server.on(u"GET"_qs, u"/api/query/logs"_qs, ScriptedReply::text("<html>", 200));
    EXPECT_THROW(testing::runTask(client.queryLogs()), LogFormatException);
    server.on(u"GET"_qs, u"/api/query/logs"_qs, ScriptedReply::dropped());
    EXPECT_THROW(testing::runTask(client.queryLogs()), LogTransportException);
}

TEST(LogApiClient, BrowsesWhatTheServerHolds)
{
    testing::FakeLogQueryServer server;
    server.requireKey(u"halvolog_k"_qs);
    for (int i = 0; i < 120; ++i) {
        server.addEntry(Json{{"app", i % 2 ? "kavra" : "other"},
                             {"session_id", i < 60 ? "s-one" : "s-two"},
                             {"level", i % 10 == 0 ? "error" : "info"},
                             {"source", "test"},
                             {"event", "tick"},
                             {"message", "tick " + std::to_string(i)},
                             {"ts", "2025-03-01T10:00:00Z"},
                             {"extra", Json{{"duration_ms", i}}}});
    }
    const LogApiClient client(server.baseUrl().toString(), u"halvolog_k"_qs);
    const auto page = testing::runTask(client.queryLogs({}, {}, 100));
    EXPECT_EQ(page.totalCount, 120);
    EXPECT_EQ(page.entries.size(), 20);
    EXPECT_EQ(testing::runTask(client.queryLogs(u"kavra"_qs, u"error"_qs)).totalCount, 0);
    EXPECT_EQ(testing::runTask(client.queryLogs({}, u"error"_qs)).totalCount, 12);
    const auto sessions = testing::runTask(client.listSessions());
    ASSERT_EQ(sessions.size(), 2);
    EXPECT_EQ(sessions[0].entryCount, 60);
    EXPECT_EQ(sessions[0].errorCount, 6);
    const Json detail = testing::runTask(client.getSession(u"s-one"_qs));
    EXPECT_EQ(detail["spans"].size(), 60u);
    const Json stats = testing::runTask(client.getStats());
    ASSERT_EQ(stats["spans"].size(), 1u);
    EXPECT_EQ(stats["spans"][0]["count"], 120);

    const LogApiClient wrongKey(server.baseUrl().toString(), u"other"_qs);
    EXPECT_THROW(testing::runTask(wrongKey.getStats()), LogApiException);
}
