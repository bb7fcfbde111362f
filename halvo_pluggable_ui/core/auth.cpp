/*
 * Keeps the sign-in state, built on first read, and answers permission checks from its metadata,
 * refusing when there is no list of permissions.
 */
#include "halvo_pluggable_ui/core/auth.h"

namespace halvo_pluggable_ui {

const Provider<AuthNotifier> authProvider{
    "authProvider", [](ProviderContainer &) { return std::make_shared<MockAuthNotifier>(); }};

AuthNotifier::AuthNotifier(QObject *parent)
    : QObject(parent)
{
}

const AuthState &AuthNotifier::state() const
{
    // A call to the virtual build() from the constructor would not reach the derived class, so it
    // waits until the first read.
    if (!m_state)
        m_state = build();
    return *m_state;
}

bool AuthNotifier::hasPermission(const QString &name) const
{
    const Json &metadata = userMetadata();
    const auto permissions = metadata.find("permissions");
    if (permissions == metadata.end() || !permissions->is_array())
        return false;
    const std::string wanted = halvo_base::toStdString(name);
    for (const Json &granted : *permissions) {
        if (granted.is_string() && granted.get_ref<const std::string &>() == wanted)
            return true;
    }
    return false;
}

void AuthNotifier::setState(AuthState state)
{
    // Stored before the signal, so that slots reading state() see the new value.
    m_state = std::move(state);
    emit changed();
}

QCoro::Task<bool> MockAuthNotifier::signIn()
{
    co_return false;
}

} // namespace halvo_pluggable_ui
