/*
 * Builds the JSON Schema objects behind three forms: adding a service, editing one and granting
 * access directly. makeServiceSchema runs once, while the program's static objects are set up, and
 * its result is kept in serviceSchema. serviceEditSchema copies that constant and takes the id
 * out, so a change to the add form reaches the edit form too. buildGrantSchema stands apart: it
 * fills its choices from the agents and services it is given. Static initialisers in other source
 * files must not read serviceSchema, since it may not be filled yet.
 */
#include "gateway_admin/models/gateway_schemas.h"

namespace gateway_admin {

using halvo_base::toStdString;

namespace {

// One choice of a "oneOf" list: "const" is the value the form yields, "title" the text beside it.
// For "a1" and "Bot (a1)" it gives {"const": "a1", "title": "Bot (a1)"}. A braced list of pairs
// that each begin with a string becomes a JSON object, not an array.
Json schemaOption(const QString &value, const QString &title)
{
    return Json{{"const", toStdString(value)}, {"title", toStdString(title)}};
}

Json makeServiceSchema()
{
    Json properties = Json::object();
    // The pattern wants lower-case letters, digits and hyphens, with no hyphen in front:
    // "openai-tts" passes, "-tts" and "OpenAI" do not. The pattern alone would accept a single
    // character; minLength is what refuses "ab".
    properties["id"] = Json{{"type", "string"},
                            {"title", "Service ID"},
                            {"description", "Unique identifier (e.g., anthropic-claude, openai-tts)"},
                            {"pattern", "^[a-z0-9][a-z0-9-]*$"},
                            {"minLength", 3},
                            {"maxLength", 64}};
    properties["name"] = Json{{"type", "string"}, {"title", "Display Name"}, {"minLength", 2}, {"maxLength", 128}};
    properties["description"] = Json{{"type", "string"}, {"title", "Description"}, {"format", "textarea"}};
    properties["docs_url"] = Json{{"type", "string"},
                                  {"title", "Documentation URL"},
                                  {"description", "Link to external API documentation. Visible to agents."},
                                  {"format", "uri"}};
    properties["usage_instructions"] = Json{{"type", "string"},
                                            {"title", "Usage Instructions"},
                                            {"description", "Markdown usage guide for agents. Visible to agents."},
                                            {"format", "textarea"}};
    properties["example_request"] = Json{{"type", "string"},
                                         {"title", "Example Request"},
                                         {"description", "JSON example of a typical request. Visible to agents."},
                                         {"format", "textarea"}};
    // The "const" texts are the stored values, so "rate_limited" stands here for
    // ProtectionMode::rateLimited. The titles are worded apart from protectionOptionLabel, so a
    // new mode needs an entry here and a case there. Json::array is spelled out so that the
    // choices stay a list whatever their number.
    properties["protection_mode"] =
        Json{{"type", "string"},
             {"title", "Protection Mode"},
             {"oneOf",
              Json::array({Json{{"const", "token"}, {"title", "Token-based (any authenticated agent)"}},
                           Json{{"const", "grant"}, {"title", "Grant-based (requires approval)"}},
                           Json{{"const", "rate_limited"}, {"title", "Rate-limited (quota-based)"}}})}};
    properties["upstream_url"] = Json{
        {"type", "string"}, {"title", "Upstream URL"}, {"description", "Backend service base URL"}, {"format", "uri"}};
    // Unlimited is expressed by leaving the field out, not by 0, which the minimum refuses.
    // Nothing in the schema ties the field to the rate_limited mode; only the description tells
    // the user.
    properties["rate_limit_rpm"] = Json{{"type", "integer"},
                                        {"title", "Rate Limit (requests/min)"},
                                        {"description", "Only for rate_limited mode. Leave empty for unlimited."},
                                        {"minimum", 1},
                                        {"maximum", 100000}};
    properties["rate_limit_daily"] = Json{{"type", "integer"}, {"title", "Daily Limit"}, {"minimum", 1}};
    properties["rate_limit_monthly"] = Json{{"type", "integer"}, {"title", "Monthly Limit"}, {"minimum", 1}};
    properties["grant_ttl_seconds"] = Json{{"type", "integer"},
                                           {"title", "Grant TTL (seconds)"},
                                           {"description", "How long a grant lasts. 3600 = 1h, 86400 = 1d"},
                                           {"minimum", 60}};
    // Example values only: a vendor-style prefix and "...", never a key.
    properties["upstream_headers"] =
        Json{{"type", "string"},
             {"title", "Upstream Auth Headers (JSON)"},
             {"description", "Headers injected on upstream requests, as JSON object. Example: "
                             "{\"x-goog-api-key\": \"AIza...\"} or {\"Authorization\": \"Bearer sk-...\"}"},
             {"format", "textarea"}};
    properties["auto_approve"] = Json{
        {"type", "boolean"}, {"title", "Auto-Approve"}, {"description", "Automatically approve access requests"}};
    properties["cost_type"] = Json{{"type", "string"},
                                   {"title", "Cost Tracking Type"},
                                   {"description", "Leave empty for no cost tracking"},
                                   {"oneOf", Json::array({Json{{"const", "tokens"}, {"title", "Tokens (LLM APIs)"}},
                                                          Json{{"const", "characters"},
                                                               {"title", "Characters (TTS APIs)"}}})}};
    // A "number" takes fractional prices such as 0.25, which "integer" would refuse. Unlike the
    // limits above, 0 is valid here and means a price of nothing.
    properties["cost_input_per_million"] = Json{{"type", "number"},
                                                {"title", "Input Cost ($/1M units)"},
                                                {"description", "USD per million input tokens or characters"},
                                                {"minimum", 0}};
    properties["cost_output_per_million"] = Json{{"type", "number"},
                                                 {"title", "Output Cost ($/1M units)"},
                                                 {"description", "USD per million output tokens (tokens only)"},
                                                 {"minimum", 0}};
    properties["balance_check_url"] = Json{{"type", "string"},
                                           {"title", "Balance Check URL"},
                                           {"description", "Upstream endpoint to poll for account balance"},
                                           {"format", "uri"}};
    Json schema = Json::object();
    schema["type"] = "object";
    schema["properties"] = properties;
    // serviceEditSchema derives its list from this one, so a key added here becomes mandatory when
    // editing as well.
    schema["required"] = Json::array({"id", "name", "protection_mode", "upstream_url"});
    return schema;
}

} // namespace

// The extern declaration in the header gives this constant external linkage; without it, a const
// at namespace scope would be private to this source file.
const Json serviceSchema = makeServiceSchema();

QString protectionOptionLabel(ProtectionMode mode)
{
    // There is no default case, so a compiler that checks enum switches can point out a mode
    // without a label.
    switch (mode) {
    case ProtectionMode::token:
        return u"Token-based"_qs;
    case ProtectionMode::grant:
        return u"Grant-based (approval required)"_qs;
    case ProtectionMode::rateLimited:
        return u"Rate-limited"_qs;
    }
    // Reached only by a value outside the named modes. The label is then empty, and a service
    // called "Speech" would be listed by buildGrantSchema as "Speech ()".
    return {};
}

Json buildGrantSchema(const QList<Agent> &agents, const QList<Service> &services)
{
    // With no active agent the list stays empty and the form has nothing to offer for a field it
    // requires. The same holds for services below.
    Json agentOptions = Json::array();
    // The id is part of the title so that agents of the same name can be told apart, as in "Bot
    // (a1)" and "Bot (a2)".
    for (const Agent &agent : agents) {
        if (agent.isActive)
            agentOptions.push_back(schemaOption(agent.id, agent.name + u" ("_qs + agent.id + u")"_qs));
    }
    Json serviceOptions = Json::array();
    for (const Service &service : services) {
        if (service.isActive)
            serviceOptions.push_back(
                schemaOption(service.id, service.name + u" ("_qs + protectionOptionLabel(service.protectionMode) + u")"_qs));
    }
    Json properties = Json::object();
    properties["agent_id"] = Json{{"type", "string"}, {"title", "Agent"}, {"oneOf", agentOptions}};
    properties["service_id"] = Json{{"type", "string"}, {"title", "Service"}, {"oneOf", serviceOptions}};
    properties["reason"] = Json{{"type", "string"}, {"title", "Reason"}, {"format", "textarea"}};
    properties["ttl_seconds"] = Json{
        {"type", "integer"}, {"title", "Duration (seconds)"}, {"description", "Leave empty for no expiry"}, {"minimum", 60}};
    properties["max_uses"] = Json{
        {"type", "integer"}, {"title", "Max Uses (quota)"}, {"description", "Leave empty for unlimited"}, {"minimum", 1}};
    // The smallest budget is one cent. A budget of 0 is refused rather than read as unlimited,
    // which is expressed by leaving the field out.
    properties["budget_amount"] = Json{{"type", "number"},
                                       {"title", "Budget ($)"},
                                       {"description", "Maximum dollar spend. Leave empty for unlimited."},
                                       {"minimum", 0.01}};
    Json schema = Json::object();
    schema["type"] = "object";
    schema["properties"] = properties;
    schema["required"] = Json::array({"agent_id", "service_id"});
    return schema;
}

Json serviceEditSchema()
{
    // A deep copy, so the changes below do not touch the shared constant.
    Json schema = serviceSchema;
    schema["properties"].erase("id");
    Json required = Json::array();
    // "required" is an array of names, from which erase cannot remove by key as it does for the
    // properties, so the list is rebuilt. It ends as name, protection_mode and upstream_url, in
    // the old order. If "id" stayed, the form would demand a field it does not show.
    for (const Json &key : serviceSchema["required"]) {
        if (key != "id")
            required.push_back(key);
    }
    schema["required"] = required;
    return schema;
}

} // namespace gateway_admin
