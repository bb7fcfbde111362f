#include "grants_admin/plugins/grants_admin_plugins.h"

#include "grants_admin/views/audit_log_view.h"
#include "grants_admin/views/grants_list_view.h"
#include "grants_admin/views/pending_grants_screen.h"
#include "grants_admin/views/permissions_list_view.h"
#include "halvo_pluggable_ui/views/kit/page_bar.h"

#include <QPointer>
#include <QVBoxLayout>

namespace grants_admin {

using halvo_pluggable_ui::BuildContext;
using halvo_pluggable_ui::MaterialIcon;
using halvo_pluggable_ui::EntrySpec;

namespace {

// A page over the application with the grants of one permission.
void openPermissionGrants(QWidget *from, const GrantsAdminServices &services, const QString &key)
{
    auto *page = new QWidget;
    page->setObjectName(u"permissionGrantsPage"_qs);
    halvo_pluggable_ui::setUpPage(page, key);
    page->layout()->addWidget(new GrantsListView(services.service, key, services.clipboard, page));
    halvo_pluggable_ui::pushPage(from, page);
}

} // namespace

PermissionsBrowserPlugin::PermissionsBrowserPlugin(GrantsAdminServices services)
    : EntryPlugin(EntrySpec{u"permissions-browser"_qs, u"Permissions"_qs, MaterialIcon("vpn_key"), MaterialIcon("key")})
    , m_services(std::move(services))
{
}

QWidget *PermissionsBrowserPlugin::build(const BuildContext &context) const
{
    auto view = std::make_shared<QPointer<QWidget>>();
    auto *widget = new PermissionsListView(
        m_services.service,
        [view, services = m_services](const halvo_auth::PermissionInfo &permission) {
            if (*view)
                openPermissionGrants(*view, services, permission.key);
        },
        m_services.clipboard, context.parent);
    *view = widget;
    return widget;
}

GrantsBrowserPlugin::GrantsBrowserPlugin(GrantsAdminServices services)
    : EntryPlugin(EntrySpec{u"grants-browser"_qs, u"Grants"_qs, MaterialIcon("lock_open"), MaterialIcon("lock_open")})
    , m_services(std::move(services))
{
}

QWidget *GrantsBrowserPlugin::build(const BuildContext &context) const
{
    return new GrantsListView(m_services.service, std::nullopt, m_services.clipboard, context.parent);
}

PendingGrantsPlugin::PendingGrantsPlugin(GrantsAdminServices services)
    : EntryPlugin(EntrySpec{u"pending-grants"_qs, u"Pending Grants"_qs, MaterialIcon("notifications_none"),
                            MaterialIcon("notifications")})
    , m_services(std::move(services))
{
}

QWidget *PendingGrantsPlugin::build(const BuildContext &context) const
{
    return new PendingGrantsScreen(m_services.provider, m_services.biometrics, m_services.clipboard, context.parent,
                                   m_services.openVaults);
}

AuditLogPlugin::AuditLogPlugin(GrantsAdminServices services)
    : EntryPlugin(EntrySpec{u"audit-log"_qs, u"Audit Log"_qs, MaterialIcon("history"), MaterialIcon("history")})
    , m_services(std::move(services))
{
}

QWidget *AuditLogPlugin::build(const BuildContext &context) const
{
    return new AuditLogView(m_services.service, m_services.clipboard, context.parent);
}

GrantsAdminArtefactPlugin::GrantsAdminArtefactPlugin(GrantsAdminServices services)
    : EntryArtefactPlugin(
          u"velmora.infrastructure.halvo_auth"_qs,
          {{u"permissions-browser"_qs, [services] { return std::make_shared<PermissionsBrowserPlugin>(services); }},
           {u"grants-browser"_qs, [services] { return std::make_shared<GrantsBrowserPlugin>(services); }},
           {u"pending-grants"_qs, [services] { return std::make_shared<PendingGrantsPlugin>(services); }},
           {u"audit-log"_qs, [services] { return std::make_shared<AuditLogPlugin>(services); }}})
{
}

std::shared_ptr<GrantsAdminArtefactPlugin>
GrantsAdminPlugins::asArtefact(std::shared_ptr<const halvo_auth::BiometricService> biometrics,
                               std::shared_ptr<CredentialGrantsProvider> provider,
                               std::shared_ptr<const GrantsAdminService> service,
                               std::shared_ptr<platform::Clipboard> clipboard, std::function<void()> openVaults)
{
    return std::make_shared<GrantsAdminArtefactPlugin>(GrantsAdminServices{
        std::move(biometrics), std::move(provider), std::move(service), std::move(clipboard), std::move(openVaults)});
}

} // namespace grants_admin
