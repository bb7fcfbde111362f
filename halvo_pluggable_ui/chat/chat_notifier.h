#pragma once

#include "halvo_base/time/clock.h"
#include "halvo_pluggable_ui/chat/chat_state.h"
#include "halvo_pluggable_ui/core/poll.h"
#include "halvo_pluggable_ui/core/ui_context.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace halvo_pluggable_ui {

// An answer to a question bubble, as the question bubble hands it on.
struct RfvAnswer
{
    QString messageId{};
    QString inputType{};
    QStringList selected{};                 // chosen option codes
    std::optional<QString> text{};          // free text
    Json labels = Json::array();            // labels of the chosen options
    std::optional<QString> answerKind{};    // "free_text", ...
    std::optional<Json> fieldResponse{};    // answers of a question form (an object)
};

// A tap on an action bubble.
struct ActionTrigger
{
    QString actionKind;
    QPointer<QObject> context; // the tapped bubble, as the parent of dialogs
    QString messageId;
    std::optional<Json> payload;
};

// What the application installs to store and load chat history and to
// deliver answers and actions. An absent hook skips the step that needs it.
// Hooks take their arguments by value: they are coroutines that outlive the
// caller's frame.
struct ChatHooks
{
    // The whole history of a session; used when no page loader is installed.
    std::function<QCoro::Task<QList<ChatMessage>>(QString sessionKey)> historyLoader;
    // Stores one message; fails when the line was not stored.
    std::function<QCoro::Task<void>(QString sessionKey, ChatMessage message)> historyAppender;
    // The newest `limit` messages, or those before `beforeId`.
    std::function<QCoro::Task<ChatHistoryPage>(QString sessionKey, int limit, std::optional<QString> beforeId)>
        historyPageLoader;
    int historyPageSize = 50;
    std::function<QCoro::Task<void>(ActionTrigger trigger)> actionTriggerHandler;
    std::function<QCoro::Task<void>(RfvAnswer answer)> rfvSubmitHandler;
    // Hands a failed message over again by `send`, once: where its earlier
    // hand-over ended without telling whether it was taken, it looks first
    // and sends nothing when it was. True when it was found taken; fails
    // when `send` fails or when it cannot tell. Without it a failed message
    // is handed over again at once.
    std::function<QCoro::Task<bool>(ChatMessage message, QString sessionKey, bool outcomeUnknown,
                                    std::function<QCoro::Task<void>()> send)>
        sendAgain;
};

// Submits an operator message in the session it was typed in (with the UI
// context current at sending) and may answer with a reply message, which
// belongs to that session. Fails when the submission failed.
using ChatMessageHandler = std::function<QCoro::Task<std::optional<ChatMessage>>(ChatMessage message, UIContext context,
                                                                                 QString sessionKey)>;

// Owns the application's one ChatState: the active session's messages, the
// sessions left earlier, the panel mode, the busy and paging flags and the
// failed sends. Every send, answer and action of the chat goes through it.
// A message belongs to the session it was typed in: its answer, its failure
// and its retries go there, whichever session is active by then. It also
// keeps what was typed and not sent yet, one draft per session.
// UI thread only; it stores nothing itself but calls the installed hooks.
// Destroying it is its disposal: pending hook calls then change nothing.
class ChatNotifier : public QObject
{
    Q_OBJECT

public:
    static constexpr int kPollIntervalMs = 5000;

    explicit ChatNotifier(UIContextNotifier *uiContext,
                          const halvo_base::Clock &clock = halvo_base::SystemClock::instance(),
                          QObject *parent = nullptr);
    ~ChatNotifier() override;

    const ChatState &state() const { return m_state; }

    void setHooks(ChatHooks hooks) { m_hooks = std::move(hooks); }
    const ChatHooks &hooks() const { return m_hooks; }
    void setMessageHandler(ChatMessageHandler handler) { m_messageHandler = std::move(handler); }

    // Adds an operator message (ignored when blank after trimming) with the
    // current UI context to `sessionKey` (the active session when absent),
    // stores it and hands it to the message handler. A failing handler adds
    // a failure bubble to that session, which is shown but never stored, and
    // a failed send.
    QCoro::Task<void> sendUserMessage(QString text, std::optional<Json> extraMetadata = std::nullopt,
                                      std::optional<QString> sessionKey = std::nullopt);
    // Appends a message to the active session and stores it in the history.
    void addMessage(const ChatMessage &message);

    // Retries the failed sends one after the other, each in its own session;
    // a hand-over goes through the sendAgain hook. A message found taken or
    // sent is marked delivered, leaves the banner, and its failure bubble
    // loses its error mark.
    QCoro::Task<void> retryFailedSends();
    void dismissFailedSend(const QString &messageId, FailedSendStage stage);
    // A message that reached the coordinator after all, by a retry, by its
    // queued copy or found there: marked delivered, its hand-over leaves the
    // banner and its failure bubble loses its error mark; a history line of
    // it that failed to be stored is stored again at once.
    void markHandedOver(const QString &sessionKey, const QString &messageId);
    void clearFailedSends();
    // Marks the failed hand-over of a message as on its way by another path
    // (its queued copy): false, changing nothing, when a send or look-up of
    // it is on its way already, and true (nothing to mark) when it has no
    // failed hand-over. `endHandOver` takes the mark off again.
    bool beginHandOver(const QString &messageId);
    void endHandOver(const QString &messageId);

