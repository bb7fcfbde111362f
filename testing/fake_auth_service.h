#pragma once

#include "testing/fake_http_service.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <nlohmann/json.hpp>

#include <optional>

namespace testing {

// A stateful authentication service on loopback for tests and the stand-in
// program: users who sign in with e-mail and password, session tokens,
// registered permissions, grants with their audit trail, and each user's
// service connections. Every route but the sign-in needs a known bearer
// token (else 401). Tests script a route differently with `http().on(...)`,
// which takes precedence over the built-in behaviour.
class FakeAuthService final : public QObject
{
public:
    using Json = nlohmann::ordered_json;

    explicit FakeAuthService(QObject *parent = nullptr);
    ~FakeAuthService() override;

    FakeHttpService &http() { return m_http; }
    const FakeHttpService &http() const { return m_http; }
    QUrl baseUrl() const { return m_http.baseUrl(); }

    // A user who can sign in; answers the user's id ("user-<n>" unless given).
    QString addUser(const QString &email, const QString &password, const std::optional<QString> &displayName = {},
                    const QString &id = {});
    // A session token for the user with this e-mail, as a sign-in would give.
    QString issueToken(const QString &email);
    // The token no longer opens a session: the next request with it gets 401.
    void expireToken(const QString &token);
    // A grant made outside the client (grant type "user", value the user's id
    // or e-mail). Answers its id.
    QString addGrant(const QString &permissionKey, const QString &grantType, const QString &grantValue,
                     const std::optional<QDateTime> &expiresAt = {});
    // Revokes a grant as an administrator elsewhere would.
    void revoke(const QString &grantId);
    // A permission as a service would register it.
    void addPermission(const QString &key, const QString &tier, const std::optional<QString> &description = {},
                       const std::optional<QString> &service = {});
    // An entry of the audit trail as it is answered (an "id" is added when
    // it has none); the newest is answered first.
    void addAuditEntry(Json entry);
    // A service connection of the user with this e-mail, as the user would
    // create it (type "log_server", "vault_server", ...). Answers its id, or
    // nothing for an unknown user.
    QString addConnection(const QString &email, const QString &serviceType, const QString &name, const QString &url,
                          const Json &config = Json::object());

    // A service connection of the user with this id, as one made through the
    // service; answers its id. `config` is an object or, as some records hold
    // it, a string with the JSON text of one.
    QString addConnectionForUser(const QString &userId, const QString &serviceType, const QString &name, const QString &url,
                          const Json &config = Json::object());

    // What the service holds, as it would answer it.
    QList<Json> permissions() const { return m_permissions; }
    QList<Json> grants() const { return m_grants; }
    QList<Json> auditEntries() const { return m_audit; }
    QList<Json> connections() const { return m_connections; }
    // The e-mail of the user a token belongs to, or nothing.
    std::optional<QString> tokenOwner(const QString &token) const;

private:
    struct User
    {
        QString id;
        QString email;
        QString password;
        std::optional<QString> displayName;
    };

    ScriptedReply handle(const RecordedRequest &request);
    ScriptedReply login(const RecordedRequest &request);
    ScriptedReply registerPermission(const User &user, const Json &body);
    ScriptedReply listGrants(const RecordedRequest &request);
    ScriptedReply createGrant(const User &user, const Json &body);
    ScriptedReply revokeGrant(const User &user, const QString &id);
    ScriptedReply listAudit(const RecordedRequest &request);
    ScriptedReply listConnections(const User &user, const RecordedRequest &request);
    ScriptedReply createConnection(const User &user, const Json &body);
    ScriptedReply updateConnection(const User &user, const QString &id, const Json &body);
    ScriptedReply deleteConnection(const User &user, const QString &id);
    const User *userOf(const RecordedRequest &request) const;
    const User *userByEmail(const QString &email) const;
    void audit(const User *actor, const QString &action, const QString &permissionKey, const QString &grantId,
               const Json &detail);
    Json userJson(const User &user) const;

    FakeHttpService m_http;
    QList<User> m_users;
    QHash<QString, QString> m_tokens; // token -> user id
    QList<Json> m_permissions;
    QList<Json> m_grants;
    QList<Json> m_audit;
    QList<Json> m_connections; // each with "owner" kept out of the answers
    QHash<QString, QString> m_connectionOwners; // connection id -> user id
    int m_nextId = 1;
};

} // namespace testing
