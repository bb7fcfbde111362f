#pragma once

#include "halvo_pluggable_ui/artefacts/entry_artefact_plugin.h"
#include "halvo_pluggable_ui/plugins/entry_plugin.h"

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
class PermissionsBrowserPlugin final : public halvo_pluggable_ui::EntryPlugin
{
public:
    explicit PermissionsBrowserPlugin(GrantsAdminServices services);
    QWidget *build(const halvo_pluggable_ui::BuildContext &context) const override;

private:
    GrantsAdminServices m_services;
};

// The permission grants without a preset filter: route "/grants-browser".
class GrantsBrowserPlugin final : public halvo_pluggable_ui::EntryPlugin
{
public:
    explicit GrantsBrowserPlugin(GrantsAdminServices services);
    QWidget *build(const halvo_pluggable_ui::BuildContext &context) const override;

private:
    GrantsAdminServices m_services;
};

// The pending credential grants: route "/pending-grants".
class PendingGrantsPlugin final : public halvo_pluggable_ui::EntryPlugin
{
public:
    explicit PendingGrantsPlugin(GrantsAdminServices services);
    QWidget *build(const halvo_pluggable_ui::BuildContext &context) const override;

private:
    GrantsAdminServices m_services;
};

// The audit trail: route "/audit-log".
class AuditLogPlugin final : public halvo_pluggable_ui::EntryPlugin
{
public:
    explicit AuditLogPlugin(GrantsAdminServices services);
    QWidget *build(const halvo_pluggable_ui::BuildContext &context) const override;

private:
    GrantsAdminServices m_services;
};

// The grants administration behind the entries of its artefact
// "velmora.infrastructure.halvo_auth" in the navigation snapshot:
// "permissions-browser", "grants-browser", "pending-grants", "audit-log".
class GrantsAdminArtefactPlugin final : public halvo_pluggable_ui::EntryArtefactPlugin
{
public:
    explicit GrantsAdminArtefactPlugin(GrantsAdminServices services);

    const PermissionsBrowserPlugin *permissionsPlugin() const
    {
        return madePlugin<PermissionsBrowserPlugin>(u"permissions-browser"_qs);
    }
    const GrantsBrowserPlugin *grantsPlugin() const { return madePlugin<GrantsBrowserPlugin>(u"grants-browser"_qs); }
    const PendingGrantsPlugin *pendingPlugin() const { return madePlugin<PendingGrantsPlugin>(u"pending-grants"_qs); }
    const AuditLogPlugin *auditPlugin() const { return madePlugin<AuditLogPlugin>(u"audit-log"_qs); }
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
