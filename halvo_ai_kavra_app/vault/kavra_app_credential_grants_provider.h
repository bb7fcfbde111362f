#pragma once

#include "grants_admin/services/credential_grants_provider.h"
#include "halvo_pwd_manager/crypto/crypto_service.h"

#include <QList>
#include <QPointer>
#include <QString>

#include <memory>
#include <stdexcept>

namespace halvo_pwd_manager {
class VaultConnection;
class VaultConnectionManager;
class PwdApiClient;
} // namespace halvo_pwd_manager

namespace halvo_ai_kavra_app {

// A credential-grant operation that cannot go on in the current state (the
// grant is unknown, gone, or names something missing).
class CredentialGrantStateError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// A grant of a kind this client does not handle yet.
class CredentialGrantUnsupportedError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The vault must be open (signed in, with its keys) for the operation.
class VaultLockedError : public std::runtime_error
{
public:
    explicit VaultLockedError(const QString &vaultName);
    const QString &vaultName() const { return m_vaultName; }

private:
    QString m_vaultName;
};

// Lists, approves and denies the credential grants that wait on the user's
// unlocked vault servers. A vault is unlocked while its client holds a
// sign-in token; every operation works on a copy of the manager's list taken
// when it starts. An approval decrypts the requested field in memory and
// seals it for the requester's P-256 key; the plain value never leaves the
// call and its buffer is overwritten once sealed. The user's scope may end
// while an operation waits on a vault: after its first wait an operation
// touches nothing of the provider.
class KavraAppCredentialGrantsProvider final : public grants_admin::CredentialGrantsProvider
{
public:
    static constexpr char kNotFoundMessage[] = "Grant not found in any unlocked vault — unlock first.";
    static constexpr char kNoPublicKeyMessage[] =
        "Grant has no grantee_public_key — requester must re-issue under the new protocol.";
    static constexpr char kWholeEntryMessage[] = "Whole-entry grants are not yet supported — request a specific field.";
    static constexpr char kNoEncryptedValueMessage[] = "Field has no encrypted value on the server.";
    static constexpr char kTestGrantReason[] = "kavra-app debug test grant";

    explicit KavraAppCredentialGrantsProvider(halvo_pwd_manager::VaultConnectionManager &manager);
    ~KavraAppCredentialGrantsProvider() override;

    QCoro::Task<grants_admin::PendingGrantListing> listPending() override;
    bool hasUnlockedVault() const override { return !unlockedVaults().isEmpty(); }
    QCoro::Task<void> approve(grants_admin::PendingCredentialGrant shown) override;
    QCoro::Task<void> deny(QString grantId, std::optional<QString> reason) override;
    QCoro::Task<QList<grants_admin::DebugGrantCandidate>> debugListCandidates() override;
    QCoro::Task<QString> debugCreateTestGrant(grants_admin::DebugGrantCandidate candidate) override;

private:
    using ConnectionPtr = std::shared_ptr<halvo_pwd_manager::VaultConnection>;

    QList<ConnectionPtr> unlockedVaults() const;
    // The first unlocked vault whose pending list holds the grant; vaults
    // whose listing fails are skipped. Fails with the first vault's failure
    // where none answered.
    QCoro::Task<ConnectionPtr> findVaultOf(QString grantId);

    QPointer<halvo_pwd_manager::VaultConnectionManager> m_manager;
};

} // namespace halvo_ai_kavra_app
