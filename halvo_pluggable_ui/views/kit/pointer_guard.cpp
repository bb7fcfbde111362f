#include "halvo_pluggable_ui/views/kit/pointer_guard.h"

#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QMouseEvent>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QScrollBar>
#include <QStyleHints>
#include <QTabBar>
#include <QWheelEvent>

namespace halvo_pluggable_ui {

bool takesWheelOnlyWhenFocused(const QWidget *widget)
{
    if (!widget)
        return false;
    // A scroll bar is what scrolls: it keeps the wheel.
    if (qobject_cast<const QScrollBar *>(widget))
        return false;
    return qobject_cast<const QComboBox *>(widget) || qobject_cast<const QAbstractSpinBox *>(widget)
           || qobject_cast<const QAbstractSlider *>(widget) || qobject_cast<const QTabBar *>(widget);
}

namespace {

bool holdsFocus(const QWidget *widget)
{
    const QWidget *focus = QApplication::focusWidget();
    return focus && (focus == widget || widget->isAncestorOf(focus) || widget->hasFocus());
}

// The wheel over a value control that has not the focus goes on to its
// parent, as if the control did not take it: Qt hands an ignored wheel up
// the widgets to what scrolls. A control that Qt would focus by the wheel
// (Qt::WheelFocus) is focused by a click or Tab only.
class WheelGuard final : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        if ((type != QEvent::Wheel && type != QEvent::Polish) || !watched->isWidgetType())
            return false;
        auto *widget = static_cast<QWidget *>(watched);
        if (!takesWheelOnlyWhenFocused(widget))
            return false;
        if (widget->focusPolicy() & Qt::WheelFocus & ~Qt::StrongFocus)
            widget->setFocusPolicy(Qt::FocusPolicy(widget->focusPolicy() & ~(Qt::WheelFocus & ~Qt::StrongFocus)));
        if (type != QEvent::Wheel || holdsFocus(widget))
            return false;
        event->ignore();
        return true;
    }
};

// The widget a press lands on, where it stood on the screen, and the item
// of a list where it lands on one.
struct PressTarget
{
    QPointer<QWidget> widget;
    QRect onScreen;
    QPersistentModelIndex item;
};

QRect onScreen(const QWidget *widget)
{
    return QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size());
}

PressTarget targetOf(QWidget *widget, const QPointF &local)
{
    PressTarget target{widget, widget ? onScreen(widget) : QRect(), {}};
    if (auto *view = qobject_cast<QAbstractItemView *>(widget ? widget->parentWidget() : nullptr);
        view && view->viewport() == widget)
        target.item = view->indexAt(local.toPoint());
    return target;
}

bool isPress(QEvent::Type type)
{
    return type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick;
}

// A press that follows a click quickly and at its place, after that click
// closed or moved what it landed on, is dropped with its release where it
// lands on something else: the second was meant for what the first hit,
// not for what came under the pointer.
class ClickThroughGuard final : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        // What the user did, not what code sends on its behalf.
        if ((!isPress(type) && type != QEvent::MouseButtonRelease) || !event->spontaneous()
            || !watched->isWidgetType())
            return false;
        auto *mouse = static_cast<QMouseEvent *>(event);
        // A press goes up the widgets until one takes it, each step a copy
        // with the same time and place (in whole pixels): only the first
        // widget is judged.
        if (isSameDelivery(mouse))
            return m_dropping;
        m_lastType = type;
        m_lastTime = mouse->timestamp();
        m_lastGlobal = mouse->globalPosition();
        auto *widget = static_cast<QWidget *>(watched);
        if (type == QEvent::MouseButtonRelease) {
            if (m_dropping) {
                if (mouse->buttons() == Qt::NoButton)
                    m_releasedAt = mouse->timestamp();
                m_dropping = mouse->buttons() != Qt::NoButton;
                mouse->accept();
                return true;
            }
            m_releasedAt = mouse->timestamp();
            m_released = true;
            return false;
        }
        const PressTarget target = targetOf(widget, mouse->position());
        if (followsClick(mouse) && firstClickChangedWhatIsUnder(target)) {
            m_dropping = true;
            mouse->accept();
            return true;
        }
        m_dropping = false;
        m_released = false;
        m_pressed = target;
        m_pressedAt = mouse->globalPosition();
        return false;
    }

private:
    bool isSameDelivery(const QMouseEvent *mouse) const
    {
        return mouse->type() == m_lastType && mouse->timestamp() == m_lastTime
               && mouse->globalPosition().toPoint() == m_lastGlobal.toPoint();
    }

    // Quickly after a click's release (a double click is by its kind) and
    // within the distance of a double click of where that click went down.
    bool followsClick(const QMouseEvent *mouse) const
    {
        if (!m_released)
            return false;
        const bool quick = mouse->type() == QEvent::MouseButtonDblClick
                           || (mouse->timestamp() >= m_releasedAt
                               && mouse->timestamp() - m_releasedAt
                                      < ulong(QGuiApplication::styleHints()->mouseDoubleClickInterval()));
        const int reach = std::max(QGuiApplication::styleHints()->mouseDoubleClickDistance(),
                                   QGuiApplication::styleHints()->startDragDistance());
        return quick && (mouse->globalPosition() - m_pressedAt).manhattanLength() <= reach;
    }

    // Whether the click before closed or moved what it landed on, or put
    // another item of a list in its place, so that the press lands on
    // something the user did not aim at. A press on another widget while
    // the first stands where it stood is a click of its own.
    bool firstClickChangedWhatIsUnder(const PressTarget &target) const
    {
        QWidget *before = m_pressed.widget;
        if (!before || !before->isVisible() || onScreen(before) != m_pressed.onScreen)
            return before != target.widget || !before;
        return before == target.widget && m_pressed.item != target.item;
    }

    PressTarget m_pressed;
    QPointF m_pressedAt;
    bool m_released = false;
    ulong m_releasedAt = 0;
    bool m_dropping = false;
    QEvent::Type m_lastType = QEvent::None;
    ulong m_lastTime = 0;
    QPointF m_lastGlobal;
};

void guardPointerOfApplication()
{
    QCoreApplication *application = QCoreApplication::instance();
    application->installEventFilter(new WheelGuard(application));
    application->installEventFilter(new ClickThroughGuard(application));
}

} // namespace

// Every application this code runs in, from the moment it is made.
Q_COREAPP_STARTUP_FUNCTION(guardPointerOfApplication)

} // namespace halvo_pluggable_ui
