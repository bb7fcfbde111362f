#pragma once

#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

namespace kavra_admin {
class KavraApiClient;
}
namespace halvo_pluggable_ui {
class ChatNotifier;
}

namespace halvo_ai_kavra_app {

// The session the workspace opens with when the chat has none with an agent:
// the user's last coordination session, else the default one. Never fails:
// without a user, or when the preference cannot be read, it is the default.
QCoro::Task<QString> readLastSession(std::shared_ptr<const kavra_admin::KavraApiClient> client, QString userId);

// Switches the chat to the last session unless it has an agent session, read
// again after the preference arrived: a session chosen meanwhile stays.
// `stillShown` says whether the workspace is still there.
QCoro::Task<void> restoreLastSession(halvo_pluggable_ui::ChatNotifier &chat,
                                     std::shared_ptr<const kavra_admin::KavraApiClient> client, QString userId,
                                     std::function<bool()> stillShown);

// Remembers a coordination session as the user's last one; other sessions,
// no user and every failure leave it unchanged, silently.
QCoro::Task<void> saveLastSession(std::shared_ptr<const kavra_admin::KavraApiClient> client, QString userId,
                                  QString sessionKey);

} // namespace halvo_ai_kavra_app
