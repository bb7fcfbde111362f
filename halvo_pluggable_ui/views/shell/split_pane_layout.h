#pragma once

#include "halvo_pluggable_ui/chat/chat_state.h"
#include "halvo_pluggable_ui/core/shell_config.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QToolButton;

namespace halvo_pluggable_ui {

class ChatNotifier;

// The bar between the content and the chat panel; dragging it sideways, or
// the arrow keys while it has the focus, move the split. Object name
// "splitDivider".
class SplitDivider : public QWidget
{
    Q_OBJECT

public:
    explicit SplitDivider(QWidget *parent = nullptr);
    bool isDragging() const { return m_dragging; }

signals:
    void dragged(qreal delta);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    bool m_dragging = false;
    qreal m_lastX = 0;
};

// Places the chat panel next to or below the plug-in's view, following the
// chat panel mode. Wide: side by side with a draggable divider (the content's
// share between the configured bounds), or the content above a strip holding
// the chat button while the chat is closed. Compact: the chat below the content,
// or covering it in full screen. A plug-in without chat panel shows its view
// alone. Widths are taken from the window ("screen") for the compact test and
// from the pane itself for the split. Object name "splitPane".
class SplitPaneLayout : public QWidget
{
    Q_OBJECT

public:
    SplitPaneLayout(QWidget *content, QWidget *chatPanel, const ChatPanelConfig &config, ChatNotifier &chat,
                    QWidget *parent = nullptr);

    void setShowsChatPanel(bool shows);
    // Whether the chat has room beside the page, asked before the first
    // build opens it: where it has none, it stays closed.
    void setChatRoom(std::function<bool()> room) { m_chatRoom = std::move(room); }
    bool showsChatPanel() const { return m_showsChatPanel; }
    qreal dividerPosition() const { return m_dividerPosition; }
    // The mode the layout currently follows.
    ChatPanelMode shownMode() const;
    bool isCompact() const;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void relayout();
    void runFirstBuildRule();
    // The least width of the chat beside the page: its input row with the
    // hint's words whole, what the panel keeps beside the row, at least
    // kChatMinWidth.
    int chatLeastWidth() const;

    QPointer<QWidget> m_content;
    QPointer<QWidget> m_chatPanel;
    ChatPanelConfig m_config;
    ChatNotifier &m_chat;
    SplitDivider *m_divider = nullptr;
    QToolButton *m_chatButton = nullptr;
    bool m_showsChatPanel = true;
    qreal m_dividerPosition;
    bool m_firstBuildDone = false;
    // The first build on a wide screen lays out as the peek until the chat
    // notifier reports its next mode.
    bool m_peekUntilNextMode = false;
    std::function<bool()> m_chatRoom;
};

} // namespace halvo_pluggable_ui
