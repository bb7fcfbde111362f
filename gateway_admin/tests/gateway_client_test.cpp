#include "gateway_admin/services/http_gateway_services.h"
#include "gateway_admin/state/gateway_locator.h"
#include "halvo_base/json/strict_reader.h"
#include "platform/net/api_call.h"
#include "testing/fake_gateway_service.h"
#include "testing/json_reply.h"
#include "testing/run_task.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>

using namespace gateway_admin;
using testing::ScriptedReply;

namespace {

const QString kGatewayKey = u"gwadmin_0123456789abcdef0123456789abcdef"_qs;

struct GatewayClientFixture : ::testing::Test
{
    testing::FakeGatewayService gateway{kGatewayKey};
    std::shared_ptr<GatewayHttpClient> client =
        std::make_shared<GatewayHttpClient>(gateway.baseUrl().toString() + u"/"_qs, kGatewayKey);
    HttpAgentsService agents{client};
    HttpGrantsService grants{client};
    HttpRequestsService requests{client};
    HttpServicesService services{client};
    HttpUsageService usage{client};

    void SetUp() override { gateway.addSampleData(); }

    testing::RecordedRequest last() const { return *gateway.http().lastRequest(); }
};

// A server that answers one fixed raw text: a status line without a reason
// phrase is beyond QtHttpServer.
class RawHttpServer : public QTcpServer
{
public:
    explicit RawHttpServer(QByteArray answer)
        : m_answer(std::move(answer))
    {
        listen(QHostAddress::LocalHost);
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    socket->readAll();
                    socket->write(m_answer);
                    socket->disconnectFromHost();
                });
            }
        });
    }
    QString url() const { return u"http://127.0.0.1:%1"_qs.arg(serverPort()); }

private:
    QByteArray m_answer;
};

template <typename T>
GatewayApiException gatewayFailure(QCoro::Task<T> task)
{
    try {
        testing::runTask(std::move(task));
    } catch (const GatewayApiException &error) {
        return error;
    }
    ADD_FAILURE() << "no GatewayApiException";
    return GatewayApiException(0, {});
}

} // namespace

