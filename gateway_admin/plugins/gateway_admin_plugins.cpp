#include "gateway_admin/plugins/gateway_admin_plugins.h"

#include "gateway_admin/state/gateway_state.h"
#include "gateway_admin/views/access_requests_screen.h"
#include "gateway_admin/views/dashboard_screen.h"
#include "halvo_pluggable_ui/core/provider_container.h"
#include "halvo_pluggable_ui/views/kit/icon.h"

#include <QLabel>
#include <QPointer>
#include <QToolButton>

namespace gateway_admin {

using halvo_pluggable_ui::BuildContext;
using halvo_pluggable_ui::MaterialIcon;
using halvo_pluggable_ui::NavigationItem;

QList<NavigationItem> DashboardPlugin::navigationItems() const
{
    return {NavigationItem{u"gw-dashboard"_qs, u"Dashboard"_qs, MaterialIcon("dashboard"), MaterialIcon("dashboard"),
                           u"/gw-dashboard"_qs}};
}

QWidget *DashboardPlugin::build(const BuildContext &context) const
{
    return new DashboardScreen(context.providers.readShared(gatewayProvidersProvider),
                               halvo_base::SystemClock::instance(), context.parent);
}

QList<NavigationItem> AccessRequestsPlugin::navigationItems() const
{
    return {NavigationItem{u"gw-requests"_qs, u"Requests"_qs, MaterialIcon("approval"), MaterialIcon("approval"),
                           u"/gw-requests"_qs}};
}

QList<QWidget *> AccessRequestsPlugin::appBarActions(const BuildContext &context) const
{
    std::shared_ptr<GatewayProviders> providers = context.providers.readShared(gatewayProvidersProvider);
    QToolButton *refresh = halvo_pluggable_ui::makeIconButton(u"gatewayRefresh"_qs, MaterialIcon("refresh"),
                                                              u"Refresh"_qs, QColor(), 24, context.parent);
    auto *badge = new QLabel(refresh);
    badge->setObjectName(u"refreshBadge"_qs);
    badge->setAlignment(Qt::AlignCenter);
    badge->setStyleSheet(u"QLabel { background-color: #FB8C00; color: white; border-radius: 8px;"
                         " padding: 0px 4px; font-size: 10px; font-weight: 600; }"_qs);
    badge->setFixedHeight(16);
    badge->move(20, 0);
    QPointer<QLabel> guard(badge);
    const auto show = [guard, providers] {
        if (!guard)
            return;
        const int count = providers->pendingRequestCount();
        guard->setText(QString::number(count));
        guard->adjustSize();
        guard->setVisible(count > 0);
    };
    // The watch lives as long as the button.
    auto watch = std::shared_ptr(providers->watchPendingRequests(show));
    QObject::connect(refresh, &QToolButton::clicked, refresh, [providers, watch] {
        providers->pendingRequestsStreamProvider.invalidate(Unit{});
        providers->accessRequestsProvider.invalidateAll();
    });
    show();
    return {refresh};
}

QWidget *AccessRequestsPlugin::build(const BuildContext &context) const
{
    return new AccessRequestsScreen(context.providers.readShared(gatewayProvidersProvider),
                                    halvo_base::SystemClock::instance(), context.parent);
}

QMap<QString, halvo_pluggable_ui::ArtefactViewBuilder> GatewayAdminArtefactPlugin::views() const
{
    QMap<QString, halvo_pluggable_ui::ArtefactViewBuilder> views;
    views.insert(u"gw-dashboard"_qs, [this](const BuildContext &context, const halvo_pluggable_ui::ArtefactState &) {
        if (!m_dashboard)
            m_dashboard = std::make_shared<DashboardPlugin>();
        return m_dashboard->build(context);
    });
    views.insert(u"gw-requests"_qs, [this](const BuildContext &context, const halvo_pluggable_ui::ArtefactState &) {
        if (!m_requests)
            m_requests = std::make_shared<AccessRequestsPlugin>();
        return m_requests->build(context);
    });
    return views;
}

std::shared_ptr<GatewayAdminArtefactPlugin> GatewayAdminPlugins::asArtefact()
{
    return std::make_shared<GatewayAdminArtefactPlugin>();
}

} // namespace gateway_admin
