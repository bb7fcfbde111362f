#include "log_admin/plugins/log_admin_plugins.h"

#include "log_admin/views/log_active_gate.h"
#include "log_admin/views/log_browser_view.h"
#include "log_admin/views/log_connections_page.h"
#include "log_admin/views/log_sessions_view.h"
#include "log_admin/views/log_stats_view.h"

namespace log_admin {

using halvo_pluggable_ui::BuildContext;
using halvo_pluggable_ui::MaterialIcon;
using halvo_pluggable_ui::NavigationItem;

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
    : m_services(std::move(services))
{
}

QList<NavigationItem> LogServersPlugin::navigationItems() const
{
    return {NavigationItem{u"log-servers"_qs, u"Log Servers"_qs, MaterialIcon("dns"), MaterialIcon("dns"),
                           u"/log-servers"_qs}};
}

QWidget *LogServersPlugin::build(const BuildContext &context) const
{
    return new LogConnectionsPage(m_services.manager, m_services.defaultServerUrl, context.parent);
}

LogBrowserPlugin::LogBrowserPlugin(LogAdminServices services)
    : m_services(std::move(services))
{
}

QList<NavigationItem> LogBrowserPlugin::navigationItems() const
{
    return {NavigationItem{u"log-browser"_qs, u"Browse Logs"_qs, MaterialIcon("article"), MaterialIcon("article"),
                           u"/log-browser"_qs}};
}

QWidget *LogBrowserPlugin::build(const BuildContext &context) const
{
    return gated<LogBrowserView>(m_services, context.parent);
}

LogSessionsPlugin::LogSessionsPlugin(LogAdminServices services)
    : m_services(std::move(services))
{
}

QList<NavigationItem> LogSessionsPlugin::navigationItems() const
{
    return {NavigationItem{u"log-sessions"_qs, u"Sessions"_qs, MaterialIcon("history"), MaterialIcon("history"),
                           u"/log-sessions"_qs}};
}

QWidget *LogSessionsPlugin::build(const BuildContext &context) const
{
    return gated<LogSessionsView>(m_services, context.parent);
}

LogStatsPlugin::LogStatsPlugin(LogAdminServices services)
    : m_services(std::move(services))
{
}

QList<NavigationItem> LogStatsPlugin::navigationItems() const
{
    return {NavigationItem{u"log-stats"_qs, u"Log Stats"_qs, MaterialIcon("analytics"), MaterialIcon("analytics"),
                           u"/log-stats"_qs}};
}

QWidget *LogStatsPlugin::build(const BuildContext &context) const
{
    return gated<LogStatsView>(m_services, context.parent);
}

LogAdminArtefactPlugin::LogAdminArtefactPlugin(LogAdminServices services)
    : m_services(std::move(services))
{
}

const halvo_pluggable_ui::UIPlugin &LogAdminArtefactPlugin::plugin(const QString &entry) const
{
    if (entry == u"log-servers") {
        if (!m_servers)
            m_servers = std::make_shared<LogServersPlugin>(m_services);
        return *m_servers;
    }
    if (entry == u"log-browser") {
        if (!m_browser)
            m_browser = std::make_shared<LogBrowserPlugin>(m_services);
        return *m_browser;
    }
    if (entry == u"log-sessions") {
        if (!m_sessions)
            m_sessions = std::make_shared<LogSessionsPlugin>(m_services);
        return *m_sessions;
    }
    if (!m_stats)
        m_stats = std::make_shared<LogStatsPlugin>(m_services);
    return *m_stats;
}

QMap<QString, halvo_pluggable_ui::ArtefactViewBuilder> LogAdminArtefactPlugin::views() const
{
    QMap<QString, halvo_pluggable_ui::ArtefactViewBuilder> builders;
    for (const QString &entry : {u"log-servers"_qs, u"log-browser"_qs, u"log-sessions"_qs, u"log-stats"_qs}) {
        builders.insert(entry, [this, entry](const BuildContext &context, const halvo_pluggable_ui::ArtefactState &) {
            return plugin(entry).build(context);
        });
    }
    return builders;
}

std::shared_ptr<LogAdminArtefactPlugin> LogAdminPlugins::asArtefact(LogConnectionManager *manager,
                                                                    QString defaultServerUrl)
{
    return std::make_shared<LogAdminArtefactPlugin>(LogAdminServices{manager, std::move(defaultServerUrl)});
}

} // namespace log_admin
