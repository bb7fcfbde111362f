#pragma once

#include "halvo_base/time/clock.h"
#include "halvo_pluggable_ui/chat/chat_state.h"
#include "halvo_pluggable_ui/views/chat/chat_input_bar.h"
#include "halvo_pluggable_ui/views/chat/chat_message_bubble.h"

#include <QFrame>
#include <QHash>
#include <QPointer>
#include <QPropertyAnimation>
#include <QTimer>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QHBoxLayout;
class QLabel;
class QPushButton;
class QScrollArea;
class QStackedLayout;
class QStackedWidget;
class QVBoxLayout;

namespace halvo_pluggable_ui {

class PendingRfvHeader;
class ProgressRing;

// What the chat panel is built with, once, by the application.
struct ChatPanelOptions
{
    ChatInputOptions input{};
    // Opens the terminal pane of the worker an awareness bubble names.
    OpenWorkerCallback onOpenWorker{};
    // Opens a file attachment's address in a viewer; completes when it closes.
    std::function<QCoro::Task<void>(QString url)> onOpenFile{};
    ChatImageLoader *imageLoader = nullptr;
    platform::Clipboard *clipboard = nullptr;   // the bubbles' copy buttons
    const halvo_base::Clock *clock = nullptr;   // the system clock when none
};

// Why the list scrolls by itself when messages arrive.
enum class AutoScrollReason {
    operatorSend, // the newest message is the operator's: always to the end
    incoming,     // anything else: only when the view is near the end
};

// "1 Nachricht nicht zugestellt" / "<n> Nachrichten nicht zugestellt", with
// "Erneut senden" and a close button.
class ChatFailedSendsBanner : public QFrame
{
    Q_OBJECT
public:
    explicit ChatFailedSendsBanner(QWidget *parent = nullptr);

    void setCount(int count);
    // While a send or look-up of one of them is on its way, "Erneut senden"
    // says so and takes no press.
    void setUnderway(bool underway);
    // The banner's words and its button's, for a failure other than sends
    // (the history that could not be read).
    void setMessage(const QString &text, const QString &retryLabel);
    QString text() const;

signals:
    void retryRequested();
    void dismissRequested();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    // "Erneut senden" beside the text where both fit on one line, else on a
    // line of its own below, so that it keeps its label.
    void placeRetry();

    QLabel *m_label = nullptr;
    QPushButton *m_retry = nullptr;
    QHBoxLayout *m_top = nullptr;
    QHBoxLayout *m_bottom = nullptr;
};

// The chat beside or below every screen: the active session's messages with
// paging to older ones, the progress bubble, the open questions, a busy bar
// while a send is handled, the failed-sends banner and the input bar. In
// bottomPeek it shrinks to its input bar. While its mode is not closed it
// counts as a visible chat view (which keeps the chat polled).
//
// Bubbles are kept by message id across changes: an unchanged message keeps
// its bubble as it is, a changed one gets its new version, so large sessions
// stay quick and bubbles keep what the operator has entered.
class ChatPanel : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kNearEndPx = 80;

    ChatPanel(ChatNotifier &notifier, ChatPanelOptions options = {}, QWidget *parent = nullptr);
    ~ChatPanel() override;

    ChatInputRow *inputRow() const { return m_inputRow; }
    QScrollArea *messageList() const { return m_scroll; }
    // The rows of the message list as they stand, top to bottom.
    QList<QWidget *> listRows() const;
    // Pages in older messages and keeps the shown ones in place.
    QCoro::Task<void> loadOlderHoldingView();
    // Whether the list is on its way to its end by itself: a scroll waits to
    // start or runs.
    bool isScrollingToEnd() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refresh();
    void applyMode(ChatPanelMode mode);
    void syncList(const ChatState &state);
    void arrangeRows(const QList<QWidget *> &rows);
    void autoScroll(const ChatState &state, bool nearEnd);
    void reportVisibility(bool visible);
    void scheduleWorkingExpiry(const ChatMessage *working);
    void syncScrollRange();
    void scrollToBottom();
    void jumpToEnd();
    bool isNearEnd() const;
    bool wantsOlderBubbles() const;
    void revealOlderBubblesNearTop();
    void revealOlderBubbles();

    struct ShownBubble
    {
        ChatMessage message;
        ChatMessageBubble *bubble = nullptr;
    };

    QPointer<ChatNotifier> m_notifier;
    ChatBubbleServices m_services;
    const halvo_base::Clock &m_clock;

    QStackedWidget *m_messageArea = nullptr;
    QWidget *m_emptyState = nullptr;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_listContent = nullptr;
    QVBoxLayout *m_listLayout = nullptr;
    QWidget *m_olderRow = nullptr;
    QStackedLayout *m_olderStack = nullptr;
    PendingRfvHeader *m_rfvHeader = nullptr;
    QWidget *m_busyBar = nullptr;
    ChatFailedSendsBanner *banner();
    ChatFailedSendsBanner *m_banner = nullptr;
    // The line over the messages that says the history could not be read.
    ChatFailedSendsBanner *historyBanner();
    ChatFailedSendsBanner *m_historyBanner = nullptr;
    QVBoxLayout *m_column = nullptr;
    QFrame *m_topLine = nullptr;
    QWidget *m_attachmentsHeader = nullptr;
    QToolButton *m_toggle = nullptr;
    ChatInputRow *m_inputRow = nullptr;

    QHash<QString, ShownBubble> m_bubbles; // by message id and occurrence
    // Bubbles exist for the newest messages and for older ones only once the
    // reader scrolls near them: the first message with a bubble, and how
    // many older ones the list holds back.
    QString m_firstBuiltId;
    qsizetype m_heldBack = 0;
    bool m_revealQueued = false;
    std::optional<ChatPanelMode> m_mode;
    bool m_pollingActive = false;
    int m_messageCount = 0;
    QString m_newestId;
    QTimer m_workingExpiry;
    QTimer m_scrollDelay;
    QPropertyAnimation m_scrollAnimation;
};

} // namespace halvo_pluggable_ui
