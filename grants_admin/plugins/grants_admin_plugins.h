#pragma once

#include "halvo_pluggable_ui/artefacts/entry_artefact_plugin.h"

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

// The grants administration behind the entries of its artefact
// "velmora.infrastructure.halvo_auth" in the navigation snapshot, each
// opening the route of its name: "permissions-browser" (the permission
// registry; choosing a permission opens a page with the grants of that
// permission), "grants-browser" (the permission grants without a preset
// filter), "pending-grants" (the pending credential grants) and "audit-log"
// (the audit trail).
class GrantsAdminArtefactPlugin final : public halvo_pluggable_ui::EntryArtefactPlugin
{
public:
    // The package's pages speak English.
    std::optional<halvo_pluggable_ui::PageLanguage> pageLanguage() const override
    {
        return halvo_pluggable_ui::PageLanguage::english;
    }
    explicit GrantsAdminArtefactPlugin(GrantsAdminServices services);

    using EntryPlugin = halvo_pluggable_ui::EntryPlugin;
    const EntryPlugin *permissionsPlugin() const { return madePlugin<EntryPlugin>(u"permissions-browser"_qs); }
    const EntryPlugin *grantsPlugin() const { return madePlugin<EntryPlugin>(u"grants-browser"_qs); }
    const EntryPlugin *pendingPlugin() const { return madePlugin<EntryPlugin>(u"pending-grants"_qs); }
    const EntryPlugin *auditPlugin() const { return madePlugin<EntryPlugin>(u"audit-log"_qs); }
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
