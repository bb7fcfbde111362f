/*
 * Builds an audit entry from one JSON object: id and action must be texts or the reading fails,
 * and the other fields stay empty when they cannot be read.
 */
#include "halvo_auth/models/audit_entry.h"

#include "halvo_auth/models/record_reading.h"

namespace halvo_auth {

using halvo_base::Json;
using halvo_base::readOptionalString;

namespace {

std::optional<Json> readDetail(const Json &json)
{
    const Json *detail = halvo_base::readField(json, "detail");
    if (!detail)
        return std::nullopt;
    if (detail->is_object())
        return *detail;
    if (detail->is_string()) {
        // The text "{\"a\":1}" gives the object it spells. "[1]" parses too but is no object, so
        // it gives nothing, as does text that is not JSON.
        const auto parsed = halvo_base::parseJson(std::string_view(detail->get_ref<const std::string &>()));
        if (parsed && parsed->is_object())
            return *parsed;
    }
    return std::nullopt;
}

} // namespace

AuditEntry AuditEntry::fromJson(const Json &json)
{
    AuditEntry entry;
    entry.id = requireString(json, "id", "AuditEntry");
    entry.ts = readAuthTime(json, "ts");
    entry.actorUserId = readOptionalString(json, "actor_user_id");
    entry.actorEmail = readOptionalString(json, "actor_email");
    entry.action = requireString(json, "action", "AuditEntry");
    entry.permissionKey = readOptionalString(json, "permission_key");
    entry.grantId = readOptionalString(json, "grant_id");
    entry.detail = readDetail(json);
    return entry;
}

} // namespace halvo_auth
