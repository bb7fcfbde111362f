/*
 * Plays the admin side of a gateway from JSON records held in memory. Each request passes the key
 * check in `handle` and then runs down a chain of route tests, where the first match answers and
 * anything left over gets a 404. Approving a pending agent or an access request turns it into a
 * grant through `makeGrant`, which looks up names in the agent and service lists, so those should
 * be filled first. Agents and services are really removed on deletion, while a grant is only
 * marked as revoked. `addSampleData` fills the same lists with records that refer to each other by
 * id.
 */
#include "testing/fake_gateway_service.h"

#include "testing/json_reply.h"

#include <QDateTime>
#include <QUrlQuery>

#include <algorithm>

namespace testing {
namespace {

using Json = FakeGatewayService::Json;

std::string gwStr(const QString &text)
{
    return text.toStdString();
}

// A missing key and a value that is not a string, null included, both read as an empty text, so
// callers can compare fields without checking their type first.
QString gwText(const Json &json, const char *key)
{
    const auto it = json.find(key);
    if (it == json.end() || !it->is_string())
        return {};
    return QString::fromStdString(it->get<std::string>());
}

ScriptedReply gatewayError(const char *message, int status)
{
    return jsonReply(Json{{"error", message}}, status);
}

// The text is in UTC with a fixed width, so comparing two of them as text orders them by time. A
// negative offset gives a past time: -86400 is one day ago.
std::string gwTime(qint64 secondsFromNow = 0)
{
    return QDateTime::currentDateTimeUtc().addSecs(secondsFromNow).toString(u"yyyy-MM-ddTHH:mm:ss.zzz"_qs).toStdString()
        + "Z";
}

// Malformed text and JSON other than an object both become null. On null, `contains` answers false
// and a loop finds no fields, so the routes that read optional fields that way see none.
Json gwBody(const QByteArray &body)
{
    Json json = Json::parse(body.toStdString(), nullptr, false);
    return json.is_object() ? json : Json();
}

// The part of `path` after `prefix` up to the next "/", and what follows.
bool splitGatewayPath(const QString &path, const QString &prefix, QString &id, QString &rest)
{
    if (!path.startsWith(prefix))
        return false;
    const QString tail = path.mid(prefix.size());
    const qsizetype slash = tail.indexOf(u'/');
    id = slash < 0 ? tail : tail.left(slash);
    rest = slash < 0 ? QString() : tail.mid(slash);
    // `rest` keeps its leading slash: for the prefix "/api/admin/agents/", the path
    // "/api/admin/agents/agent-7/approve" gives "agent-7" and "/approve". A path that ends at the
    // prefix has no id and counts as no match.
    return !id.isEmpty();
}

} // namespace

FakeGatewayService::FakeGatewayService(QString adminKey, QObject *parent)
    : QObject(parent)
    , m_adminKey(std::move(adminKey))
{
    m_http.onAny([this](const RecordedRequest &request) { return handle(request); });
}

FakeGatewayService::~FakeGatewayService() = default;

// One counter serves all prefixes, so a number is not used twice even across kinds of record.
// Creating an agent takes two: if its id is "agent-7", its token ends in "token-8".
QString FakeGatewayService::nextId(const char *prefix)
{
    return QString::fromLatin1(prefix) + u'-' + QString::number(m_nextId++);
}

// Pending agents are kept apart from `m_agents`, so the plain agent list does not show them until
// `approveAgent` moves them over.
void FakeGatewayService::addPendingAgent(const QString &machine, const QString &session, Json pendingAgent)
{
    m_pending.append(Pending{machine, session, std::move(pendingAgent)});
}

// Answers a pointer into the list itself, so writing through it changes the stored record. Adding
// to or removing from that list can leave the pointer dangling, so finish with it first. Where an
// id occurs twice, the first record wins.
Json *FakeGatewayService::findById(QList<Json> &list, const QString &id)
{
    for (Json &record : list) {
        if (gwText(record, "id") == id)
            return &record;
    }
    return nullptr;
}

// Builds a grant but does not store it; the callers append it to `m_grants`. Defaults come first,
// then `fields` replaces or extends them, and the names are set last, so a name in `fields` loses
// to that of a known agent or service. For an unknown id the name is simply left out. The names
// are copies, so later changes to the agent or service do not reach the grant.
Json FakeGatewayService::makeGrant(const QString &agentId, const QString &serviceId, const Json &fields)
{
    Json grant{{"id", gwStr(nextId("grant"))},   {"agent_id", gwStr(agentId)},
               {"service_id", gwStr(serviceId)}, {"granted_by", "admin"},
               {"reason", nullptr},              {"granted_at", gwTime()},
               {"expires_at", nullptr},          {"revoked_at", nullptr},
               {"max_uses", nullptr},            {"uses_count", 0},
               {"budget_amount", nullptr},       {"budget_spent", 0.0}};
    for (auto it = fields.begin(); it != fields.end(); ++it)
        grant[it.key()] = it.value();
    if (const Json *agent = findById(m_agents, agentId))
        grant["agent_name"] = (*agent)["name"];
    if (const Json *service = findById(m_services, serviceId))
        grant["service_name"] = (*service)["name"];
    return grant;
}

ScriptedReply FakeGatewayService::handle(const RecordedRequest &request)
{
    // The key is checked ahead of the routes, so a wrong one gets 401 even on a path that does not
    // exist.
    if (request.header("Authorization") != "Bearer " + m_adminKey.toUtf8())
        return gatewayError("Invalid admin key", 401);
    const QString &method = request.method;
    const QString &path = request.path;
    const QUrlQuery query = request.query();
    const Json body = gwBody(request.body);
    // Shared by the prefix tests below. Each successful split sets both, while a path with another
    // prefix leaves them as they were, so they may be read only after `splitGatewayPath` has
    // answered true.
    QString id, rest;

    if (method == u"GET" && path == u"/api/admin/agents")
        return jsonReply(Json{{"agents", m_agents}});
    // Must stand before the "/api/admin/agents/" prefix test, which would otherwise read "pending"
    // as an agent id and answer 404.
    if (method == u"GET" && path == u"/api/admin/agents/pending") {
        Json agents = Json::array();
        for (const Pending &pending : m_pending) {
            // Both values must match exactly; a parameter left out reads as empty and does not act
            // as a wildcard.
            if (pending.machine == query.queryItemValue(u"machine"_qs)
                && pending.session == query.queryItemValue(u"session"_qs))
                agents.push_back(pending.agent);
        }
        return jsonReply(Json{{"agents", agents}});
    }
    if (method == u"POST" && path == u"/api/admin/agents") {
        Json agent{{"id", gwStr(nextId("agent"))}, {"name", body.value("name", "agent")}, {"is_active", true},
                   {"created_at", gwTime()}};
        if (body.contains("description"))
            agent["description"] = body["description"];
        m_agents.append(agent);
        // The token appears in this reply alone. It is not put in the agent record, so the agent
        // list cannot give it again.
        return jsonReply(Json{{"agent_id", agent["id"]}, {"token", "gwa_" + gwStr(nextId("token"))}}, 201);
    }
    if (splitGatewayPath(path, u"/api/admin/agents/"_qs, id, rest)) {
        // Approval and rejection come before the lookup in `m_agents`, because a pending agent is
        // normally not in that list yet and would end in the 404 below.
        if (method == u"POST" && rest == u"/approve")
            return approveAgent(id);
        if (method == u"POST" && rest == u"/reject")
            return rejectAgent(id);
        Json *agent = findById(m_agents, id);
        if (!agent)
            return gatewayError("Agent not found", 404);
        if (method == u"PATCH" && rest.isEmpty()) {
            // Only `is_active` can be changed here; other fields in the body are ignored, and the
            // reply is the whole record.
            if (body.contains("is_active"))
                (*agent)["is_active"] = body["is_active"];
            return jsonReply(*agent);
        }
        if (method == u"DELETE" && rest.isEmpty()) {
            // `agent` points into this list and must not be used after the removal. Grants and
            // requests that name the agent stay.
            m_agents.removeIf([&](const Json &record) { return gwText(record, "id") == id; });
            return ScriptedReply::empty(204);
        }
    }

    if (method == u"GET" && path == u"/api/admin/services")
        return jsonReply(Json{{"services", m_services}});
    if (method == u"POST" && path == u"/api/admin/services") {
        // The record is the body as sent, id included: unlike for agents, no id is made here. The
        // two times are set afterwards, so values sent by the client for them are replaced.
        Json service = body;
        service["created_at"] = gwTime();
        service["updated_at"] = gwTime();
        if (!service.contains("is_active"))
            service["is_active"] = true;
        m_services.append(service);
        return jsonReply(service, 201);
    }
    if (splitGatewayPath(path, u"/api/admin/services/"_qs, id, rest) && rest.isEmpty()) {
        Json *service = findById(m_services, id);
        if (!service)
            return gatewayError("Service not found", 404);
        if (method == u"PUT") {
            // Merges rather than replaces: fields missing from the body keep their value, so
            // {"is_active": false} switches a service off and leaves its URL alone. A field sent
            // as null is stored as null. The update time is set after the loop so that one in the
            // body cannot win.
            for (auto it = body.begin(); it != body.end(); ++it)
                (*service)[it.key()] = it.value();
            (*service)["updated_at"] = gwTime();
            return jsonReply(*service);
        }
        if (method == u"DELETE") {
            m_services.removeIf([&](const Json &record) { return gwText(record, "id") == id; });
            return ScriptedReply::empty(204);
        }
    }

    if (method == u"GET" && path == u"/api/admin/requests") {
        const QString status = query.queryItemValue(u"status"_qs);
        Json requests = Json::array();
        for (const Json &record : m_requests) {
            if (status.isEmpty() || gwText(record, "status") == status)
                requests.push_back(record);
        }
        return jsonReply(Json{{"requests", requests}});
    }
    if (splitGatewayPath(path, u"/api/admin/requests/"_qs, id, rest) && method == u"POST") {
        if (rest == u"/approve")
            return approveRequest(id, body);
        if (rest == u"/deny")
            return denyRequest(id);
    }

    if (method == u"GET" && path == u"/api/admin/grants") {
        // Active means not revoked, and nothing more: a grant past its `expires_at` or its
        // `max_uses` is still listed. A record without `revoked_at` counts as active.
        const bool activeOnly = query.queryItemValue(u"active_only"_qs) == u"true";
        Json grants = Json::array();
        for (const Json &grant : m_grants) {
            if (!activeOnly || grant.value("revoked_at", Json()).is_null())
                grants.push_back(grant);
        }
        return jsonReply(Json{{"grants", grants}});
    }
    if (method == u"POST" && path == u"/api/admin/grants") {
        Json fields = Json::object();
        // Copies just these fields, so a body cannot set the id, the use count or the amount spent
        // of the new grant.
        for (const char *key : {"reason", "max_uses", "budget_amount"}) {
            if (body.contains(key))
                fields[key] = body[key];
        }
        // A lifetime of 3600 gives an expiry one hour from now. When it is missing or not an
        // integer, `expires_at` keeps the null from `makeGrant`.
        if (body.contains("ttl_seconds") && body["ttl_seconds"].is_number_integer())
            fields["expires_at"] = gwTime(body["ttl_seconds"].get<qint64>());
        const Json grant = makeGrant(QString::fromStdString(body.value("agent_id", "")),
                                     QString::fromStdString(body.value("service_id", "")), fields);
        m_grants.append(grant);
        return jsonReply(grant, 201);
    }
    // Revoking keeps the record and stamps it, so the full list still shows the grant while
    // `active_only=true` drops it.
    if (splitGatewayPath(path, u"/api/admin/grants/"_qs, id, rest) && method == u"DELETE" && rest.isEmpty()) {
        Json *grant = findById(m_grants, id);
        if (!grant)
            return gatewayError("Grant not found", 404);
        (*grant)["revoked_at"] = gwTime();
        return ScriptedReply::empty(204);
    }

    if (method == u"GET" && path == u"/api/admin/usage/summary") {
        Json rows = Json::array();
        for (const Json &row : m_summary) {
            const QString service = query.queryItemValue(u"service_id"_qs);
            const QString agent = query.queryItemValue(u"agent_id"_qs);
            if ((service.isEmpty() || gwText(row, "service_id") == service)
                && (agent.isEmpty() || gwText(row, "agent_id") == agent))
                rows.push_back(row);
        }
        return jsonReply(Json{{"summary", rows}});
    }
    if (method == u"GET" && path == u"/api/admin/usage") {
        // Every filter the client sends, as the gateway applies it.
        const auto text = [&](const char *key) { return query.queryItemValue(QString::fromLatin1(key)); };
        // A number that is missing or cannot be read falls back silently instead of failing the
        // request.
        const auto number = [&](const char *key, int fallback) {
            bool ok = false;
            const int value = text(key).toInt(&ok);
            return ok ? value : fallback;
        };
        const bool errorsOnly = text("errors_only") == u"true";
        const int statusMin = number("status_min", 0);
        // Both status bounds are inclusive and combine with `errors_only`: a minimum of 200 with
        // `errors_only=true` still lets through only 400 and above.
        const int statusMax = number("status_max", 999);
        const int offset = std::max(0, number("offset", 0));
        // Without a limit the number of stored entries is used, which can never cut the list
        // short. A limit of zero or less gives an empty list.
        const int limit = number("limit", int(m_entries.size()));
        Json entries = Json::array();
        int skipped = 0;
        for (const Json &entry : m_entries) {
            const int status = entry.value("status_code", 0);
            const bool matches = (text("service_id").isEmpty() || gwText(entry, "service_id") == text("service_id"))
                                 && (text("agent_id").isEmpty() || gwText(entry, "agent_id") == text("agent_id"))
                                 && (text("method").isEmpty() || gwText(entry, "method") == text("method"))
                                 && (text("path_search").isEmpty()
                                     || gwText(entry, "path").contains(text("path_search"), Qt::CaseInsensitive))
                                 && status >= statusMin && status <= statusMax && (!errorsOnly || status >= 400);
            if (!matches)
                continue;
            // Only entries that passed the filters are counted, so paging runs over the filtered
            // list. With 10 matches, an offset of 2 and a limit of 3, the first two are skipped,
            // the third to fifth go out, and the loop ends at the sixth.
            if (skipped++ < offset)
                continue;
            if (int(entries.size()) >= limit)
                break;
            entries.push_back(entry);
        }
        return jsonReply(Json{{"entries", entries}});
    }
    return gatewayError("Not found", 404);
}

ScriptedReply FakeGatewayService::approveRequest(const QString &id, const Json &body)
{
    Json *request = findById(m_requests, id);
    if (!request)
        return gatewayError("Request not found", 404);
    // Only a pending request can be resolved, so approving one twice gets 409 and does not make a
    // second grant.
    if (gwText(*request, "status") != u"pending")
        return gatewayError("Request is not pending", 409);
    // The body names these limits with a "grant_" prefix, which the grant's own fields do not
    // have. A limit that is not sent stays null in the grant.
    Json fields = Json::object();
    if (body.contains("grant_max_uses"))
        fields["max_uses"] = body["grant_max_uses"];
    if (body.contains("grant_budget_amount"))
        fields["budget_amount"] = body["grant_budget_amount"];
    // The grant is made before the request is marked, as the request records its id. Appending to
    // `m_grants` leaves `request` valid, since that points into `m_requests`.
    const Json grant = makeGrant(gwText(*request, "agent_id"), gwText(*request, "service_id"), fields);
    m_grants.append(grant);
    (*request)["status"] = "approved";
    (*request)["resolved_by"] = "admin";
    (*request)["resolved_at"] = gwTime();
    (*request)["grant_id"] = grant["id"];
    return jsonReply(Json{{"grant", grant}});
}

// Follows the same pending-only rule as `approveRequest`, but makes no grant and answers the
// changed request itself.
ScriptedReply FakeGatewayService::denyRequest(const QString &id)
{
    Json *request = findById(m_requests, id);
    if (!request)
        return gatewayError("Request not found", 404);
    if (gwText(*request, "status") != u"pending")
        return gatewayError("Request is not pending", 409);
    (*request)["status"] = "denied";
    (*request)["resolved_by"] = "admin";
    (*request)["resolved_at"] = gwTime();
    return jsonReply(Json{{"request", *request}});
}

ScriptedReply FakeGatewayService::approveAgent(const QString &id)
{
    for (qsizetype i = 0; i < m_pending.size(); ++i) {
        if (gwText(m_pending[i].agent, "id") != id)
            continue;
        // A copy, because the pending entry is removed further down while the agent is still
        // needed for the reply.
        Json agent = m_pending[i].agent;
        agent["is_active"] = true;
        // Has to run before the "pending_" fields are erased, as the service id comes from one of
        // them. The agent joins `m_agents` only afterwards, so the grant carries an `agent_name`
        // only if that agent was already known there.
        const Json grant = makeGrant(id, gwText(agent, "pending_service_id"), Json::object());
        m_grants.append(grant);
        m_pending.removeAt(i);
        for (const char *key : {"pending_request_id", "pending_service_id", "pending_service_name", "pending_reason"})
            agent.erase(key);
        // An agent already known under this id is overwritten in place, so that approval does not
        // list it twice.
        if (Json *known = findById(m_agents, id))
            *known = agent;
        else
            m_agents.append(agent);
        return jsonReply(Json{{"agent", agent}, {"grant", grant}});
    }
    return gatewayError("Agent not found", 404);
}

// The agent leaves the pending list and is not added to `m_agents`; its inactive record exists
// only in the reply. Its open requests are denied along with it, while those already resolved keep
// their status and are not counted.
ScriptedReply FakeGatewayService::rejectAgent(const QString &id)
{
    for (qsizetype i = 0; i < m_pending.size(); ++i) {
        if (gwText(m_pending[i].agent, "id") != id)
            continue;
        Json agent = m_pending[i].agent;
        agent["is_active"] = false;
        m_pending.removeAt(i);
        for (const char *key : {"pending_request_id", "pending_service_id", "pending_service_name", "pending_reason"})
            agent.erase(key);
        int denied = 0;
        for (Json &request : m_requests) {
            if (gwText(request, "agent_id") == id && gwText(request, "status") == u"pending") {
                request["status"] = "denied";
                ++denied;
            }
        }
        return jsonReply(Json{{"agent", agent}, {"denied_request_count", denied}});
    }
    return gatewayError("Agent not found", 404);
}

// Appends to whatever is stored and uses fixed ids for most records, so a second call would
// duplicate them. Services and agents come before the grants because `makeGrant` reads their
// names.
void FakeGatewayService::addSampleData()
{
    const auto service = [](const char *id, const char *name, const char *mode, const char *url, bool active) {
        return Json{{"id", id},
                    {"name", name},
                    {"description", nullptr},
                    {"protection_mode", mode},
                    {"upstream_url", url},
                    {"upstream_headers", nullptr},
                    {"auto_approve", false},
                    {"is_active", active},
                    {"created_at", gwTime(-30 * 86400)},
                    {"updated_at", gwTime(-2 * 86400)}};
    };
    addService(service("openai-tts", "Speech synthesis", "token", "https://speech.upstream.example/v1", true));
    addService(service("claude-messages", "Language model", "grant", "https://llm.upstream.example/v1", true));
    addService(service("search-api", "Web search", "rate_limited", "https://search.upstream.example/api", false));

    // Distinct ages keep the newest-first order of the agents fixed however
    // slowly the seed runs.
    const auto agent = [](const char *id, const char *name, bool active, const char *themed, qint64 seenSecsAgo) {
        Json record{{"id", id},
                    {"name", name},
                    {"description", nullptr},
                    {"is_active", active},
                    {"last_seen_at", gwTime(-seenSecsAgo)},
                    {"created_at", gwTime(-20 * 86400)}};
        // Without a themed name the key is left out altogether, so a reader has to cope with its
        // absence.
        if (*themed)
            record["themed_name"] = themed;
        return record;
    };
    addAgent(agent("agent-scout", "scout", true, "Scout", 600));
    addAgent(agent("agent-builder", "builder", true, "", 1200));
    addAgent(agent("agent-archivist", "archivist", false, "", 1800));

    addRequest(Json{{"id", "req-1"},
                    {"agent_id", "agent-scout"},
                    {"service_id", "claude-messages"},
                    {"reason", "Summarise the nightly build logs"},
                    {"request_metadata", Json{{"estimated_calls", 200}, {"estimated_budget", 2.5}}},
                    {"status", "pending"},
                    {"created_at", gwTime(-25 * 60)},
                    {"expires_at", gwTime(90 * 60)},
                    {"agent_name", "Scout"},
                    {"service_name", "Language model"}});
    // Leaves out the reason, the metadata and both names, so that a request with only its basic
    // fields is in the data too.
    addRequest(Json{{"id", "req-2"},
                    {"agent_id", "agent-builder"},
                    {"service_id", "search-api"},
                    {"status", "pending"},
                    {"created_at", gwTime(-3 * 3600)},
                    {"expires_at", gwTime(21 * 3600)}});
    // Its `grant_id` is the fixed id of the first grant below, which the usage entries name as
    // well; change them together.
    addRequest(Json{{"id", "req-3"},
                    {"agent_id", "agent-builder"},
                    {"service_id", "openai-tts"},
                    {"reason", "Read the release notes aloud"},
                    {"status", "approved"},
                    {"resolved_by", "admin"},
                    {"resolved_at", gwTime(-86400)},
                    {"grant_id", "grant-sample-1"},
                    {"created_at", gwTime(-2 * 86400)},
                    {"expires_at", gwTime(-86400)},
                    {"agent_name", "builder"},
                    {"service_name", "Speech synthesis"}});
    addRequest(Json{{"id", "req-4"},
                    {"agent_id", "agent-archivist"},
                    {"service_id", "claude-messages"},
                    {"status", "denied"},
                    {"resolved_by", "admin"},
                    {"resolved_at", gwTime(-5 * 86400)},
                    {"resolution_note", "Archive jobs run without the language model."},
                    {"created_at", gwTime(-6 * 86400)},
                    {"expires_at", gwTime(-5 * 86400)},
                    {"agent_name", "archivist"},
                    {"service_name", "Language model"}});

    // The id in the fields replaces the generated one, though a number is still drawn from the
    // counter. The 42 uses agree with the request count in this agent's usage summary.
    m_grants.append(makeGrant(u"agent-builder"_qs, u"openai-tts"_qs,
                              Json{{"id", "grant-sample-1"}, {"max_uses", 500}, {"uses_count", 42},
                                   {"budget_amount", 5.0}, {"budget_spent", 0.1234}}));
    m_grants.append(makeGrant(u"agent-scout"_qs, u"openai-tts"_qs, Json{{"reason", "Daily briefing"}}));
    // Already revoked, so of the three grants here `active_only=true` answers the other two.
    m_grants.append(makeGrant(u"agent-archivist"_qs, u"search-api"_qs, Json{{"revoked_at", gwTime(-86400)}}));

    // Taken in UTC like `gwTime`, so that the summary's day fits the times of the entries.
    const QString today = QDateTime::currentDateTimeUtc().toString(u"yyyy-MM-dd"_qs);
    addUsageSummary(Json{{"date", gwStr(today)},      {"service_id", "openai-tts"}, {"agent_id", "agent-builder"},
                         {"request_count", 42},        {"error_count", 1},           {"avg_latency_ms", 320},
                         {"agent_name", "builder"},    {"service_name", "Speech synthesis"}});
    addUsageSummary(Json{{"date", gwStr(today)},   {"service_id", "openai-tts"}, {"agent_id", "agent-scout"},
                         {"request_count", 7},      {"error_count", 0},           {"avg_latency_ms", 280},
                         {"agent_name", "Scout"},   {"service_name", "Speech synthesis"}});
    // The entries are 60, 120 and 180 seconds old, with latencies of 300, 310 and 320 ms. Only the
    // last has status 502, so `errors_only=true` finds one of the three, in line with the
    // summary's error count of 1.
    for (int i = 0; i < 3; ++i) {
        addUsageEntry(Json{{"id", gwStr(nextId("usage"))},
                           {"agent_id", "agent-builder"},
                           {"service_id", "openai-tts"},
                           {"grant_id", "grant-sample-1"},
                           {"method", "POST"},
                           {"path", "/v1/audio/speech"},
                           {"status_code", i == 2 ? 502 : 200},
                           {"latency_ms", 300 + 10 * i},
                           {"cost_amount", 0.0123},
                           {"input_units", 1200},
                           {"created_at", gwTime(-60 * (i + 1))},
                           {"agent_name", "builder"},
                           {"service_name", "Speech synthesis"}});
    }
}

} // namespace testing
