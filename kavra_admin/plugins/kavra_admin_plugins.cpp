/*
 * Wraps the admin screens as plugins for the pluggable shell. A plugin holds an entry description
 * and the services its screen needs, and build() makes a new screen from them under the parent in
 * the context. The artefact plugin offers all five under their ids through factories, while
 * kavraFleetScreenPlugins makes three of them at once. The previews screen is also tied to the
 * application's router, so that a change of location reaches it while it is open.
 */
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
using halvo_pluggable_ui::EntrySpec;

KavraMachinesPlugin::KavraMachinesPlugin(FleetScreenServices services)
    : EntryPlugin(EntrySpec{u"kavra-machines"_qs, u"Machines"_qs, MaterialIcon("computer"), MaterialIcon("computer")})
    , m_services(std::move(services))
{
}

QWidget *KavraMachinesPlugin::build(const BuildContext &context) const
{
    // The services are passed on without being moved out, so the plugin can build its screen
    // again.
    return new MachinesScreen(m_services, context.parent);
}

// The shared client and clipboard are held by the plugin, which keeps them alive between builds;
// the machine chooses what the screen is made for.
KavraSchedulerPlugin::KavraSchedulerPlugin(std::shared_ptr<const KavraApiClient> client,
                                           std::shared_ptr<platform::Clipboard> clipboard, QString machine)
    : EntryPlugin(EntrySpec{u"kavra-scheduler"_qs, u"Scheduled Tasks"_qs, MaterialIcon("schedule"),
                            MaterialIcon("schedule")})
    , m_client(std::move(client))
    , m_clipboard(std::move(clipboard))
    , m_machine(std::move(machine))
{
}

QWidget *KavraSchedulerPlugin::build(const BuildContext &context) const
{
    return new SchedulerView(m_client, m_clipboard, m_machine, context.parent);
}

KavraLogsPlugin::KavraLogsPlugin(std::shared_ptr<const KavraApiClient> client)
    : EntryPlugin(EntrySpec{u"kavra-logs"_qs, u"Kavra Logs"_qs, MaterialIcon("list"), MaterialIcon("list")})
    , m_client(std::move(client))
{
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
    // Walks up from the parent to the nearest application widget. Without one the loop runs out,
    // and the screen simply gets no route query.
    for (QWidget *widget = parent; widget; widget = widget->parentWidget()) {
        auto *app = qobject_cast<halvo_pluggable_ui::PluggableApp *>(widget);
        if (!app)
            continue;
        halvo_pluggable_ui::Router &router = app->router();
        // Remembers the path the screen was opened at, so that later locations can be compared
        // with it.
        const QString path = router.path();
        // The signal reports later changes only, so the query present at opening has to be applied
        // by hand.
        screen->applyRouteQuery(router.queryParameters());
        // With the screen as context object, Qt drops the connection when the screen is destroyed,
        // so the captured pointer is not used after that. The router is the sender, so its
        // reference holds whenever the lambda runs.
        QObject::connect(&router, &halvo_pluggable_ui::Router::locationChanged, screen, [screen, &router, path] {
            // Another path belongs to another location, whose query parameters must not reach this
            // screen; a new query on the same path does.
            if (router.path() == path)
                screen->applyRouteQuery(router.queryParameters());
        });
        return;
    }
}

} // namespace

KavraPreviewsPlugin::KavraPreviewsPlugin(PreviewScreenServices services, std::optional<QString> group, QString machine)
    : EntryPlugin(EntrySpec{u"kavra-previews"_qs, u"Previews"_qs, MaterialIcon("web"), MaterialIcon("web"), u"previews"_qs,
                            std::move(group)})
    , m_services(std::move(services))
    , m_machine(std::move(machine))
{
}

QWidget *KavraPreviewsPlugin::build(const BuildContext &context) const
{
    auto *screen = new PreviewsScreen(m_services, m_machine, context.parent);
    // Uses context.parent, not the screen, as the start of the search for the application.
    followRouteFocus(screen, context.parent);
    return screen;
}

KavraPreviewPortsPlugin::KavraPreviewPortsPlugin(PreviewScreenServices services, QString machine)
    : EntryPlugin(EntrySpec{u"kavra-preview-ports"_qs, u"Preview Ports"_qs, MaterialIcon("public"),
                            MaterialIcon("public")})
    , m_services(std::move(services))
    , m_machine(std::move(machine))
{
}

QWidget *KavraPreviewPortsPlugin::build(const BuildContext &context) const
{
    return new PreviewPortsScreen(m_services, m_machine, context.parent);
}

// Maps plugin ids to factories; a plugin is made when its factory is called, and a new one each
// time. The lambdas capture the services by value because they outlive the constructor's
// parameters. The ids repeat those in the plugins' own entry descriptions, so both places have to
// change together. The machine names are fixed here: one for the scheduler, another for the two
// preview screens.
KavraAdminArtefactPlugin::KavraAdminArtefactPlugin(FleetScreenServices fleet, PreviewScreenServices previews)
    : EntryArtefactPlugin(
          u"velmora.infrastructure.halvo_ai_kavra_app"_qs,
          {{u"kavra-machines"_qs, [fleet] { return std::make_shared<KavraMachinesPlugin>(fleet); }},
           {u"kavra-scheduler"_qs,
            [fleet] {
                return std::make_shared<KavraSchedulerPlugin>(fleet.pane.client, fleet.pane.clipboard, u"parvel"_qs);
            }},
           {u"kavra-previews"_qs,
            [previews] { return std::make_shared<KavraPreviewsPlugin>(previews, std::nullopt, u"talvik"_qs); }},
           {u"kavra-preview-ports"_qs,
            [previews] { return std::make_shared<KavraPreviewPortsPlugin>(previews, u"talvik"_qs); }},
           {u"kavra-logs"_qs, [client = fleet.pane.client] { return std::make_shared<KavraLogsPlugin>(client); }}})
{
}

std::shared_ptr<KavraAdminArtefactPlugin> KavraAdminPlugins::asArtefact(FleetScreenServices fleet,
                                                                        PreviewScreenServices previews)
{
    return std::make_shared<KavraAdminArtefactPlugin>(std::move(fleet), std::move(previews));
}

QList<std::shared_ptr<halvo_pluggable_ui::UIPlugin>> kavraFleetScreenPlugins(FleetScreenServices services)
{
    // Both pointers are copied out before `services` is moved into the first plugin. The elements
    // of a braced list are evaluated from left to right, so reading them from `services` in the
    // later elements could find them empty.
    const std::shared_ptr<const KavraApiClient> client = services.pane.client;
    const std::shared_ptr<platform::Clipboard> clipboard = services.pane.clipboard;
    // The scheduler gets no machine here and so takes the constructor's default argument, unlike
    // in the artefact plugin.
    return {std::make_shared<KavraMachinesPlugin>(std::move(services)),
            std::make_shared<KavraSchedulerPlugin>(client, clipboard),
            std::make_shared<KavraLogsPlugin>(client)};
}

} // namespace kavra_admin
