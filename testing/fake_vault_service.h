#pragma once

#include "testing/fake_http_service.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <nlohmann/json.hpp>

#include <optional>

namespace testing {

// A stateful vault service on loopback for tests and the stand-in program:
// accounts with salt, iteration count and auth key hash, session tokens (a
// sign-in of an account with two-factor codes gives a token that only opens
// "/totp/verify"), the encrypted vault with its version (a write with a
// stale "expectedVersion" gets 409 with the current copy), deletion marks,
// the password policy, two-factor set-up, structured entries, credential
// grants and the agent vault's secrets and requests. Every route but
// "/health", "/auth/salt", "/auth/login" and "/auth/register" needs a
// session token (else 401). Tests script a route differently with
// `http().on(...)`, which takes precedence.
class FakeVaultService final : public QObject
{
public:
    using Json = nlohmann::ordered_json;

    struct VaultCopy
    {
        QString encryptedData;
        qint64 version = 0;
    };

    explicit FakeVaultService(QObject *parent = nullptr);
    ~FakeVaultService() override;

    FakeHttpService &http() { return m_http; }
    QUrl baseUrl() const { return m_http.baseUrl(); }

    // An account as a registration would make it: the auth key hash is
    // derived here from the password (PBKDF2-HMAC-SHA256, 96 bytes, bytes
    // 64-95), with a fresh 32-byte salt.
    void addAccount(const QString &email, const QString &password, int iterations);
    bool hasAccount(const QString &email) const { return m_accounts.contains(email.toLower()); }
    // Two-factor codes on for the account; answers the one code that passes.
    QString enableTotp(const QString &email);
    // The code that passes for the account (set-up and sign-in alike).
    QString totpCode(const QString &email) const;
    // The iteration count that "/auth/salt" reports (to test bad counts).
    void setIterations(const QString &email, qint64 iterations);

    VaultCopy vault(const QString &email) const;
    // Replaces the stored copy, as another device's write would.
    void setVault(const QString &email, const QString &encryptedData, qint64 version);
    QStringList tombstoneIds(const QString &email) const;
    void addTombstone(const QString &email, const QString &entryId);

    // The account's current salt (for seeding values under its keys).
    QByteArray salt(const QString &email) const;
    void addEntryV2(const QString &email, const Json &entry);
    void addGrant(const QString &email, const Json &grant);
    QList<Json> grants(const QString &email) const;
    void addAgentSecret(const QString &email, const Json &secret);
    void addAgentRequest(const QString &email, const Json &request);
    QList<Json> agentSecrets(const QString &email) const;
    QList<Json> agentRequests(const QString &email) const;
    Json policy(const QString &email) const;

    // Every token of the account stops working (the next refresh fails).
    void revokeTokens(const QString &email);
    // The e-mail of the account a full session token belongs to.
    std::optional<QString> tokenOwner(const QString &token) const;

private:
    struct Account
    {
        QString email;
        QString saltHex;
        qint64 iterations = 0;
        QString authKeyHash;
        bool totpEnabled = false;
        QString totpSecret;
        QString totpCode;
        VaultCopy vault;
        Json tombstones = Json::array();
        Json policy = Json::object();
        QList<Json> entries;
        QList<Json> grants;
        QList<Json> secrets;
        QList<Json> requests;
    };
    struct Session
    {
        QString email;
        bool full = true; // false: only the second factor may follow
    };

    ScriptedReply handle(const RecordedRequest &request);
    ScriptedReply handleAuthenticated(Account &account, const QString &method, const QStringList &segments,
                                      const Json &body, const RecordedRequest &request);
    QString issueToken(const QString &email, bool full);
    Account *accountFor(const RecordedRequest &request, bool full);

    FakeHttpService m_http;
    QHash<QString, Account> m_accounts; // by lower-case e-mail
    QHash<QString, Session> m_sessions;
    int m_nextId = 1;
};

} // namespace testing
