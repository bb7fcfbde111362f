#pragma once

#include "halvo_pluggable_ui/artefacts/artefact_plugin.h"
#include "halvo_pluggable_ui/plugins/ui_plugin.h"

#include <memory>

namespace gateway_admin {

// The dashboard as a plug-in: route "/gw-dashboard", title "Protection Gateway".
class DashboardPlugin final : public halvo_pluggable_ui::UIPlugin
{
public:
    QString id() const override { return u"gw-dashboard"_qs; }
    QString displayName() const override { return u"Dashboard"_qs; }
    QString appBarTitle() const override { return u"Protection Gateway"_qs; }
    QList<halvo_pluggable_ui::NavigationItem> navigationItems() const override;
    QWidget *build(const halvo_pluggable_ui::BuildContext &context) const override;
};

// The access requests as a plug-in: route "/gw-requests", title "Access
// Requests", and in the app bar a Refresh button with the pending count.
class AccessRequestsPlugin final : public halvo_pluggable_ui::UIPlugin
{
public:
    QString id() const override { return u"gw-requests"_qs; }
    QString displayName() const override { return u"Requests"_qs; }
    QString appBarTitle() const override { return u"Access Requests"_qs; }
    QList<halvo_pluggable_ui::NavigationItem> navigationItems() const override;
    QList<QWidget *> appBarActions(const halvo_pluggable_ui::BuildContext &context) const override;
    QWidget *build(const halvo_pluggable_ui::BuildContext &context) const override;
};

// The gateway's screens behind the entries of its artefact in the
// navigation snapshot ("velmora.infrastructure.halvo_ai_gateway"). Each
// screen's plug-in is made the first time its entry is built and kept.
class GatewayAdminArtefactPlugin final : public halvo_pluggable_ui::ArtefactPlugin
{
public:
    QString artefactId() const override { return u"velmora.infrastructure.halvo_ai_gateway"_qs; }
    // "gw-dashboard" and "gw-requests"; a new map on every call.
    QMap<QString, halvo_pluggable_ui::ArtefactViewBuilder> views() const override;

    const DashboardPlugin *dashboardPlugin() const { return m_dashboard.get(); }
    const AccessRequestsPlugin *accessRequestsPlugin() const { return m_requests.get(); }

private:
    mutable std::shared_ptr<DashboardPlugin> m_dashboard;
    mutable std::shared_ptr<AccessRequestsPlugin> m_requests;
};

struct GatewayAdminPlugins
{
    // A new artefact plug-in on every call.
    static std::shared_ptr<GatewayAdminArtefactPlugin> asArtefact();
};

} // namespace gateway_admin
