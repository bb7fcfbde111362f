#pragma once

#include <QString>

namespace testing {

class FakeAuthService;
class FakeVaultService;

// The stand-in's grants administration: permissions of every tier (and one
// the client does not know), grants that are active, expired and revoked,
// audit entries of every action the client knows, and on the vault of
// `email` an entry whose login field an agent asks for (one pending
// credential grant, sealed to a fresh key pair of the stand-in).
void seedStandInGrants(FakeAuthService &auth, const QString &userId, FakeVaultService &vault, const QString &email);

} // namespace testing
