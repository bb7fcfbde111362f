#pragma once

#include "halvo_pluggable_ui/artefacts/entry_artefact_plugin.h"
#include "halvo_pluggable_ui/plugins/entry_plugin.h"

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
class LogServersPlugin final : public halvo_pluggable_ui::EntryPlugin
{
public:
    explicit LogServersPlugin(LogAdminServices services);
    QWidget *build(const halvo_pluggable_ui::BuildContext &context) const override;

private:
    LogAdminServices m_services;
};

// The log browser behind the active-server gate: route "/log-browser".
class LogBrowserPlugin final : public halvo_pluggable_ui::EntryPlugin
{
public:
    explicit LogBrowserPlugin(LogAdminServices services);
    QWidget *build(const halvo_pluggable_ui::BuildContext &context) const override;

private:
    LogAdminServices m_services;
};

// The sessions view behind the gate: route "/log-sessions".
class LogSessionsPlugin final : public halvo_pluggable_ui::EntryPlugin
{
public:
    explicit LogSessionsPlugin(LogAdminServices services);
    QWidget *build(const halvo_pluggable_ui::BuildContext &context) const override;

private:
    LogAdminServices m_services;
};

// The statistics view behind the gate: route "/log-stats".
class LogStatsPlugin final : public halvo_pluggable_ui::EntryPlugin
{
public:
    explicit LogStatsPlugin(LogAdminServices services);
    QWidget *build(const halvo_pluggable_ui::BuildContext &context) const override;

private:
    LogAdminServices m_services;
};

// The central log administration's four views behind the entries of its
// artefact "velmora.infrastructure.halvo_log_admin" in the navigation
// snapshot: "log-servers", "log-browser", "log-sessions", "log-stats".
class LogAdminArtefactPlugin final : public halvo_pluggable_ui::EntryArtefactPlugin
{
public:
    explicit LogAdminArtefactPlugin(LogAdminServices services);
};

struct LogAdminPlugins
{
    // A new artefact plug-in on every call; nothing is made or loaded until
    // a view is built.
    static std::shared_ptr<LogAdminArtefactPlugin> asArtefact(LogConnectionManager *manager,
                                                              QString defaultServerUrl = {});
};

} // namespace log_admin
