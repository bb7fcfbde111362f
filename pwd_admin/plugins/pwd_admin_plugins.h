#pragma once

#include "pwd_admin/views/vault_connections_page.h"

#include "halvo_pluggable_ui/artefacts/entry_artefact_plugin.h"
#include "halvo_pluggable_ui/plugins/entry_plugin.h"

#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

namespace halvo_pwd_manager {
class VaultConnectionManager;
}

namespace pwd_admin {

// The agents' vault requests and secrets: route "/pwd-agent-vault", in the
// navigation group given (none inside the vault artefact).
class AgentVaultPlugin final : public halvo_pluggable_ui::EntryPlugin
{
public:
    AgentVaultPlugin(halvo_pwd_manager::VaultConnectionManager *manager, PwdAdminServices services,
                     std::optional<QString> group = std::nullopt);
    QString appBarTitle() const override { return u"Agent Vault"_qs; }
    // It speaks English as the vault's other pages do, also where it stands
    // in the navigation on its own.
    std::optional<halvo_pluggable_ui::PageLanguage> pageLanguage() const override
    {
        return halvo_pluggable_ui::PageLanguage::english;
    }
    QWidget *build(const halvo_pluggable_ui::BuildContext &context) const override;

    halvo_pwd_manager::VaultConnectionManager *manager() const { return m_manager; }

private:
    QPointer<halvo_pwd_manager::VaultConnectionManager> m_manager;
    PwdAdminServices m_services;
};

// The vault administration's views behind the entries of its artefact
// "velmora.infrastructure.halvo_pwd_manager" in the navigation snapshot,
// each opening the route of its name: "pwd-vaults" (the vault connections
// page), "pwd-generator" (the password generator page), "pwd-agent-vault".
class PwdAdminArtefactPlugin final : public halvo_pluggable_ui::EntryArtefactPlugin
{
public:
    // The package's pages speak English.
    std::optional<halvo_pluggable_ui::PageLanguage> pageLanguage() const override
    {
        return halvo_pluggable_ui::PageLanguage::english;
    }
    PwdAdminArtefactPlugin(halvo_pwd_manager::VaultConnectionManager *manager, PwdAdminServices services);

    // The sub-plug-ins made so far (null until first built).
    using EntryPlugin = halvo_pluggable_ui::EntryPlugin;
    const EntryPlugin *vaultsPlugin() const { return madePlugin<EntryPlugin>(u"pwd-vaults"_qs); }
    const EntryPlugin *generatorPlugin() const { return madePlugin<EntryPlugin>(u"pwd-generator"_qs); }
    const AgentVaultPlugin *agentVaultPlugin() const { return madePlugin<AgentVaultPlugin>(u"pwd-agent-vault"_qs); }
};

struct PwdAdminPlugins
{
    // A new artefact plug-in on every call; nothing else is made until a
    // view is built.
    static std::shared_ptr<PwdAdminArtefactPlugin> asArtefact(halvo_pwd_manager::VaultConnectionManager *manager,
                                                              PwdAdminServices services);
};

} // namespace pwd_admin
