#include "gateway_admin/models/gateway_records.h"

#include "halvo_base/json/strict_reader.h"

namespace gateway_admin {

using halvo_base::JsonFormatError;
using halvo_base::optionalInteger;
using halvo_base::optionalNumber;
using halvo_base::optionalText;
using halvo_base::requireInteger;
using halvo_base::requireText;
using halvo_base::toStdString;

namespace {

// A time under `key`: a text that parses as ISO 8601 (zoneless as UTC).
std::optional<UtcTime> optionalGatewayTime(const Json &json, std::string_view key, std::string_view record)
{
    const std::optional<QString> text = optionalText(json, key, record);
    if (!text)
        return std::nullopt;
    const std::optional<UtcTime> time = UtcTime::parse(*text, halvo_base::ZonelessAs::Utc);
    if (!time) {
        throw JsonFormatError(QString::fromLatin1(record.data(), qsizetype(record.size())),
                              QString::fromLatin1(key.data(), qsizetype(key.size())),
                              u"is not an ISO 8601 time: "_qs + *text);
    }
    return time;
}

UtcTime requireGatewayTime(const Json &json, std::string_view key, std::string_view record)
{
    requireText(json, key, record);
    return *optionalGatewayTime(json, key, record);
}

// True for JSON true or the number 1, false for everything else.
bool readFlag(const Json &json, std::string_view key)
{
    const Json *value = halvo_base::readField(json, key);
    if (!value)
        return false;
    if (value->is_boolean())
        return value->get<bool>();
    return value->is_number() && value->get<double>() == 1.0;
}

Json textOrNull(const std::optional<QString> &text)
{
    return text ? Json(toStdString(*text)) : Json(nullptr);
}

Json timeOrNull(const std::optional<UtcTime> &time)
{
    return time ? Json(toStdString(time->toIso())) : Json(nullptr);
}

template <typename T>
Json valueOrNull(const std::optional<T> &value)
{
    return value ? Json(*value) : Json(nullptr);
}

// A header map from an object whose values must all be texts.
QMap<QString, QString> headerMapOf(const Json &object)
{
    QMap<QString, QString> headers;
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!it.value().is_string())
            throw JsonFormatError(u"Service"_qs, u"upstream_headers"_qs, u"must map names to texts"_qs);
        headers.insert(halvo_base::toQString(it.key()), halvo_base::toQString(it.value().get<std::string>()));
    }
    return headers;
}

// null or missing: none; an object: its copy; a text holding a JSON object:
// that object; any other text, or any other value: none.
std::optional<QMap<QString, QString>> parseUpstreamHeaders(const Json &json)
{
    const Json *value = halvo_base::readField(json, "upstream_headers");
    if (!value)
        return std::nullopt;
    if (value->is_object())
        return headerMapOf(*value);
    if (value->is_string()) {
        const std::optional<Json> decoded = halvo_base::parseJson(std::string_view(value->get_ref<const std::string &>()));
        if (decoded && decoded->is_object())
            return headerMapOf(*decoded);
    }
    return std::nullopt;
}

} // namespace

QString protectionModeText(ProtectionMode mode)
{
    switch (mode) {
    case ProtectionMode::token:
        return u"token"_qs;
    case ProtectionMode::grant:
        return u"grant"_qs;
    case ProtectionMode::rateLimited:
        return u"rate_limited"_qs;
    }
    return {};
}

QString requestStatusText(RequestStatus status)
{
    switch (status) {
    case RequestStatus::pending:
        return u"pending"_qs;
    case RequestStatus::approved:
        return u"approved"_qs;
    case RequestStatus::denied:
        return u"denied"_qs;
    case RequestStatus::expired:
        return u"expired"_qs;
    }
    return {};
}

ProtectionMode protectionModeFromText(const QString &text)
{
    for (ProtectionMode mode : {ProtectionMode::token, ProtectionMode::grant, ProtectionMode::rateLimited}) {
        if (protectionModeText(mode) == text)
            return mode;
    }
    throw GatewayEnumError((u"Unknown protection mode: "_qs + text).toStdString());
}

RequestStatus requestStatusFromText(const QString &text)
{
    for (RequestStatus status :
         {RequestStatus::pending, RequestStatus::approved, RequestStatus::denied, RequestStatus::expired}) {
        if (requestStatusText(status) == text)
            return status;
    }
    throw GatewayEnumError((u"Unknown request status: "_qs + text).toStdString());
}

