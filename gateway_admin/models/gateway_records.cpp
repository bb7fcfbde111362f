/*
 * Converts the access gateway's JSON objects to records and back, and holds the rules that belong
 * to the records themselves, such as when a grant still counts as active. Each record read through
 * readRecord has a table that ties its members to JSON keys; fromJson and, where there is one,
 * toJson run through that same table, with GatewayFields coding times and enumerations as text.
 * Flags and upstream headers go through functions of their own because they accept more than one
 * JSON form. The enumeration texts are defined once and serve both directions. The hash functions
 * at the end have to agree with the filters' equality operators.
 */
#include "gateway_admin/models/gateway_records.h"

#include "halvo_base/json/strict_reader.h"

#include <type_traits>

namespace gateway_admin {

using halvo_base::JsonFormatError;
using halvo_base::optionalText;
using halvo_base::requireText;
using halvo_base::toStdString;

namespace {

using halvo_base::checkedKey;
using halvo_base::customField;
using halvo_base::field;
using halvo_base::kDefaulted;
using halvo_base::kNotWritten;

// The gateway's records: strict, in the words of halvo_base::JsonFormatError,
// with its times and enumerations coded as text.
struct GatewayFields : halvo_base::StrictFields
{
    // An ISO 8601 text, zoneless as UTC.
    static UtcTime decode(std::type_identity<UtcTime>, const QString &text, std::string_view record,
                          std::string_view key)
    {
        // The zone rule applies only to texts that name no zone: "2026-03-05T09:07:00" is read as
        // 09:07 UTC, while the same text with "+01:00" is 08:07 UTC.
        const std::optional<UtcTime> time = UtcTime::parse(text, halvo_base::ZonelessAs::Utc);
        if (!time) {
            // A string_view need not end in a zero byte, so the sizes are passed along with the
            // data. The message carries the rejected text.
            throw JsonFormatError(QString::fromLatin1(record.data(), qsizetype(record.size())),
                                  QString::fromLatin1(key.data(), qsizetype(key.size())),
                                  u"is not an ISO 8601 time: "_qs + text);
        }
        return *time;
    }
    static QString encode(const UtcTime &time) { return time.toIso(); }

    static ProtectionMode decode(std::type_identity<ProtectionMode>, const QString &text, std::string_view,
                                 std::string_view)
    {
        // An unknown text fails with GatewayEnumError, not with the JsonFormatError that a bad
        // time raises, and its message names neither record nor key.
        return protectionModeFromText(text);
    }
    static QString encode(ProtectionMode mode) { return protectionModeText(mode); }

