/*
 * Checks the JSON schemas behind the gateway's forms: the grant schema, put together from lists of
 * agents and services, and the fixed service schema with its edit variant. Small helpers build
 * agents and services with just the fields a schema needs and read back the property names, so
 * that a test compares a whole key list at once. It takes no server, no widget and no fixture.
 */
#include "gateway_admin/models/gateway_schemas.h"

#include <gtest/gtest.h>

using namespace gateway_admin;

namespace {

// The keys come in the iterator's order, so comparing them with a literal vector checks order as
// well as presence. The expected lists are not alphabetical: they match only while Json keeps
// insertion order.
std::vector<std::string> schemaKeys(const Json &schema)
{
    std::vector<std::string> keys;
    for (auto it = schema["properties"].begin(); it != schema["properties"].end(); ++it)
        keys.push_back(it.key());
    return keys;
}

Agent schemaAgent(const char *id, const char *name, bool active)
{
    Agent agent;
    agent.id = QString::fromLatin1(id);
    agent.name = QString::fromLatin1(name);
    agent.isActive = active;
    return agent;
}

Service schemaService(const char *id, const char *name, ProtectionMode mode, bool active)
{
    Service service;
    service.id = QString::fromLatin1(id);
    service.name = QString::fromLatin1(name);
    service.protectionMode = mode;
    service.isActive = active;
    return service;
}

} // namespace

TEST(GatewaySchemas, GrantSchemaOffersActiveAgentsAndServicesInOrder)
{
    // The inactive a2 and s2 stand between active entries, so the expected lists show both that
    // they are left out and that the others keep their order.
    const Json schema = buildGrantSchema(
        {schemaAgent("a1", "Scout", true), schemaAgent("a2", "Idle", false), schemaAgent("a3", "Builder", true)},
        {schemaService("s1", "Search", ProtectionMode::grant, true), schemaService("s2", "Old", ProtectionMode::token, false),
         schemaService("s3", "Voice", ProtectionMode::rateLimited, true)});
    EXPECT_EQ(schemaKeys(schema),
              (std::vector<std::string>{"agent_id", "service_id", "reason", "ttl_seconds", "max_uses", "budget_amount"}));
    EXPECT_EQ(schema["required"], Json::array({"agent_id", "service_id"}));
    // An agent's title carries its id, a service's title the label of its protection mode instead.
    EXPECT_EQ(schema["properties"]["agent_id"]["oneOf"],
              Json::parse(R"js([{"const":"a1","title":"Scout (a1)"},{"const":"a3","title":"Builder (a3)"}])js"));
    EXPECT_EQ(schema["properties"]["service_id"]["oneOf"],
              Json::parse(R"js([{"const":"s1","title":"Search (Grant-based (approval required))"},
                              {"const":"s3","title":"Voice (Rate-limited)"}])js"));
    EXPECT_EQ(schema["properties"]["ttl_seconds"]["minimum"], 60);
    EXPECT_EQ(schema["properties"]["max_uses"]["minimum"], 1);
    EXPECT_EQ(schema["properties"]["budget_amount"]["minimum"], 0.01);
    EXPECT_EQ(schema["properties"]["budget_amount"]["title"], "Budget ($)");
    EXPECT_TRUE(buildGrantSchema({schemaAgent("a2", "Idle", false)}, {})["properties"]["agent_id"]["oneOf"].empty());
}

TEST(GatewaySchemas, ServiceSchemaAndItsEditVariant)
{
    EXPECT_EQ(schemaKeys(serviceSchema),
              (std::vector<std::string>{"id", "name", "description", "docs_url", "usage_instructions", "example_request",
                                        "protection_mode", "upstream_url", "rate_limit_rpm", "rate_limit_daily",
                                        "rate_limit_monthly", "grant_ttl_seconds", "upstream_headers", "auto_approve",
                                        "cost_type", "cost_input_per_million", "cost_output_per_million",
                                        "balance_check_url"}));
    EXPECT_EQ(serviceSchema["required"], Json::array({"id", "name", "protection_mode", "upstream_url"}));
    EXPECT_EQ(serviceSchema["properties"]["rate_limit_rpm"]["maximum"], 100000);
    // Options are found by position, so a reordering of the modes fails here even if each text
    // stays.
    EXPECT_EQ(serviceSchema["properties"]["protection_mode"]["oneOf"][2]["title"], "Rate-limited (quota-based)");
    const std::string headers = serviceSchema["properties"]["upstream_headers"]["description"];
    // rfind with position 0 can match only at the start, which makes this a prefix check. The
    // example that follows the prefix may change freely.
    EXPECT_EQ(headers.rfind("Headers injected on upstream requests, as JSON object. Example: ", 0), 0u);

    // The id has to go from both places: left in "required", it would name a property that the
    // edit schema no longer has.
    Json edit = serviceEditSchema();
    EXPECT_FALSE(edit["properties"].contains("id"));
    EXPECT_EQ(edit["required"], Json::array({"name", "protection_mode", "upstream_url"}));
    // Changing one result and asking again shows that each call hands out a copy of its own. An
    // edit form may alter its schema without touching the next one or the shared serviceSchema.
    edit["properties"]["name"]["title"] = "changed";
    EXPECT_EQ(serviceEditSchema()["properties"]["name"]["title"], "Display Name");
    EXPECT_TRUE(serviceSchema["properties"].contains("id"));
}