QString toString(ProtectionMode mode)
{
    return mode == ProtectionMode::rateLimited ? u"ProtectionMode.rateLimited"_qs
                                               : u"ProtectionMode."_qs + protectionModeText(mode);
}

QString toString(RequestStatus status)
{
    return u"RequestStatus."_qs + requestStatusText(status);
}

Agent Agent::fromJson(const Json &json)
{
    constexpr std::string_view r = "Agent";
    Agent agent;
    agent.id = requireText(json, "id", r);
    agent.name = requireText(json, "name", r);
    agent.description = optionalText(json, "description", r);
    agent.isActive = readFlag(json, "is_active");
    agent.lastSeenAt = optionalGatewayTime(json, "last_seen_at", r);
    agent.createdAt = requireGatewayTime(json, "created_at", r);
    agent.themedName = optionalText(json, "themed_name", r);
    agent.context = optionalText(json, "context", r);
    return agent;
}

Json Agent::toJson() const
{
    Json json = Json::object();
    json["id"] = toStdString(id);
    json["name"] = toStdString(name);
    json["description"] = textOrNull(description);
    json["is_active"] = isActive;
    json["last_seen_at"] = timeOrNull(lastSeenAt);
    json["created_at"] = toStdString(createdAt.toIso());
    json["themed_name"] = textOrNull(themedName);
    json["context"] = textOrNull(context);
    return json;
}

AgentRegistration AgentRegistration::fromJson(const Json &json)
{
    constexpr std::string_view r = "AgentRegistration";
    AgentRegistration registration;
    registration.agentId = requireText(json, "agent_id", r);
    registration.token = requireText(json, "token", r);
    optionalText(json, "themed_name", r);
    optionalText(json, "pending_request_id", r);
    return registration;
}

PendingAgent PendingAgent::fromJson(const Json &json)
{
    constexpr std::string_view r = "PendingAgent";
    PendingAgent pending;
    pending.agent = Agent::fromJson(json);
    requireText(json, "pending_request_id", r);
    const QString serviceId = requireText(json, "pending_service_id", r);
    pending.pendingServiceName = optionalText(json, "pending_service_name", r).value_or(serviceId);
    pending.pendingReason = optionalText(json, "pending_reason", r);
    return pending;
}

Service Service::fromJson(const Json &json)
{
    constexpr std::string_view r = "Service";
    Service service;
    service.id = requireText(json, "id", r);
    service.name = requireText(json, "name", r);
    service.description = optionalText(json, "description", r);
    service.protectionMode = protectionModeFromText(requireText(json, "protection_mode", r));
    service.upstreamUrl = requireText(json, "upstream_url", r);
    service.upstreamHeaders = parseUpstreamHeaders(json);
    service.rateLimitRpm = optionalInteger(json, "rate_limit_rpm", r);
    service.rateLimitDaily = optionalInteger(json, "rate_limit_daily", r);
    service.rateLimitMonthly = optionalInteger(json, "rate_limit_monthly", r);
    service.docsUrl = optionalText(json, "docs_url", r);
    service.usageInstructions = optionalText(json, "usage_instructions", r);
    service.exampleRequest = optionalText(json, "example_request", r);
    service.grantTtlSeconds = optionalInteger(json, "grant_ttl_seconds", r);
    service.autoApprove = readFlag(json, "auto_approve");
    service.costType = optionalText(json, "cost_type", r);
    service.costInputPerMillion = optionalNumber(json, "cost_input_per_million", r);
    service.costOutputPerMillion = optionalNumber(json, "cost_output_per_million", r);
    service.balanceCheckUrl = optionalText(json, "balance_check_url", r);
    service.isActive = readFlag(json, "is_active");
    service.createdAt = requireGatewayTime(json, "created_at", r);
    service.updatedAt = requireGatewayTime(json, "updated_at", r);
    return service;
}

