/*
 * Builds test-grant keys such as "v1|e2|password" and gives the provider interface its out-of-line
 * destructor.
 */
#include "grants_admin/services/credential_grants_provider.h"

namespace grants_admin {

QString candidateKey(const QString &vaultId, const QString &entryId, const QString &fieldName)
{
    return vaultId + QLatin1Char('|') + entryId + QLatin1Char('|') + fieldName;
}

CredentialGrantsProvider::~CredentialGrantsProvider() = default;

} // namespace grants_admin
