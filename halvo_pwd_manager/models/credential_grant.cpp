#include "halvo_pwd_manager/models/credential_grant.h"

#include "halvo_pwd_manager/models/entry_v2.h"

namespace halvo_pwd_manager {

CredentialGrant CredentialGrant::fromJson(const Json &json)
{
    requireJsonObject(json, "a credential grant");
    CredentialGrant grant;
    grant.id = requireString(json, "id");
    grant.grantedToType = requireString(json, "grantedToType");
    grant.grantedToId = requireString(json, "grantedToId");
    grant.entryId = requireString(json, "entryId");
    grant.fieldName = optionalString(json, "fieldName");
    grant.scope = requireString(json, "scope");
    grant.sessionId = optionalString(json, "sessionId");
    grant.reason = optionalString(json, "reason");
    grant.requestedAt = readLenientTime(json, "requestedAt");
    requireString(json, "status");
    for (const char *key : {"approvalReason", "grantedBy", "respondedAt", "expiresAt", "revokedAt", "lastUsedAt"})
        optionalString(json, key);
    optionalInt(json, "useCount");
    return grant;
}

} // namespace halvo_pwd_manager
