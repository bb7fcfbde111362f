/*
 * Checks how the gateway's providers fetch, share, poll and drop their data, using a fake server
 * that records each request and when it came. A watch holds a provider's entry and shows its
 * state; the server's log shows what was really sent. The providers look up the gateway through
 * the global locator, so configuring it anew in mid-test redirects their later fetches. The
 * fixture shortens the poll intervals, and the time limits in the tests are chosen to fit them.
 */
#include "gateway_admin/state/gateway_locator.h"
#include "gateway_admin/state/gateway_state.h"
#include "testing/fake_gateway_service.h"
#include "testing/json_reply.h"
#include "testing/run_task.h"

#include <QDeadlineTimer>
#include <gtest/gtest.h>

using namespace gateway_admin;
using testing::ScriptedReply;

namespace {

const QString kStateKey = u"gwadmin_00000000000000000000000000000001"_qs;


struct GatewayStateFixture : ::testing::Test
{
    // The polls' intervals, shortened.
    static constexpr std::chrono::milliseconds kRequestsEvery{300};
    static constexpr std::chrono::milliseconds kAgentsEvery{600};

    testing::FakeGatewayService gateway{kStateKey};
    std::unique_ptr<GatewayProviders> providers;

    void SetUp() override
    {
        gateway.addSampleData();
        configureDependencies({gateway.baseUrl().toString(), kStateKey});
        providers = std::make_unique<GatewayProviders>(kRequestsEvery, kAgentsEvery);
    }
    // The providers go first, so that their polls have ended before the locator they work through
    // is emptied.
    void TearDown() override
    {
        providers.reset();
        getIt().reset();
    }

    // The path is matched without its query, so polls of different sessions add up in one count.
    int hits(const QString &path) const { return int(gateway.http().requestsTo(u"GET"_qs, path).size()); }
};

} // namespace

TEST_F(GatewayStateFixture, BannersOfOneSessionShareOnePollThatNeverOverlaps)
{
    const QString pendingPath = u"/api/admin/agents/pending"_qs;
    ScriptedReply slow = testing::jsonReply(Json{{"agents", Json::array()}});
    // Longer than the 600 ms between polls of the agents: a poll that ran by the clock, without
    // waiting for its answer, would send a second request at 600 ms and be caught.
    slow.delayMs = 1000;
    gateway.http().on(u"GET"_qs, pendingPath, slow);
    const auto session = [&](int index) {
        return gateway.http().requestsTo(u"GET"_qs, pendingPath).at(index).query().queryItemValue(u"session"_qs);
    };

    // Three watches but two keys: the first two name the same session and must share one poll, so
    // two requests go out, not three.
    auto first = providers->pendingAgentsStreamProvider.watch({u"talvik"_qs, u"main"_qs});
    auto second = providers->pendingAgentsStreamProvider.watch({u"talvik"_qs, u"main"_qs});
    auto other = providers->pendingAgentsStreamProvider.watch({u"talvik"_qs, u"other"_qs});
    ASSERT_TRUE(testing::waitUntil([&] { return hits(pendingPath) == 2; }));
    // The slow answer is out longer than the interval: no second poll meanwhile.
    ASSERT_TRUE(testing::waitUntil([&] { return !first->state().loading && !other->state().loading; }));
    EXPECT_EQ(hits(pendingPath), 2);
    // The next poll of each session goes out an interval after its answer.
    ASSERT_TRUE(testing::waitUntil([&] { return hits(pendingPath) == 4; }));
    const auto requests = gateway.http().requestsTo(u"GET"_qs, pendingPath);
    for (int later : {2, 3}) {
        for (int earlier : {0, 1}) {
            // The sessions may be polled in either order, so each later request is matched with
            // the earlier one of its own session. Their arrivals must lie at least 950 + 600 =
            // 1550 ms apart.
            if (session(later) == session(earlier))
                // The server's delay is a coarse timer (it may end 5 % early).
                EXPECT_GE(requests.at(later).receivedAtMs - requests.at(earlier).receivedAtMs,
                          slow.delayMs * 95 / 100 + kAgentsEvery.count());
        }
    }

    // The session's poll ends with its last banner; the other goes on.
    first.reset();
    EXPECT_TRUE(providers->pendingAgentsStreamProvider.isHeld({u"talvik"_qs, u"main"_qs}));
    second.reset();
    EXPECT_FALSE(providers->pendingAgentsStreamProvider.isHeld({u"talvik"_qs, u"main"_qs}));
    // The log's size at this point marks where the requests sent after the end of the main session
    // begin.
    const int dropped = hits(pendingPath);
    ASSERT_TRUE(testing::waitUntil([&] { return hits(pendingPath) >= dropped + 2; }));
    for (int index = dropped; index < hits(pendingPath); ++index)
        EXPECT_EQ(session(index), u"other"_qs);
}

