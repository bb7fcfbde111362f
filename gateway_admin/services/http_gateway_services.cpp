/*
 * Turns calls on the gateway contracts into administration requests and the JSON answers into
 * records. Each coroutine takes the same path: copy the shared client, build the path, query or
 * body, await the request, check that the answer is an object and read the record or list out of
 * it; deletions end after the request. The copy comes first because the service may be destroyed
 * while the request is under way, and nothing after the await touches a member. No exception is
 * caught here, so refusals, transport failures and reading errors reach whoever awaits the task.
 */
#include "gateway_admin/services/http_gateway_services.h"

#include "halvo_base/json/strict_reader.h"

namespace gateway_admin {

using halvo_base::QueryItems;
using halvo_base::toStdString;

namespace {

// Ids are joined into paths as plain text, so a raw "/" or "?" in one would change which route is
// called. Each path in this file that holds an id takes it through here; ids used as query values
// go to the client as they are.
QString gatewayIdSegment(const QString &id)
{
    return halvo_base::encodePathSegment(id);
}

// A successful answer that must be an object ("answer" names it in errors).
const Json &answerObject(const std::optional<Json> &answer, std::string_view what)
{
    // An empty body arrives as nullopt and is checked as a JSON null, so it meets the same object
    // check as any other answer. The null is static because a reference is returned: it refers
    // either to this or into the caller's optional, which must therefore outlive its use.
    static const Json kNull;
    const Json &json = answer ? *answer : kNull;
    halvo_base::requireRecordObject(json, what);
    return json;
}

} // namespace

HttpAgentsService::HttpAgentsService(std::shared_ptr<const GatewayHttpClient> client)
    : m_client(std::move(client))
{
}

QCoro::Task<QList<Agent>> HttpAgentsService::getAll()
{
    const auto client = m_client;
    const std::optional<Json> answer = co_await client->get(u"/api/admin/agents"_qs);
    co_return halvo_base::requireList<Agent>(answerObject(answer, "agents answer"), "agents", "agents answer");
}

QCoro::Task<QList<PendingAgent>> HttpAgentsService::getPending(QString machine, QString session)
{
    const auto client = m_client;
    QueryItems query;
    query.append({u"machine"_qs, machine});
    query.append({u"session"_qs, session});
    const std::optional<Json> answer = co_await client->get(u"/api/admin/agents/pending"_qs, query);
    co_return halvo_base::requireList<PendingAgent>(answerObject(answer, "pending agents answer"), "agents",
                                                    "pending agents answer", true);
}

QCoro::Task<AgentApprovalResult> HttpAgentsService::approve(QString id)
{
    const auto client = m_client;
    const std::optional<Json> answer =
        co_await client->post(u"/api/admin/agents/"_qs + gatewayIdSegment(id) + u"/approve"_qs, Json::object());
    const std::string_view r = "agent approval";
    const Json &object = answerObject(answer, r);
    AgentApprovalResult result{Agent::fromJson(halvo_base::requireObject(object, "agent", r)), std::nullopt};
    // The grant is optional: without a "grant" object grantId stays empty and the approval still
    // succeeds, whereas a missing "agent" has already failed the call above. The gateway has
    // answered with success by then, so a reading error here does not mean that the approval was
    // refused.
    if (const Json *grant = halvo_base::optionalObject(object, "grant", r))
        result.grantId = halvo_base::optionalText(*grant, "id", "agent approval grant");
    co_return result;
}

QCoro::Task<AgentRejectionResult> HttpAgentsService::reject(QString id)
{
    const auto client = m_client;
    const std::optional<Json> answer =
        co_await client->post(u"/api/admin/agents/"_qs + gatewayIdSegment(id) + u"/reject"_qs, Json::object());
    const std::string_view r = "agent rejection";
    const Json &object = answerObject(answer, r);
    // A missing "denied_request_count" reads as 0, so the caller cannot tell it from a rejection
    // that denied no requests. The agent has no such fallback.
    co_return AgentRejectionResult{Agent::fromJson(halvo_base::requireObject(object, "agent", r)),
                                   halvo_base::optionalInteger(object, "denied_request_count", r).value_or(0)};
}

// The caller's object is sent as it stands; no field is added or renamed on the way.
QCoro::Task<AgentRegistration> HttpAgentsService::registerAgent(Json values)
{
    const auto client = m_client;
    const std::optional<Json> answer = co_await client->post(u"/api/admin/agents"_qs, std::move(values));
    co_return AgentRegistration::fromJson(answerObject(answer, "AgentRegistration"));
}

// Sends the state wanted, not a flip: with isActive false the body is {"is_active": false} however
// the agent stands, so repeating the call asks for the same state. The answer is the agent itself,
// without the "agent" wrapper that approve and reject read.
QCoro::Task<Agent> HttpAgentsService::toggleActive(QString id, bool isActive)
{
    const auto client = m_client;
    Json body = Json::object();
    body["is_active"] = isActive;
    const std::optional<Json> answer = co_await client->patch(u"/api/admin/agents/"_qs + gatewayIdSegment(id), body);
    co_return Agent::fromJson(answerObject(answer, "Agent"));
}

QCoro::Task<void> HttpAgentsService::deleteAgent(QString id)
{
    const auto client = m_client;
    // The answer is dropped unread, so an empty body will do; a refusal still surfaces as the
    // exception thrown by the await.
    co_await client->deletePath(u"/api/admin/agents/"_qs + gatewayIdSegment(id));
}

HttpGrantsService::HttpGrantsService(std::shared_ptr<const GatewayHttpClient> client)
    : m_client(std::move(client))
{
}

QCoro::Task<QList<Grant>> HttpGrantsService::getAll(bool activeOnly)
{
    const auto client = m_client;
    QueryItems query;
    // Sent in both cases, so the gateway is told "false" outright rather than left to a default of
    // its own.
    query.append({u"active_only"_qs, activeOnly ? u"true"_qs : u"false"_qs});
    const std::optional<Json> answer = co_await client->get(u"/api/admin/grants"_qs, query);
    co_return halvo_base::requireList<Grant>(answerObject(answer, "grants answer"), "grants", "grants answer");
}

QCoro::Task<Grant> HttpGrantsService::create(QString agentId, QString serviceId, std::optional<QString> reason,
                                             std::optional<qint64> ttlSeconds, std::optional<qint64> maxUses,
                                             std::optional<double> budgetAmount)
{
    const auto client = m_client;
    // Optional values become keys only when given, and the test is for presence, not for the
    // value. With only ttlSeconds = 3600 the body holds agent_id, service_id and "ttl_seconds":
    // 3600; with maxUses = 0 it does carry "max_uses": 0.
    Json body = Json::object();
    body["agent_id"] = toStdString(agentId);
    body["service_id"] = toStdString(serviceId);
    if (reason)
        body["reason"] = toStdString(*reason);
    if (ttlSeconds)
        body["ttl_seconds"] = *ttlSeconds;
    if (maxUses)
        body["max_uses"] = *maxUses;
    if (budgetAmount)
        body["budget_amount"] = *budgetAmount;
    const std::optional<Json> answer = co_await client->post(u"/api/admin/grants"_qs, body);
    co_return Grant::fromJson(answerObject(answer, "Grant"));
}

QCoro::Task<void> HttpGrantsService::revoke(QString id)
{
    const auto client = m_client;
    co_await client->deletePath(u"/api/admin/grants/"_qs + gatewayIdSegment(id));
}

HttpRequestsService::HttpRequestsService(std::shared_ptr<const GatewayHttpClient> client)
    : m_client(std::move(client))
{
}

// Fetches one page and does not follow on to the next: the caller moves the offset itself, for
// example 0, 50, 100 with a limit of 50. Without a status the parameter is left out.
QCoro::Task<QList<AccessRequest>> HttpRequestsService::getAll(std::optional<RequestStatus> status, int limit,
                                                              int offset)
{
    const auto client = m_client;
    QueryItems query;
    query.append({u"limit"_qs, QString::number(limit)});
    query.append({u"offset"_qs, QString::number(offset)});
    if (status)
        query.append({u"status"_qs, requestStatusText(*status)});
    const std::optional<Json> answer = co_await client->get(u"/api/admin/requests"_qs, query);
    co_return halvo_base::requireList<AccessRequest>(answerObject(answer, "requests answer"), "requests",
                                                     "requests answer");
}

QCoro::Task<Grant> HttpRequestsService::approve(QString id, std::optional<qint64> grantMaxUses,
                                                std::optional<double> grantBudgetAmount)
{
    const auto client = m_client;
    // The body stays absent unless a limit is given, and post then sends nothing after the
    // headers; creating the object up front would send {} instead. grantMaxUses = 5 alone gives
    // {"grant_max_uses": 5}, and a limit of 0 counts as given.
    std::optional<Json> body;
    if (grantMaxUses || grantBudgetAmount) {
        body = Json::object();
        if (grantMaxUses)
            (*body)["grant_max_uses"] = *grantMaxUses;
        if (grantBudgetAmount)
            (*body)["grant_budget_amount"] = *grantBudgetAmount;
    }
    const std::optional<Json> answer =
        co_await client->post(u"/api/admin/requests/"_qs + gatewayIdSegment(id) + u"/approve"_qs, std::move(body));
    const std::string_view r = "request approval";
    co_return Grant::fromJson(halvo_base::requireObject(answerObject(answer, r), "grant", r));
}

QCoro::Task<AccessRequest> HttpRequestsService::deny(QString id)
{
    const auto client = m_client;
    const std::optional<Json> answer =
        co_await client->post(u"/api/admin/requests/"_qs + gatewayIdSegment(id) + u"/deny"_qs);
    const std::string_view r = "request denial";
    co_return AccessRequest::fromJson(halvo_base::requireObject(answerObject(answer, r), "request", r));
}

HttpServicesService::HttpServicesService(std::shared_ptr<const GatewayHttpClient> client)
    : m_client(std::move(client))
{
}

QCoro::Task<QList<Service>> HttpServicesService::getAll()
{
    const auto client = m_client;
    const std::optional<Json> answer = co_await client->get(u"/api/admin/services"_qs);
    co_return halvo_base::requireList<Service>(answerObject(answer, "services answer"), "services",
                                               "services answer");
}

QCoro::Task<Service> HttpServicesService::create(Json values)
{
    const auto client = m_client;
    const std::optional<Json> answer = co_await client->post(u"/api/admin/services"_qs, std::move(values));
    co_return Service::fromJson(answerObject(answer, "Service"));
}

// The caller's object is the whole PUT body: nothing is merged here with the values the service
// already has.
QCoro::Task<Service> HttpServicesService::update(QString id, Json values)
{
    const auto client = m_client;
    const std::optional<Json> answer =
        co_await client->put(u"/api/admin/services/"_qs + gatewayIdSegment(id), std::move(values));
    co_return Service::fromJson(answerObject(answer, "Service"));
}

QCoro::Task<void> HttpServicesService::deleteService(QString id)
{
    const auto client = m_client;
    co_await client->deletePath(u"/api/admin/services/"_qs + gatewayIdSegment(id));
}

HttpUsageService::HttpUsageService(std::shared_ptr<const GatewayHttpClient> client)
    : m_client(std::move(client))
{
}

QCoro::Task<QList<UsageSummary>> HttpUsageService::getSummary(std::optional<QString> agentId,
                                                              std::optional<QString> serviceId)
{
    const auto client = m_client;
    QueryItems query;
    // The two filters are independent; with neither, the query is empty and the summary is asked
    // for without restriction.
    if (serviceId)
        query.append({u"service_id"_qs, *serviceId});
    if (agentId)
        query.append({u"agent_id"_qs, *agentId});
    const std::optional<Json> answer = co_await client->get(u"/api/admin/usage/summary"_qs, query);
    co_return halvo_base::requireList<UsageSummary>(answerObject(answer, "usage summary answer"), "summary",
                                                    "usage summary answer");
}

QCoro::Task<QList<UsageEntry>> HttpUsageService::getLogs(UsageFilter filter)
{
    const auto client = m_client;
    QueryItems query;
    query.append({u"limit"_qs, QString::number(filter.limit)});
    query.append({u"offset"_qs, QString::number(filter.offset)});
    if (filter.serviceId)
        query.append({u"service_id"_qs, *filter.serviceId});
    if (filter.agentId)
        query.append({u"agent_id"_qs, *filter.agentId});
    if (filter.method)
        query.append({u"method"_qs, *filter.method});
    // Each bound is sent on its own: statusMin = 400 alone gives status_min=400 and no upper
    // bound, while 400 and 499 together send both.
    if (filter.statusMin)
        query.append({u"status_min"_qs, QString::number(*filter.statusMin)});
    if (filter.statusMax)
        query.append({u"status_max"_qs, QString::number(*filter.statusMax)});
    // Unlike active_only for grants, this goes out only as "true"; otherwise the parameter is left
    // out.
    if (filter.errorsOnly)
        query.append({u"errors_only"_qs, u"true"_qs});
    if (filter.pathSearch)
        query.append({u"path_search"_qs, *filter.pathSearch});
    const std::optional<Json> answer = co_await client->get(u"/api/admin/usage"_qs, query);
    co_return halvo_base::requireList<UsageEntry>(answerObject(answer, "usage answer"), "entries", "usage answer");
}

} // namespace gateway_admin
