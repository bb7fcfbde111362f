#include "halvo_pluggable_ui/views/kit/pointer_guard.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QScrollBar>
#include <QStyleHints>
#include <QTabBar>
#include <QToolButton>
#include <QPointingDevice>
#include <QTimer>
#include <QWheelEvent>
#include <QWindow>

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

// Set on a value control the user took up: clicked, reached by Tab or a
// shortcut, or worked by the keyboard. The focus that code gives (a page
// or dialog focusing its first control as it opens) is not the user's aim.
constexpr char kTakenUp[] = "halvoWheelTakenUp";

// The value control `widget` is part of (a spin box's field), if any.
QWidget *valueControlOf(QWidget *widget)
{
    for (QWidget *w = widget; w; w = w->isWindow() ? nullptr : w->parentWidget()) {
        if (takesWheelOnlyWhenFocused(w))
            return w;
    }
    return nullptr;
}

// A device that scrolls by pixels, for a sideways turn of a wheel handed
// to a tab strip as the strip takes a touchpad's.
const QPointingDevice *pixelScrollDevice()
{
    static const QPointingDevice device(u"halvo sideways wheel"_qs, 0x4856'0001, QInputDevice::DeviceType::TouchPad,
                                        QPointingDevice::PointerType::Finger,
                                        QInputDevice::Capability::Position | QInputDevice::Capability::Scroll
                                            | QInputDevice::Capability::PixelScroll,
                                        1, 0);
    return &device;
}

// How far a notch of a sideways wheel moves a tab strip.
constexpr int kStripPixelsPerNotch = 48;

// The wheel over a value control that the user has not taken up goes on
// to its parent, as if the control did not take it: Qt hands an ignored
// wheel up the widgets to what scrolls. A control that Qt would focus by
// the wheel (Qt::WheelFocus) is focused by a click or Tab only. A tab
// strip whose tabs do not all fit scrolls sideways by a touchpad's pixels
// or a sideways wheel, whatever has the focus, and never switches its tab
// by them.
class WheelGuard final : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        // Only these are looked at: every other event passes untouched (the
        // object may be one being taken apart).
        if ((type != QEvent::KeyPress && type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick
             && type != QEvent::FocusIn && type != QEvent::FocusOut && type != QEvent::Polish && type != QEvent::Wheel)
            || !watched->isWidgetType())
            return false;
        auto *widget = static_cast<QWidget *>(watched);
        switch (type) {
        case QEvent::KeyPress:
            if (event->spontaneous()) {
                const int key = static_cast<QKeyEvent *>(event)->key();
                if (key == Qt::Key_Tab || key == Qt::Key_Backtab) {
                    // The focus that Tab moves while it is delivered.
                    m_tabbing = true;
                    QMetaObject::invokeMethod(this, [this] { m_tabbing = false; }, Qt::QueuedConnection);
                } else if (QWidget *control = valueControlOf(widget)) {
                    control->setProperty(kTakenUp, true);
                }
            }
            return false;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            if (event->spontaneous()) {
                if (QWidget *control = valueControlOf(widget))
                    control->setProperty(kTakenUp, true);
            }
            return false;
        case QEvent::FocusIn:
            if (QWidget *control = valueControlOf(widget)) {
                const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
                if (reason == Qt::MouseFocusReason || reason == Qt::ShortcutFocusReason
                    || ((reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason) && m_tabbing))
                    control->setProperty(kTakenUp, true);
            }
            return false;
        case QEvent::FocusOut:
            if (QWidget *control = valueControlOf(widget)) {
                const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
                // The window or a popup took the focus for a while: it comes back.
                if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason
                    && !holdsFocus(control))
                    control->setProperty(kTakenUp, QVariant());
            }
            return false;
        case QEvent::Polish:
        case QEvent::Wheel:
            break;
        default:
            return false;
        }
        if (!takesWheelOnlyWhenFocused(widget))
            return false;
        if (widget->focusPolicy() & Qt::WheelFocus & ~Qt::StrongFocus)
            widget->setFocusPolicy(Qt::FocusPolicy(widget->focusPolicy() & ~(Qt::WheelFocus & ~Qt::StrongFocus)));
        if (type != QEvent::Wheel)
            return false;
        auto *wheel = static_cast<QWheelEvent *>(event);
        if (wheel == m_handing)
            return false;
        if (auto *tabs = qobject_cast<QTabBar *>(widget))
            return scrollStrip(tabs, wheel);
        if (holdsFocus(widget) && widget->property(kTakenUp).toBool())
            return false;
        event->ignore();
        return true;
    }

