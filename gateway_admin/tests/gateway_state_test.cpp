#include "gateway_admin/tests/fake_poll_timer.h"
#include "gateway_admin/state/gateway_locator.h"
#include "gateway_admin/state/gateway_state.h"
#include "testing/fake_gateway_service.h"
#include "testing/json_reply.h"
#include "testing/run_task.h"

#include <gtest/gtest.h>

using namespace gateway_admin;
using testing::ScriptedReply;

namespace {

const QString kStateKey = u"gwadmin_00000000000000000000000000000001"_qs;


struct GatewayStateFixture : ::testing::Test
{
    testing::FakeGatewayService gateway{kStateKey};
    std::shared_ptr<FakePollTimer> timer = std::make_shared<FakePollTimer>();
    std::unique_ptr<GatewayProviders> providers;

    void SetUp() override
    {
        gateway.addSampleData();
        configureDependencies({gateway.baseUrl().toString(), kStateKey});
        providers = std::make_unique<GatewayProviders>(timer);
    }
    void TearDown() override
    {
        providers.reset();
        getIt().reset();
    }

    int hits(const QString &path) const { return int(gateway.http().requestsTo(u"GET"_qs, path).size()); }
    // Lets answers arrive without moving the fake clock.
    void settle() { testing::waitUntil([] { return false; }, std::chrono::milliseconds(150)); }
};

} // namespace

TEST_F(GatewayStateFixture, BannersOfOneSessionShareOnePollThatNeverOverlaps)
{
    const QString pendingPath = u"/api/admin/agents/pending"_qs;
    ScriptedReply slow = testing::jsonReply(Json{{"agents", Json::array()}});
    slow.delayMs = 2000;
    gateway.http().on(u"GET"_qs, pendingPath, slow);

    auto first = providers->pendingAgentsStreamProvider.watch({u"talvik"_qs, u"main"_qs});
    auto second = providers->pendingAgentsStreamProvider.watch({u"talvik"_qs, u"main"_qs});
    auto other = providers->pendingAgentsStreamProvider.watch({u"talvik"_qs, u"other"_qs});
    EXPECT_EQ(hits(pendingPath), 0);
    ASSERT_TRUE(testing::waitUntil([&] { return hits(pendingPath) == 2; }));
    // The slow answer is still out: however far the clock moves, no second poll.
    timer->advance(std::chrono::seconds(60));
    EXPECT_EQ(timer->waiting(), 0);
    ASSERT_TRUE(testing::waitUntil([&] { return !first->state().loading && !other->state().loading; }));
    EXPECT_EQ(timer->waiting(), 2);
    timer->advance(std::chrono::seconds(29));
    settle();
    EXPECT_EQ(hits(pendingPath), 2);
    timer->advance(std::chrono::seconds(1));
    ASSERT_TRUE(testing::waitUntil([&] { return hits(pendingPath) == 4; }));

    // The session's poll ends with its last banner; the other goes on.
    first.reset();
    EXPECT_TRUE(providers->pendingAgentsStreamProvider.isHeld({u"talvik"_qs, u"main"_qs}));
    second.reset();
    EXPECT_FALSE(providers->pendingAgentsStreamProvider.isHeld({u"talvik"_qs, u"main"_qs}));
    ASSERT_TRUE(testing::waitUntil([&] { return !other->state().loading && timer->waiting() == 1; }, std::chrono::seconds(10)));
    timer->advance(std::chrono::seconds(30));
    ASSERT_TRUE(testing::waitUntil([&] { return hits(pendingPath) == 5; }));
    settle();
    EXPECT_EQ(hits(pendingPath), 5);
}

TEST_F(GatewayStateFixture, PendingRequestsKeepTheirLastListWhenAPollFails)
{
    int changes = 0;
    auto watch = providers->watchPendingRequests([&] { ++changes; });
    EXPECT_EQ(providers->pendingRequestCount(), 0);
    ASSERT_TRUE(testing::waitUntil([&] { return providers->pendingRequestCount() == 2; }));
    EXPECT_GT(changes, 0);

    gateway.http().on(u"GET"_qs, u"/api/admin/requests"_qs, ScriptedReply::json(R"({"error":"down"})", 503));
    timer->advance(GatewayProviders::kPendingRequestsInterval);
    ASSERT_TRUE(testing::waitUntil([&] { return timer->waiting() == 1; }));
    EXPECT_EQ(providers->pendingRequestCount(), 2);
    EXPECT_FALSE(watch->state().error);

    // Unwatched, the pending poll goes on for the life of the providers.
    watch.reset();
    timer->advance(GatewayProviders::kPendingRequestsInterval);
    ASSERT_TRUE(testing::waitForRequests(gateway.http(), u"GET"_qs, u"/api/admin/requests"_qs, 3));
}

TEST_F(GatewayStateFixture, UnreachableFromTheStartCountsZero)
{
    configureDependencies({u"http://127.0.0.1:1"_qs, kStateKey});
    auto pending = providers->watchPendingRequests({});
    auto services = providers->servicesProvider.watch({});
    ASSERT_TRUE(testing::waitUntil([&] { return !services->state().loading; }));
    EXPECT_TRUE(services->state().error);
    EXPECT_TRUE(pending->state().loading);
    EXPECT_FALSE(pending->state().error);
    EXPECT_EQ(providers->pendingRequestCount(), 0);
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
    ASSERT_TRUE(testing::waitUntil([&] { return hits(agentsPath) == 2 && !two->state().loading; }));

    one.reset();
    two.reset();
    EXPECT_TRUE(providers->agentsProvider.read({}).loading);
    auto again = providers->agentsProvider.watch({});
    ASSERT_TRUE(testing::waitUntil([&] { return hits(agentsPath) == 3 && !again->state().loading; }));

    // A failed future is an error state with the failure's text.
    gateway.http().on(u"GET"_qs, u"/api/admin/services"_qs, ScriptedReply::json(R"({"error":"Gateway down"})", 502));
    auto services = providers->servicesProvider.watch({});
    ASSERT_TRUE(testing::waitUntil([&] { return !services->state().loading; }));
    EXPECT_EQ(services->state().error.value_or(QString()), u"GatewayApiException(502): Gateway down");

    // Filters key the families.
    auto approved = providers->accessRequestsProvider.watch(RequestFilter{RequestStatus::approved});
    auto all = providers->accessRequestsProvider.watch(RequestFilter{});
    ASSERT_TRUE(testing::waitUntil([&] { return !approved->state().loading && !all->state().loading; }));
    EXPECT_EQ(approved->state().value->size(), 1);
    EXPECT_EQ(all->state().value->size(), 4);
}
