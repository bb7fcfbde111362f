#pragma once

#include "halvo_base/time/clock.h"
#include "halvo_pluggable_ui/chat/chat_attachment.h"
#include "halvo_pluggable_ui/chat/chat_message.h"
#include "halvo_pluggable_ui/views/chat/chat_awareness_bubble.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QLabel;
class QVBoxLayout;

namespace platform {
class Clipboard;
}

namespace halvo_pluggable_ui {

class ChatImageLoader;
class ChatNotifier;
class CollapsibleBubbleContent;
class DeliveryReceipt;
class ElidedLabel;

// What every bubble of a chat list is built with.
struct ChatBubbleServices
{
    ChatNotifier *notifier = nullptr;        // answers and actions
    ChatImageLoader *imageLoader = nullptr;  // images and files of attachments
    std::function<void(const QString &url)> onOpenFile{};
    OpenWorkerCallback onOpenWorker{};
    platform::Clipboard *clipboard = nullptr; // the copy button
    const halvo_base::Clock *clock = nullptr; // the system clock when none
};

// One message of a chat list, drawn by its kind; itself it draws the text
// bubble: markdown folded when long, attachments, and a footer of time,
// sender, origin screen, send status, delivery mark and a copy button (the
// sender on a line of its own where it does not fit beside the time).
class ChatMessageBubble : public QWidget
{
    Q_OBJECT
public:
    ChatMessageBubble(const ChatMessage &message, ChatBubbleServices services, QWidget *parent = nullptr);

    // A newer version of the same message.
    void setMessage(const ChatMessage &message);
    // The view of the message's kind (this bubble's text body for messages).
    QWidget *kindView() const { return m_kindView; }
    QString caption() const;
    DeliveryReceipt *receipt() const { return m_receipt; }
    // The text bubble draws nothing for a blank message without attachments.
    bool isEmptyText() const { return m_emptyText; }

private:
    void build();
    void buildText();
    void updateText();
    void copyContent();

    ChatMessage m_message;
    ChatBubbleServices m_services;
    QWidget *m_kindView = nullptr;
    // Parts of the text bubble.
    QWidget *m_textRow = nullptr;
    CollapsibleBubbleContent *m_body = nullptr;
    QVBoxLayout *m_boxColumn = nullptr;
    QWidget *m_attachments = nullptr;
    QList<ChatAttachment> m_attachmentList;
    QLabel *m_time = nullptr;
    ElidedLabel *m_caption = nullptr; // sender and origin
    QString m_fullCaption;
    QWidget *m_pendingRing = nullptr;
    QWidget *m_failedIcon = nullptr;
    DeliveryReceipt *m_receipt = nullptr;
    bool m_emptyText = false;
};

} // namespace halvo_pluggable_ui
