/*
 * Keeps user, token and granted permissions in memory and emits its signals after all three have
 * their new values, so a slot sees a consistent session. `signIn` replaces user and token and
 * empties the permissions, `setGrantedPermissions` fills them later, and `logout` clears
 * everything, runs the registered handler and then deletes the stored token.
 */
#include "halvo_ai_kavra_app/auth/halvo_auth_session.h"

#include "platform/interfaces/key_store.h"

#include <QPointer>

namespace halvo_ai_kavra_app {

HalvoAuthSession::HalvoAuthSession(std::shared_ptr<platform::KeyStore> keyStore, QObject *parent)
    : QObject(parent)
    , m_keyStore(std::move(keyStore))
{
}

HalvoAuthSession::~HalvoAuthSession() = default;

QString HalvoAuthSession::currentUserId() const
{
    return m_user ? m_user->id : QString();
}

QString HalvoAuthSession::currentUserEmail() const
{
    return m_user ? m_user->email : QString();
}

bool HalvoAuthSession::hasPermission(const QString &permission) const
{
    return m_user && m_permissions.contains(permission);
}

std::function<QString()> HalvoAuthSession::userIdGetter() const
{
    // The QPointer turns null when the session is destroyed, so a getter that outlives it answers
    // an empty text instead of reading freed memory.
    return [self = QPointer<const HalvoAuthSession>(this)] { return self ? self->currentUserId() : QString(); };
}

std::function<QString()> HalvoAuthSession::userEmailGetter() const
{
    return [self = QPointer<const HalvoAuthSession>(this)] { return self ? self->currentUserEmail() : QString(); };
}

std::function<QString()> HalvoAuthSession::tokenGetter() const
{
    return [self = QPointer<const HalvoAuthSession>(this)] { return self ? self->currentToken() : QString(); };
}

void HalvoAuthSession::signIn(halvo_auth::AuthUser user, QString token)
{
    // Compared before `user` is moved from. The same id signing in again, say with a new token,
    // emits no `userChanged`.
    const bool otherUser = !m_user || m_user->id != user.id;
    const bool hadPermissions = !m_permissions.isEmpty();
    m_user = std::move(user);
    m_token = std::move(token);
    m_permissions.clear();
    if (otherUser)
        emit userChanged();
    if (hadPermissions)
        emit permissionsChanged();
}

void HalvoAuthSession::setGrantedPermissions(QSet<QString> permissions)
{
    // While signed out nothing is stored, so permissions that arrive after a logout have no
    // effect.
    if (!m_user || permissions == m_permissions)
        return;
    m_permissions = std::move(permissions);
    emit permissionsChanged();
}

QCoro::Task<void> HalvoAuthSession::logout(Cause cause)
{
    const bool hadUser = m_user.has_value();
    const bool hadPermissions = !m_permissions.isEmpty();
    m_user.reset();
    m_token.clear();
    m_permissions.clear();
    if (hadUser)
        emit userChanged();
    if (hadPermissions)
        emit permissionsChanged();

    // The gate takes the screen back and the user's scope ends at once,
    // whatever the key store answers below (and however long it takes).
    if (m_logoutHandler) {
        // Copied: the handler may replace itself.
        const auto handler = m_logoutHandler;
        m_endingUnasked = cause == Cause::forced;
        handler();
        m_endingUnasked = false;
    }
    // The local copy keeps the key store alive across the suspension, even if the session is
    // destroyed meanwhile.
    const auto keyStore = m_keyStore;
    if (keyStore) {
        const platform::KeyStoreStatus status = co_await keyStore->remove(QString::fromLatin1(auth_keys::kToken));
        if (status == platform::KeyStoreStatus::Error)
            throw LogoutError("the key store could not delete the session token");
    }
}

int HalvoAuthSession::setExternalLogoutHandler(std::function<void()> handler)
{
    m_logoutHandler = std::move(handler);
    return ++m_logoutTicket;
}

void HalvoAuthSession::clearExternalLogoutHandler(int ticket)
{
    // Tickets grow by one per handler: once handler 2 is set, clearing with ticket 1 leaves it in
    // place.
    if (ticket == m_logoutTicket)
        m_logoutHandler = nullptr;
}

} // namespace halvo_ai_kavra_app