private:
    // A tab strip: sideways motion scrolls its tabs where they do not all
    // fit; the wheel turned along it switches tabs only once taken up.
    bool scrollStrip(QTabBar *tabs, QWheelEvent *wheel)
    {
        const bool upright = tabs->shape() == QTabBar::RoundedWest || tabs->shape() == QTabBar::RoundedEast
                             || tabs->shape() == QTabBar::TriangularWest || tabs->shape() == QTabBar::TriangularEast;
        const QPoint angle = wheel->angleDelta();
        const QPoint pixels = wheel->pixelDelta();
        const bool byPixels = !pixels.isNull()
                              || (wheel->pointingDevice()
                                  && wheel->pointingDevice()->capabilities().testFlag(QInputDevice::Capability::PixelScroll));
        const QPoint motion = !pixels.isNull() ? pixels : angle;
        const bool sideways = upright ? std::abs(motion.y()) > std::abs(motion.x())
                                      : std::abs(motion.x()) > std::abs(motion.y());
        if (!sideways) {
            // Along the page: a wheel switches the tabs of a strip taken up;
            // otherwise the page scrolls.
            if (!byPixels && holdsFocus(tabs) && tabs->property(kTakenUp).toBool())
                return false;
            wheel->ignore();
            return true;
        }
        // Qt's scroll buttons show where the tabs do not all fit.
        const bool overflows = std::any_of(tabs->children().cbegin(), tabs->children().cend(), [](QObject *child) {
            auto *button = qobject_cast<QToolButton *>(child);
            return button && button->objectName().startsWith(u"Scroll"_qs) && button->isVisible();
        });
        if (!overflows) {
            wheel->ignore();
            return true;
        }
        // Handed on in pixels, which the strip scrolls by (Qt's strip
        // switches its tab by a wheel without them).
        const int along = !pixels.isNull() ? (upright ? pixels.y() : pixels.x())
                                           : (upright ? angle.y() : angle.x()) * kStripPixelsPerNotch / 120;
        const QPoint delta = upright ? QPoint(0, along) : QPoint(along, 0);
        QWheelEvent handed(wheel->position(), wheel->globalPosition(), delta, delta, wheel->buttons(),
                           wheel->modifiers(), Qt::NoScrollPhase, wheel->inverted(), Qt::MouseEventSynthesizedByApplication,
                           pixelScrollDevice());
        m_handing = &handed;
        QCoreApplication::sendEvent(tabs, &handed);
        m_handing = nullptr;
        wheel->accept();
        return true;
    }

    bool m_tabbing = false;
    const QWheelEvent *m_handing = nullptr;
};

// What a press landed on: the window it went to, the widget under it
// (deepest), where that stood on the screen, how it read (its kind, name
// and words, to know it again when it is made anew in its place) and,
// where it is the inside of a list, the item there and where that stood.
struct PressTarget
{
    QPointer<QWindow> window;
    QPointer<QWidget> widget;
    QPoint inWindow;
    QRect onScreen;
    QString reading;
    QPersistentModelIndex item;
    QRect itemOnScreen;
};

QRect onScreen(const QWidget *widget)
{
    return QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size());
}

// The widgets' window that `window` shows, if any.
QWidget *widgetOf(const QWindow *window)
{
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (top->windowHandle() == window)
            return top;
    }
    return nullptr;
}

// The widget a press at `inWindow` of `top` goes to, as Qt picks it.
QWidget *widgetAt(QWidget *top, const QPoint &inWindow)
{
    if (QWidget *grabber = QWidget::mouseGrabber())
        return grabber;
    QWidget *child = top->childAt(inWindow);
    return child ? child : top;
}

QAbstractItemView *listOfInside(const QWidget *widget)
{
    auto *view = qobject_cast<QAbstractItemView *>(widget ? widget->parentWidget() : nullptr);
    return view && view->viewport() == widget ? view : nullptr;
}

QRect itemOnScreen(const QAbstractItemView *view, const QModelIndex &item)
{
    const QRect at = view->visualRect(item);
    return at.isValid() ? at.translated(view->viewport()->mapToGlobal(QPoint(0, 0))) : QRect();
}

// How a control reads: its kind, its name and the words it shows.
QString readingOf(const QWidget *widget)
{
    QStringList words{QString::fromLatin1(widget->metaObject()->className()), widget->objectName(),
                      widget->accessibleName()};
    if (auto *button = qobject_cast<const QAbstractButton *>(widget))
        words << button->text();
    if (auto *label = qobject_cast<const QLabel *>(widget))
        words << label->text();
    for (const QLabel *label : widget->findChildren<QLabel *>())
        words << label->text();
    for (const QAbstractButton *button : widget->findChildren<QAbstractButton *>())
        words << button->text();
    return words.join(u'\x1f');
}