    static RequestStatus decode(std::type_identity<RequestStatus>, const QString &text, std::string_view,
                                std::string_view)
    {
        return requestStatusFromText(text);
    }
    static QString encode(RequestStatus status) { return requestStatusText(status); }
};

// True for JSON true or the number 1, false for everything else.
bool readFlag(const Json &json, std::string_view key)
{
    // A null pointer stands for a key that is missing or null; both give false.
    const Json *value = halvo_base::readField(json, key);
    if (!value)
        return false;
    if (value->is_boolean())
        return value->get<bool>();
    // The kind is tested first because get<double>() throws on a text. Both 1 and 1.0 count as
    // true; 2 and the text "1" do not.
    return value->is_number() && value->get<double>() == 1.0;
}

Json writeFlag(const bool &flag)
{
    // Becomes a JSON boolean, so a flag that was read as the number 1 is written back as true.
    return flag;
}

// A header map from an object whose values must all be texts.
QMap<QString, QString> headerMapOf(const Json &object)
{
    QMap<QString, QString> headers;
    for (auto it = object.begin(); it != object.end(); ++it) {
        // One value of another kind, such as {"X-Retry": 3}, fails the whole service instead of
        // being dropped. This holds for both forms of the headers, since readUpstreamHeaders
        // passes both through here.
        if (!it.value().is_string())
            throw JsonFormatError(u"Service"_qs, u"upstream_headers"_qs, u"must map names to texts"_qs);
        headers.insert(halvo_base::toQString(it.key()), halvo_base::toQString(it.value().get<std::string>()));
    }
    return headers;
}

using Headers = std::optional<QMap<QString, QString>>;

// null or missing: none; an object: its copy; a text holding a JSON object:
// that object; any other text, or any other value: none.
Headers readUpstreamHeaders(const Json &json, std::string_view key)
{
    const Json *value = halvo_base::readField(json, key);
    if (!value)
        return std::nullopt;
    if (value->is_object())
        return headerMapOf(*value);
    if (value->is_string()) {
        // get_ref gives access to the text inside the JSON value without copying it; the kind was
        // tested just before, as get_ref throws on a mismatch.
        const std::optional<Json> decoded = halvo_base::parseJson(std::string_view(value->get_ref<const std::string &>()));
        // A text that does not parse, or that parses to something like [1], is no error and ends
        // in "none" below. A decoded object with a value that is not a text still throws.
        if (decoded && decoded->is_object())
            return headerMapOf(*decoded);
    }
    return std::nullopt;
}

// Written as one JSON text, the form the service form edits it in.
Json writeUpstreamHeaders(const Headers &upstreamHeaders)
{
    // None is written as null and an empty map as the text "{}". Reading them back gives none and
    // an empty map again, so the two stay distinct.
    if (!upstreamHeaders)
        return Json(nullptr);
    Json headers = Json::object();
    for (auto it = upstreamHeaders->begin(); it != upstreamHeaders->end(); ++it)
        headers[toStdString(it.key())] = toStdString(it.value());
    // dump() returns a string, so the result is a JSON text with the object encoded inside it, not
    // a nested object; readUpstreamHeaders decodes it again.
    return headers.dump();
}

// Each entry ties a member to its key. Agent::fromJson and Agent::toJson share this table, so a
// changed key or a new entry affects reading and writing alike.
const std::tuple kAgentFields{
    field<&Agent::id>("id"),
    field<&Agent::name>("name"),
    field<&Agent::description>("description"),
    customField<&Agent::isActive>("is_active", readFlag, writeFlag),
    field<&Agent::lastSeenAt>("last_seen_at"),
    field<&Agent::createdAt>("created_at"),
    field<&Agent::themedName>("themed_name"),
    field<&Agent::context>("context"),
};

// The last two keys have no member in AgentRegistration: their values are checked to be texts but
// not kept.
const std::tuple kAgentRegistrationFields{
    field<&AgentRegistration::agentId>("agent_id"),
    field<&AgentRegistration::token>("token"),
    checkedKey<QString>("themed_name", kDefaulted),
    checkedKey<QString>("pending_request_id", kDefaulted),
};

// The three flags and the headers use their own read and write functions; the other entries rely
// on the coding in GatewayFields and its base. A new service member needs an entry here to be read
// or written, and exportServiceJson has its own separate list of keys.
const std::tuple kServiceFields{
    field<&Service::id>("id"),
    field<&Service::name>("name"),
    field<&Service::description>("description"),
    field<&Service::protectionMode>("protection_mode"),
    field<&Service::upstreamUrl>("upstream_url"),
    customField<&Service::upstreamHeaders>("upstream_headers", readUpstreamHeaders, writeUpstreamHeaders),
    field<&Service::rateLimitRpm>("rate_limit_rpm"),
    field<&Service::rateLimitDaily>("rate_limit_daily"),
    field<&Service::rateLimitMonthly>("rate_limit_monthly"),
    field<&Service::docsUrl>("docs_url"),
    field<&Service::usageInstructions>("usage_instructions"),
    field<&Service::exampleRequest>("example_request"),
    field<&Service::grantTtlSeconds>("grant_ttl_seconds"),
    customField<&Service::autoApprove>("auto_approve", readFlag, writeFlag),
    field<&Service::costType>("cost_type"),
    field<&Service::costInputPerMillion>("cost_input_per_million"),
    field<&Service::costOutputPerMillion>("cost_output_per_million"),
    field<&Service::balanceCheckUrl>("balance_check_url"),
    customField<&Service::isActive>("is_active", readFlag, writeFlag),
    field<&Service::createdAt>("created_at"),
    field<&Service::updatedAt>("updated_at"),
};

// The agent and service names are read but not written back, so a record that goes through toJson
// and fromJson loses them, and its labels fall back to the ids.
const std::tuple kAccessRequestFields{
    field<&AccessRequest::id>("id"),
    field<&AccessRequest::agentId>("agent_id"),
    field<&AccessRequest::serviceId>("service_id"),
    field<&AccessRequest::reason>("reason"),
    field<&AccessRequest::requestMetadata>("request_metadata"),
    field<&AccessRequest::status>("status"),
    field<&AccessRequest::resolvedBy>("resolved_by"),
    field<&AccessRequest::resolvedAt>("resolved_at"),
    field<&AccessRequest::resolutionNote>("resolution_note"),
    field<&AccessRequest::grantId>("grant_id"),
    field<&AccessRequest::createdAt>("created_at"),
    field<&AccessRequest::expiresAt>("expires_at"),
    field<&AccessRequest::agentName>("agent_name", kNotWritten),
    field<&AccessRequest::serviceName>("service_name", kNotWritten),
};

// The use count and the spent budget are plain numbers that start at 0 in Grant, unlike the limits
// they are compared with, which may be absent. The two names are read only.
const std::tuple kGrantFields{
    field<&Grant::id>("id"),
    field<&Grant::agentId>("agent_id"),
    field<&Grant::serviceId>("service_id"),
    field<&Grant::grantedBy>("granted_by"),
    field<&Grant::reason>("reason"),
    field<&Grant::grantedAt>("granted_at"),
    field<&Grant::expiresAt>("expires_at"),
    field<&Grant::revokedAt>("revoked_at"),
    field<&Grant::maxUses>("max_uses"),
    field<&Grant::usesCount>("uses_count", kDefaulted),
    field<&Grant::budgetAmount>("budget_amount"),
    field<&Grant::budgetSpent>("budget_spent", kDefaulted),
    field<&Grant::agentName>("agent_name", kNotWritten),
    field<&Grant::serviceName>("service_name", kNotWritten),
};

// Used for reading only, as UsageSummary has no toJson. The date is kept as the text received and
// is not parsed as a time.
const std::tuple kUsageSummaryFields{
    field<&UsageSummary::date>("date"),
    field<&UsageSummary::serviceId>("service_id"),
    field<&UsageSummary::agentId>("agent_id"),
    field<&UsageSummary::requestCount>("request_count"),
    field<&UsageSummary::errorCount>("error_count"),
    field<&UsageSummary::avgLatencyMs>("avg_latency_ms"),
    field<&UsageSummary::agentName>("agent_name"),
    field<&UsageSummary::serviceName>("service_name"),
};

// Used for reading only. The id has to be a text, but UsageEntry has no member for it, so it is
// not kept.
const std::tuple kUsageEntryFields{
    checkedKey<QString>("id"),
    field<&UsageEntry::agentId>("agent_id"),
    field<&UsageEntry::serviceId>("service_id"),
    field<&UsageEntry::grantId>("grant_id"),
    field<&UsageEntry::method>("method"),
    field<&UsageEntry::path>("path"),
    field<&UsageEntry::upstreamUrl>("upstream_url"),
    field<&UsageEntry::requestSizeBytes>("request_size_bytes"),
    field<&UsageEntry::requestContentType>("request_content_type"),
    field<&UsageEntry::statusCode>("status_code"),
    field<&UsageEntry::responseSizeBytes>("response_size_bytes"),
    field<&UsageEntry::responseContentType>("response_content_type"),
    field<&UsageEntry::latencyMs>("latency_ms"),
    field<&UsageEntry::userAgent>("user_agent"),
    field<&UsageEntry::requestId>("request_id"),
    field<&UsageEntry::error>("error"),
    field<&UsageEntry::costAmount>("cost_amount"),
    field<&UsageEntry::inputUnits>("input_units"),
    field<&UsageEntry::outputUnits>("output_units"),
    field<&UsageEntry::createdAt>("created_at"),
    field<&UsageEntry::agentName>("agent_name"),
    field<&UsageEntry::serviceName>("service_name"),
};

} // namespace

// These texts are the form used in JSON as well as the one protectionModeFromText compares with,
// so changing one changes what is read and what is written.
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
    // Reached only by a value outside the enumerators. The switch has no default label, which lets
    // a compiler warn when a new enumerator has no case.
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
    // Goes through the modes and compares their texts, so there is no second table of texts to
    // keep in step. A new mode has to join this list, or its text would be written but refused on
    // reading.
    for (ProtectionMode mode : {ProtectionMode::token, ProtectionMode::grant, ProtectionMode::rateLimited}) {
        if (protectionModeText(mode) == text)
            return mode;
    }
    throw GatewayEnumError((u"Unknown protection mode: "_qs + text).toStdString());
}

