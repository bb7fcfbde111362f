#pragma once

#include "halvo_pluggable_ui/artefacts/artefact_plugin.h"
#include "halvo_pluggable_ui/plugins/ui_plugin.h"
#include "kavra_admin/views/fleet_host.h"
#include "kavra_admin/views/preview_services.h"

#include <QString>

#include <memory>
#include <optional>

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

// The previews screen as a plug-in: route "/previews", its navigation entry
// in the given group; the route's "focus" parameter names the host to show
// alone.
class KavraPreviewsPlugin final : public halvo_pluggable_ui::UIPlugin
{
public:
    KavraPreviewsPlugin(PreviewScreenServices services, std::optional<QString> group = std::nullopt,
                        QString machine = u"talvik"_qs);

    QString id() const override { return u"kavra-previews"_qs; }
    QString displayName() const override { return u"Previews"_qs; }
    QString routePath() const override { return u"previews"_qs; }
    QList<halvo_pluggable_ui::NavigationItem> navigationItems() const override;
    QWidget *build(const halvo_pluggable_ui::BuildContext &context) const override;
    const std::optional<QString> &group() const { return m_group; }

private:
    PreviewScreenServices m_services;
    std::optional<QString> m_group;
    QString m_machine;
};

// The preview-port pool as a plug-in: route "/kavra-preview-ports".
class KavraPreviewPortsPlugin final : public halvo_pluggable_ui::UIPlugin
{
public:
    explicit KavraPreviewPortsPlugin(PreviewScreenServices services, QString machine = u"talvik"_qs);

    QString id() const override { return u"kavra-preview-ports"_qs; }
    QString displayName() const override { return u"Preview Ports"_qs; }
    QList<halvo_pluggable_ui::NavigationItem> navigationItems() const override;
    QWidget *build(const halvo_pluggable_ui::BuildContext &context) const override;

private:
    PreviewScreenServices m_services;
    QString m_machine;
};

// The fleet administration package's five screens behind the entries of its
// artefact in the navigation snapshot. Each screen's plug-in is made the
// first time its entry is built and kept for the artefact plug-in's life.
class KavraAdminArtefactPlugin final : public halvo_pluggable_ui::ArtefactPlugin
{
public:
    KavraAdminArtefactPlugin(FleetScreenServices fleet, PreviewScreenServices previews);

    QString artefactId() const override { return u"velmora.infrastructure.halvo_ai_kavra_app"_qs; }
    // "kavra-machines", "kavra-scheduler", "kavra-previews",
    // "kavra-preview-ports" and "kavra-logs"; a new map on every call.
    QMap<QString, halvo_pluggable_ui::ArtefactViewBuilder> views() const override;

    // The screen plug-ins made so far (null until first built).
    const KavraMachinesPlugin *machinesPlugin() const { return m_machines.get(); }
    const KavraSchedulerPlugin *schedulerPlugin() const { return m_scheduler.get(); }
    const KavraPreviewsPlugin *previewsPlugin() const { return m_previews.get(); }
    const KavraPreviewPortsPlugin *previewPortsPlugin() const { return m_previewPorts.get(); }
    const KavraLogsPlugin *logsPlugin() const { return m_logs.get(); }

private:
    const halvo_pluggable_ui::UIPlugin &plugin(const QString &entry) const;

    FleetScreenServices m_fleet;
    PreviewScreenServices m_previewServices;
    mutable std::shared_ptr<KavraMachinesPlugin> m_machines;
    mutable std::shared_ptr<KavraSchedulerPlugin> m_scheduler;
    mutable std::shared_ptr<KavraPreviewsPlugin> m_previews;
    mutable std::shared_ptr<KavraPreviewPortsPlugin> m_previewPorts;
    mutable std::shared_ptr<KavraLogsPlugin> m_logs;
};

struct KavraAdminPlugins
{
    // A new artefact plug-in on every call. `fleet` carries the fleet client,
    // the pane services and the application's named callbacks
    // (onSendToCoordinator, pendingBannerBuilder, openFullscreenPane,
    // openOutbox, menuButton); `previews` the preview hosts and web views.
    static std::shared_ptr<KavraAdminArtefactPlugin> asArtefact(FleetScreenServices fleet,
                                                                 PreviewScreenServices previews);
};

// The machines screen, the scheduler (on the machine "parvel") and the fleet
// log as plug-ins, in that order, for the application's plug-in list; all
// share the services' fleet client and clipboard.
QList<std::shared_ptr<halvo_pluggable_ui::UIPlugin>> kavraFleetScreenPlugins(FleetScreenServices services);

} // namespace kavra_admin
