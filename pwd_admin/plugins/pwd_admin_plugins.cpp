#include "pwd_admin/plugins/pwd_admin_plugins.h"

#include "pwd_admin/views/agent_vault_body.h"
#include "pwd_admin/views/generator_page.h"
#include "pwd_admin/views/require_unlocked_vault.h"

#include "halvo_pwd_manager/state/vault_connection_manager.h"


namespace pwd_admin {

using halvo_pluggable_ui::BuildContext;
using halvo_pluggable_ui::MaterialIcon;
using halvo_pluggable_ui::EntrySpec;

AgentVaultPlugin::AgentVaultPlugin(halvo_pwd_manager::VaultConnectionManager *manager, PwdAdminServices services,
                                   std::optional<QString> group)
    : EntryPlugin(EntrySpec{u"pwd-agent-vault"_qs, u"Agent Vault"_qs, MaterialIcon("shield"), MaterialIcon("shield"),
                            {}, std::move(group)})
    , m_manager(manager)
    , m_services(std::move(services))
{
}

QWidget *AgentVaultPlugin::build(const BuildContext &context) const
{
    auto *body = new AgentVaultBody(m_manager);
    return new RequireUnlockedVault(body, m_manager, u"Show the Agent Vault's requests"_qs,
                                    m_services.screens.biometrics, m_services.screens.keyStore, {}, context.parent);
}

PwdAdminArtefactPlugin::PwdAdminArtefactPlugin(halvo_pwd_manager::VaultConnectionManager *manager,
                                               PwdAdminServices services)
    : EntryArtefactPlugin(
          u"velmora.infrastructure.halvo_pwd_manager"_qs,
          {screenEntry<VaultConnectionsPage>(
               {u"pwd-vaults"_qs, u"Vaults"_qs, MaterialIcon("lock_outline"), MaterialIcon("lock")},
               QPointer(manager), services),
           screenEntry<GeneratorPage>({u"pwd-generator"_qs, u"Password Generator"_qs, MaterialIcon("auto_awesome"),
                                       MaterialIcon("auto_awesome")},
                                      services.screens.clipboard),
           {u"pwd-agent-vault"_qs,
            [manager = QPointer(manager), services] { return std::make_shared<AgentVaultPlugin>(manager, services); }}})
{
}

std::shared_ptr<PwdAdminArtefactPlugin> PwdAdminPlugins::asArtefact(halvo_pwd_manager::VaultConnectionManager *manager,
                                                                    PwdAdminServices services)
{
    return std::make_shared<PwdAdminArtefactPlugin>(manager, std::move(services));
}

} // namespace pwd_admin
