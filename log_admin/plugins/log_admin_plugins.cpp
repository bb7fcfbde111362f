#include "log_admin/plugins/log_admin_plugins.h"

#include "log_admin/views/log_active_gate.h"
#include "log_admin/views/log_browser_view.h"
#include "log_admin/views/log_connections_page.h"
#include "log_admin/views/log_sessions_view.h"
#include "log_admin/views/log_stats_view.h"

namespace log_admin {

using halvo_pluggable_ui::BuildContext;
using halvo_pluggable_ui::MaterialIcon;
using halvo_pluggable_ui::EntrySpec;

namespace {

// An entry whose view shows behind the active-server gate.
template <typename View>
halvo_pluggable_ui::EntryArtefactPlugin::Entry gatedEntry(EntrySpec spec, LogAdminServices services)
{
    return halvo_pluggable_ui::EntryArtefactPlugin::viewEntry(
        std::move(spec), [services](const BuildContext &context) -> QWidget * {
            return new LogActiveGate(services.manager,
                                     [](std::shared_ptr<LogApiClient> client, QWidget *gateParent) -> LogServerView * {
                                         return new View(std::move(client), gateParent);
                                     },
                                     context.parent);
        });
}

} // namespace

LogAdminArtefactPlugin::LogAdminArtefactPlugin(LogAdminServices services)
    : EntryArtefactPlugin(
          u"velmora.infrastructure.halvo_log_admin"_qs,
          {screenEntry<LogConnectionsPage>({u"log-servers"_qs, u"Log Servers"_qs, MaterialIcon("dns"), MaterialIcon("dns")},
                                           services.manager, services.defaultServerUrl),
           gatedEntry<LogBrowserView>(
               {u"log-browser"_qs, u"Browse Logs"_qs, MaterialIcon("article"), MaterialIcon("article")}, services),
           gatedEntry<LogSessionsView>(
               {u"log-sessions"_qs, u"Sessions"_qs, MaterialIcon("history"), MaterialIcon("history")}, services),
           gatedEntry<LogStatsView>(
               {u"log-stats"_qs, u"Log Stats"_qs, MaterialIcon("analytics"), MaterialIcon("analytics")}, services)})
{
}

std::shared_ptr<LogAdminArtefactPlugin> LogAdminPlugins::asArtefact(LogConnectionManager *manager,
                                                                    QString defaultServerUrl)
{
    return std::make_shared<LogAdminArtefactPlugin>(LogAdminServices{manager, std::move(defaultServerUrl)});
}

} // namespace log_admin