TEST_F(GatewayClientFixture, EveryOperationSendsItsMethodPathQueryAndBody)
{
    Json registration{{"name", "probe"}, {"description", "d"}};
    Json newService{{"id", "new-svc"}, {"name", "New"}, {"protection_mode", "token"}, {"upstream_url", "https://n"}};
    UsageFilter logs;
    logs.serviceId = u"openai-tts"_qs;
    logs.agentId = u"agent-builder"_qs;
    logs.method = u"POST"_qs;
    logs.statusMin = 200;
    logs.statusMax = 599;
    logs.errorsOnly = true;
    logs.pathSearch = u"/v1 audio"_qs;

    const struct
    {
        std::function<void()> call;
        const char *method;
        const char *path;
        const char *query;
        std::optional<QByteArray> body; // nothing: no body at all
    } cases[] = {
        {[&] { testing::runTask(agents.getAll()); }, "GET", "/api/admin/agents", "", std::nullopt},
        {[&] { testing::runTask(agents.getPending(u"talvik"_qs, u"coordination main"_qs)); }, "GET",
         "/api/admin/agents/pending", "machine=talvik&session=coordination%20main", std::nullopt},
        {[&] { testing::runTask(agents.registerAgent(registration)); }, "POST", "/api/admin/agents", "",
         QByteArray(R"({"name":"probe","description":"d"})")},
        {[&] { testing::runTask(agents.toggleActive(u"agent-scout"_qs, false)); }, "PATCH",
         "/api/admin/agents/agent-scout", "", QByteArray(R"({"is_active":false})")},
        {[&] { testing::runTask(agents.deleteAgent(u"agent-archivist"_qs)); }, "DELETE",
         "/api/admin/agents/agent-archivist", "", std::nullopt},
        {[&] { testing::runTask(grants.getAll(true)); }, "GET", "/api/admin/grants", "active_only=true", std::nullopt},
        {[&] { testing::runTask(grants.getAll(false)); }, "GET", "/api/admin/grants", "active_only=false", std::nullopt},
        {[&] { testing::runTask(grants.create(u"agent-scout"_qs, u"openai-tts"_qs, u"why"_qs, 3600, 10, 2.5)); },
         "POST", "/api/admin/grants", "",
         QByteArray(R"({"agent_id":"agent-scout","service_id":"openai-tts","reason":"why","ttl_seconds":3600,"max_uses":10,"budget_amount":2.5})")},
        {[&] { testing::runTask(grants.create(u"agent-scout"_qs, u"openai-tts"_qs, {}, {}, {}, 1.5)); }, "POST",
         "/api/admin/grants", "", QByteArray(R"({"agent_id":"agent-scout","service_id":"openai-tts","budget_amount":1.5})")},
        {[&] { testing::runTask(grants.revoke(u"grant-sample-1"_qs)); }, "DELETE", "/api/admin/grants/grant-sample-1",
         "", std::nullopt},
        {[&] { testing::runTask(requests.getAll(RequestStatus::pending)); }, "GET", "/api/admin/requests",
         "limit=50&offset=0&status=pending", std::nullopt},
        {[&] { testing::runTask(requests.getAll()); }, "GET", "/api/admin/requests", "limit=50&offset=0", std::nullopt},
        {[&] { testing::runTask(requests.approve(u"req-1"_qs)); }, "POST", "/api/admin/requests/req-1/approve", "",
         std::nullopt},
        {[&] { testing::runTask(requests.approve(u"req-2"_qs, std::nullopt, 2.5)); }, "POST",
         "/api/admin/requests/req-2/approve", "", QByteArray(R"({"grant_budget_amount":2.5})")},
        {[&] { testing::runTask(requests.deny(u"req-5"_qs)); }, "POST", "/api/admin/requests/req-5/deny", "",
         std::nullopt},
        {[&] { testing::runTask(services.getAll()); }, "GET", "/api/admin/services", "", std::nullopt},
        {[&] { testing::runTask(services.create(newService)); }, "POST", "/api/admin/services", "",
         QByteArray(R"({"id":"new-svc","name":"New","protection_mode":"token","upstream_url":"https://n"})")},
        {[&] { testing::runTask(services.update(u"new-svc"_qs, Json{{"name", "Renamed"}})); }, "PUT",
         "/api/admin/services/new-svc", "", QByteArray(R"({"name":"Renamed"})")},
        {[&] { testing::runTask(services.deleteService(u"new-svc"_qs)); }, "DELETE", "/api/admin/services/new-svc", "",
         std::nullopt},
        {[&] { testing::runTask(usage.getSummary()); }, "GET", "/api/admin/usage/summary", "", std::nullopt},
        {[&] { testing::runTask(usage.getSummary(u"agent-scout"_qs, u"openai-tts"_qs)); }, "GET",
         "/api/admin/usage/summary", "service_id=openai-tts&agent_id=agent-scout", std::nullopt},
        {[&] { testing::runTask(usage.getLogs()); }, "GET", "/api/admin/usage", "limit=100&offset=0", std::nullopt},
        {[&] { testing::runTask(usage.getLogs(logs)); }, "GET", "/api/admin/usage",
         "limit=100&offset=0&service_id=openai-tts&agent_id=agent-builder&method=POST&status_min=200&status_max=599"
         "&errors_only=true&path_search=%2Fv1%20audio",
         std::nullopt},
    };
    gateway.addRequest(Json{{"id", "req-5"}, {"agent_id", "agent-scout"}, {"service_id", "search-api"},
                            {"status", "pending"}, {"created_at", "2025-03-01T10:00:00Z"},
                            {"expires_at", "2025-03-02T10:00:00Z"}});
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.method) + " " + c.path);
        c.call();
        const testing::RecordedRequest sent = last();
        EXPECT_EQ(sent.method, QLatin1String(c.method));
        EXPECT_EQ(sent.rawPath, QLatin1String(c.path));
        EXPECT_EQ(sent.rawQuery, QLatin1String(c.query));
        EXPECT_EQ(sent.header("Authorization"), "Bearer " + kGatewayKey.toUtf8());
        EXPECT_EQ(sent.header("Content-Type"), "application/json");
        EXPECT_EQ(sent.header("Accept"), "application/json");
        EXPECT_EQ(sent.body, c.body.value_or(QByteArray()));
        if (!c.body)
            EXPECT_TRUE(sent.header("Content-Length").isEmpty() || sent.header("Content-Length") == "0");
    }
}

