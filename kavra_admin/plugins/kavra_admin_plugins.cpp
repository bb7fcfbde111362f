#include "kavra_admin/plugins/kavra_admin_plugins.h"

#include "kavra_admin/views/fleet_log_view.h"
#include "kavra_admin/views/machines_screen.h"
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

QList<std::shared_ptr<halvo_pluggable_ui::UIPlugin>> kavraFleetScreenPlugins(FleetScreenServices services)
{
    const std::shared_ptr<const KavraApiClient> client = services.pane.client;
    const std::shared_ptr<platform::Clipboard> clipboard = services.pane.clipboard;
    return {std::make_shared<KavraMachinesPlugin>(std::move(services)),
            std::make_shared<KavraSchedulerPlugin>(client, clipboard),
            std::make_shared<KavraLogsPlugin>(client)};
}

} // namespace kavra_admin
