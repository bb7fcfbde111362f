#pragma once

#include "pwd_admin/views/require_unlocked_vault.h"

#include <QWidget>

#include <functional>
#include <memory>

namespace pwd_admin {

// The agents' vault requests as a full-screen page over the application,
// opened from a vault approval notification or the quick actions: "Agent
// Vault" with a close button, and the agent vault behind the unlocked-vault
// guard. The guard's way to the vaults closes the page first and then runs
// `openVaults` (the application navigates to "/pwd-vaults").
class VaultApprovalDialog final : public QWidget
{
    Q_OBJECT
public:
    static constexpr char kTitle[] = "Agent Vault";
    static constexpr char kReason[] = "Approve agent vault requests";

    VaultApprovalDialog(halvo_pwd_manager::VaultConnectionManager *manager, std::function<void()> openVaults,
                        std::shared_ptr<platform::Biometrics> biometrics,
                        std::shared_ptr<platform::KeyStore> keyStore, QWidget *parent = nullptr);

    RequireUnlockedVault *guard() const { return m_guard; }

private:
    RequireUnlockedVault *m_guard = nullptr;
};

} // namespace pwd_admin
