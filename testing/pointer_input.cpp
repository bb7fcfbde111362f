/*
 * Builds mouse and wheel events and sends them to the widget's top-level window, so that Qt itself
 * picks the receiver. Clicks pass through sendButton and wheel turns through scrollOver; both map
 * the point to window and screen coordinates and end in deliverToWindow. Delivery is synchronous:
 * the handlers have run when a call returns.
 */
#include "testing/pointer_input.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QSpontaneKeyEvent>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>

namespace testing {

namespace {

void deliverToWindow(QWidget *widget, QEvent *event)
{
    QSpontaneKeyEvent::setSpontaneous(event);
    // The window must have been created natively before: windowHandle() is null until then.
    QCoreApplication::instance()->notify(widget->window()->windowHandle(), event);
}

void sendButton(QWidget *widget, QEvent::Type type, QPoint local, unsigned long timeMs)
{
    const QPointF inWindow = widget->mapTo(widget->window(), QPointF(local));
    const QPointF global = widget->mapToGlobal(QPointF(local));
    // The buttons are the state after the event, so a release no longer lists the left one.
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent mouse(type, inWindow, inWindow, global, Qt::LeftButton, held, Qt::NoModifier);
    mouse.setTimestamp(timeMs);
    deliverToWindow(widget, &mouse);
}

} // namespace

void turnWheelOver(QWidget *widget, QPoint local, int steps)
{
    // Two steps towards the user (-2) give an angle of -240.
    scrollOver(widget, local, QPoint(0, 120 * steps));
}

void scrollOver(QWidget *widget, QPoint local, QPoint angleDelta, QPoint pixelDelta)
{
    const QPointF inWindow = widget->mapTo(widget->window(), QPointF(local));
    const QPointF global = widget->mapToGlobal(QPointF(local));
    QWheelEvent wheel(inWindow, global, pixelDelta, angleDelta, Qt::NoButton, Qt::NoModifier,
                      pixelDelta.isNull() ? Qt::NoScrollPhase : Qt::ScrollUpdate, false);
    deliverToWindow(widget, &wheel);
}

void clickAt(QWidget *widget, QPoint local, unsigned long timeMs, bool secondOfDouble)
{
    // The press may take the widget away; its release goes to the window
    // the press went to, at the same place.
    QPointer<QWidget> window = widget->window();
    // Mapped before the press, while the widget still exists.
    const QPoint inWindow = widget->mapTo(window, local);
    sendButton(widget, secondOfDouble ? QEvent::MouseButtonDblClick : QEvent::MouseButtonPress, local, timeMs);
    if (window)
        sendButton(window, QEvent::MouseButtonRelease, inWindow, timeMs + 20);
}

} // namespace testing