RequestStatus requestStatusFromText(const QString &text)
{
    // This list has to name every status for the same reason as the list of modes above.
    for (RequestStatus status :
         {RequestStatus::pending, RequestStatus::approved, RequestStatus::denied, RequestStatus::expired}) {
        if (requestStatusText(status) == text)
            return status;
    }
    throw GatewayEnumError((u"Unknown request status: "_qs + text).toStdString());
}

QString toString(ProtectionMode mode)
{
    // rateLimited is the one mode whose name differs from its JSON text: without this case it
    // would come out as "ProtectionMode.rate_limited".
    return mode == ProtectionMode::rateLimited ? u"ProtectionMode.rateLimited"_qs
                                               : u"ProtectionMode."_qs + protectionModeText(mode);
}

QString toString(RequestStatus status)
{
    // Needs no special case, since the four status texts equal the enumerators' names.
    return u"RequestStatus."_qs + requestStatusText(status);
}

Agent Agent::fromJson(const Json &json)
{
    return halvo_base::readRecord<GatewayFields, Agent>(json, "Agent", kAgentFields);
}

Json Agent::toJson() const
{
    return halvo_base::writeRecord<GatewayFields>(*this, kAgentFields);
}

AgentRegistration AgentRegistration::fromJson(const Json &json)
{
    return halvo_base::readRecord<GatewayFields, AgentRegistration>(json, "AgentRegistration", kAgentRegistrationFields);
}

