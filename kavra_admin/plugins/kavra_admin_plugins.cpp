#include "kavra_admin/plugins/kavra_admin_plugins.h"

#include "kavra_admin/views/fleet_log_view.h"
#include "halvo_pluggable_ui/views/shell/pluggable_app.h"
#include "kavra_admin/views/machines_screen.h"
#include "kavra_admin/views/preview_body.h"
#include "kavra_admin/views/preview_ports_screen.h"
#include "kavra_admin/views/previews_screen.h"
#include "kavra_admin/views/scheduler_view.h"

namespace kavra_admin {

using halvo_pluggable_ui::BuildContext;
using halvo_pluggable_ui::MaterialIcon;
using halvo_pluggable_ui::NavigationItem;

KavraMachinesPlugin::KavraMachinesPlugin(FleetScreenServices services)
    : m_services(std::move(services))
{
}

QList<NavigationItem> KavraMachinesPlugin::navigationItems() const
{
    return {NavigationItem{u"kavra-machines"_qs, u"Machines"_qs, MaterialIcon("computer"), MaterialIcon("computer"),
                           u"/kavra-machines"_qs}};
}

QWidget *KavraMachinesPlugin::build(const BuildContext &context) const
{
    return new MachinesScreen(m_services, context.parent);
}

KavraSchedulerPlugin::KavraSchedulerPlugin(std::shared_ptr<const KavraApiClient> client,
                                           std::shared_ptr<platform::Clipboard> clipboard, QString machine)
    : m_client(std::move(client))
    , m_clipboard(std::move(clipboard))
    , m_machine(std::move(machine))
{
}

QList<NavigationItem> KavraSchedulerPlugin::navigationItems() const
{
    return {NavigationItem{u"kavra-scheduler"_qs, u"Scheduled Tasks"_qs, MaterialIcon("schedule"),
                           MaterialIcon("schedule"), u"/kavra-scheduler"_qs}};
}

QWidget *KavraSchedulerPlugin::build(const BuildContext &context) const
{
    return new SchedulerView(m_client, m_clipboard, m_machine, context.parent);
}

KavraLogsPlugin::KavraLogsPlugin(std::shared_ptr<const KavraApiClient> client)
    : m_client(std::move(client))
{
}

QList<NavigationItem> KavraLogsPlugin::navigationItems() const
{
    return {NavigationItem{u"kavra-logs"_qs, u"Kavra Logs"_qs, MaterialIcon("list"), MaterialIcon("list"),
                           u"/kavra-logs"_qs}};
}

QWidget *KavraLogsPlugin::build(const BuildContext &context) const
{
    return new FleetLogView(m_client, context.parent);
}

namespace {

// The screen follows the "focus" parameter of the location it was opened
// at, on the application's router above `parent` (none outside the shell).
void followRouteFocus(PreviewsScreen *screen, QWidget *parent)
{
    for (QWidget *widget = parent; widget; widget = widget->parentWidget()) {
        auto *app = qobject_cast<halvo_pluggable_ui::PluggableApp *>(widget);
        if (!app)
            continue;
        halvo_pluggable_ui::Router &router = app->router();
        const QString path = router.path();
        screen->applyRouteQuery(router.queryParameters());
        QObject::connect(&router, &halvo_pluggable_ui::Router::locationChanged, screen, [screen, &router, path] {
            if (router.path() == path)
                screen->applyRouteQuery(router.queryParameters());
        });
        return;
    }
}

} // namespace

KavraPreviewsPlugin::KavraPreviewsPlugin(PreviewScreenServices services, std::optional<QString> group, QString machine)
    : m_services(std::move(services))
    , m_group(std::move(group))
    , m_machine(std::move(machine))
{
}

QList<NavigationItem> KavraPreviewsPlugin::navigationItems() const
{
    NavigationItem item{u"kavra-previews"_qs, u"Previews"_qs, MaterialIcon("web"), MaterialIcon("web"),
                        u"/previews"_qs};
    item.group = m_group;
    return {item};
}

QWidget *KavraPreviewsPlugin::build(const BuildContext &context) const
{
    auto *screen = new PreviewsScreen(m_services, m_machine, context.parent);
    followRouteFocus(screen, context.parent);
    return screen;
}

KavraPreviewPortsPlugin::KavraPreviewPortsPlugin(PreviewScreenServices services, QString machine)
    : m_services(std::move(services))
    , m_machine(std::move(machine))
{
}

QList<NavigationItem> KavraPreviewPortsPlugin::navigationItems() const
{
    return {NavigationItem{u"kavra-preview-ports"_qs, u"Preview Ports"_qs, MaterialIcon("public"),
                           MaterialIcon("public"), u"/kavra-preview-ports"_qs}};
}

QWidget *KavraPreviewPortsPlugin::build(const BuildContext &context) const
{
    return new PreviewPortsScreen(m_services, m_machine, context.parent);
}

KavraAdminArtefactPlugin::KavraAdminArtefactPlugin(FleetScreenServices fleet, PreviewScreenServices previews)
    : m_fleet(std::move(fleet))
    , m_previewServices(std::move(previews))
{
}

const halvo_pluggable_ui::UIPlugin &KavraAdminArtefactPlugin::plugin(const QString &entry) const
{
    if (entry == u"kavra-machines") {
        if (!m_machines)
            m_machines = std::make_shared<KavraMachinesPlugin>(m_fleet);
        return *m_machines;
    }
    if (entry == u"kavra-scheduler") {
        if (!m_scheduler)
            m_scheduler = std::make_shared<KavraSchedulerPlugin>(m_fleet.pane.client, m_fleet.pane.clipboard,
                                                                 u"parvel"_qs);
        return *m_scheduler;
    }
    if (entry == u"kavra-previews") {
        if (!m_previews)
            m_previews = std::make_shared<KavraPreviewsPlugin>(m_previewServices, std::nullopt, u"talvik"_qs);
        return *m_previews;
    }
    if (entry == u"kavra-preview-ports") {
        if (!m_previewPorts)
            m_previewPorts = std::make_shared<KavraPreviewPortsPlugin>(m_previewServices, u"talvik"_qs);
        return *m_previewPorts;
    }
    if (!m_logs)
        m_logs = std::make_shared<KavraLogsPlugin>(m_fleet.pane.client);
    return *m_logs;
}

QMap<QString, halvo_pluggable_ui::ArtefactViewBuilder> KavraAdminArtefactPlugin::views() const
{
    QMap<QString, halvo_pluggable_ui::ArtefactViewBuilder> builders;
    for (const QString &entry : {u"kavra-machines"_qs, u"kavra-scheduler"_qs, u"kavra-previews"_qs,
                                 u"kavra-preview-ports"_qs, u"kavra-logs"_qs}) {
        builders.insert(entry, [this, entry](const BuildContext &context, const halvo_pluggable_ui::ArtefactState &) {
            return plugin(entry).build(context);
        });
    }
    return builders;
}

std::shared_ptr<KavraAdminArtefactPlugin> KavraAdminPlugins::asArtefact(FleetScreenServices fleet,
                                                                        PreviewScreenServices previews)
{
    return std::make_shared<KavraAdminArtefactPlugin>(std::move(fleet), std::move(previews));
}

QList<std::shared_ptr<halvo_pluggable_ui::UIPlugin>> kavraFleetScreenPlugins(FleetScreenServices services)
{
    const std::shared_ptr<const KavraApiClient> client = services.pane.client;
    const std::shared_ptr<platform::Clipboard> clipboard = services.pane.clipboard;
    return {std::make_shared<KavraMachinesPlugin>(std::move(services)),
            std::make_shared<KavraSchedulerPlugin>(client, clipboard),
            std::make_shared<KavraLogsPlugin>(client)};
}

} // namespace kavra_admin
