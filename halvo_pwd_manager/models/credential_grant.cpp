/*
 * Turns the JSON of a credential grant into a struct by handing one table of keys to readRecord.
 * PwdFields supplies the failures, so a missing required key or a mistyped value ends as a
 * PwdTypeError, while the request time goes through the lenient reader shared with the structured
 * entries.
 */
#include "halvo_pwd_manager/models/credential_grant.h"

#include "halvo_pwd_manager/models/entry_v2.h"

namespace halvo_pwd_manager {

namespace {

using halvo_base::checkedKey;
using halvo_base::field;
using halvo_base::kDefaulted;

// The keys past the request time are checked and dropped.
const std::tuple kGrantFields{
    field<&CredentialGrant::id>("id"),
    field<&CredentialGrant::grantedToType>("grantedToType"),
    field<&CredentialGrant::grantedToId>("grantedToId"),
    field<&CredentialGrant::entryId>("entryId"),
    field<&CredentialGrant::fieldName>("fieldName"),
    field<&CredentialGrant::scope>("scope"),
    field<&CredentialGrant::sessionId>("sessionId"),
    field<&CredentialGrant::reason>("reason"),
    halvo_base::customField<&CredentialGrant::requestedAt>("requestedAt", readLenientTime),
    checkedKey<QString>("status"),
    checkedKey<QString>("approvalReason", kDefaulted),
    checkedKey<QString>("grantedBy", kDefaulted),
    checkedKey<QString>("respondedAt", kDefaulted),
    checkedKey<QString>("expiresAt", kDefaulted),
    checkedKey<QString>("revokedAt", kDefaulted),
    checkedKey<QString>("lastUsedAt", kDefaulted),
    checkedKey<qint64>("useCount", kDefaulted),
};

} // namespace

// "status" has no kDefaulted, unlike the other dropped keys, so a grant without it fails although
// no member holds it.
CredentialGrant CredentialGrant::fromJson(const Json &json)
{
    return halvo_base::readRecord<PwdFields, CredentialGrant>(json, "a credential grant", kGrantFields);
}

} // namespace halvo_pwd_manager
