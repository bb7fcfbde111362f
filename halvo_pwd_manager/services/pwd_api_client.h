#pragma once

#include "halvo_pwd_manager/models/strict_json.h"
#include "halvo_pwd_manager/services/pwd_api_exception.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace halvo_pwd_manager {

namespace detail {
struct PwdApiConnection;
}

// The account's password policy as the service reports it.
struct PasswordPolicy
{
    qint64 maxAgeDays = 90;
    qint64 minLength = 12;
    bool requireUppercase = false;
    bool requireLowercase = false;
    bool requireDigits = false;
    bool requireSymbols = false;
    std::optional<QString> passwordChangedAt;
    std::optional<QString> expiresAt;
    bool expired = false;

    // Absent or null keys take the defaults; a present value of another
    // type fails with PwdTypeError.
    static PasswordPolicy fromJson(const Json &json);
};

struct SaltInfo
{
    qint64 iterations = 0;
    QString salt; // hexadecimal
};

struct LoginResult
{
    QString token;
    bool totpRequired = false;
};

struct ChangeEmailResult
{
    QString email;
    QString token;
};

struct ChangeMasterPasswordResult
{
    QString token;
    qint64 version = 0;
};

struct TotpSetupResult
{
    QStringList recoveryCodes;
    QString secret;
    QString uri;
};

struct VaultResponse
{
    QString encryptedData; // a vault text, or empty for a new vault
    qint64 version = 0;
};

struct Tombstone
{
    QString deletedAt;
    QString entryId;
};

// The client of one vault server. JSON over HTTP(S); every request carries
// "Content-Type: application/json" and, while a session token is held,
// "Authorization: Bearer <token>". Path parameters are percent-encoded, and
// redirects stay on the same origin, so the token never leaves its server.
//
// A status of 400 or more fails with PwdApiException (the answer's string
// "error", else the whole answer text); 409 on "/vault" with
// PwdConflictException. Answers of the wrong shape fail with PwdTypeError;
// transport failures with platform::ApiError. No time-out, no retry. Calls
// may overlap and finish safely when the client goes first.
class PwdApiClient
{
public:
    explicit PwdApiClient(const QString &baseUrl);
    ~PwdApiClient();
    PwdApiClient(const PwdApiClient &) = delete;
    PwdApiClient &operator=(const PwdApiClient &) = delete;

    QString baseUrl() const;
    std::optional<QString> token() const;
    // Starts a new session: a token that an earlier request brings back
    // afterwards is dropped.
    void setToken(std::optional<QString> token);
    void clearToken() { setToken(std::nullopt); }
    // From now on every call fails with PwdApiException (status 0, `reason`)
    // without sending anything (an address the installation does not allow).
    void refuseRequests(QString reason);

    // True when the answer's "status" is "ok"; false for anything else,
    // failures included.
    QCoro::Task<bool> checkHealth() const;

    QCoro::Task<SaltInfo> getSalt(const QString &email) const;
    QCoro::Task<LoginResult> login(const QString &email, const QString &authKeyHash) const;
    QCoro::Task<QString> registerAccount(const QString &email, const QString &authKeyHash, const QString &saltHex) const;
    QCoro::Task<QString> refresh() const;
    QCoro::Task<ChangeEmailResult> changeEmail(const QString &newEmail, const QString &authKeyHash) const;
    QCoro::Task<ChangeMasterPasswordResult> changeMasterPassword(const QString &currentAuthKeyHash,
                                                                 const QString &newAuthKeyHash,
                                                                 const QString &newSaltHex,
                                                                 const QString &newEncryptedVault,
                                                                 qint64 expectedVersion) const;
    QCoro::Task<PasswordPolicy> getPolicy() const;
    QCoro::Task<void> updatePolicy(const Json &fields) const;

    QCoro::Task<TotpSetupResult> totpSetup() const;
    QCoro::Task<bool> totpConfirm(const QString &code) const;
    QCoro::Task<QString> totpVerify(const QString &code) const;
    QCoro::Task<void> totpDisable() const;

    QCoro::Task<VaultResponse> getVault() const;
    // The new version.
    QCoro::Task<qint64> putVault(const QString &encryptedData, qint64 expectedVersion) const;
    QCoro::Task<QList<Tombstone>> getTombstones() const;
    QCoro::Task<void> postTombstones(const QStringList &entryIds) const;

    QCoro::Task<QList<Json>> listEntriesV2() const;
    QCoro::Task<Json> getEntryV2(const QString &id) const;

    QCoro::Task<QList<Json>> listCredentialGrants() const;
    QCoro::Task<Json> requestCredentialGrant(const QString &entryId, const QString &fieldName,
                                             const QString &granteePublicKey) const;
    QCoro::Task<Json> approveCredentialGrant(const QString &grantId, const QString &sealedValue) const;
    QCoro::Task<Json> denyCredentialGrant(const QString &grantId, const std::optional<QString> &reason) const;

    QCoro::Task<QList<Json>> listAgentVaultSecrets() const;
    QCoro::Task<QList<Json>> listAgentVaultRequests(const std::optional<QString> &status = std::nullopt) const;
    QCoro::Task<Json> decideAgentVaultRequest(const QString &requestId, const QString &decision) const;
    QCoro::Task<void> markAgentVaultSecretRotated(const QString &key) const;
    QCoro::Task<Json> updateAgentVaultSecretMeta(const QString &key, const std::optional<QString> &description,
                                                 const std::optional<QString> &notes) const;

private:
    std::shared_ptr<detail::PwdApiConnection> m_connection;
};

// The error text of a refusal: the answer's "error" when it is a JSON object
// with a string there, else the whole answer text.
QString pwdErrorMessage(const QByteArray &body);

} // namespace halvo_pwd_manager
