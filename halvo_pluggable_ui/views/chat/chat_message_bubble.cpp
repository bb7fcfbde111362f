#include "halvo_pluggable_ui/views/chat/chat_message_bubble.h"

#include "halvo_pluggable_ui/chat/bubble_text.h"
#include "halvo_pluggable_ui/views/chat/bubble_style.h"
#include "halvo_pluggable_ui/views/chat/chat_action_bubble.h"
#include "halvo_pluggable_ui/views/chat/chat_attachment_views.h"
#include "halvo_pluggable_ui/views/chat/chat_rfv_bubble.h"
#include "halvo_pluggable_ui/views/chat/chat_working_bubble.h"
#include "halvo_pluggable_ui/views/chat/collapsible_bubble_content.h"
#include "halvo_pluggable_ui/views/chat/delivery_receipt.h"
#include "halvo_pluggable_ui/views/kit/color_scheme.h"
#include "halvo_pluggable_ui/views/kit/icon.h"
#include "halvo_pluggable_ui/views/kit/markdown_view.h"
#include "halvo_pluggable_ui/views/kit/progress_ring.h"
#include "halvo_pluggable_ui/views/kit/plain_label.h"
#include "halvo_pluggable_ui/views/kit/message_bar.h"
#include "platform/interfaces/clipboard.h"

#include <QApplication>
#include <QClipboard>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace halvo_pluggable_ui {

ChatMessageBubble::ChatMessageBubble(const ChatMessage &message, ChatBubbleServices services, QWidget *parent)
    : QWidget(parent)
    , m_message(message)
    , m_services(std::move(services))
{
    setObjectName(u"messageBubble"_qs);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    build();
}

void ChatMessageBubble::build()
{
    const halvo_base::Clock &clock = m_services.clock ? *m_services.clock : halvo_base::SystemClock::instance();
    const Json metadata = metadataOf(m_message);
    switch (m_message.kind) {
    case ChatBubbleKind::working:
        m_kindView = new ChatWorkingBubble(m_message.content, m_message.timestamp, metadata, clock, this);
        break;
    case ChatBubbleKind::rfv:
        m_kindView = new ChatRfvBubble(m_message, m_services.notifier, this);
        break;
    case ChatBubbleKind::action:
        m_kindView = new ChatActionBubble(m_message, m_services.notifier, this);
        break;
    case ChatBubbleKind::awareness:
        m_kindView = new ChatAwarenessBubble(m_message, m_services.onOpenWorker, this);
        break;
    case ChatBubbleKind::message:
        buildText();
        return;
    }
    layout()->addWidget(m_kindView);
}

void ChatMessageBubble::setMessage(const ChatMessage &message)
{
    const bool sameKind = message.kind == m_message.kind;
    m_message = message;
    if (!sameKind) {
        delete m_kindView;
        m_kindView = nullptr;
        m_textRow = nullptr;
        m_body = nullptr;
        m_attachments = nullptr;
        m_receipt = nullptr;
        build();
        return;
    }
    switch (m_message.kind) {
    case ChatBubbleKind::working:
        static_cast<ChatWorkingBubble *>(m_kindView)->setWorking(message.content, message.timestamp,
                                                                 metadataOf(message));
        break;
    case ChatBubbleKind::rfv: static_cast<ChatRfvBubble *>(m_kindView)->setMessage(message); break;
    case ChatBubbleKind::action: static_cast<ChatActionBubble *>(m_kindView)->setMessage(message); break;
    case ChatBubbleKind::awareness: static_cast<ChatAwarenessBubble *>(m_kindView)->setMessage(message); break;
    case ChatBubbleKind::message: updateText(); break;
    }
}

