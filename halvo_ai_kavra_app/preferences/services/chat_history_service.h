#pragma once

#include "halvo_ai_kavra_app/preferences/services/user_pref_access.h"
#include "halvo_pluggable_ui/chat/lenient_chat_fold.h"
#include "halvo_pluggable_ui/chat/chat_notifier.h"

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>
#include <qcoro/qcorotask.h>

#include <memory>
#include <vector>

namespace halvo_ai_kavra_app {

// Keeps every chat session of the chat panel on the fleet: one JSON-lines
// topic per session in the user's preference store. Reading folds the
// agents' patch lines into messages, leaves out lines that cannot be read
// (reported once) and repairs what older lines carry: the long-press
// feedback headings and attachment paths on the coordinator's disk, which
// become download addresses of the fleet API.
//
// Every operation reads the user id anew; without a client or a signed-in
// user the reads answer empty and `append` stores nothing, all without a
// request.
class ChatHistoryService : protected UserPrefAccess
{
public:
    static constexpr int kDefaultPageSize = 50;

    // The process-wide service that start-up configures.
    static ChatHistoryService &instance();

    // Given the fleet client and the getter of the signed-in user's id.
    using UserPrefAccess::configure;

    // "chat-" and the session key in lower case with every character outside
    // a-z and 0-9 made a dash, cut to 59 characters, dashes trimmed.
    static QString topicFor(const QString &sessionKey);

    // The whole history; empty on any error.
    QCoro::Task<QList<halvo_pluggable_ui::ChatMessage>> load(QString sessionKey);
    // The newest `limit` messages (with the session's pending questions and
    // artifact-tagged lines), or the `limit` before `beforeId`; empty on any
    // error.
    QCoro::Task<halvo_pluggable_ui::ChatHistoryPage> loadPage(QString sessionKey, int limit = kDefaultPageSize,
                                                              QString beforeId = {});
    // Stores one message at the end of the session's topic. Fails with the
    // fleet client's error when the line was not stored.
    QCoro::Task<void> append(QString sessionKey, halvo_pluggable_ui::ChatMessage message);

    // Binds the chat's history loader, appender and page loader to this
    // service; the service must outlive the hooks.
    void installHooks(halvo_pluggable_ui::ChatHooks &hooks, int pageSize = kDefaultPageSize);

    // The fleet API's download address of a file below the exchange folder.
    static QString exchangeDownloadUrl(const QString &baseUrl, const QString &subpath);
    // Both repairs over folded messages.
    static QList<halvo_pluggable_ui::ChatMessage> repairMessages(QList<halvo_pluggable_ui::ChatMessage> messages,
                                                                 const QString &baseUrl);
    // The long-press feedback repair of one text: the trailing screenshot
    // section goes, "Longpress-Feedback (bug)" headings become "Bug Feedback".
    static QString repairFeedbackText(const QString &content);

    // The fold of a page as the fleet client hands it over: the lines are
    // taken, not copied; those that could not be read stay in `lines` as
    // they came.
    static halvo_pluggable_ui::LenientChatFold foldPage(QList<halvo_base::Json> &&page,
                                                        std::vector<halvo_base::Json> &lines);

private:
    QList<halvo_pluggable_ui::ChatMessage> foldAndRepair(const QString &topic, QList<halvo_base::Json> &&page,
                                                         const QString &baseUrl);
    void reportSkipped(const QString &topic, const std::vector<halvo_base::Json> &lines,
                       const halvo_pluggable_ui::LenientChatFold &fold);

    // Unreadable lines already reported (by topic and text), so that polling
    // the same page does not report them again.
    QSet<QByteArray> m_reportedLines;
    // Appends (user, topic, message id) that went out without an answer that
    // they were stored: they may have been. Shared with the appends under
    // way, which may end after the service.
    std::shared_ptr<QSet<QString>> m_unconfirmedAppends = std::make_shared<QSet<QString>>();
};

} // namespace halvo_ai_kavra_app
