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
using halvo_pluggable_ui::NavigationItem;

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
    : m_services(std::move(services))
{
}

QList<NavigationItem> PermissionsBrowserPlugin::navigationItems() const
{
    return {NavigationItem{id(), u"Permissions"_qs, MaterialIcon("vpn_key"), MaterialIcon("key"),
                           u"/permissions-browser"_qs}};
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
    : m_services(std::move(services))
{
}

QList<NavigationItem> GrantsBrowserPlugin::navigationItems() const
{
    return {NavigationItem{id(), u"Grants"_qs, MaterialIcon("lock_open"), MaterialIcon("lock_open"),
                           u"/grants-browser"_qs}};
}

QWidget *GrantsBrowserPlugin::build(const BuildContext &context) const
{
    return new GrantsListView(m_services.service, std::nullopt, m_services.clipboard, context.parent);
}

PendingGrantsPlugin::PendingGrantsPlugin(GrantsAdminServices services)
    : m_services(std::move(services))
{
}

QList<NavigationItem> PendingGrantsPlugin::navigationItems() const
{
    return {NavigationItem{id(), u"Pending Grants"_qs, MaterialIcon("notifications_none"),
                           MaterialIcon("notifications"), u"/pending-grants"_qs}};
}

QWidget *PendingGrantsPlugin::build(const BuildContext &context) const
{
    return new PendingGrantsScreen(m_services.provider, m_services.biometrics, m_services.clipboard, context.parent,
                                   m_services.openVaults);
}

AuditLogPlugin::AuditLogPlugin(GrantsAdminServices services)
    : m_services(std::move(services))
{
}

QList<NavigationItem> AuditLogPlugin::navigationItems() const
{
    return {NavigationItem{id(), u"Audit Log"_qs, MaterialIcon("history"), MaterialIcon("history"),
                           u"/audit-log"_qs}};
}

QWidget *AuditLogPlugin::build(const BuildContext &context) const
{
    return new AuditLogView(m_services.service, m_services.clipboard, context.parent);
}

GrantsAdminArtefactPlugin::GrantsAdminArtefactPlugin(GrantsAdminServices services)
    : m_services(std::move(services))
{
}

const halvo_pluggable_ui::UIPlugin &GrantsAdminArtefactPlugin::plugin(const QString &entry) const
{
    if (entry == u"permissions-browser") {
        if (!m_permissions)
            m_permissions = std::make_shared<PermissionsBrowserPlugin>(m_services);
        return *m_permissions;
    }
    if (entry == u"grants-browser") {
        if (!m_grants)
            m_grants = std::make_shared<GrantsBrowserPlugin>(m_services);
        return *m_grants;
    }
    if (entry == u"pending-grants") {
        if (!m_pending)
            m_pending = std::make_shared<PendingGrantsPlugin>(m_services);
        return *m_pending;
    }
    if (!m_audit)
        m_audit = std::make_shared<AuditLogPlugin>(m_services);
    return *m_audit;
}

QMap<QString, halvo_pluggable_ui::ArtefactViewBuilder> GrantsAdminArtefactPlugin::views() const
{
    QMap<QString, halvo_pluggable_ui::ArtefactViewBuilder> builders;
    for (const QString &entry :
         {u"permissions-browser"_qs, u"grants-browser"_qs, u"pending-grants"_qs, u"audit-log"_qs}) {
        builders.insert(entry, [this, entry](const BuildContext &context, const halvo_pluggable_ui::ArtefactState &) {
            return plugin(entry).build(context);
        });
    }
    return builders;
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
