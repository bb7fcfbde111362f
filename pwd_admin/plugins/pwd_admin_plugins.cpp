#include "pwd_admin/plugins/pwd_admin_plugins.h"

#include "pwd_admin/views/agent_vault_body.h"
#include "pwd_admin/views/generator_page.h"
#include "pwd_admin/views/require_unlocked_vault.h"

#include "halvo_pwd_manager/state/vault_connection_manager.h"


namespace pwd_admin {

using halvo_pluggable_ui::BuildContext;
using halvo_pluggable_ui::MaterialIcon;
using halvo_pluggable_ui::NavigationItem;

PwdVaultsPlugin::PwdVaultsPlugin(halvo_pwd_manager::VaultConnectionManager *manager, PwdAdminServices services)
    : m_manager(manager)
    , m_services(std::move(services))
{
}

QList<NavigationItem> PwdVaultsPlugin::navigationItems() const
{
    return {NavigationItem{u"pwd-vaults"_qs, u"Vaults"_qs, MaterialIcon("lock_outline"), MaterialIcon("lock"),
                           u"/pwd-vaults"_qs}};
}

QWidget *PwdVaultsPlugin::build(const BuildContext &context) const
{
    return new VaultConnectionsPage(m_manager, m_services, context.parent);
}

PwdGeneratorPlugin::PwdGeneratorPlugin(std::shared_ptr<platform::Clipboard> clipboard)
    : m_clipboard(std::move(clipboard))
{
}

QList<NavigationItem> PwdGeneratorPlugin::navigationItems() const
{
    return {NavigationItem{u"pwd-generator"_qs, u"Password Generator"_qs, MaterialIcon("auto_awesome"),
                           MaterialIcon("auto_awesome"), u"/pwd-generator"_qs}};
}

QWidget *PwdGeneratorPlugin::build(const BuildContext &context) const
{
    return new GeneratorPage(m_clipboard, context.parent);
}

AgentVaultPlugin::AgentVaultPlugin(halvo_pwd_manager::VaultConnectionManager *manager, PwdAdminServices services,
                                   std::optional<QString> group)
    : m_manager(manager)
    , m_services(std::move(services))
    , m_group(std::move(group))
{
}

QList<NavigationItem> AgentVaultPlugin::navigationItems() const
{
    NavigationItem item{u"pwd-agent-vault"_qs, u"Agent Vault"_qs, MaterialIcon("shield"), MaterialIcon("shield"),
                        u"/pwd-agent-vault"_qs};
    item.group = m_group;
    return {item};
}

QWidget *AgentVaultPlugin::build(const BuildContext &context) const
{
    auto *body = new AgentVaultBody(m_manager);
    return new RequireUnlockedVault(body, m_manager, u"Agent-Vault-Anfragen anzeigen"_qs,
                                    m_services.screens.biometrics, m_services.screens.keyStore, {}, context.parent);
}

PwdAdminArtefactPlugin::PwdAdminArtefactPlugin(halvo_pwd_manager::VaultConnectionManager *manager,
                                               PwdAdminServices services)
    : m_manager(manager)
    , m_services(std::move(services))
{
}

const halvo_pluggable_ui::UIPlugin &PwdAdminArtefactPlugin::plugin(const QString &entry) const
{
    if (entry == u"pwd-vaults") {
        if (!m_vaults)
            m_vaults = std::make_shared<PwdVaultsPlugin>(m_manager, m_services);
        return *m_vaults;
    }
    if (entry == u"pwd-generator") {
        if (!m_generator)
            m_generator = std::make_shared<PwdGeneratorPlugin>(m_services.screens.clipboard);
        return *m_generator;
    }
    if (!m_agentVault)
        m_agentVault = std::make_shared<AgentVaultPlugin>(m_manager, m_services);
    return *m_agentVault;
}

QMap<QString, halvo_pluggable_ui::ArtefactViewBuilder> PwdAdminArtefactPlugin::views() const
{
    QMap<QString, halvo_pluggable_ui::ArtefactViewBuilder> builders;
    for (const QString &entry : {u"pwd-vaults"_qs, u"pwd-generator"_qs, u"pwd-agent-vault"_qs}) {
        builders.insert(entry, [this, entry](const BuildContext &context, const halvo_pluggable_ui::ArtefactState &) {
            return plugin(entry).build(context);
        });
    }
    return builders;
}

std::shared_ptr<PwdAdminArtefactPlugin> PwdAdminPlugins::asArtefact(halvo_pwd_manager::VaultConnectionManager *manager,
                                                                    PwdAdminServices services)
{
    return std::make_shared<PwdAdminArtefactPlugin>(manager, std::move(services));
}

} // namespace pwd_admin
