#include "halvo_ai_kavra_app/agents/services/screen_agent_session.h"

#include "halvo_ai_kavra_app/agents/models/screen_agent_rules.h"
#include "halvo_pluggable_ui/chat/chat_notifier.h"
#include "kavra_admin/services/kavra_api_client.h"

#include <QPointer>

namespace halvo_ai_kavra_app {

using halvo_base::Json;

QCoro::Task<QString> readLastSession(std::shared_ptr<const kavra_admin::KavraApiClient> client, QString userId)
{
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

QCoro::Task<void> restoreLastSession(halvo_pluggable_ui::ChatNotifier &chat,
                                     std::shared_ptr<const kavra_admin::KavraApiClient> client, QString userId,
                                     std::function<bool()> stillShown)
{
    QPointer<halvo_pluggable_ui::ChatNotifier> guard(&chat);
    if (!isSessionWithoutAgent(chat.state().sessionKey))
        co_return;
    const QString candidate = co_await readLastSession(std::move(client), std::move(userId));
    if (!guard || (stillShown && !stillShown()))
        co_return;
    if (isSessionWithoutAgent(guard->state().sessionKey))
        guard->switchSession(candidate);
}

QCoro::Task<void> saveLastSession(std::shared_ptr<const kavra_admin::KavraApiClient> client, QString userId,
                                  QString sessionKey)
{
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
