#pragma once

#include "halvo_pluggable_ui/chat/chat_message.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

namespace halvo_pluggable_ui {

// How the chat panel is shown: not at all, reduced to its input bar, or
// in full with its message list.
enum class ChatPanelMode { closed, bottomPeek, fullscreen };

enum class FailedSendStage {
    handler, // the message handler failed
    append,  // the history append failed
};

// One failed step of a send; at most one entry per message id and stage.
struct FailedSend
{
    ChatMessage message;
    QString sessionKey;
    FailedSendStage stage = FailedSendStage::handler;
    // The hand-over went out without an answer that tells whether it was
    // taken: sending it again looks first.
    bool outcomeUnknown = false;
    // It is being sent again or looked up now, by the banner or by another
    // path (its queued copy): no second send starts meanwhile.
    bool underway = false;
};

// The chat of the whole application. Replaced as a whole on every change:
// copy, modify, publish.
struct ChatState
{
    QList<ChatMessage> messages; // the active session's, oldest first
    QString sessionKey = QStringLiteral("default");
    // Message lists of sessions switched away from; in memory only.
    QHash<QString, QList<ChatMessage>> sessionArchive;
    ChatPanelMode panelMode = ChatPanelMode::closed;
    bool isProcessing = false;     // a send waits for the message handler
    bool hasOlderMessages = false; // the history holds older messages than the oldest shown
    bool isLoadingOlder = false;
    QList<FailedSend> failedSends; // oldest first, all sessions together
    // Why the active session's history could not be read, in words; empty
    // once it was read (or before it was asked for).
    QString historyFailure;
};

// How many messages did not reach their place: a message whose history
// append and hand-over both failed counts once.
inline int undeliveredMessageCount(const ChatState &state)
{
    QSet<QString> ids;
    for (const FailedSend &entry : state.failedSends)
        ids.insert(entry.message.id);
    return int(ids.size());
}

// Whether a send or look-up of a failed message is on its way.
inline bool failedSendsUnderway(const ChatState &state)
{
    for (const FailedSend &entry : state.failedSends) {
        if (entry.underway)
            return true;
    }
    return false;
}

} // namespace halvo_pluggable_ui
