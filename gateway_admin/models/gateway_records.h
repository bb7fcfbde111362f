#pragma once

#include "halvo_base/json/json_reader.h"
#include "halvo_base/time/clock.h"
#include "halvo_base/time/timestamps.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QString>

#include <optional>
#include <stdexcept>

namespace gateway_admin {

using halvo_base::Json;
using halvo_base::UtcTime;

// The records of the access gateway's administration API. Every reader takes
// one decoded JSON object and fails when a required key is missing or null,
// or any key holds a value of another kind (halvo_base::JsonFormatError);
// the services let that failure fail the whole answer.
//
// Times: an ISO 8601 text with a zone gives that instant, one without a zone
// is read as UTC (not local time); written in UTC with milliseconds (and
// microseconds when they are not zero) and "Z".
// Booleans marked "flag" are true for JSON true or the number 1 and false for
// anything else, a missing key included.

// An enumeration text that the gateway does not define.
class GatewayEnumError : public std::invalid_argument
{
public:
    using std::invalid_argument::invalid_argument;
};

enum class ProtectionMode { token, grant, rateLimited };
enum class RequestStatus { pending, approved, denied, expired };

// "token", "grant", "rate_limited"; "pending", "approved", ...
QString protectionModeText(ProtectionMode mode);
QString requestStatusText(RequestStatus status);
// Exact, case-sensitive; anything else fails with GatewayEnumError
// "Unknown protection mode: <text>" / "Unknown request status: <text>".
ProtectionMode protectionModeFromText(const QString &text);
RequestStatus requestStatusFromText(const QString &text);
// "ProtectionMode.token", "RequestStatus.pending".
QString toString(ProtectionMode mode);
QString toString(RequestStatus status);

// An agent known to the gateway.
struct Agent
{
    QString id;
    QString name;
    std::optional<QString> description;
    bool isActive = false; // flag
    std::optional<UtcTime> lastSeenAt;
    UtcTime createdAt;
    std::optional<QString> themedName;
    std::optional<QString> context;

    static Agent fromJson(const Json &json);
    // The eight keys in order; absent values as null.
    Json toJson() const;
    // `themedName` where present, else `name`.
    QString displayName() const { return themedName.value_or(name); }
};

// The answer to registering an agent; `token` is shown this once.
struct AgentRegistration
{
    QString agentId;
    QString token;

    static AgentRegistration fromJson(const Json &json);
};

// An agent waiting for approval of the service it asked for.
struct PendingAgent
{
    Agent agent;
    // "pending_service_name", else "pending_service_id".
    QString pendingServiceName;
    std::optional<QString> pendingReason;

    static PendingAgent fromJson(const Json &json);
};

// A protected upstream service.
struct Service
{
    QString id;
    QString name;
    std::optional<QString> description;
    ProtectionMode protectionMode = ProtectionMode::token;
    QString upstreamUrl;
    // The headers the gateway injects upstream (its credentials): an object,
    // or a JSON text holding one; anything else gives none.
    std::optional<QMap<QString, QString>> upstreamHeaders;
    std::optional<qint64> rateLimitRpm;
    std::optional<qint64> rateLimitDaily;
    std::optional<qint64> rateLimitMonthly;
    std::optional<QString> docsUrl;
    std::optional<QString> usageInstructions;
    std::optional<QString> exampleRequest;
    std::optional<qint64> grantTtlSeconds;
    bool autoApprove = false; // flag
    std::optional<QString> costType;
    std::optional<double> costInputPerMillion;
    std::optional<double> costOutputPerMillion;
    std::optional<QString> balanceCheckUrl;
    bool isActive = false; // flag
    UtcTime createdAt;
    UtcTime updatedAt;

    static Service fromJson(const Json &json);
    // `upstream_headers` as one JSON text (null without headers), the form
    // the service form edits it in.
    Json toJson() const;

