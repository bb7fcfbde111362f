#pragma once

#include "halvo_pluggable_ui/artefacts/artefact_plugin.h"
#include "halvo_pluggable_ui/plugins/ui_plugin.h"

#include <QPointer>
#include <QString>

#include <memory>

namespace log_admin {

class LogConnectionManager;

// What every view plug-in of the log administration holds: the one manager
// and the installation's central log address (the new server's URL).
struct LogAdminServices
{
    QPointer<LogConnectionManager> manager;
    QString defaultServerUrl;
};

// The servers page: route "/log-servers".
class LogServersPlugin final : public halvo_pluggable_ui::UIPlugin
{
public:
    explicit LogServersPlugin(LogAdminServices services);
    QString id() const override { return u"log-servers"_qs; }
    QString displayName() const override { return u"Log Servers"_qs; }
    QList<halvo_pluggable_ui::NavigationItem> navigationItems() const override;
    QWidget *build(const halvo_pluggable_ui::BuildContext &context) const override;

private:
    LogAdminServices m_services;
};

// The log browser behind the active-server gate: route "/log-browser".
class LogBrowserPlugin final : public halvo_pluggable_ui::UIPlugin
{
public:
    explicit LogBrowserPlugin(LogAdminServices services);
    QString id() const override { return u"log-browser"_qs; }
    QString displayName() const override { return u"Browse Logs"_qs; }
    QList<halvo_pluggable_ui::NavigationItem> navigationItems() const override;
    QWidget *build(const halvo_pluggable_ui::BuildContext &context) const override;

private:
    LogAdminServices m_services;
};

// The sessions view behind the gate: route "/log-sessions".
class LogSessionsPlugin final : public halvo_pluggable_ui::UIPlugin
{
public:
    explicit LogSessionsPlugin(LogAdminServices services);
    QString id() const override { return u"log-sessions"_qs; }
    QString displayName() const override { return u"Sessions"_qs; }
    QList<halvo_pluggable_ui::NavigationItem> navigationItems() const override;
    QWidget *build(const halvo_pluggable_ui::BuildContext &context) const override;

private:
    LogAdminServices m_services;
};

// The statistics view behind the gate: route "/log-stats".
class LogStatsPlugin final : public halvo_pluggable_ui::UIPlugin
{
public:
    explicit LogStatsPlugin(LogAdminServices services);
    QString id() const override { return u"log-stats"_qs; }
    QString displayName() const override { return u"Log Stats"_qs; }
    QList<halvo_pluggable_ui::NavigationItem> navigationItems() const override;
    QWidget *build(const halvo_pluggable_ui::BuildContext &context) const override;

private:
    LogAdminServices m_services;
};

// The central log administration's four views behind the entries of its
// artefact in the navigation snapshot; each view's plug-in is made the
// first time its entry is built and kept for the artefact plug-in's life.
class LogAdminArtefactPlugin final : public halvo_pluggable_ui::ArtefactPlugin
{
public:
    explicit LogAdminArtefactPlugin(LogAdminServices services);

    QString artefactId() const override { return u"velmora.infrastructure.halvo_log_admin"_qs; }
    // "log-servers", "log-browser", "log-sessions", "log-stats".
    QMap<QString, halvo_pluggable_ui::ArtefactViewBuilder> views() const override;

private:
    const halvo_pluggable_ui::UIPlugin &plugin(const QString &entry) const;

    LogAdminServices m_services;
    mutable std::shared_ptr<LogServersPlugin> m_servers;
    mutable std::shared_ptr<LogBrowserPlugin> m_browser;
    mutable std::shared_ptr<LogSessionsPlugin> m_sessions;
    mutable std::shared_ptr<LogStatsPlugin> m_stats;
};

struct LogAdminPlugins
{
    // A new artefact plug-in on every call; nothing is made or loaded until
    // a view is built.
    static std::shared_ptr<LogAdminArtefactPlugin> asArtefact(LogConnectionManager *manager,
                                                              QString defaultServerUrl = {});
};

} // namespace log_admin
