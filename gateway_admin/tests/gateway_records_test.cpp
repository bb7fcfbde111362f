#include "gateway_admin/models/gateway_records.h"
#include "halvo_base/json/strict_reader.h"

#include <gtest/gtest.h>

using namespace gateway_admin;

namespace {

Json agentJson()
{
    return Json::parse(R"({"id":"a1","name":"scout","created_at":"2025-03-01T10:00:00"})");
}

Json serviceJson()
{
    return Json::parse(R"({"id":"svc","name":"Search","protection_mode":"grant","upstream_url":"https://u.example",
                           "created_at":"2025-03-01T10:00:00Z","updated_at":"2025-03-01T10:00:00Z"})");
}

Json grantJson()
{
    return Json::parse(R"({"id":"g1","agent_id":"a1","service_id":"svc","granted_at":"2025-03-01T10:00:00Z"})");
}

QDateTime utc(const char *text)
{
    return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODateWithMs).toUTC();
}

} // namespace

TEST(GatewayRecords, TimesWithoutZoneAreUtcAndOffsetsAreHonoured)
{
    Json json = agentJson();
    EXPECT_EQ(Agent::fromJson(json).createdAt.toDateTime(), utc("2025-03-01T10:00:00Z"));
    json["created_at"] = "2025-03-01T10:00:00+02:00";
    EXPECT_EQ(Agent::fromJson(json).createdAt.toDateTime(), utc("2025-03-01T08:00:00Z"));
    json["created_at"] = "2025-03-01T10:00:00.000250";
    EXPECT_EQ(Agent::fromJson(json).toJson()["created_at"], "2025-03-01T10:00:00.000250Z");
    json["created_at"] = "soon";
    EXPECT_THROW(Agent::fromJson(json), halvo_base::JsonFormatError);
}

TEST(GatewayRecords, BooleanRuleTakesTrueOrTheNumberOne)
{
    const struct
    {
        Json value;
        bool active;
    } cases[] = {{true, true}, {1, true}, {1.0, true}, {"true", false}, {0, false}, {false, false}, {nullptr, false}};
    for (const auto &c : cases) {
        Json json = agentJson();
        json["is_active"] = c.value;
        EXPECT_EQ(Agent::fromJson(json).isActive, c.active) << c.value.dump();
    }
    EXPECT_FALSE(Agent::fromJson(agentJson()).isActive);
}

TEST(GatewayRecords, RequiredKeysAndKindsFailTheRecord)
{
    Json missing = agentJson();
    missing.erase("created_at");
    Json nullName = agentJson();
    nullName["name"] = nullptr;
    Json wrongKind = agentJson();
    wrongKind["description"] = 5;
    Json fraction = grantJson();
    fraction["max_uses"] = 3.0;
    for (const Json &json : {missing, nullName, wrongKind})
        EXPECT_THROW(Agent::fromJson(json), halvo_base::JsonFormatError) << json.dump();
    EXPECT_THROW(Grant::fromJson(fraction), halvo_base::JsonFormatError);
}

TEST(GatewayRecords, EnumerationsReadExactTexts)
{
    Json request = Json::parse(R"({"id":"r","agent_id":"a","service_id":"s","status":"cancelled",
                                   "created_at":"2025-03-01T10:00:00Z","expires_at":"2025-03-02T10:00:00Z"})");
    try {
        AccessRequest::fromJson(request);
        FAIL() << "no failure";
    } catch (const GatewayEnumError &error) {
        EXPECT_STREQ(error.what(), "Unknown request status: cancelled");
    }
    Json service = serviceJson();
    service["protection_mode"] = "Grant";
    EXPECT_THROW(Service::fromJson(service), GatewayEnumError);
    service["protection_mode"] = "rate_limited";
    EXPECT_EQ(Service::fromJson(service).protectionMode, ProtectionMode::rateLimited);
    EXPECT_EQ(toString(ProtectionMode::rateLimited), u"ProtectionMode.rateLimited");
    EXPECT_EQ(toString(RequestStatus::pending), u"RequestStatus.pending");
}