// The fake gateway answers the request log as the gateway does: each filter
// the client sends narrows the entries (the stand-in's log followed none
// but "errors only", so its agent filter showed every agent).
TEST_F(GatewayClientFixture, TheFakeRequestLogAppliesEveryFilter)
{
    gateway.addUsageEntry(Json{{"id", "usage-s"}, {"agent_id", "agent-scout"}, {"service_id", "search-api"},
                               {"method", "GET"}, {"path", "/v1/search"}, {"status_code", 404},
                               {"created_at", "2025-03-01T10:00:00Z"}});
    const auto agentsOf = [&](UsageFilter filter) {
        QStringList found;
        for (const UsageEntry &entry : testing::runTask(usage.getLogs(std::move(filter))))
            found.append(entry.agentId + u' ' + entry.method + u' ' + QString::number(entry.statusCode.value_or(0)));
        return found;
    };
    const QString builderOk = u"agent-builder POST 200"_qs;
    const QString builderFailed = u"agent-builder POST 502"_qs;
    const QString scout = u"agent-scout GET 404"_qs;
    const struct
    {
        const char *name;
        UsageFilter filter;
        QStringList expected;
    } cases[] = {
        {"none", {}, {builderOk, builderOk, builderFailed, scout}},
        {"agent", {.agentId = u"agent-scout"_qs}, {scout}},
        {"service", {.serviceId = u"openai-tts"_qs}, {builderOk, builderOk, builderFailed}},
        {"method", {.method = u"GET"_qs}, {scout}},
        {"status range", {.statusMin = 400, .statusMax = 499}, {scout}},
        {"errors only", {.errorsOnly = true}, {builderFailed, scout}},
        {"path", {.pathSearch = u"SEARCH"_qs}, {scout}},
        {"page", {.limit = 2, .offset = 1}, {builderOk, builderFailed}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(agentsOf(c.filter), c.expected) << c.name;
}

TEST_F(GatewayClientFixture, AgentApprovalAndRejectionSendTheEmptyObject)
{
    gateway.addPendingAgent(u"talvik"_qs, u"main"_qs,
                            Json{{"id", "agent-new"}, {"name", "new"}, {"created_at", "2025-03-01T10:00:00Z"},
                                 {"pending_request_id", "req-9"}, {"pending_service_id", "openai-tts"}});
    gateway.addPendingAgent(u"talvik"_qs, u"main"_qs,
                            Json{{"id", "agent-odd"}, {"name", "odd"}, {"created_at", "2025-03-01T10:00:00Z"},
                                 {"pending_request_id", "req-10"}, {"pending_service_id", "openai-tts"}});
    const auto pending = testing::runTask(agents.getPending(u"talvik"_qs, u"main"_qs));
    ASSERT_EQ(pending.size(), 2);
    const AgentApprovalResult approved = testing::runTask(agents.approve(u"agent-new"_qs));
    EXPECT_EQ(last().body, "{}");
    EXPECT_TRUE(approved.agent.isActive);
    EXPECT_TRUE(approved.grantId);
    gateway.http().on(u"POST"_qs, u"/api/admin/agents/agent-odd/reject"_qs,
                      testing::jsonReply(Json{{"agent", {{"id", "agent-odd"}, {"name", "odd"},
                                                         {"created_at", "2025-03-01T10:00:00Z"}}}}));
    const AgentRejectionResult rejected = testing::runTask(agents.reject(u"agent-odd"_qs));
    EXPECT_EQ(last().body, "{}");
    EXPECT_EQ(rejected.deniedRequestCount, 0);
}

TEST_F(GatewayClientFixture, OneTrailingSlashOfTheBaseGoes)
{
    testing::runTask(agents.getAll());
    EXPECT_EQ(last().rawPath, u"/api/admin/agents");
}

TEST_F(GatewayClientFixture, AnswersAreReadStrictly)
{
    gateway.http().on(u"GET"_qs, u"/api/admin/agents/pending"_qs, testing::jsonReply(Json::object()));
    EXPECT_TRUE(testing::runTask(agents.getPending(u"m"_qs, u"s"_qs)).isEmpty());

    const struct
    {
        const char *path;
        QByteArray body;
        std::function<void()> call;
    } cases[] = {
        {"/api/admin/agents", "{}", [&] { testing::runTask(agents.getAll()); }},
        {"/api/admin/services", R"({"services":{}})", [&] { testing::runTask(services.getAll()); }},
        {"/api/admin/grants",
         R"({"grants":[{"id":"g","agent_id":"a","service_id":"s","granted_at":"2025-03-01T10:00:00Z"},{"id":"g2"}]})",
         [&] { testing::runTask(grants.getAll(true)); }},
        {"/api/admin/usage/summary",
         R"({"summary":[{"date":"d","service_id":"s","agent_id":"a","request_count":3.0,"error_count":0}]})",
         [&] { testing::runTask(usage.getSummary()); }},
    };
    for (const auto &c : cases) {
        gateway.http().on(u"GET"_qs, QString::fromLatin1(c.path), ScriptedReply::json(c.body));
        EXPECT_THROW(c.call(), halvo_base::JsonFormatError) << c.path;
    }
    gateway.http().on(u"GET"_qs, u"/api/admin/services"_qs, ScriptedReply::text("<html>"));
    EXPECT_THROW(testing::runTask(services.getAll()), platform::ApiError);
}

TEST_F(GatewayClientFixture, RefusalsCarryTheGatewaysText)
{
    const struct
    {
        ScriptedReply reply;
        int status;
        const char *message;
    } cases[] = {
        {ScriptedReply::json(R"({"error":"Admin key lacks scope","message":"ignored"})", 403), 403,
         "Admin key lacks scope"},
        {ScriptedReply::json(R"({"error":null,"message":"Grant expired"})", 410), 410, "Grant expired"},
        {ScriptedReply::json(R"({"detail":"x"})", 404), 404, "Not Found"},
        {ScriptedReply::json(R"({"error":{"code":1}})", 409), 409, "Conflict"},
        {ScriptedReply::text("<html>boom</html>", 500), 500, "Internal Server Error"},
    };
    for (const auto &c : cases) {
        gateway.http().on(u"GET"_qs, u"/api/admin/services"_qs, c.reply);
        const GatewayApiException error = gatewayFailure(services.getAll());
        EXPECT_EQ(error.statusCode(), c.status);
        EXPECT_EQ(error.message(), QString::fromUtf8(c.message));
    }
    EXPECT_EQ(GatewayApiException(404, u"Agent not found"_qs).toString(), u"GatewayApiException(404): Agent not found");
}

TEST(GatewayClient, AnswersWithoutReasonPhrase)
{
    RawHttpServer bare("HTTP/1.1 502 \r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    const auto error = gatewayFailure(HttpServicesService(std::make_shared<GatewayHttpClient>(bare.url(), u"k"_qs)).getAll());
    EXPECT_EQ(error.statusCode(), 502);
    EXPECT_EQ(error.message(), u"HTTP 502");
    RawHttpServer neither("HTTP/1.1 404 \r\nContent-Type: application/json\r\nContent-Length: 2\r\nConnection: close\r\n\r\n{}");
    const auto unknown = gatewayFailure(HttpServicesService(std::make_shared<GatewayHttpClient>(neither.url(), u"k"_qs)).getAll());
    EXPECT_EQ(unknown.message(), u"Unknown error");
}

TEST_F(GatewayClientFixture, EmptyAnswersGiveNothingAndNoAddressSendsNothing)
{
    gateway.http().on(u"DELETE"_qs, u"/api/admin/grants/g"_qs, ScriptedReply::empty(204));
    EXPECT_NO_THROW(testing::runTask(grants.revoke(u"g"_qs)));
    EXPECT_FALSE(testing::runTask(client->deletePath(u"/api/admin/grants/g"_qs)));

    HttpAgentsService unconfigured(std::make_shared<GatewayHttpClient>(QString(), kGatewayKey));
    EXPECT_THROW(testing::runTask(unconfigured.getAll()), GatewayNotConfiguredError);
}

TEST(GatewayLocator, ConfiguringTwiceLeavesOneRegistrationPerContract)
{
    configureDependencies({u"http://127.0.0.1:9"_qs, u"k1"_qs});
    const auto first = getIt().get<ServicesContract>();
    configureDependencies({u"http://127.0.0.1:9"_qs, u"k2"_qs});
    EXPECT_EQ(getIt().registrationCount(), 6u);
    const auto second = getIt().get<ServicesContract>();
    EXPECT_NE(first, second);
    EXPECT_EQ(second, getIt().get<ServicesContract>());
    EXPECT_TRUE(getIt().isRegistered<UsageContract>());
    EXPECT_THROW(getIt().registerSingleton<GatewayHttpClient>(nullptr), LocatorError);
    getIt().reset();
    EXPECT_THROW(getIt().get<AgentsContract>(), LocatorError);
}
