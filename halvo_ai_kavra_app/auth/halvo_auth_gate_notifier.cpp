/*
 * Derives the shell's authentication state from the session. Both session signals trigger the same
 * rebuild, which replaces the whole state with the result of `build()`. Permissions are not part
 * of that state: `hasPermission` asks the session at the moment of the call.
 */
#include "halvo_ai_kavra_app/auth/halvo_auth_gate_notifier.h"

#include "halvo_ai_kavra_app/auth/halvo_auth_session.h"

namespace halvo_ai_kavra_app {

using halvo_pluggable_ui::AuthState;

HalvoAuthGateNotifier::HalvoAuthGateNotifier(std::shared_ptr<HalvoAuthSession> session, QObject *parent)
    : AuthNotifier(parent)
    , m_session(std::move(session))
{
    const auto rebuild = [this] { setState(build()); };
    // With `this` as the context object, Qt drops both connections when the notifier is destroyed,
    // so `rebuild` cannot run on a deleted notifier.
    connect(m_session.get(), &HalvoAuthSession::userChanged, this, rebuild);
    connect(m_session.get(), &HalvoAuthSession::permissionsChanged, this, rebuild);
}

QCoro::Task<bool> HalvoAuthGateNotifier::signIn()
{
    setState(build());
    co_return m_session->isSignedIn();
}

bool HalvoAuthGateNotifier::hasPermission(const QString &permission) const
{
    return m_session->hasPermission(permission);
}

AuthState HalvoAuthGateNotifier::build() const
{
    const auto &user = m_session->currentUser();
    if (!user)
        return halvo_pluggable_ui::UnauthenticatedState{};
    halvo_base::Json metadata = halvo_base::Json::object();
    metadata["email"] = halvo_base::toStdString(user->email);
    if (user->displayName)
        metadata["displayName"] = halvo_base::toStdString(*user->displayName);
    return halvo_pluggable_ui::AuthenticatedState{metadata};
}

} // namespace halvo_ai_kavra_app
