#pragma once

#include "halvo_pluggable_ui/artefacts/entry_artefact_plugin.h"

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

// The central log administration's four views behind the entries of its
// artefact "velmora.infrastructure.halvo_log_admin" in the navigation
// snapshot: "log-servers" (the servers page), and behind the active-server
// gate "log-browser", "log-sessions" and "log-stats"; each entry opens the
// route of its name.
class LogAdminArtefactPlugin final : public halvo_pluggable_ui::EntryArtefactPlugin
{
public:
    // The package's pages speak English.
    std::optional<halvo_pluggable_ui::PageLanguage> pageLanguage() const override
    {
        return halvo_pluggable_ui::PageLanguage::english;
    }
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