Json Service::toJson() const
{
    Json json = Json::object();
    json["id"] = toStdString(id);
    json["name"] = toStdString(name);
    json["description"] = textOrNull(description);
    json["protection_mode"] = toStdString(protectionModeText(protectionMode));
    json["upstream_url"] = toStdString(upstreamUrl);
    if (upstreamHeaders) {
        Json headers = Json::object();
        for (auto it = upstreamHeaders->begin(); it != upstreamHeaders->end(); ++it)
            headers[toStdString(it.key())] = toStdString(it.value());
        json["upstream_headers"] = headers.dump();
    } else {
        json["upstream_headers"] = nullptr;
    }
    json["docs_url"] = textOrNull(docsUrl);
    json["usage_instructions"] = textOrNull(usageInstructions);
    json["example_request"] = textOrNull(exampleRequest);
    json["rate_limit_rpm"] = valueOrNull(rateLimitRpm);
    json["rate_limit_daily"] = valueOrNull(rateLimitDaily);
    json["rate_limit_monthly"] = valueOrNull(rateLimitMonthly);
    json["grant_ttl_seconds"] = valueOrNull(grantTtlSeconds);
    json["auto_approve"] = autoApprove;
    json["cost_type"] = textOrNull(costType);
    json["cost_input_per_million"] = valueOrNull(costInputPerMillion);
    json["cost_output_per_million"] = valueOrNull(costOutputPerMillion);
    json["balance_check_url"] = textOrNull(balanceCheckUrl);
    json["is_active"] = isActive;
    json["created_at"] = toStdString(createdAt.toIso());
    json["updated_at"] = toStdString(updatedAt.toIso());
    return json;
}

AccessRequest AccessRequest::fromJson(const Json &json)
{
    constexpr std::string_view r = "AccessRequest";
    AccessRequest request;
    request.id = requireText(json, "id", r);
    request.agentId = requireText(json, "agent_id", r);
    request.serviceId = requireText(json, "service_id", r);
    request.reason = optionalText(json, "reason", r);
    if (const Json *metadata = halvo_base::optionalObject(json, "request_metadata", r))
        request.requestMetadata = *metadata;
    request.status = requestStatusFromText(requireText(json, "status", r));
    request.resolvedBy = optionalText(json, "resolved_by", r);
    request.resolvedAt = optionalGatewayTime(json, "resolved_at", r);
    request.resolutionNote = optionalText(json, "resolution_note", r);
    request.grantId = optionalText(json, "grant_id", r);
    request.createdAt = requireGatewayTime(json, "created_at", r);
    request.expiresAt = requireGatewayTime(json, "expires_at", r);
    request.agentName = optionalText(json, "agent_name", r);
    request.serviceName = optionalText(json, "service_name", r);
    return request;
}

Json AccessRequest::toJson() const
{
    Json json = Json::object();
    json["id"] = toStdString(id);
    json["agent_id"] = toStdString(agentId);
    json["service_id"] = toStdString(serviceId);
    json["reason"] = textOrNull(reason);
    json["request_metadata"] = requestMetadata ? *requestMetadata : Json(nullptr);
    json["status"] = toStdString(requestStatusText(status));
    json["resolved_by"] = textOrNull(resolvedBy);
    json["resolved_at"] = timeOrNull(resolvedAt);
    json["resolution_note"] = textOrNull(resolutionNote);
    json["grant_id"] = textOrNull(grantId);
    json["created_at"] = toStdString(createdAt.toIso());
    json["expires_at"] = toStdString(expiresAt.toIso());
    return json;
}

Grant Grant::fromJson(const Json &json)
{
    constexpr std::string_view r = "Grant";
    Grant grant;
    grant.id = requireText(json, "id", r);
    grant.agentId = requireText(json, "agent_id", r);
    grant.serviceId = requireText(json, "service_id", r);
    grant.grantedBy = optionalText(json, "granted_by", r);
    grant.reason = optionalText(json, "reason", r);
    grant.grantedAt = requireGatewayTime(json, "granted_at", r);
    grant.expiresAt = optionalGatewayTime(json, "expires_at", r);
    grant.revokedAt = optionalGatewayTime(json, "revoked_at", r);
    grant.maxUses = optionalInteger(json, "max_uses", r);
    grant.usesCount = optionalInteger(json, "uses_count", r).value_or(0);
    grant.budgetAmount = optionalNumber(json, "budget_amount", r);
    grant.budgetSpent = optionalNumber(json, "budget_spent", r).value_or(0.0);
    grant.agentName = optionalText(json, "agent_name", r);
    grant.serviceName = optionalText(json, "service_name", r);
    return grant;
}