    // Makes `key` the active session: a session shown earlier comes back as
    // it was left, any other loads its newest page.
    void switchSession(const QString &key);

    // What was typed in a session's input and not sent (in memory only; an
    // input shows the draft of the active session and writes it as it is
    // edited). Setting an unchanged draft does nothing.
    QString draft(const QString &sessionKey) const { return m_drafts.value(sessionKey); }
    void setDraft(const QString &sessionKey, const QString &text);
    // Merges the newest page into the shown list when `key` is active.
    // Errors of the loader reach the caller.
    // Reads the active session's history again after it could not be read.
    void retryHistory();
    // The user dismissed the failure of the active session's history.
    void clearHistoryFailure();
    QCoro::Task<void> reloadIfActive(QString key);
    // A poll of `key` at once when it is active and no poll is on its way.
    // A failed poll changes nothing; the next one tries again.
    QCoro::Task<void> pollActive(QString key);
    // Puts the page before the oldest shown message in front of the list.
    QCoro::Task<void> loadOlderMessages();

    // Chat views call these when their message list shows or hides; while
    // at least one is visible the active session is polled every 5 seconds.
    void onChatViewVisible();
    void onChatViewHidden();
    bool isPolling() const { return m_poll.isStarted(); }
    // For tests: the polling interval.
    void setPollInterval(std::chrono::milliseconds interval) { m_poll.setInterval(interval); }

    void setPanelMode(ChatPanelMode mode);
    void openChatPeek();
    // bottomPeek becomes fullscreen; closed and fullscreen become bottomPeek.
    void togglePanelMinimized();
    // closed becomes bottomPeek; any other mode closed.
    void togglePanelVisibility();

    // Marks the question bubble answered at once and hands the answer to
    // the installed hook. Throws std::invalid_argument, changing nothing,
    // when the field response's "labels" is not a list.
    void submitRfv(RfvAnswer answer);
    // Puts the action bubble in progress and hands the tap to the hook.
    void triggerAction(ActionTrigger trigger);

    // A new message id: the current time in decimal milliseconds since the
    // epoch, strictly increasing within the process.
    QString generateId();

signals:
    void changed();
    // A session's draft changed; not part of changed(), which the chat's
    // views redraw on.
    void draftChanged(const QString &sessionKey);

private:
    UIContext currentUiContext() const;
    void replace(ChatState next);
    // Appends a message to a session's shown list (the active one, or one
    // left earlier) without storing it; a session not in memory shows it
    // when its history is read.
    void showWithoutStoring(const QString &sessionKey, const ChatMessage &message);
    // Shows a message in a session and stores it in that session's history.
    void addMessageTo(const QString &sessionKey, const ChatMessage &message);
    void markDelivered(const QString &sessionKey, const QString &messageId);
    void recordFailedSend(const ChatMessage &message, FailedSendStage stage, const QString &sessionKey,
                          bool outcomeUnknown = false);
    // The failure bubble of a message that has arrived after all loses its
    // error mark and says so.
    void settleFailureBubble(const QString &sessionKey, const QString &messageId);
    QCoro::Task<void> appendAndMark(QString sessionKey, ChatMessage message);
    QCoro::Task<void> retryOne(FailedSend entry);
    void setUnderway(const QString &messageId, FailedSendStage stage, bool underway);
    bool isUnderway(const QString &messageId, FailedSendStage stage) const;
    QCoro::Task<void> loadFirstPage(QString key);
    QCoro::Task<QList<ChatMessage>> loadNewest(QString key);
    QCoro::Task<void> pollOnce(const LoadTicket &ticket);
    void mergeIntoActive(const QString &key, const QList<ChatMessage> &fresh);
    void patchActiveMessages(const QString &messageId, const Json &patch);

    QPointer<UIContextNotifier> m_uiContext;
    const halvo_base::Clock &m_clock;
    ChatState m_state;
    ChatHooks m_hooks;
    ChatMessageHandler m_messageHandler;
    Poll m_poll;
    int m_visibleViewCount = 0;
    QHash<QString, QString> m_drafts;
};

// The merged list when the fresh page changes or adds any bubble, nothing
// otherwise. Shown bubbles keep their place; a fresh version replaces one
// only when chatBubbleChanged says so, and keeps the shown delivery mark when
// the fresh one has none; unseen fresh bubbles go to the end.
// The first page of a session's history with what is shown of it already
// (a message sent before the page arrived): the page, then the shown messages
// it does not hold, in their order; a delivery mark is kept.
QList<ChatMessage> mergeFirstChatPage(const QList<ChatMessage> &page, const QList<ChatMessage> &shown);
std::optional<QList<ChatMessage>> mergeNewestChatMessages(const QList<ChatMessage> &shown,
                                                          const QList<ChatMessage> &fresh);
// Whether a reloaded bubble differs from the shown one in what the bubble
// shows. Delivery marks and contexts do not count.
bool chatBubbleChanged(const ChatMessage &shown, const ChatMessage &fresh);

// Messages read back from the history with every operator message marked
// delivered: a stored line carries no delivery mark, and a line is stored
// only once it was delivered.
QList<ChatMessage> readBackFromHistory(QList<ChatMessage> messages);

// What the application's provider container calls to make the notifier.
std::unique_ptr<ChatNotifier> makeChatNotifier(UIContextNotifier *uiContext,
                                               const halvo_base::Clock &clock = halvo_base::SystemClock::instance());

} // namespace halvo_pluggable_ui