PendingAgent PendingAgent::fromJson(const Json &json)
{
    constexpr std::string_view r = "PendingAgent";
    PendingAgent pending;
    // The agent's own keys lie in the same object as the pending ones, so the whole object is
    // passed on, and a bad agent key fails the pending record too.
    pending.agent = Agent::fromJson(json);
    // The result is dropped on purpose: the call is there to fail when the id is missing or is not
    // a text.
    requireText(json, "pending_request_id", r);
    // Required even when a service name is present, because it is read before the fallback is
    // needed.
    const QString serviceId = requireText(json, "pending_service_id", r);
    pending.pendingServiceName = optionalText(json, "pending_service_name", r).value_or(serviceId);
    pending.pendingReason = optionalText(json, "pending_reason", r);
    return pending;
}

Service Service::fromJson(const Json &json)
{
    return halvo_base::readRecord<GatewayFields, Service>(json, "Service", kServiceFields);
}

Json Service::toJson() const
{
    // Writes every key of the table, unlike exportServiceJson, which masks the header values and
    // leaves out the activity flag and the times.
    return halvo_base::writeRecord<GatewayFields>(*this, kServiceFields);
}

AccessRequest AccessRequest::fromJson(const Json &json)
{
    return halvo_base::readRecord<GatewayFields, AccessRequest>(json, "AccessRequest", kAccessRequestFields);
}

