#pragma once

#include "halvo_pluggable_ui/plugins/ui_plugin.h"
#include "kavra_admin/views/fleet_host.h"

#include <QString>

#include <memory>

namespace platform {
class Clipboard;
}

namespace kavra_admin {

class KavraApiClient;

// The machines screen as a plug-in: route "/kavra-machines".
class KavraMachinesPlugin final : public halvo_pluggable_ui::UIPlugin
{
public:
    explicit KavraMachinesPlugin(FleetScreenServices services);

    QString id() const override { return u"kavra-machines"_qs; }
    QString displayName() const override { return u"Machines"_qs; }
    QList<halvo_pluggable_ui::NavigationItem> navigationItems() const override;
    QWidget *build(const halvo_pluggable_ui::BuildContext &context) const override;

private:
    FleetScreenServices m_services;
};

// The scheduler as a plug-in: route "/kavra-scheduler".
class KavraSchedulerPlugin final : public halvo_pluggable_ui::UIPlugin
{
public:
    KavraSchedulerPlugin(std::shared_ptr<const KavraApiClient> client, std::shared_ptr<platform::Clipboard> clipboard,
                         QString machine = u"parvel"_qs);

    QString id() const override { return u"kavra-scheduler"_qs; }
    QString displayName() const override { return u"Scheduled Tasks"_qs; }
    QList<halvo_pluggable_ui::NavigationItem> navigationItems() const override;
    QWidget *build(const halvo_pluggable_ui::BuildContext &context) const override;

private:
    std::shared_ptr<const KavraApiClient> m_client;
    std::shared_ptr<platform::Clipboard> m_clipboard;
    QString m_machine;
};

// The fleet log as a plug-in: route "/kavra-logs".
class KavraLogsPlugin final : public halvo_pluggable_ui::UIPlugin
{
public:
    explicit KavraLogsPlugin(std::shared_ptr<const KavraApiClient> client);

    QString id() const override { return u"kavra-logs"_qs; }
    QString displayName() const override { return u"Kavra Logs"_qs; }
    QList<halvo_pluggable_ui::NavigationItem> navigationItems() const override;
    QWidget *build(const halvo_pluggable_ui::BuildContext &context) const override;

private:
    std::shared_ptr<const KavraApiClient> m_client;
};

// The machines screen, the scheduler (on the machine "parvel") and the fleet
// log as plug-ins, in that order, for the application's plug-in list; all
// share the services' fleet client and clipboard.
QList<std::shared_ptr<halvo_pluggable_ui::UIPlugin>> kavraFleetScreenPlugins(FleetScreenServices services);

} // namespace kavra_admin
