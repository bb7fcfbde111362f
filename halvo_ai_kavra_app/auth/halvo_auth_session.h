#pragma once

#include "halvo_auth/models/auth_user.h"
#include "platform/net/failure_words.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

namespace platform {
class KeyStore;
}

namespace halvo_ai_kavra_app {

// Key-store entries of the sign-in.
namespace auth_keys {
inline constexpr const char *kToken = "halvo_auth_token";
inline constexpr const char *kRememberEmail = "halvo_auth_remember_email";
inline constexpr const char *kEmail = "halvo_auth_email";
inline constexpr const char *kUseBiometric = "halvo_auth_use_biometric";
} // namespace auth_keys

// The key store failed to delete the session token at logout: the session
// has ended all the same. Its words say so; `detail` is for the log.
class LogoutError : public platform::WordedError
{
public:
    explicit LogoutError(const std::string &detail)
        : platform::WordedError(detail, u"Du bist abgemeldet, aber die gespeicherte Anmeldung konnte nicht aus dem "
                                        "Schlüsselbund gelöscht werden."_qs)
    {
    }
};

// The session with the authentication service: the signed-in user, the
// session token and the permissions granted to the user. They are set
// together after a resume or sign-in and cleared together by `logout`, the
// one way to end the session. Start-up creates one session and hands it
// down; others read its values through getters at the moment of use.
class HalvoAuthSession final : public QObject
{
    Q_OBJECT
public:
    explicit HalvoAuthSession(std::shared_ptr<platform::KeyStore> keyStore, QObject *parent = nullptr);
    ~HalvoAuthSession() override;

    const std::optional<halvo_auth::AuthUser> &currentUser() const { return m_user; }
    // Empty while nobody is signed in.
    const QString &currentToken() const { return m_token; }
    QString currentUserId() const;
    QString currentUserEmail() const;
    bool isSignedIn() const { return m_user.has_value(); }
    // Signed out, nothing is granted.
    bool hasPermission(const QString &permission) const;
    const QSet<QString> &grantedPermissions() const { return m_permissions; }

    // Getters for those that read the values later; they answer empty texts
    // once the session is gone.
    std::function<QString()> userIdGetter() const;
    std::function<QString()> userEmailGetter() const;
    std::function<QString()> tokenGetter() const;

    // Sets user and token together (granted permissions start empty).
    void signIn(halvo_auth::AuthUser user, QString token);
    void setGrantedPermissions(QSet<QString> permissions);

    // Ends the session from anywhere: clears the values, hands the screen
    // back to the sign-in gate (which ends the user's scope) and deletes the
    // stored token. Nothing is sent to the service. When the key store fails
    // to delete the token the session has ended all the same and LogoutError
    // reaches the caller. A key store that is not there at all holds no token.
    // `forced`: the user did not choose it (a service no longer takes the
    // session), so nobody was asked about the work in the shell.
    enum class Cause { chosen, forced };
    QCoro::Task<void> logout(Cause cause = Cause::chosen);
    // While the gate takes the screen back: whether the user chose the end.
    bool endingUnasked() const { return m_endingUnasked; }

    // The live sign-in gate's reaction to a logout. Setting it answers a
    // ticket; clearing with that ticket empties the slot only if it still
    // holds the same handler.
    int setExternalLogoutHandler(std::function<void()> handler);
    void clearExternalLogoutHandler(int ticket);

signals:
    // The signed-in user is another one now (or nobody).
    void userChanged();
    void permissionsChanged();

private:
    std::shared_ptr<platform::KeyStore> m_keyStore;
    std::optional<halvo_auth::AuthUser> m_user;
    QString m_token;
    QSet<QString> m_permissions;
    std::function<void()> m_logoutHandler;
    bool m_endingUnasked = false;
    int m_logoutTicket = 0;
};

} // namespace halvo_ai_kavra_app
