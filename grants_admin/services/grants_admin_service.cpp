/*
 * Passes each operation on to the authentication client under the current session token. Every
 * operation follows the same order: token() first, then a local copy of the client pointer, then
 * the awaited request. Members are read only before that wait. As the operations are coroutines,
 * an error from token() surfaces when the task is awaited, not at the call itself.
 */
#include "grants_admin/services/grants_admin_service.h"

#include "halvo_auth/services/auth_api_client.h"

namespace grants_admin {

// Only what() carries the prefix; message() returns the text as it was given.
GrantsAdminStateError::GrantsAdminStateError(const QString &message)
    : std::logic_error((u"Bad state: "_qs + message).toStdString())
    , m_message(message)
{
}

GrantsAdminService::GrantsAdminService(std::shared_ptr<const halvo_auth::AuthApiClient> client,
                                       TokenGetter sessionToken)
    : m_client(std::move(client))
    , m_sessionToken(std::move(sessionToken))
{
}

QString GrantsAdminService::token() const
{
    // The getter is tested first because calling an empty std::function throws
    // std::bad_function_call.
    const std::optional<QString> token = m_sessionToken ? m_sessionToken() : std::nullopt;
    // A null client ends in the same error as a missing token, so the operations may use m_client
    // without a test of their own.
    if (!m_client || !token || token->isEmpty())
        throw GrantsAdminStateError(QString::fromLatin1(kNoTokenMessage));
    return *token;
}

QCoro::Task<QList<halvo_auth::PermissionInfo>> GrantsAdminService::listPermissions() const
{
    const QString bearer = token();
    // Held for the call: the service may go while the request runs.
    const auto client = m_client;
    co_return co_await client->listPermissions(bearer);
}

QCoro::Task<QList<halvo_auth::GrantInfo>> GrantsAdminService::listGrants(std::optional<QString> permissionKey,
                                                                        std::optional<QString> userId) const
{
    const QString bearer = token();
    const auto client = m_client;
    // A filter left out becomes an empty text here, so both forms mean "no filter" to the client.
    co_return co_await client->listGrants(bearer, permissionKey.value_or(QString()), userId.value_or(QString()));
}

// The parameters are taken by value so that they live in the coroutine while the request runs,
// even if the caller's own texts are gone.
QCoro::Task<halvo_auth::GrantInfo> GrantsAdminService::createGrant(QString permissionKey, QString grantType,
                                                                   QString grantValue, std::optional<QString> reason,
                                                                   std::optional<QDateTime> expiresAt) const
{
    const QString bearer = token();
    const auto client = m_client;
    co_return co_await client->createGrant(bearer, permissionKey, grantType, grantValue, reason.value_or(QString()),
                                           expiresAt);
}

QCoro::Task<void> GrantsAdminService::revokeGrant(QString grantId) const
{
    const QString bearer = token();
    const auto client = m_client;
    co_await client->revokeGrant(bearer, grantId);
}

QCoro::Task<QList<halvo_auth::AuditEntry>> GrantsAdminService::listAudit(std::optional<QString> action,
                                                                        std::optional<QString> actor) const
{
    const QString bearer = token();
    const auto client = m_client;
    co_return co_await client->listAudit(bearer, action.value_or(QString()), actor.value_or(QString()));
}

} // namespace grants_admin
