#pragma once

#include "halvo_auth/models/audit_entry.h"
#include "halvo_auth/models/grant_info.h"
#include "halvo_auth/models/permission_info.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

namespace halvo_auth {
class AuthApiClient;
}

namespace grants_admin {

// An operation was asked for in a state that cannot serve it. Its text form
// (what()) is "Bad state: " followed by the message.
class GrantsAdminStateError : public std::logic_error
{
public:
    explicit GrantsAdminStateError(const QString &message);
    const QString &message() const { return m_message; }

private:
    QString m_message;
};

// The permissions, grants and audit trail of the authentication service,
// under the signed-in user's session token. The token is read at every call
// (the plug-in list is built before anyone signs in); without one every
// operation fails with GrantsAdminStateError before any request. Failures
// of the client pass through unchanged. Holds no state of its own.
class GrantsAdminService
{
public:
    static constexpr const char *kNoTokenMessage = "GrantsAdminService has no session token.";

    using TokenGetter = std::function<std::optional<QString>()>;

    GrantsAdminService(std::shared_ptr<const halvo_auth::AuthApiClient> client, TokenGetter sessionToken);

    QCoro::Task<QList<halvo_auth::PermissionInfo>> listPermissions() const;
    // Filters left out or empty are not sent.
    QCoro::Task<QList<halvo_auth::GrantInfo>> listGrants(std::optional<QString> permissionKey = std::nullopt,
                                                        std::optional<QString> userId = std::nullopt) const;
    QCoro::Task<halvo_auth::GrantInfo> createGrant(QString permissionKey, QString grantType, QString grantValue,
                                                   std::optional<QString> reason = std::nullopt,
                                                   std::optional<QDateTime> expiresAt = std::nullopt) const;
    QCoro::Task<void> revokeGrant(QString grantId) const;
    // At most 100 entries.
    QCoro::Task<QList<halvo_auth::AuditEntry>> listAudit(std::optional<QString> action = std::nullopt,
                                                        std::optional<QString> actor = std::nullopt) const;

private:
    // The token, or GrantsAdminStateError.
    QString token() const;

    std::shared_ptr<const halvo_auth::AuthApiClient> m_client;
    TokenGetter m_sessionToken;
};

} // namespace grants_admin
