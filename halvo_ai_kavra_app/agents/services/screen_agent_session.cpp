/*
 * Reads, restores and saves the last session through the user's preferences. Saving writes the
 * same {"session": key} object that reading expects, and exceptions from the preference calls are
 * swallowed, so reading then yields the default session.
 */
#include "halvo_ai_kavra_app/agents/services/screen_agent_session.h"

#include "halvo_ai_kavra_app/agents/models/screen_agent_rules.h"
#include "kavra_admin/services/kavra_api_client.h"

namespace halvo_ai_kavra_app {

using halvo_base::Json;

QCoro::Task<QString> readLastSession(std::shared_ptr<const kavra_admin::KavraApiClient> client, QString userId)
{
    // Without a client or user no request is made.
    if (!client || userId.isEmpty())
        co_return lastSessionCandidate(std::nullopt);
    std::optional<Json> stored;
    try {
        const QString key = QString::fromLatin1(kLastSessionPref);
        stored = co_await client->getUserPref(key, userId);
    } catch (...) {
        // Nothing stored or not reachable: the default session.
    }
    co_return lastSessionCandidate(stored);
}

QString WorkspaceSession::chatKey() const
{
    return m_opened.value_or(QString::fromUtf16(kDefaultCoordinationSession));
}

QCoro::Task<void> restoreLastSession(std::shared_ptr<WorkspaceSession> session,
                                     std::shared_ptr<const kavra_admin::KavraApiClient> client, QString userId,
                                     std::function<bool()> stillShown)
{
    // A session that is already open makes the request needless.
    if (!session || session->opened())
        co_return;
    const QString candidate = co_await readLastSession(std::move(client), std::move(userId));
    // Checked again because the user may have opened a session or left the view during the await;
    // otherwise the stored one would replace that choice. An empty stillShown counts as shown.
    if ((stillShown && !stillShown()) || session->opened())
        co_return;
    session->open(candidate);
}

QCoro::Task<void> saveLastSession(std::shared_ptr<const kavra_admin::KavraApiClient> client, QString userId,
                                  QString sessionKey)
{
    // A key such as "plugin:x" writes nothing, so the session remembered before stays stored.
    if (!client || !shouldRememberSession(userId, sessionKey))
        co_return;
    try {
        Json value = Json::object();
        value["session"] = sessionKey.toStdString();
        const QString key = QString::fromLatin1(kLastSessionPref);
        co_await client->putUserPref(key, value, userId);
    } catch (...) {
        // Remembering the session is a convenience; a failure changes nothing.
    }
}

} // namespace halvo_ai_kavra_app
