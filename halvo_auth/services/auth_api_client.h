#pragma once

#include "halvo_auth/models/audit_entry.h"
#include "halvo_auth/models/auth_session.h"
#include "halvo_auth/models/auth_user.h"
#include "halvo_auth/models/grant_info.h"
#include "halvo_auth/models/permission_info.h"
#include "halvo_auth/models/record_reading.h"
#include "halvo_auth/services/auth_api_exception.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>
#include <optional>

namespace halvo_auth {

namespace detail {
struct AuthApiConnection;
}

// The client of the authentication service: sign-in, the current user,
// permissions, grants, audit and the user's service connections. Every call
// but `login` sends the session token as bearer token. Each operation's path
// replaces whatever path the base address carries.
//
// A status outside 200 to 299 fails with AuthApiException carrying the
// service's "error" or "message" text; no answer fails with
// AuthTransportException (also when no byte of an answer arrives within the
// receive time-out; none when zero), an answer of the wrong shape with
// AuthFormatException. No retry, no logging; redirects are
// followed only on the same origin, so the token stays with its host. Calls
// may overlap and finish safely even when the client goes first.
class AuthApiClient
{
public:
    explicit AuthApiClient(const QString &baseUrl, std::chrono::milliseconds receiveTimeout = std::chrono::seconds(30));
    ~AuthApiClient();
    AuthApiClient(const AuthApiClient &) = delete;
    AuthApiClient &operator=(const AuthApiClient &) = delete;

    QString baseUrl() const;

    QCoro::Task<AuthSession> login(const QString &email, const QString &password) const;
    QCoro::Task<AuthUser> getMe(const QString &token) const;

    QCoro::Task<QList<PermissionInfo>> listPermissions(const QString &token) const;
    // Filters left empty are not sent.
    QCoro::Task<QList<GrantInfo>> listGrants(const QString &token, const QString &permissionKey = {},
                                             const QString &userId = {}) const;
    QCoro::Task<GrantInfo> createGrant(const QString &token, const QString &permissionKey, const QString &grantType,
                                       const QString &grantValue, const QString &reason = {},
                                       const std::optional<QDateTime> &expiresAt = std::nullopt) const;
    QCoro::Task<void> revokeGrant(const QString &token, const QString &id) const;
    // The latest 100 entries, optionally of one action or one actor.
    QCoro::Task<QList<AuditEntry>> listAudit(const QString &token, const QString &action = {},
                                             const QString &actor = {}) const;

    // The user's connections of one service type ("log_server", "vault_server").
    QCoro::Task<QList<halvo_base::Json>> getConnections(const QString &token, const QString &type) const;
    QCoro::Task<halvo_base::Json> createConnection(const QString &token, const QString &name,
                                                   const QString &serviceType, const QString &url,
                                                   const std::optional<halvo_base::Json> &config = std::nullopt) const;
    QCoro::Task<halvo_base::Json> updateConnection(const QString &token, const QString &id,
                                                   const halvo_base::Json &changes) const;
    QCoro::Task<void> deleteConnection(const QString &token, const QString &id) const;

private:
    std::shared_ptr<detail::AuthApiConnection> m_connection;
};

// The message of a refusal: the answer's "error", else its "message", else
// the whole body; when the body is no JSON object or the chosen value is no
// text, the body itself, or "HTTP <status>" when that is empty.
QString authErrorMessage(int status, const QByteArray &body);

} // namespace halvo_auth