    bool operator==(const Service &) const = default;
};

// An agent's request for access to a service.
struct AccessRequest
{
    QString id;
    QString agentId;
    QString serviceId;
    std::optional<QString> reason;
    std::optional<Json> requestMetadata;
    RequestStatus status = RequestStatus::pending;
    std::optional<QString> resolvedBy;
    std::optional<UtcTime> resolvedAt;
    std::optional<QString> resolutionNote;
    std::optional<QString> grantId;
    UtcTime createdAt;
    UtcTime expiresAt;
    std::optional<QString> agentName;
    std::optional<QString> serviceName;

    static AccessRequest fromJson(const Json &json);
    // The first twelve keys (the joined names are not written).
    Json toJson() const;
    QString agentLabel() const { return agentName.value_or(agentId); }
    QString serviceLabel() const { return serviceName.value_or(serviceId); }
};

// Permission for one agent to use one service.
struct Grant
{
    QString id;
    QString agentId;
    QString serviceId;
    std::optional<QString> grantedBy;
    std::optional<QString> reason;
    UtcTime grantedAt;
    std::optional<UtcTime> expiresAt;
    std::optional<UtcTime> revokedAt;
    std::optional<qint64> maxUses;
    qint64 usesCount = 0;
    std::optional<double> budgetAmount;
    double budgetSpent = 0.0;
    std::optional<QString> agentName;
    std::optional<QString> serviceName;

    static Grant fromJson(const Json &json);
    Json toJson() const;

    // Not revoked, not expired (an expiry at the present moment has passed),
    // quota left and budget left, tested in that order.
    bool isActive(const halvo_base::Clock &clock) const;
    bool isActive() const;
    // "No budget limit", or "$0.1234 / $5.00".
    QString budgetDisplay() const;
};

// One aggregate row: a day, an agent and a service.
struct UsageSummary
{
    QString date;
    QString serviceId;
    QString agentId;
    qint64 requestCount = 0;
    qint64 errorCount = 0;
    std::optional<qint64> avgLatencyMs;
    std::optional<QString> agentName;
    std::optional<QString> serviceName;

    static UsageSummary fromJson(const Json &json);
};

// One proxied request of the gateway's log.
struct UsageEntry
{
    QString agentId;
    QString serviceId;
    std::optional<QString> grantId;
    QString method;
    QString path;
    std::optional<QString> upstreamUrl;
    std::optional<qint64> requestSizeBytes;
    std::optional<QString> requestContentType;
    std::optional<qint64> statusCode;
    std::optional<qint64> responseSizeBytes;
    std::optional<QString> responseContentType;
    std::optional<qint64> latencyMs;
    std::optional<QString> userAgent;
    std::optional<QString> requestId;
    std::optional<QString> error;
    std::optional<double> costAmount;
    std::optional<qint64> inputUnits;
    std::optional<qint64> outputUnits;
    UtcTime createdAt;
    std::optional<QString> agentName;
    std::optional<QString> serviceName;

    static UsageEntry fromJson(const Json &json);
};

// Filters that select lists and key the state of gateway_state.h: equal
// filters share one fetch.
struct RequestFilter
{
    std::optional<RequestStatus> status; // none: every status
    int limit = 50;
    int offset = 0;

    bool operator==(const RequestFilter &other) const { return status == other.status; }
};

struct GrantFilter
{
    bool activeOnly = false;

    bool operator==(const GrantFilter &other) const { return activeOnly == other.activeOnly; }
};

struct UsageFilter
{
    std::optional<QString> serviceId;
    std::optional<QString> agentId;
    std::optional<QString> method;
    std::optional<qint64> statusMin;
    std::optional<qint64> statusMax;
    bool errorsOnly = false;
    std::optional<QString> pathSearch;
    int limit = 100;
    int offset = 0;

    bool operator==(const UsageFilter &other) const
    {
        return serviceId == other.serviceId && agentId == other.agentId && method == other.method
            && statusMin == other.statusMin && statusMax == other.statusMax && errorsOnly == other.errorsOnly
            && pathSearch == other.pathSearch;
    }
};

size_t qHash(const RequestFilter &filter, size_t seed = 0);
size_t qHash(const GrantFilter &filter, size_t seed = 0);
size_t qHash(const UsageFilter &filter, size_t seed = 0);

} // namespace gateway_admin