TEST(GatewayRecords, UpstreamHeadersInTheirFourForms)
{
    Json asObject = serviceJson();
    asObject["upstream_headers"] = Json{{"x-api-key", "k1"}};
    Json asText = serviceJson();
    asText["upstream_headers"] = R"({"x-api-key":"k1"})";
    Json notJson = serviceJson();
    notJson["upstream_headers"] = "x-api-key: k1";
    Json asList = serviceJson();
    asList["upstream_headers"] = Json::array({"x-api-key"});
    Json badValue = serviceJson();
    badValue["upstream_headers"] = Json{{"x-api-key", 1}};

    EXPECT_EQ(Service::fromJson(asObject), Service::fromJson(asText));
    EXPECT_EQ(Service::fromJson(asObject).upstreamHeaders->value(u"x-api-key"_qs), u"k1");
    EXPECT_FALSE(Service::fromJson(notJson).upstreamHeaders);
    EXPECT_FALSE(Service::fromJson(asList).upstreamHeaders);
    EXPECT_FALSE(Service::fromJson(serviceJson()).upstreamHeaders);
    EXPECT_THROW(Service::fromJson(badValue), halvo_base::JsonFormatError);

    EXPECT_TRUE(Service::fromJson(serviceJson()).toJson()["upstream_headers"].is_null());
    EXPECT_EQ(Service::fromJson(asObject).toJson()["upstream_headers"], R"({"x-api-key":"k1"})");
    const Json written = Service::fromJson(asObject).toJson();
    std::vector<std::string> keys;
    for (auto it = written.begin(); it != written.end(); ++it)
        keys.push_back(it.key());
    EXPECT_EQ(keys.at(5), "upstream_headers");
    EXPECT_EQ(keys.size(), 21u);
}

TEST(GatewayRecords, PendingAgentFallsBackToTheServiceId)
{
    Json json = agentJson();
    json["pending_request_id"] = "r1";
    json["pending_service_id"] = "svc";
    EXPECT_EQ(PendingAgent::fromJson(json).pendingServiceName, u"svc");
    json["pending_service_name"] = "Search";
    EXPECT_EQ(PendingAgent::fromJson(json).pendingServiceName, u"Search");
    json.erase("pending_request_id");
    EXPECT_THROW(PendingAgent::fromJson(json), halvo_base::JsonFormatError);
}

TEST(GatewayRecords, GrantIsActiveInItsOrder)
{
    halvo_base::ManualClock clock(utc("2025-03-01T12:00:00Z"));
    const auto grantWith = [](const char *key, Json value, const char *key2 = nullptr, Json value2 = nullptr) {
        Json json = grantJson();
        json[key] = std::move(value);
        if (key2)
            json[key2] = std::move(value2);
        return Grant::fromJson(json);
    };
    EXPECT_TRUE(Grant::fromJson(grantJson()).isActive(clock));
    EXPECT_FALSE(grantWith("revoked_at", "2025-03-01T11:00:00Z").isActive(clock));
    EXPECT_FALSE(grantWith("expires_at", "2025-03-01T12:00:00Z").isActive(clock));
    EXPECT_TRUE(grantWith("expires_at", "2025-03-01T12:00:00.001Z").isActive(clock));
    EXPECT_FALSE(grantWith("max_uses", 3, "uses_count", 3).isActive(clock));
    EXPECT_TRUE(grantWith("max_uses", 3, "uses_count", 2).isActive(clock));
    EXPECT_FALSE(grantWith("budget_amount", 5, "budget_spent", 5).isActive(clock));
    EXPECT_TRUE(grantWith("budget_amount", 5, "budget_spent", 4.99).isActive(clock));
}

TEST(GatewayRecords, GrantDefaultsAndBudgetDisplay)
{
    const Grant plain = Grant::fromJson(grantJson());
    EXPECT_EQ(plain.usesCount, 0);
    EXPECT_EQ(plain.budgetSpent, 0.0);
    const Json written = plain.toJson();
    EXPECT_EQ(written["uses_count"], 0);
    EXPECT_EQ(written["budget_spent"], 0.0);
    EXPECT_EQ(written.size(), 12u);
    EXPECT_EQ(plain.budgetDisplay(), u"No budget limit");

    Json json = grantJson();
    json["budget_amount"] = 5;
    json["budget_spent"] = 0.1234;
    EXPECT_EQ(Grant::fromJson(json).budgetDisplay(), u"$0.1234 / $5.00");
    json["budget_amount"] = 10;
    json["budget_spent"] = 0;
    EXPECT_EQ(Grant::fromJson(json).budgetDisplay(), u"$0.0000 / $10.00");
}

TEST(GatewayRecords, FiltersCompareOnTheirKeyFields)
{
    UsageFilter a;
    a.pathSearch = u"/v1"_qs;
    UsageFilter b = a;
    b.pathSearch = u"/v2"_qs;
    EXPECT_FALSE(a == b);
    UsageFilter c = a;
    c.limit = 5;
    EXPECT_TRUE(a == c);
    EXPECT_EQ(qHash(a), qHash(c));
    EXPECT_TRUE((RequestFilter{RequestStatus::pending}) == (RequestFilter{RequestStatus::pending, 10, 5}));
    EXPECT_FALSE((RequestFilter{RequestStatus::pending}) == RequestFilter{});
    QHash<RequestFilter, int> keyed;
    keyed.insert(RequestFilter{RequestStatus::approved}, 1);
    EXPECT_EQ(keyed.value(RequestFilter{RequestStatus::approved}), 1);
}
