/*
 * Reads a grant from JSON and decides from its revocation and expiry times whether it still holds.
 */
#include "halvo_auth/models/grant_info.h"

#include "halvo_auth/models/record_reading.h"
#include "halvo_base/time/clock.h"

namespace halvo_auth {

using halvo_base::readOptionalString;

GrantInfo GrantInfo::fromJson(const halvo_base::Json &json)
{
    GrantInfo grant;
    grant.id = requireString(json, "id", "GrantInfo");
    grant.permissionKey = requireString(json, "permission_key", "GrantInfo");
    grant.grantType = requireString(json, "grant_type", "GrantInfo");
    grant.grantValue = requireString(json, "grant_value", "GrantInfo");
    grant.grantedBy = readOptionalString(json, "granted_by");
    grant.grantedAt = readAuthTime(json, "granted_at");
    grant.expiresAt = readAuthTime(json, "expires_at");
    grant.reason = readOptionalString(json, "reason");
    grant.revokedAt = readAuthTime(json, "revoked_at");
    return grant;
}

bool GrantInfo::isActive(const halvo_base::Clock &clock) const
{
    // The presence of a revocation time is enough; its value is not compared with the clock.
    if (revokedAt)
        return false;
    // A grant expiring at exactly the current time still counts. Both sides are put in UTC for the
    // comparison.
    return !expiresAt || expiresAt->toUTC() >= clock.now().toUTC();
}

bool GrantInfo::isActive() const
{
    return isActive(halvo_base::SystemClock::instance());
}

} // namespace halvo_auth
