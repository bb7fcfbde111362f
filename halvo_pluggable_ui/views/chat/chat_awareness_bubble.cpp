/*
 * Builds the notice's row once in the constructor and leaves all that depends on the message to
 * setMessage, which can run again when the message changes. The worker name read there decides,
 * through isTappable, whether the chevron shows, which cursor appears and whether activate calls
 * back.
 */
#include "halvo_pluggable_ui/views/chat/chat_awareness_bubble.h"

#include "halvo_pluggable_ui/views/chat/bubble_style.h"
#include "halvo_pluggable_ui/views/chat/collapsible_bubble_content.h"
#include "halvo_pluggable_ui/views/kit/color_scheme.h"
#include "halvo_pluggable_ui/views/kit/markdown_view.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>

namespace halvo_pluggable_ui {

ChatAwarenessBubble::ChatAwarenessBubble(const ChatMessage &message, OpenWorkerCallback onOpenWorker,
                                         QWidget *parent)
    : QWidget(parent)
    , m_message(message)
    , m_onOpenWorker(std::move(onOpenWorker))
{
    setObjectName(u"awarenessBubble"_qs);
    const ColorScheme &scheme = bubbleScheme();
    auto *outer = new QHBoxLayout(this);
    // Keeps 12 pixels free below the box, outside its background.
    outer->setContentsMargins(0, 0, 0, 12);
    auto *box = makeBubbleBox(withAlpha(scheme.surfaceContainerHigh, 0.6), withAlpha(scheme.outlineVariant, 0.5), 10,
                              this);
    outer->addWidget(box, 1);
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(10, 6, 10, 6);
    row->setSpacing(8);
    row->addWidget(makeIconLabel(MaterialIcon("visibility"), scheme.outline, 14, box), 0, Qt::AlignTop);
    m_text = new CollapsibleBubbleContent(
        message.content,
        [color = scheme.onSurfaceVariant](QWidget *parent, const QString &text) -> QWidget * {
            return makeBubbleMarkdown(text, color, smallBodyFont(), false, parent);
        },
        scheme.primary, box);
    row->addWidget(m_text, 1);
    m_chevron = makeIconLabel(MaterialIcon("chevron_right"), scheme.onSurfaceVariant, 14, box);
    row->addWidget(m_chevron, 0, Qt::AlignVCenter);
    // Must come last: it uses m_text and m_chevron, and gives the worker, chevron and cursor their
    // first state.
    setMessage(message);
}

void ChatAwarenessBubble::setMessage(const ChatMessage &message)
{
    m_message = message;
    // Trimmed, so a name of only spaces counts as none. Set before the isTappable calls below,
    // which read it.
    m_worker = halvo_base::readString(metadataOf(message), "target_worker").trimmed();
    m_text->setText(message.content);
    m_chevron->setVisible(isTappable());
    setCursor(isTappable() ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void ChatAwarenessBubble::activate()
{
    // Calling an empty std::function would throw, so a missing callback ends here too.
    if (isTappable())
        m_onOpenWorker(m_message, m_worker);
}

void ChatAwarenessBubble::mouseReleaseEvent(QMouseEvent *event)
{
    // Clicks share activate's check with calls from code.
    if (event->button() == Qt::LeftButton)
        activate();
    QWidget::mouseReleaseEvent(event);
}

} // namespace halvo_pluggable_ui
