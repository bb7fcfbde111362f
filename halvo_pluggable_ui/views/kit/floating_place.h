#pragma once

#include <QList>
#include <QPoint>
#include <QRect>

class QWidget;

namespace halvo_pluggable_ui {

// Where the controls of a page are, in the coordinates of `area`: the
// visible part of every button, field, tab bar, slider and item view under
// it, and of every widget that opens something on a click (one that shows
// the pointing hand, a record's row, card or tile).
QList<QRect> controlRectsUnder(const QWidget *area);

// A place for a floating control of `preferred`'s size inside `bounds` that
// covers none of `taken`: `preferred` itself when it is free, else the free
// place nearest to it; `preferred` when no place is free.
QRect freePlaceNear(const QRect &preferred, const QRect &bounds, const QList<QRect> &taken);

} // namespace halvo_pluggable_ui
