#pragma once

#include "halvo_pluggable_ui/chat/chat_message.h"

#include <QWidget>

#include <functional>

namespace halvo_pluggable_ui {

class CollapsibleBubbleContent;

// Opens the view of a worker that a bubble names.
using OpenWorkerCallback = std::function<void(const ChatMessage &message, const QString &worker)>;

// A one-line notice marked with an eye; tappable when it names a worker
// ("target_worker") and an onOpenWorker callback is given.
class ChatAwarenessBubble : public QWidget
{
    Q_OBJECT
public:
    ChatAwarenessBubble(const ChatMessage &message, OpenWorkerCallback onOpenWorker, QWidget *parent = nullptr);

    void setMessage(const ChatMessage &message);
    bool isTappable() const { return bool(m_onOpenWorker) && !m_worker.isEmpty(); }
    // Acts as a tap on the bubble.
    void activate();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    ChatMessage m_message;
    OpenWorkerCallback m_onOpenWorker;
    QString m_worker;
    CollapsibleBubbleContent *m_text = nullptr;
    QWidget *m_chevron = nullptr;
};

} // namespace halvo_pluggable_ui