Json AccessRequest::toJson() const
{
    return halvo_base::writeRecord<GatewayFields>(*this, kAccessRequestFields);
}

Grant Grant::fromJson(const Json &json)
{
    return halvo_base::readRecord<GatewayFields, Grant>(json, "Grant", kGrantFields);
}

Json Grant::toJson() const
{
    return halvo_base::writeRecord<GatewayFields>(*this, kGrantFields);
}

bool Grant::isActive(const halvo_base::Clock &clock) const
{
    // The mere presence of a revocation time ends the grant; it is not compared with the clock.
    if (revokedAt)
        return false;
    // Negating "later than now" makes an expiry equal to the present moment count as passed. A
    // grant without an expiry skips the test.
    if (expiresAt && !(*expiresAt > UtcTime::fromDateTime(clock.now())))
        return false;
    // With a limit of 10, 9 uses leave the grant active and 10 end it; a limit of 0 means it is
    // never active.
    if (maxUses && !(usesCount < *maxUses))
        return false;
    // Works like the quota: with a budget of 5.00, 4.99 spent is still active and 5.00 is not.
    // Without a budget, the spent amount plays no part.
    if (budgetAmount && !(budgetSpent < *budgetAmount))
        return false;
    return true;
}

bool Grant::isActive() const
{
    // Reads the system clock at each call, so the answer can change over time without any change
    // to the record.
    return isActive(halvo_base::SystemClock::instance());
}

QString Grant::budgetDisplay() const
{
    if (!budgetAmount)
        return u"No budget limit"_qs;
    // The spent amount keeps four decimals so that small costs stay visible: 0.0004 spent of 5
    // gives "$0.0004 / $5.00".
    return u"$"_qs + QString::number(budgetSpent, 'f', 4) + u" / $"_qs + QString::number(*budgetAmount, 'f', 2);
}

UsageSummary UsageSummary::fromJson(const Json &json)
{
    return halvo_base::readRecord<GatewayFields, UsageSummary>(json, "UsageSummary", kUsageSummaryFields);
}

UsageEntry UsageEntry::fromJson(const Json &json)
{
    return halvo_base::readRecord<GatewayFields, UsageEntry>(json, "UsageEntry", kUsageEntryFields);
}

size_t qHash(const RequestFilter &filter, size_t seed)
{
    // Leaves out limit and offset, as operator== does: filters that differ only in their page are
    // equal and must hash alike. -1 stands for no status and differs from pending, which is 0. The
    // leading :: is needed because the overloads in this namespace hide Qt's.
    return ::qHash(filter.status ? int(*filter.status) : -1, seed);
}

size_t qHash(const GrantFilter &filter, size_t seed)
{
    return ::qHash(filter.activeOnly, seed);
}

size_t qHash(const UsageFilter &filter, size_t seed)
{
    // The prefix separates a present but empty text, hashed as "1", from an absent one, hashed as
    // an empty string.
    const auto text = [](const std::optional<QString> &value) { return value ? u"1"_qs + *value : QString(); };
    // An absent number hashes like a present -1. That costs at most a collision, since operator==
    // still tells the two apart.
    const auto number = [](const std::optional<qint64> &value) { return value ? *value : -1; };
    // Takes the same seven members that operator== compares. A member hashed here but not compared
    // there would let equal filters hash differently and break lookups.
    return qHashMulti(seed, text(filter.serviceId), text(filter.agentId), text(filter.method),
                      number(filter.statusMin), number(filter.statusMax), filter.errorsOnly,
                      text(filter.pathSearch));
}

} // namespace gateway_admin
