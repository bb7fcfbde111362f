#pragma once

#include "halvo_pluggable_ui/artefacts/entry_artefact_plugin.h"
#include "halvo_pluggable_ui/plugins/entry_plugin.h"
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
class KavraMachinesPlugin final : public halvo_pluggable_ui::EntryPlugin
{
public:
    // Its page speaks English.
    std::optional<halvo_pluggable_ui::PageLanguage> pageLanguage() const override
    {
        return halvo_pluggable_ui::PageLanguage::english;
    }
    explicit KavraMachinesPlugin(FleetScreenServices services);

    QWidget *build(const halvo_pluggable_ui::BuildContext &context) const override;

private:
    FleetScreenServices m_services;
};

// The scheduler as a plug-in: route "/kavra-scheduler".
class KavraSchedulerPlugin final : public halvo_pluggable_ui::EntryPlugin
{
public:
    // Its page speaks English.
    std::optional<halvo_pluggable_ui::PageLanguage> pageLanguage() const override
    {
        return halvo_pluggable_ui::PageLanguage::english;
    }
    KavraSchedulerPlugin(std::shared_ptr<const KavraApiClient> client, std::shared_ptr<platform::Clipboard> clipboard,
                         QString machine = u"parvel"_qs);

    QWidget *build(const halvo_pluggable_ui::BuildContext &context) const override;

private:
    std::shared_ptr<const KavraApiClient> m_client;
    std::shared_ptr<platform::Clipboard> m_clipboard;
    QString m_machine;
};

// The fleet log as a plug-in: route "/kavra-logs".
class KavraLogsPlugin final : public halvo_pluggable_ui::EntryPlugin
{
public:
    // Its page speaks English.
    std::optional<halvo_pluggable_ui::PageLanguage> pageLanguage() const override
    {
        return halvo_pluggable_ui::PageLanguage::english;
    }
    explicit KavraLogsPlugin(std::shared_ptr<const KavraApiClient> client);

    QWidget *build(const halvo_pluggable_ui::BuildContext &context) const override;

private:
    std::shared_ptr<const KavraApiClient> m_client;
};

// The previews screen as a plug-in: route "/previews", its navigation entry
// in the given group; the route's "focus" parameter names the host to show
// alone.
class KavraPreviewsPlugin final : public halvo_pluggable_ui::EntryPlugin
{
public:
    // Its page speaks English.
    std::optional<halvo_pluggable_ui::PageLanguage> pageLanguage() const override
    {
        return halvo_pluggable_ui::PageLanguage::english;
    }
    KavraPreviewsPlugin(PreviewScreenServices services, std::optional<QString> group = std::nullopt,
                        QString machine = u"talvik"_qs);

    QWidget *build(const halvo_pluggable_ui::BuildContext &context) const override;

private:
    PreviewScreenServices m_services;
    QString m_machine;
};

// The preview-port pool as a plug-in: route "/kavra-preview-ports".
class KavraPreviewPortsPlugin final : public halvo_pluggable_ui::EntryPlugin
{
public:
    // Its page speaks English.
    std::optional<halvo_pluggable_ui::PageLanguage> pageLanguage() const override
    {
        return halvo_pluggable_ui::PageLanguage::english;
    }
    explicit KavraPreviewPortsPlugin(PreviewScreenServices services, QString machine = u"talvik"_qs);

    QWidget *build(const halvo_pluggable_ui::BuildContext &context) const override;

private:
    PreviewScreenServices m_services;
    QString m_machine;
};

// The fleet administration package's five screens behind the entries of its
// artefact "velmora.infrastructure.halvo_ai_kavra_app" in the navigation
// snapshot: "kavra-machines", "kavra-scheduler", "kavra-previews",
// "kavra-preview-ports" and "kavra-logs".
class KavraAdminArtefactPlugin final : public halvo_pluggable_ui::EntryArtefactPlugin
{
public:
    KavraAdminArtefactPlugin(FleetScreenServices fleet, PreviewScreenServices previews);

    // The screen plug-ins made so far (null until first built).
    const KavraMachinesPlugin *machinesPlugin() const { return madePlugin<KavraMachinesPlugin>(u"kavra-machines"_qs); }
    const KavraSchedulerPlugin *schedulerPlugin() const
    {
        return madePlugin<KavraSchedulerPlugin>(u"kavra-scheduler"_qs);
    }
    const KavraPreviewsPlugin *previewsPlugin() const { return madePlugin<KavraPreviewsPlugin>(u"kavra-previews"_qs); }
    const KavraPreviewPortsPlugin *previewPortsPlugin() const
    {
        return madePlugin<KavraPreviewPortsPlugin>(u"kavra-preview-ports"_qs);
    }
    const KavraLogsPlugin *logsPlugin() const { return madePlugin<KavraLogsPlugin>(u"kavra-logs"_qs); }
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
