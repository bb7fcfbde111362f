#pragma once

#include "halvo_base/json/json_reader.h"
#include "halvo_pluggable_ui/core/provider_container.h"

#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>

namespace halvo_pluggable_ui {

using halvo_base::Json;

// A signed-in user, with what the sign-in service tells of them. The key
// "permissions", when present, holds the list of granted permission names.
struct AuthenticatedState
{
    Json userMetadata = Json::object();
};

// Nobody is signed in.
struct UnauthenticatedState
{
};

// The sign-in state the shell filters navigation and guards views by: one of
// the two kinds above.
class AuthState
{
public:
    AuthState(UnauthenticatedState = {}) { }
    AuthState(AuthenticatedState state)
        : m_authenticated(true)
        , m_userMetadata(std::move(state.userMetadata))
    {
    }

    bool isAuthenticated() const { return m_authenticated; }
    // An object; empty while nobody is signed in.
    const Json &userMetadata() const { return m_userMetadata; }

private:
    bool m_authenticated = false;
    Json m_userMetadata = Json::object();
};

// Holds the AuthState. The state starts as whatever build() answers, taken
// when it is first asked for; setState publishes a new one.
class AuthNotifier : public QObject
{
    Q_OBJECT

public:
    explicit AuthNotifier(QObject *parent = nullptr);

    const AuthState &state() const;
    const Json &userMetadata() const { return state().userMetadata(); }

    // Answers whether a user is signed in afterwards.
    virtual QCoro::Task<bool> signIn() = 0;

    // True when userMetadata's "permissions" is a list holding the name.
    virtual bool hasPermission(const QString &name) const;

signals:
    void changed();

protected:
    virtual AuthState build() const = 0;
    void setState(AuthState state);

private:
    mutable std::optional<AuthState> m_state;
};

// The notifier used when the application brings no sign-in of its own: it
// never grants a session.
class MockAuthNotifier : public AuthNotifier
{
    Q_OBJECT

public:
    using AuthNotifier::AuthNotifier;
    QCoro::Task<bool> signIn() override;

protected:
    AuthState build() const override { return UnauthenticatedState{}; }
};

// The application's sign-in notifier: a MockAuthNotifier unless the
// application overrides it with its own sign-in.
extern const Provider<AuthNotifier> authProvider;

} // namespace halvo_pluggable_ui
