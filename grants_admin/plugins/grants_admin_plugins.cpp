/*
 * Ties the grants screens to their navigation entries. asArtefact packs the services into one
 * bundle, the plug-in's constructor hands them to four entries, and each view is built from its
 * entry's share. The permissions entry goes one step further: choosing a row calls back into this
 * code, which pushes a page with the grants of that permission.
 */
#include "grants_admin/plugins/grants_admin_plugins.h"

#include "grants_admin/views/audit_log_view.h"
#include "grants_admin/views/grants_list_view.h"
#include "grants_admin/views/pending_grants_screen.h"
#include "grants_admin/views/permissions_list_view.h"
#include "halvo_pluggable_ui/core/page_ways.h"
#include "halvo_pluggable_ui/views/kit/page_bar.h"

#include <QPointer>
#include <QVBoxLayout>

namespace grants_admin {

using halvo_pluggable_ui::BuildContext;
using halvo_pluggable_ui::MaterialIcon;
using halvo_pluggable_ui::EntrySpec;

namespace {

HALVO_PAGE_WAY({"permissionGrantsPage", "permissions-browser", "permissionRow"});
// A page over the application with the grants of one permission.
void openPermissionGrants(QWidget *from, const GrantsAdminServices &services, const QString &key)
{
    auto *page = new QWidget;
    page->setObjectName(u"permissionGrantsPage"_qs);
    // This has to come before the view is added, which relies on the page having a layout.
    halvo_pluggable_ui::setUpPage(page, key);
    // The key narrows the list to one permission; the "grants-browser" entry passes std::nullopt
    // to the same view instead.
    page->layout()->addWidget(new GrantsListView(services.service, key, services.clipboard, page));
    halvo_pluggable_ui::pushPage(from, page);
}

// The permission registry; choosing a permission opens its grants.
QWidget *makePermissionsBrowser(const GrantsAdminServices &services, QWidget *parent)
{
    // The callback needs the widget it is itself handed to, which does not exist yet, so it
    // captures a shared slot that is filled after construction. The QPointer in the slot turns
    // null when the widget is destroyed, and it owns nothing, so widget and callback do not keep
    // each other alive.
    auto view = std::make_shared<QPointer<QWidget>>();
    auto *widget = new PermissionsListView(
        services.service,
        [view, services](const halvo_auth::PermissionInfo &permission) {
            if (*view)
                openPermissionGrants(*view, services, permission.key);
        },
        services.clipboard, parent);
    *view = widget;
    return widget;
}

} // namespace

// The builders capture the bundle by value because the constructor's parameter is gone by the time
// an entry is opened. The shared pointers in the copies still lead to the same service objects.
GrantsAdminArtefactPlugin::GrantsAdminArtefactPlugin(GrantsAdminServices services)
    : EntryArtefactPlugin(
          u"velmora.infrastructure.halvo_auth"_qs,
          {viewEntry({u"permissions-browser"_qs, u"Permissions"_qs, MaterialIcon("vpn_key"), MaterialIcon("key")},
                     [services](const BuildContext &context) {
                         return makePermissionsBrowser(services, context.parent);
                     }),
           screenEntry<GrantsListView>(
               {u"grants-browser"_qs, u"Grants"_qs, MaterialIcon("lock_open"), MaterialIcon("lock_open")},
               services.service, std::nullopt, services.clipboard),
           viewEntry({u"pending-grants"_qs, u"Pending Grants"_qs, MaterialIcon("notifications_none"),
                      MaterialIcon("notifications")},
                     [services](const BuildContext &context) -> QWidget * {
                         return new PendingGrantsScreen(services.provider, services.biometrics, services.clipboard,
                                                        context.parent, services.openVaults);
                     }),
           screenEntry<AuditLogView>({u"audit-log"_qs, u"Audit Log"_qs, MaterialIcon("history"), MaterialIcon("history")},
                                     services.service, services.clipboard)})
{
}

std::shared_ptr<GrantsAdminArtefactPlugin>
GrantsAdminPlugins::asArtefact(std::shared_ptr<const halvo_auth::BiometricService> biometrics,
                               std::shared_ptr<CredentialGrantsProvider> provider,
                               std::shared_ptr<const GrantsAdminService> service,
                               std::shared_ptr<platform::Clipboard> clipboard, std::function<void()> openVaults)
{
    // The bundle is filled by position, so this order must follow the fields of
    // GrantsAdminServices.
    return std::make_shared<GrantsAdminArtefactPlugin>(GrantsAdminServices{
        std::move(biometrics), std::move(provider), std::move(service), std::move(clipboard), std::move(openVaults)});
}

} // namespace grants_admin