PressTarget targetAt(QWindow *window, QWidget *top, const QPoint &inWindow)
{
    QWidget *widget = widgetAt(top, inWindow);
    PressTarget target{window, widget, inWindow, onScreen(widget), readingOf(widget), {}, {}};
    if (const QAbstractItemView *view = listOfInside(widget)) {
        target.item = view->indexAt(widget->mapFrom(top, inWindow));
        target.itemOnScreen = itemOnScreen(view, target.item);
    }
    return target;
}

bool isPress(QEvent::Type type)
{
    return type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick;
}

// A press that follows a click quickly and at its place is dropped with
// its release where the click changed what stands under the pointer: it
// went, moved or grew, another item of a list came into its place, or the
// click opened something over it (a sheet, a panel, a dialog). The second
// was meant for what the first hit, not for what came under the pointer.
// Presses are judged where the window system hands them to a window,
// before any widget sees them: a dropped press moves no focus.
class ClickThroughGuard final : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        // What the user did, not what code sends on its behalf.
        if ((!isPress(type) && type != QEvent::MouseButtonRelease) || !event->spontaneous())
            return false;
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (!watched->isWindowType())
            return false;
        auto *window = static_cast<QWindow *>(watched);
        if (type == QEvent::MouseButtonRelease) {
            if (m_dropping) {
                m_dropping = mouse->buttons() != Qt::NoButton;
                if (!m_dropping)
                    m_releasedAt = mouse->timestamp();
                mouse->accept();
                return true;
            }
            m_releasedAt = mouse->timestamp();
            // A click judged: not one a popup took.
            m_released = !m_pressed.window.isNull();
            return false;
        }
        // The second press of a double click comes as a press, then as a
        // double click at the same time and place: judged once.
        if (type == QEvent::MouseButtonDblClick && mouse->timestamp() == m_judgedAt
            && mouse->globalPosition().toPoint() == m_judgedGlobal) {
            if (m_dropping)
                mouse->accept();
            return m_dropping;
        }
        m_judgedAt = mouse->timestamp();
        m_judgedGlobal = mouse->globalPosition().toPoint();
        QWidget *top = widgetOf(window);
        // A popup takes the presses of the window while it is open, and
        // Qt's own rules for it hold.
        if (!top || QApplication::activePopupWidget()) {
            m_dropping = false;
            m_released = false;
            m_pressed = {};
            return false;
        }
        const QPoint inWindow = top->mapFromGlobal(mouse->globalPosition().toPoint());
        if (followsClick(mouse) && clickChangedWhatIsUnder(window, top)) {
            m_dropping = true;
            mouse->accept();
            return true;
        }
        m_dropping = false;
        m_released = false;
        m_pressed = targetAt(window, top, inWindow);
        m_pressedAt = mouse->globalPosition();
        return false;
    }

private:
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

    // Whether the click before changed what stands under the pointer. What
    // the click left as it was takes a press of its own: itself (a double
    // click on what stays), its neighbour (two rows clicked in turn near
    // their edge), the same control made anew in its place.
    bool clickChangedWhatIsUnder(QWindow *window, QWidget *top) const
    {
        // A dialog opened under the pointer, or the one pressed closed.
        if (window != m_pressed.window)
            return true;
        QWidget *before = m_pressed.widget;
        if (!before || !before->isVisible()) {
            // Made anew in its place: the same kind, name and words there.
            QWidget *now = widgetAt(top, m_pressed.inWindow);
            return before == now || onScreen(now) != m_pressed.onScreen || readingOf(now) != m_pressed.reading;
        }
        // Moved, or grew as a card's expansion does.
        if (onScreen(before) != m_pressed.onScreen)
            return true;
        // Something opened over the place it was pressed at.
        QWidget *atFirst = widgetAt(top, m_pressed.inWindow);
        if (atFirst != before && !before->isAncestorOf(atFirst))
            return true;
        // Another item of the list in the place pressed, or the item moved.
        if (const QAbstractItemView *view = listOfInside(before)) {
            const QModelIndex there = view->indexAt(before->mapFrom(top, m_pressed.inWindow));
            if (there != QModelIndex(m_pressed.item) || itemOnScreen(view, there) != m_pressed.itemOnScreen)
                return true;
        }
        return false;
    }

    PressTarget m_pressed;
    QPointF m_pressedAt;
    bool m_released = false;
    ulong m_releasedAt = 0;
    bool m_dropping = false;
    ulong m_judgedAt = 0;
    QPoint m_judgedGlobal;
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
