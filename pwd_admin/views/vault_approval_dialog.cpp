#include "pwd_admin/views/vault_approval_dialog.h"

#include "halvo_pluggable_ui/views/kit/back_steps.h"
#include "halvo_pluggable_ui/views/kit/icon.h"
#include "halvo_pluggable_ui/views/kit/page_bar.h"
#include "pwd_admin/views/agent_vault_body.h"
#include "pwd_admin/views/require_unlocked_vault.h"

#include <QPointer>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace pwd_admin {

VaultApprovalDialog::VaultApprovalDialog(halvo_pwd_manager::VaultConnectionManager *manager,
                                         std::function<void()> openVaults,
                                         std::shared_ptr<platform::Biometrics> biometrics,
                                         std::shared_ptr<platform::KeyStore> keyStore, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(u"vaultApprovalDialog"_qs);
    // The Agent Vault speaks English wherever it stands, here as on its page.
    halvo_pluggable_ui::setPageLanguage(this, halvo_pluggable_ui::PageLanguage::english);
    halvo_pluggable_ui::PageBar *bar = halvo_pluggable_ui::setUpPage(this, QString::fromUtf8(kTitle));
    // The page's leading control closes it.
    if (auto *close = bar->findChild<QToolButton *>(u"backButton"_qs)) {
        close->setObjectName(u"vaultApprovalClose"_qs);
        close->setToolTip(u"Close"_qs);
        close->setAccessibleName(u"Close"_qs);
        close->setIcon(halvo_pluggable_ui::materialQIcon(halvo_pluggable_ui::MaterialIcon("close"), {}, 24));
    }
    // Closes this page, then leaves for the vaults; the page is gone by the
    // time the action runs, so nothing of it is touched afterwards.
    QPointer<VaultApprovalDialog> self(this);
    auto toVaults = [self, openVaults = std::move(openVaults)] {
        // Copies first: closing the page may take this function with it.
        const QPointer<VaultApprovalDialog> page = self;
        const std::function<void()> action = openVaults;
        if (page)
            halvo_pluggable_ui::popPage(page);
        if (action)
            action();
    };
    auto *body = new AgentVaultBody(manager);
    m_guard = new RequireUnlockedVault(body, manager, QString::fromUtf8(kReason), std::move(biometrics),
                                       std::move(keyStore), std::move(toVaults), this);
    layout()->addWidget(m_guard);
}

} // namespace pwd_admin
