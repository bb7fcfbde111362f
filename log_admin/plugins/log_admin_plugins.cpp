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

template <typename View>
QWidget *gated(const LogAdminServices &services, QWidget *parent)
{
    return new LogActiveGate(services.manager,
                             [](std::shared_ptr<LogApiClient> client, QWidget *gateParent) -> LogServerView * {
                                 return new View(std::move(client), gateParent);
                             },
                             parent);
}

} // namespace

LogServersPlugin::LogServersPlugin(LogAdminServices services)
    : EntryPlugin(EntrySpec{u"log-servers"_qs, u"Log Servers"_qs, MaterialIcon("dns"), MaterialIcon("dns")})
    , m_services(std::move(services))
{
}

QWidget *LogServersPlugin::build(const BuildContext &context) const
{
    return new LogConnectionsPage(m_services.manager, m_services.defaultServerUrl, context.parent);
}

LogBrowserPlugin::LogBrowserPlugin(LogAdminServices services)
    : EntryPlugin(EntrySpec{u"log-browser"_qs, u"Browse Logs"_qs, MaterialIcon("article"), MaterialIcon("article")})
    , m_services(std::move(services))
{
}

QWidget *LogBrowserPlugin::build(const BuildContext &context) const
{
    return gated<LogBrowserView>(m_services, context.parent);
}

LogSessionsPlugin::LogSessionsPlugin(LogAdminServices services)
    : EntryPlugin(EntrySpec{u"log-sessions"_qs, u"Sessions"_qs, MaterialIcon("history"), MaterialIcon("history")})
    , m_services(std::move(services))
{
}

QWidget *LogSessionsPlugin::build(const BuildContext &context) const
{
    return gated<LogSessionsView>(m_services, context.parent);
}

LogStatsPlugin::LogStatsPlugin(LogAdminServices services)
    : EntryPlugin(EntrySpec{u"log-stats"_qs, u"Log Stats"_qs, MaterialIcon("analytics"), MaterialIcon("analytics")})
    , m_services(std::move(services))
{
}

QWidget *LogStatsPlugin::build(const BuildContext &context) const
{
    return gated<LogStatsView>(m_services, context.parent);
}

LogAdminArtefactPlugin::LogAdminArtefactPlugin(LogAdminServices services)
    : EntryArtefactPlugin(u"velmora.infrastructure.halvo_log_admin"_qs,
                          {{u"log-servers"_qs, [services] { return std::make_shared<LogServersPlugin>(services); }},
                           {u"log-browser"_qs, [services] { return std::make_shared<LogBrowserPlugin>(services); }},
                           {u"log-sessions"_qs, [services] { return std::make_shared<LogSessionsPlugin>(services); }},
                           {u"log-stats"_qs, [services] { return std::make_shared<LogStatsPlugin>(services); }}})
{
}

std::shared_ptr<LogAdminArtefactPlugin> LogAdminPlugins::asArtefact(LogConnectionManager *manager,
                                                                    QString defaultServerUrl)
{
    return std::make_shared<LogAdminArtefactPlugin>(LogAdminServices{manager, std::move(defaultServerUrl)});
}

} // namespace log_admin
