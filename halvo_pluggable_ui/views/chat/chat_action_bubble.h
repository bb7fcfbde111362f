#pragma once

#include "halvo_pluggable_ui/chat/action_bubble_model.h"
#include "halvo_pluggable_ui/chat/chat_message.h"

#include <QPointer>
#include <QWidget>

class QVBoxLayout;

namespace halvo_pluggable_ui {

class ChatNotifier;

// An action the agents offer: one button, or one per alternative action,
// while the action is open or has failed; a ring while it runs and a check
// mark once it is done. A tap goes to ChatNotifier::triggerAction.
class ChatActionBubble : public QWidget
{
    Q_OBJECT
public:
    ChatActionBubble(const ChatMessage &message, ChatNotifier *notifier, QWidget *parent = nullptr);

    void setMessage(const ChatMessage &message);
    const ActionBubbleModel &model() const { return m_model; }

private:
    void rebuild();
    void trigger(const ActionTrigger &trigger);

    ChatMessage m_message;
    ActionBubbleModel m_model;
    QPointer<ChatNotifier> m_notifier;
    QWidget *m_content = nullptr;
    QVBoxLayout *m_boxLayout = nullptr;
};

} // namespace halvo_pluggable_ui