TEST_F(GatewayStateFixture, PendingRequestsKeepTheirLastListBesideTheFailureOfAPoll)
{
    int changes = 0;
    auto watch = providers->watchPendingRequests([&] { ++changes; });
    // Before the first answer the count is already zero, so it does not tell "none" from "not
    // known yet".
    EXPECT_EQ(providers->pendingRequestCount(), 0);
    ASSERT_TRUE(testing::waitUntil([&] { return providers->pendingRequestCount() == 2; }));
    EXPECT_GT(changes, 0);

    gateway.http().on(u"GET"_qs, u"/api/admin/requests"_qs, ScriptedReply::json(R"({"error":"down"})", 503));
    // Counted after the failing route is in place, so the next request to arrive is one that gets
    // the 503.
    const qsizetype before = gateway.http().requestsTo(u"GET"_qs, u"/api/admin/requests"_qs).size();
    ASSERT_TRUE(testing::waitForRequests(gateway.http(), u"GET"_qs, u"/api/admin/requests"_qs, before + 1));
    // The server has the request, but the client may not have its answer yet. Checking earlier
    // would find the old list simply because nothing had happened.
    ASSERT_TRUE(testing::waitUntil([&] { return !providers->pendingRequestsStreamProvider.isFetching(Unit{}); }));
    EXPECT_EQ(providers->pendingRequestCount(), 2);
    EXPECT_TRUE(watch->state().error);
    EXPECT_TRUE(providers->pendingRequestsFailed());

    // Unwatched, the pending poll goes on for the life of the providers.
    watch.reset();
    // Two more are awaited, since a single one might have been on its way when the watch was
    // dropped.
    const qsizetype unwatched = gateway.http().requestsTo(u"GET"_qs, u"/api/admin/requests"_qs).size();
    ASSERT_TRUE(testing::waitForRequests(gateway.http(), u"GET"_qs, u"/api/admin/requests"_qs, unwatched + 2));
}

TEST_F(GatewayStateFixture, AHungPendingPollIsGivenUpAndPollingGoesOn)
{
    // The third argument is how long a poll may wait for its answer: 500 ms here, against the 4000
    // ms the first answer takes.
    providers = std::make_unique<GatewayProviders>(kRequestsEvery, kAgentsEvery, std::chrono::milliseconds(500));
    const QString path = u"/api/admin/requests"_qs;
    ScriptedReply hung = ScriptedReply::json(R"({"requests":[]})");
    hung.delayMs = 4000;
    // The replies are used in turn: the first request gets the slow empty list, the second a list
    // of one. A count of 1 can therefore come only from the second poll.
    gateway.http().onSequence(u"GET"_qs, path, {hung, ScriptedReply::json(R"({"requests":[{"id":"r-9","agent_id":"a","service_id":"s","status":"pending","created_at":"2026-03-05T09:07:00Z","expires_at":"2026-03-05T10:07:00Z"}]})")});
    // Taken before the watch starts the poll and compared with the server's arrival times below,
    // so both have to be read from the same clock.
    const qint64 started = QDeadlineTimer::current().deadline();
    auto watch = providers->watchPendingRequests({});
    ASSERT_TRUE(testing::waitForRequests(gateway.http(), u"GET"_qs, path, 1));
    // The first answer never comes in time; the poll goes on without it.
    ASSERT_TRUE(testing::waitUntil([&] { return providers->pendingRequestCount() == 1; }));
    const auto requests = gateway.http().requestsTo(u"GET"_qs, path);
    ASSERT_GE(requests.size(), 2);
    EXPECT_GE(requests.at(1).receivedAtMs - started, 500);
}

