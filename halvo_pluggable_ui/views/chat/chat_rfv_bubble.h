#pragma once

#include "halvo_pluggable_ui/chat/chat_message.h"
#include "halvo_pluggable_ui/chat/rfv_question.h"

#include <QHash>
#include <QPointer>
#include <QSet>
#include <QWidget>

class QFrame;
class QVBoxLayout;

namespace halvo_pluggable_ui {

class ChatNotifier;
class FreeTextInputField;
class SubmitButton;

// A question the agents put to the operator: options and/or a free answer,
// or a small form of named fields. The answer goes to
// ChatNotifier::submitRfv; once answered the bubble shows it read-only with
// "Beantwortet". Inputs keep their values across new versions of the message.
class ChatRfvBubble : public QWidget
{
    Q_OBJECT
public:
    ChatRfvBubble(const ChatMessage &message, ChatNotifier *notifier, QWidget *parent = nullptr);

    void setMessage(const ChatMessage &message);
    const RfvQuestion &question() const { return m_question; }

private:
    void rebuild();
    QVBoxLayout *startContent(QWidget *parent);
    QWidget *buildSingle(QWidget *parent);
    QWidget *buildForm(QWidget *parent);
    QWidget *answeredFooter(QWidget *parent);
    void updateSubmit();
    void submit();

    ChatMessage m_message;
    RfvQuestion m_question;
    QPointer<ChatNotifier> m_notifier;
    QFrame *m_box = nullptr;
    QVBoxLayout *m_boxLayout = nullptr;
    QWidget *m_content = nullptr;
    SubmitButton *m_submit = nullptr;

    // What the operator has entered so far.
    QSet<int> m_selection;
    QString m_answer;
    RfvFormValues m_formValues;
};

} // namespace halvo_pluggable_ui
