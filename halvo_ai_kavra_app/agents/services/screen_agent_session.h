#pragma once

#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace kavra_admin {
class KavraApiClient;
}

namespace halvo_ai_kavra_app {

// The session the user has open in the workspace: the coordination session
// restored for them, or a terminal session they picked in its agents tab.
// The workspace talks in it whenever it is shown, and in the default
// coordination session until one is open. A session the chat was in on
// another page (a studio's tenant, a concept, a terminal page) never counts.
// One per user's shell, kept by the plug-in, so that a workspace built anew
// (the rail builds one each time) talks on where the user left it.
class WorkspaceSession
{
public:
    const std::optional<QString> &opened() const { return m_opened; }
    void open(const QString &sessionKey) { m_opened = sessionKey; }
    // The session the chat talks in while the workspace is shown.
    QString chatKey() const;

private:
    std::optional<QString> m_opened;
};

// The session the workspace opens with when the chat has none with an agent:
// the user's last coordination session, else the default one. Never fails:
// without a user, or when the preference cannot be read, it is the default.
QCoro::Task<QString> readLastSession(std::shared_ptr<const kavra_admin::KavraApiClient> client, QString userId);

// Opens the last session in the workspace unless a session is open in it,
// asked again after the preference arrived: a session picked meanwhile
// stays. `stillShown` says whether the workspace is still there. The caller
// brings the chat to it.
QCoro::Task<void> restoreLastSession(std::shared_ptr<WorkspaceSession> session,
                                     std::shared_ptr<const kavra_admin::KavraApiClient> client, QString userId,
                                     std::function<bool()> stillShown);

// Remembers a coordination session as the user's last one; other sessions,
// no user and every failure leave it unchanged, silently.
QCoro::Task<void> saveLastSession(std::shared_ptr<const kavra_admin::KavraApiClient> client, QString userId,
                                  QString sessionKey);

} // namespace halvo_ai_kavra_app
