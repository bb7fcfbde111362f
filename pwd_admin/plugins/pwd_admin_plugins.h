#pragma once

#include "pwd_admin/views/vault_connections_page.h"

#include "halvo_pluggable_ui/artefacts/artefact_plugin.h"
#include "halvo_pluggable_ui/plugins/ui_plugin.h"

#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

namespace halvo_pwd_manager {
class VaultConnectionManager;
}

namespace pwd_admin {

// The vault connections page: route "/pwd-vaults".
class PwdVaultsPlugin final : public halvo_pluggable_ui::UIPlugin
{
public:
    PwdVaultsPlugin(halvo_pwd_manager::VaultConnectionManager *manager, PwdAdminServices services);
    QString id() const override { return u"pwd-vaults"_qs; }
    QString displayName() const override { return u"Vaults"_qs; }
    QList<halvo_pluggable_ui::NavigationItem> navigationItems() const override;
    QWidget *build(const halvo_pluggable_ui::BuildContext &context) const override;

private:
    QPointer<halvo_pwd_manager::VaultConnectionManager> m_manager;
    PwdAdminServices m_services;
};

// The password generator page: route "/pwd-generator".
class PwdGeneratorPlugin final : public halvo_pluggable_ui::UIPlugin
{
public:
    explicit PwdGeneratorPlugin(std::shared_ptr<platform::Clipboard> clipboard);
    QString id() const override { return u"pwd-generator"_qs; }
    QString displayName() const override { return u"Password Generator"_qs; }
    QList<halvo_pluggable_ui::NavigationItem> navigationItems() const override;
    QWidget *build(const halvo_pluggable_ui::BuildContext &context) const override;

private:
    std::shared_ptr<platform::Clipboard> m_clipboard;
};

// The agents' vault requests and secrets: route "/pwd-agent-vault", in the
// navigation group given (none inside the vault artefact).
class AgentVaultPlugin final : public halvo_pluggable_ui::UIPlugin
{
public:
    AgentVaultPlugin(halvo_pwd_manager::VaultConnectionManager *manager, PwdAdminServices services,
                     std::optional<QString> group = std::nullopt);
    QString id() const override { return u"pwd-agent-vault"_qs; }
    QString displayName() const override { return u"Agent Vault"_qs; }
    QString appBarTitle() const override { return u"Agent Vault"_qs; }
    QList<halvo_pluggable_ui::NavigationItem> navigationItems() const override;
    QWidget *build(const halvo_pluggable_ui::BuildContext &context) const override;

    const std::optional<QString> &group() const { return m_group; }
    halvo_pwd_manager::VaultConnectionManager *manager() const { return m_manager; }

private:
    QPointer<halvo_pwd_manager::VaultConnectionManager> m_manager;
    PwdAdminServices m_services;
    std::optional<QString> m_group;
};

// The vault administration's views behind the entries of its artefact in the
// navigation snapshot; each view's plug-in is made the first time its entry
// is built and kept for the artefact plug-in's life.
class PwdAdminArtefactPlugin final : public halvo_pluggable_ui::ArtefactPlugin
{
public:
    PwdAdminArtefactPlugin(halvo_pwd_manager::VaultConnectionManager *manager, PwdAdminServices services);

    QString artefactId() const override { return u"velmora.infrastructure.halvo_pwd_manager"_qs; }
    // "pwd-vaults", "pwd-generator", "pwd-agent-vault".
    QMap<QString, halvo_pluggable_ui::ArtefactViewBuilder> views() const override;

    // The sub-plug-ins made so far (null until first built).
    const PwdVaultsPlugin *vaultsPlugin() const { return m_vaults.get(); }
    const PwdGeneratorPlugin *generatorPlugin() const { return m_generator.get(); }
    const AgentVaultPlugin *agentVaultPlugin() const { return m_agentVault.get(); }

private:
    const halvo_pluggable_ui::UIPlugin &plugin(const QString &entry) const;

    QPointer<halvo_pwd_manager::VaultConnectionManager> m_manager;
    PwdAdminServices m_services;
    mutable std::shared_ptr<PwdVaultsPlugin> m_vaults;
    mutable std::shared_ptr<PwdGeneratorPlugin> m_generator;
    mutable std::shared_ptr<AgentVaultPlugin> m_agentVault;
};

struct PwdAdminPlugins
{
    // A new artefact plug-in on every call; nothing else is made until a
    // view is built.
    static std::shared_ptr<PwdAdminArtefactPlugin> asArtefact(halvo_pwd_manager::VaultConnectionManager *manager,
                                                              PwdAdminServices services);
};

} // namespace pwd_admin
