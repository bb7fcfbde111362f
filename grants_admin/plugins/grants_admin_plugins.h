#pragma once

#include "halvo_pluggable_ui/artefacts/artefact_plugin.h"
#include "halvo_pluggable_ui/plugins/ui_plugin.h"

#include <QString>

#include <functional>

#include <memory>

namespace halvo_auth {
class BiometricService;
}
namespace platform {
class Clipboard;
}

namespace grants_admin {

class CredentialGrantsProvider;
class GrantsAdminService;

// What the grants screens are made with. The provider may be null (no vault
// handles credential grants): the pending-grants screen says so.
struct GrantsAdminServices
{
    std::shared_ptr<const halvo_auth::BiometricService> biometrics;
    std::shared_ptr<CredentialGrantsProvider> provider;
    std::shared_ptr<const GrantsAdminService> service;
    std::shared_ptr<platform::Clipboard> clipboard;
    // Opens the vaults page, where a vault is unlocked; none where there is
    // no such page.
    std::function<void()> openVaults;
};

// The permission registry: route "/permissions-browser". Choosing a
// permission opens a page with the grants of that permission.
class PermissionsBrowserPlugin final : public halvo_pluggable_ui::UIPlugin
{
public:
    explicit PermissionsBrowserPlugin(GrantsAdminServices services);
    QString id() const override { return u"permissions-browser"_qs; }
    QString displayName() const override { return u"Permissions"_qs; }
    QList<halvo_pluggable_ui::NavigationItem> navigationItems() const override;
    QWidget *build(const halvo_pluggable_ui::BuildContext &context) const override;

private:
    GrantsAdminServices m_services;
};

// The permission grants without a preset filter: route "/grants-browser".
class GrantsBrowserPlugin final : public halvo_pluggable_ui::UIPlugin
{
public:
    explicit GrantsBrowserPlugin(GrantsAdminServices services);
    QString id() const override { return u"grants-browser"_qs; }
    QString displayName() const override { return u"Grants"_qs; }
    QList<halvo_pluggable_ui::NavigationItem> navigationItems() const override;
    QWidget *build(const halvo_pluggable_ui::BuildContext &context) const override;

private:
    GrantsAdminServices m_services;
};

// The pending credential grants: route "/pending-grants".
class PendingGrantsPlugin final : public halvo_pluggable_ui::UIPlugin
{
public:
    explicit PendingGrantsPlugin(GrantsAdminServices services);
    QString id() const override { return u"pending-grants"_qs; }
    QString displayName() const override { return u"Pending Grants"_qs; }
    QList<halvo_pluggable_ui::NavigationItem> navigationItems() const override;
    QWidget *build(const halvo_pluggable_ui::BuildContext &context) const override;

private:
    GrantsAdminServices m_services;
};

// The audit trail: route "/audit-log".
class AuditLogPlugin final : public halvo_pluggable_ui::UIPlugin
{
public:
    explicit AuditLogPlugin(GrantsAdminServices services);
    QString id() const override { return u"audit-log"_qs; }
    QString displayName() const override { return u"Audit Log"_qs; }
    QList<halvo_pluggable_ui::NavigationItem> navigationItems() const override;
    QWidget *build(const halvo_pluggable_ui::BuildContext &context) const override;

private:
    GrantsAdminServices m_services;
};

// The grants administration behind the entries of its artefact in the
// navigation snapshot. Each view's plug-in is made the first time its entry
// is built and kept for the artefact plug-in's life.
class GrantsAdminArtefactPlugin final : public halvo_pluggable_ui::ArtefactPlugin
{
public:
    explicit GrantsAdminArtefactPlugin(GrantsAdminServices services);

    QString artefactId() const override { return u"velmora.infrastructure.halvo_auth"_qs; }
    // "permissions-browser", "grants-browser", "pending-grants", "audit-log".
    QMap<QString, halvo_pluggable_ui::ArtefactViewBuilder> views() const override;

    const PermissionsBrowserPlugin *permissionsPlugin() const { return m_permissions.get(); }
    const GrantsBrowserPlugin *grantsPlugin() const { return m_grants.get(); }
    const PendingGrantsPlugin *pendingPlugin() const { return m_pending.get(); }
    const AuditLogPlugin *auditPlugin() const { return m_audit.get(); }

private:
    const halvo_pluggable_ui::UIPlugin &plugin(const QString &entry) const;

    GrantsAdminServices m_services;
    mutable std::shared_ptr<PermissionsBrowserPlugin> m_permissions;
    mutable std::shared_ptr<GrantsBrowserPlugin> m_grants;
    mutable std::shared_ptr<PendingGrantsPlugin> m_pending;
    mutable std::shared_ptr<AuditLogPlugin> m_audit;
};

struct GrantsAdminPlugins
{
    // A new artefact plug-in; makes no view and sends nothing yet. The
    // clipboard serves the error dialogs' copy button.
    static std::shared_ptr<GrantsAdminArtefactPlugin>
    asArtefact(std::shared_ptr<const halvo_auth::BiometricService> biometrics,
               std::shared_ptr<CredentialGrantsProvider> provider, std::shared_ptr<const GrantsAdminService> service,
               std::shared_ptr<platform::Clipboard> clipboard = nullptr, std::function<void()> openVaults = {});
};

} // namespace grants_admin