void ChatMessageBubble::buildText()
{
    const ColorScheme &scheme = bubbleScheme();
    const bool user = m_message.isUser;
    const QColor ink = user ? scheme.onPrimaryContainer : scheme.onSurface;

    m_textRow = new QWidget(this);
    m_kindView = m_textRow;
    layout()->addWidget(m_textRow);
    auto *row = new QHBoxLayout(m_textRow);
    row->setContentsMargins(0, 0, 0, 16);
    row->setSpacing(8);
    auto *avatar = user ? makeAvatar(MaterialIcon("person"), scheme.primaryContainer, scheme.onPrimaryContainer, m_textRow)
                        : makeAvatar(MaterialIcon("smart_toy"), scheme.secondaryContainer, scheme.onSecondaryContainer,
                                     m_textRow);
    auto *box = makeBubbleBox(user ? scheme.primaryContainer : scheme.surfaceContainerHighest, {}, 12, m_textRow);
    if (user) {
        row->addStretch(1);
        row->addWidget(box, 0);
        row->addWidget(avatar, 0, Qt::AlignTop);
    } else {
        row->addWidget(avatar, 0, Qt::AlignTop);
        row->addWidget(box, 0);
        row->addStretch(1);
    }

    m_boxColumn = new QVBoxLayout(box);
    m_boxColumn->setContentsMargins(12, 10, 12, 8);
    m_boxColumn->setSpacing(6);
    m_body = new CollapsibleBubbleContent(
        m_message.content,
        [ink](QWidget *parent, const QString &text) -> QWidget * {
            return makeBubbleMarkdown(text, ink, QApplication::font(), true, parent);
        },
        user ? scheme.onPrimaryContainer : scheme.primary, box);
    m_body->setObjectName(u"messageText"_qs);
    m_boxColumn->addWidget(m_body);

    auto *footer = new QHBoxLayout;
    footer->setSpacing(6);
    // Time, sender and origin give way to the bubble's width, cut with "…"
    // (the whole as tooltip), so that a bubble is never wider than the list.
    m_caption = new ElidedLabel(box);
    m_caption->setObjectName(u"caption"_qs);
    m_caption->setFont(smallBodyFont());
    m_caption->setStyleSheet(u"color: rgba(%1,%2,%3,0.6);"_qs.arg(ink.red()).arg(ink.green()).arg(ink.blue()));
    footer->addWidget(m_caption);
    auto *ring = new ProgressRing(12, 1.5, box);
    ring->setObjectName(u"pendingRing"_qs);
    m_pendingRing = ring;
    footer->addWidget(ring);
    m_failedIcon = makeIconLabel(MaterialIcon("error_outline"), scheme.error, 14, box);
    m_failedIcon->setObjectName(u"failedIcon"_qs);
    footer->addWidget(m_failedIcon);
    if (user) {
        const halvo_base::Clock &clock = m_services.clock ? *m_services.clock : halvo_base::SystemClock::instance();
        m_receipt = new DeliveryReceipt(m_message.timestamp, m_message.deliveredAt, clock, box);
        footer->addWidget(m_receipt);
    }
    auto *copy = new QToolButton(box);
    copy->setObjectName(u"copyMessage"_qs);
    copy->setToolTip(u"Kopieren"_qs);
    copy->setAccessibleName(u"Kopieren"_qs);
    copy->setAutoRaise(true);
    copy->setIcon(materialQIcon(MaterialIcon("content_copy"), withAlpha(ink, 0.6), 14));
    connect(copy, &QToolButton::clicked, this, &ChatMessageBubble::copyContent);
    footer->addWidget(copy);
    footer->addStretch(1);
    m_boxColumn->addLayout(footer);
    updateText();
}

void ChatMessageBubble::updateText()
{
    const Json metadata = metadataOf(m_message);
    const QList<ChatAttachment> attachments = attachmentsFromMetadata(metadata);
    m_emptyText = m_message.content.trimmed().isEmpty() && attachments.isEmpty();
    m_textRow->setVisible(!m_emptyText);

    m_body->setText(m_message.content);
    m_body->setVisible(!m_message.content.trimmed().isEmpty());
    if (attachments != m_attachmentList || (!m_attachments && !attachments.isEmpty())) {
        delete m_attachments;
        m_attachments = nullptr;
        m_attachmentList = attachments;
        if (!attachments.isEmpty()) {
            m_attachments = new ChatBubbleAttachments(attachments, m_services.imageLoader, m_services.onOpenFile,
                                                      m_body->parentWidget());
            m_boxColumn->insertWidget(1, m_attachments);
        }
    }

    const QString origin = m_message.isUser ? originLabelFor(contextOf(m_message)) : QString();
    m_caption->setFullText(bubbleCaption(m_message.timestamp, senderLabel(m_message.isUser, metadata), origin));
    m_pendingRing->setVisible(m_message.status == MessageStatus::pending);
    m_failedIcon->setVisible(m_message.status == MessageStatus::failed);
    if (m_receipt) {
        m_receipt->setVisible(m_message.status != MessageStatus::failed);
        m_receipt->setDeliveredAt(m_message.deliveredAt);
    }
}

QString ChatMessageBubble::caption() const
{
    return m_caption ? m_caption->fullText() : QString();
}

void ChatMessageBubble::copyContent()
{
    if (m_services.clipboard)
        m_services.clipboard->setText(m_message.content);
    else
        QApplication::clipboard()->setText(m_message.content);
    MessageBar::show(this, u"In Zwischenablage kopiert"_qs, std::chrono::seconds(1));
}

} // namespace halvo_pluggable_ui