// A poll that has no list yet ends its first failure in words, as a fetch
// does, instead of loading for ever; its next answer replaces them.
TEST_F(GatewayStateFixture, UnreachableFromTheStartCountsZeroAndSaysSo)
{
    // The providers exist already, but they ask the locator when they fetch, so the dead address
    // still reaches them.
    configureDependencies({u"http://127.0.0.1:1"_qs, kStateKey});
    auto pending = providers->watchPendingRequests({});
    auto services = providers->servicesProvider.watch({});
    ASSERT_TRUE(testing::waitUntil([&] { return !services->state().loading; }));
    EXPECT_TRUE(services->state().error);
    ASSERT_TRUE(testing::waitUntil([&] { return !pending->state().loading; }));
    EXPECT_TRUE(pending->state().error);
    EXPECT_FALSE(pending->state().value);
    // A failure also counts as zero. Whoever shows the count has to look at the error too, or an
    // unreachable gateway would pass for one with nothing pending.
    EXPECT_EQ(providers->pendingRequestCount(), 0);

    configureDependencies({gateway.baseUrl().toString(), kStateKey});
    // Nothing is invalidated here: the running poll must find the new address by itself.
    ASSERT_TRUE(testing::waitUntil([&] { return providers->pendingRequestCount() == 2; }));
    EXPECT_FALSE(pending->state().error);
}

TEST_F(GatewayStateFixture, FuturesAreSharedDroppedAndRefetched)
{
    const QString agentsPath = u"/api/admin/agents"_qs;
    auto one = providers->agentsProvider.watch({});
    auto two = providers->agentsProvider.watch({});
    ASSERT_TRUE(testing::waitUntil([&] { return !one->state().loading; }));
    EXPECT_EQ(one->state().value->size(), 3);
    EXPECT_EQ(hits(agentsPath), 1);

    providers->agentsProvider.invalidate({});
    // The request is logged before its answer is handled, so the count alone would end the wait
    // too early.
    ASSERT_TRUE(testing::waitUntil([&] { return hits(agentsPath) == 2 && !two->state().loading; }));

    one.reset();
    two.reset();
    // With both watches gone the value is dropped, so a read finds a loading state instead of the
    // old list. The next watch has to fetch again, which brings the total to three.
    EXPECT_TRUE(providers->agentsProvider.read({}).loading);
    auto again = providers->agentsProvider.watch({});
    ASSERT_TRUE(testing::waitUntil([&] { return hits(agentsPath) == 3 && !again->state().loading; }));

    // A failed future is an error state with the failure's words.
    gateway.http().on(u"GET"_qs, u"/api/admin/services"_qs, ScriptedReply::json(R"({"error":"Gateway down"})", 502));
    auto services = providers->servicesProvider.watch({});
    ASSERT_TRUE(testing::waitUntil([&] { return !services->state().loading; }));
    // For a 502 the words come from the kind of failure; the "Gateway down" in the body is not
    // shown.
    EXPECT_EQ(services->state().error.value_or(QString()), u"The service is not available right now.");

    // Filters key the families.
    auto approved = providers->accessRequestsProvider.watch(RequestFilter{RequestStatus::approved});
    // An empty filter is a key of its own, so the two lists load side by side: one approved
    // request, and all four.
    auto all = providers->accessRequestsProvider.watch(RequestFilter{});
    ASSERT_TRUE(testing::waitUntil([&] { return !approved->state().loading && !all->state().loading; }));
    EXPECT_EQ(approved->state().value->size(), 1);
    EXPECT_EQ(all->state().value->size(), 4);
}
