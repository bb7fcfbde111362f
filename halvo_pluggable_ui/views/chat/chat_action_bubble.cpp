/*
 * Shows one offered action inside an agent bubble and passes taps on to the notifier. The avatar
 * and box are built once in the constructor, while everything inside the box is thrown away and
 * rebuilt for each new message. A rebuild first derives the model from the message's metadata,
 * then shows either a status line or the buttons. Each button builds its trigger only when it is
 * clicked, from the model and message held at that moment.
 */
#include "halvo_pluggable_ui/views/chat/chat_action_bubble.h"

#include "halvo_pluggable_ui/chat/chat_notifier.h"
#include "halvo_pluggable_ui/views/chat/bubble_style.h"
#include "halvo_pluggable_ui/views/chat/collapsible_bubble_content.h"
#include "halvo_pluggable_ui/views/kit/color_scheme.h"
#include "halvo_pluggable_ui/views/kit/markdown_view.h"
#include "halvo_pluggable_ui/views/kit/css_color.h"
#include "halvo_pluggable_ui/views/kit/icon.h"
#include "halvo_pluggable_ui/views/kit/progress_ring.h"
#include "halvo_pluggable_ui/views/kit/flow_layout.h"
#include "halvo_pluggable_ui/views/kit/plain_label.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace halvo_pluggable_ui {
namespace {

// Icons serve both the buttons and the status line. A failed action gets the refresh sign because
// its button offers another try; open and running ones share the bolt.
MaterialIcon classIcon(ActionStateClass stateClass)
{
    switch (stateClass) {
    case ActionStateClass::Done: return MaterialIcon("check_circle");
    case ActionStateClass::Failed: return MaterialIcon("refresh");
    case ActionStateClass::Running:
    case ActionStateClass::Open: break;
    }
    return MaterialIcon("bolt");
}

QColor classColor(ActionStateClass stateClass)
{
    const ColorScheme &scheme = bubbleScheme();
    return stateClass == ActionStateClass::Failed ? scheme.error : scheme.primary;
}

QPushButton *actionButton(const QString &label, ActionStateClass stateClass, QWidget *parent)
{
    const ColorScheme &scheme = bubbleScheme();
    const QColor color = classColor(stateClass);
    auto *button = new QPushButton(label, parent);
    button->setObjectName(u"actionButton"_qs);
    button->setIcon(materialQIcon(classIcon(stateClass), color, 18));
    QFont font = QApplication::font();
    font.setWeight(QFont::DemiBold);
    button->setFont(font);
    button->setStyleSheet(u"QPushButton#actionButton { color: %1; background-color: %2; border: 1px solid %3;"
                          " border-radius: 8px; padding: 4px 8px; }"_qs.arg(cssColor(color), cssColor(scheme.surface),
                                                                             cssColor(withAlpha(color, 0.4))));
    return button;
}

} // namespace

// The box layout has to exist before the first rebuild, which hangs its content into it.
ChatActionBubble::ChatActionBubble(const ChatMessage &message, ChatNotifier *notifier, QWidget *parent)
    : QWidget(parent)
    , m_message(message)
    , m_notifier(notifier)
{
    setObjectName(u"actionBubble"_qs);
    const ColorScheme &scheme = bubbleScheme();
    QFrame *box = makeAgentBubbleRow(this, MaterialIcon("bolt"), scheme.primaryContainer, scheme.onPrimaryContainer,
                                     scheme.surfaceContainerHighest, {});
    m_boxLayout = new QVBoxLayout(box);
    m_boxLayout->setContentsMargins(12, 10, 12, 10);
    rebuild();
}

// Takes over a newer state of the message, for example from open to running, without replacing the
// bubble widget itself.
void ChatActionBubble::setMessage(const ChatMessage &message)
{
    m_message = message;
    rebuild();
}

void ChatActionBubble::rebuild()
{
    m_model = ActionBubbleModel::fromMetadata(metadataOf(m_message));
    // The old content may hold the button whose tap led here.
    if (m_content) {
        // Deletion waits for the event loop, so the old content is hidden at once; otherwise it
        // would stand above the new content until then.
        m_content->hide();
        m_content->deleteLater();
    }
    m_content = new QWidget(m_boxLayout->parentWidget());
    m_boxLayout->addWidget(m_content);
    auto *column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    const ColorScheme &scheme = bubbleScheme();

    const QString text = m_message.content.trimmed();
    // The message text appears only beside listed entries. Without entries the model's label alone
    // speaks for the action. Trimming serves just this test for blank text; the content is passed
    // on as it came.
    if (!m_model.entries.isEmpty() && !text.isEmpty()) {
        column->addWidget(new CollapsibleBubbleContent(
            m_message.content,
            [color = scheme.onSurface](QWidget *parent, const QString &shown) -> QWidget * {
                // The colour is captured by value, so the function can be called after this method
                // has returned.
                return makeBubbleMarkdown(shown, color, QApplication::font(), false, parent);
            },
            scheme.primary, m_content));
    }

    // With nothing to tap, a ring or icon and the label form the whole status line, and the early
    // return leaves out the button area.
    if (!m_model.offersButtons()) {
        auto *status = new QHBoxLayout;
        status->setSpacing(10);
        if (m_model.stateClass == ActionStateClass::Running) {
            auto *ring = new ProgressRing(18, 2.0, m_content);
            ring->setColor(scheme.primary);
            status->addWidget(ring);
        } else {
            status->addWidget(makeIconLabel(classIcon(m_model.stateClass), classColor(m_model.stateClass), 20, m_content));
        }
        auto *label = new PlainLabel(m_model.label, m_content);
        label->setObjectName(u"actionStatus"_qs);
        QFont font = QApplication::font();
        font.setWeight(QFont::Medium);
        label->setFont(font);
        status->addWidget(label, 1);
        column->addLayout(status);
        return;
    }

    // Alternative actions wrap onto further lines in a narrow column.
    auto *buttonArea = new QWidget(m_content);
    buttonArea->setObjectName(u"actionButtons"_qs);
    auto *buttons = new FlowLayout(buttonArea, 8, 8);
    // Without entries there is a single button that carries the model's own label and trigger.
    if (m_model.entries.isEmpty()) {
        auto *button = actionButton(m_model.label, m_model.stateClass, m_content);
        connect(button, &QPushButton::clicked, this, [this] { trigger(m_model.trigger(m_message.id, this)); });
        buttons->addWidget(button);
    } else {
        for (const ActionEntry &entry : m_model.entries) {
            auto *button = actionButton(entry.label, m_model.stateClass, m_content);
            // The entry is copied into the handler, because the loop's reference points into the
            // model's list, which the next rebuild replaces. The message id is read at the click.
            connect(button, &QPushButton::clicked, this, [this, entry] { trigger(m_model.triggerFor(entry, m_message.id, this)); });
            buttons->addWidget(button);
        }
    }
    column->addWidget(buttonArea);
}

// The notifier is held by a guarded pointer, so a tap after it has been destroyed does nothing.
void ChatActionBubble::trigger(const ActionTrigger &trigger)
{
    if (m_notifier)
        m_notifier->triggerAction(trigger);
}

} // namespace halvo_pluggable_ui
