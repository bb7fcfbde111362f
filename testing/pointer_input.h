#pragma once

#include <QPoint>

class QWidget;

namespace testing {

// Input delivered as the window system delivers it: to the window under
// the point, which hands it to the widget there (with Qt's own focus by the
// wheel and propagation up the widgets), marked as the user's.

// Turns the wheel by `steps` notches (negative: towards the user, which
// scrolls down) over `local` of `widget`.
void turnWheelOver(QWidget *widget, QPoint local, int steps = -1);
// Any motion of a wheel or touchpad over `local` of `widget`: its angle
// (120 a notch; x sideways) and, from a touchpad, its pixels.
void scrollOver(QWidget *widget, QPoint local, QPoint angleDelta, QPoint pixelDelta = {});

// Presses and releases the left button at `local` of `widget`, at `timeMs`
// of the input's clock; with `secondOfDouble` the press is the second of a
// double click.
void clickAt(QWidget *widget, QPoint local, unsigned long timeMs, bool secondOfDouble = false);

} // namespace testing