Json Grant::toJson() const
{
    Json json = Json::object();
    json["id"] = toStdString(id);
    json["agent_id"] = toStdString(agentId);
    json["service_id"] = toStdString(serviceId);
    json["granted_by"] = textOrNull(grantedBy);
    json["reason"] = textOrNull(reason);
    json["granted_at"] = toStdString(grantedAt.toIso());
    json["expires_at"] = timeOrNull(expiresAt);
    json["revoked_at"] = timeOrNull(revokedAt);
    json["max_uses"] = valueOrNull(maxUses);
    json["uses_count"] = usesCount;
    json["budget_amount"] = valueOrNull(budgetAmount);
    json["budget_spent"] = budgetSpent;
    return json;
}

bool Grant::isActive(const halvo_base::Clock &clock) const
{
    if (revokedAt)
        return false;
    if (expiresAt && !(*expiresAt > UtcTime::fromDateTime(clock.now())))
        return false;
    if (maxUses && !(usesCount < *maxUses))
        return false;
    if (budgetAmount && !(budgetSpent < *budgetAmount))
        return false;
    return true;
}

bool Grant::isActive() const
{
    return isActive(halvo_base::SystemClock::instance());
}

QString Grant::budgetDisplay() const
{
    if (!budgetAmount)
        return u"No budget limit"_qs;
    return u"$"_qs + QString::number(budgetSpent, 'f', 4) + u" / $"_qs + QString::number(*budgetAmount, 'f', 2);
}

UsageSummary UsageSummary::fromJson(const Json &json)
{
    constexpr std::string_view r = "UsageSummary";
    UsageSummary summary;
    summary.date = requireText(json, "date", r);
    summary.serviceId = requireText(json, "service_id", r);
    summary.agentId = requireText(json, "agent_id", r);
    summary.requestCount = requireInteger(json, "request_count", r);
    summary.errorCount = requireInteger(json, "error_count", r);
    summary.avgLatencyMs = optionalInteger(json, "avg_latency_ms", r);
    summary.agentName = optionalText(json, "agent_name", r);
    summary.serviceName = optionalText(json, "service_name", r);
    return summary;
}

UsageEntry UsageEntry::fromJson(const Json &json)
{
    constexpr std::string_view r = "UsageEntry";
    UsageEntry entry;
    requireText(json, "id", r);
    entry.agentId = requireText(json, "agent_id", r);
    entry.serviceId = requireText(json, "service_id", r);
    entry.grantId = optionalText(json, "grant_id", r);
    entry.method = requireText(json, "method", r);
    entry.path = requireText(json, "path", r);
    entry.upstreamUrl = optionalText(json, "upstream_url", r);
    entry.requestSizeBytes = optionalInteger(json, "request_size_bytes", r);
    entry.requestContentType = optionalText(json, "request_content_type", r);
    entry.statusCode = optionalInteger(json, "status_code", r);
    entry.responseSizeBytes = optionalInteger(json, "response_size_bytes", r);
    entry.responseContentType = optionalText(json, "response_content_type", r);
    entry.latencyMs = optionalInteger(json, "latency_ms", r);
    entry.userAgent = optionalText(json, "user_agent", r);
    entry.requestId = optionalText(json, "request_id", r);
    entry.error = optionalText(json, "error", r);
    entry.costAmount = optionalNumber(json, "cost_amount", r);
    entry.inputUnits = optionalInteger(json, "input_units", r);
    entry.outputUnits = optionalInteger(json, "output_units", r);
    entry.createdAt = requireGatewayTime(json, "created_at", r);
    entry.agentName = optionalText(json, "agent_name", r);
    entry.serviceName = optionalText(json, "service_name", r);
    return entry;
}

size_t qHash(const RequestFilter &filter, size_t seed)
{
    return ::qHash(filter.status ? int(*filter.status) : -1, seed);
}

size_t qHash(const GrantFilter &filter, size_t seed)
{
    return ::qHash(filter.activeOnly, seed);
}

size_t qHash(const UsageFilter &filter, size_t seed)
{
    const auto text = [](const std::optional<QString> &value) { return value ? u"1"_qs + *value : QString(); };
    const auto number = [](const std::optional<qint64> &value) { return value ? *value : -1; };
    return qHashMulti(seed, text(filter.serviceId), text(filter.agentId), text(filter.method),
                      number(filter.statusMin), number(filter.statusMax), filter.errorsOnly,
                      text(filter.pathSearch));
}

} // namespace gateway_admin
