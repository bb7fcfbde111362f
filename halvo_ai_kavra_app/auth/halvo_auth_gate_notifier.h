#pragma once

#include "halvo_pluggable_ui/core/auth.h"

#include <memory>

namespace halvo_ai_kavra_app {

class HalvoAuthSession;

// The shell's sign-in questions answered from the session: the user's
// metadata, whether someone is signed in, and the permissions the
// authentication service grants the user. It follows the session's changes.
class HalvoAuthGateNotifier final : public halvo_pluggable_ui::AuthNotifier
{
    Q_OBJECT
public:
    explicit HalvoAuthGateNotifier(std::shared_ptr<HalvoAuthSession> session, QObject *parent = nullptr);

    // Shows nothing and calls no service: answers whether a user is signed in.
    QCoro::Task<bool> signIn() override;
    bool hasPermission(const QString &permission) const override;

protected:
    halvo_pluggable_ui::AuthState build() const override;

private:
    std::shared_ptr<HalvoAuthSession> m_session;
};

} // namespace halvo_ai_kavra_app
