#pragma once

#include "halvo_pluggable_ui/chat/chat_state.h"
#include "halvo_pluggable_ui/views/chat/chat_message_bubble.h"

#include <QHash>
#include <QPointer>
#include <QPropertyAnimation>
#include <QTimer>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class QHBoxLayout;
class QLabel;
class QScrollArea;
class QStackedLayout;
class QTabBar;
class QToolButton;
class QVBoxLayout;

namespace platform {
class Preferences;
}
namespace halvo_pluggable_ui {
class ChatNotifier;
class PendingRfvHeader;
} // namespace halvo_pluggable_ui

namespace halvo_ai_kavra_app {

// The chips above the chat list: "Alle", then one chip per artifact
// reference, labelled with its last piece and the whole reference as
// tooltip. Choosing a chip hands its reference on, choosing the selected one
// again (or "Alle") hands on none.
class ArtifactFilterBar final : public QWidget
{
    Q_OBJECT
public:
    using OnChange = std::function<void(std::optional<QString> reference)>;

    explicit ArtifactFilterBar(OnChange onChange, QWidget *parent = nullptr);

    void setReferences(const QStringList &references, const std::optional<QString> &selected);
    QList<QToolButton *> chips() const { return m_chips; }

private:
    QToolButton *addChip(const QString &label, const QString &tooltip, bool selected, std::optional<QString> value);

    OnChange m_onChange;
    QHBoxLayout *m_row = nullptr;
    QList<QToolButton *> m_chips;
    QStringList m_references;
    std::optional<QString> m_selected;
    bool m_built = false;
};

// The workspace's manual sync: polls the chat's session now and stays busy
// for at least 2 seconds; shown only while the chat tab is selected.
class ChatSyncButton final : public QWidget
{
    Q_OBJECT
public:
    ChatSyncButton(halvo_pluggable_ui::ChatNotifier &chat, QTabBar *tabs, QWidget *parent = nullptr);

    bool isBusy() const { return m_busy; }
    QCoro::Task<void> sync();

private:
    void setBusy(bool busy);

    QPointer<halvo_pluggable_ui::ChatNotifier> m_chat;
    QStackedLayout *m_stack = nullptr;
    bool m_busy = false;
};

// What the chat tab's bubbles are built with.
struct ChatTabServices
{
    halvo_pluggable_ui::ChatBubbleServices bubbles;
    // The device preferences that keep each session's artifact filter.
    std::shared_ptr<platform::Preferences> preferences;
};

// The chat tab: the messages of the current session with the artifact
// filter, older pages on a pull at the top, the list kept at its end when
// the operator sends or when it already was near it. While the tab is
// selected it counts as a visible chat view, which keeps the chat polled.
class ScreenAgentChatTab final : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kNearEndPx = 80;
    // Bubbles are made for the newest messages and for older ones as the
    // reader scrolls up, so long sessions open at once.
    static constexpr int kBubbleBatch = 60;

    ScreenAgentChatTab(halvo_pluggable_ui::ChatNotifier &chat, ChatTabServices services, QTabBar *tabs,
                       QWidget *parent = nullptr);
    ~ScreenAgentChatTab() override;

    const std::optional<QString> &filter() const { return m_filter; }
    void setFilter(std::optional<QString> reference);
    ArtifactFilterBar *filterBar() const { return m_filterBar; }
    QScrollArea *list() const { return m_scroll; }
    QString emptyText() const;
    bool isPolling() const { return m_polling; }
    // The bubbles in the list, top to bottom.
    QList<halvo_pluggable_ui::ChatMessageBubble *> bubbles() const;
    // Pages in older messages and keeps the shown ones where they were.
    QCoro::Task<void> loadOlder();
    bool isNearEnd() const;
    // Whether the list is on its way to its end by itself: a jump or a
    // scroll waits or runs.
    bool isMovingToEnd() const;

private:
    void refresh();
    void onTabChanged(int index);
    void setPolling(bool on);
    void restoreFilter(const QString &sessionKey);
    void followCount(const halvo_pluggable_ui::ChatState &state);
    void scrollToEndAnimated();
    void jumpToEnd();
    // To the end now, where the list is shown.
    void jumpNow();
    void revealOlderNearTop();
    halvo_pluggable_ui::ChatMessageBubble *bubbleFor(const halvo_pluggable_ui::ChatMessage &message, int occurrence);

    QPointer<halvo_pluggable_ui::ChatNotifier> m_chat;
    ChatTabServices m_services;
    QPointer<QTabBar> m_tabs;
    ArtifactFilterBar *m_filterBar = nullptr;
    QStackedLayout *m_stack = nullptr;
    QLabel *m_empty = nullptr;
    // Where the session's history could not be read: said instead of "no
    // messages".
    QLabel *m_historyFailure = nullptr;
    QScrollArea *m_scroll = nullptr;
    QVBoxLayout *m_rows = nullptr;
    QWidget *m_olderRow = nullptr;
    QStackedLayout *m_olderStack = nullptr;
    halvo_pluggable_ui::PendingRfvHeader *m_rfvHeader = nullptr;
    struct ShownBubble
    {
        halvo_pluggable_ui::ChatMessage message;
        halvo_pluggable_ui::ChatMessageBubble *bubble = nullptr;
    };
    QHash<QString, ShownBubble> m_bubbles;
    std::optional<QString> m_filter;
    std::optional<QString> m_sessionKey;
    int m_lastTab = -1;
    bool m_polling = false;
    bool m_endReached = false;
    int m_messageCount = 0;
    QString m_newestId;
    int m_window = kBubbleBatch;
    int m_heldBack = 0;
    QTimer m_scrollDelay;
    // The last jump to the end, once the bubbles have laid out.
    QTimer m_lateJump;
    QPropertyAnimation m_scrollAnimation;
};

} // namespace halvo_ai_kavra_app
