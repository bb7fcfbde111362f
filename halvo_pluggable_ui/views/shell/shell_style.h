#pragma once

#include "halvo_pluggable_ui/core/material_icons.h"

#include <QColor>

class QLabel;
class QPainter;
class QRectF;
class QToolButton;
class QWidget;

namespace halvo_pluggable_ui {

struct ColorScheme;

// The colour scheme that matches the application's current palette.
const ColorScheme &shellScheme();

// The round, frameless look of the shell's icon buttons (app bar, rail
// toggle): a soft highlight under the pointer.
void styleShellIconButton(QToolButton *button);

// The kit's keyboard focus mark: a 2-pixel ring in the primary colour.
void paintFocusRing(QPainter &painter, const QRectF &area, qreal radius);

// A large icon glyph, centred, in the given colour.
QLabel *makeShellIcon(MaterialIcon icon, const QColor &color, int size, QWidget *parent = nullptr);

// Takes a widget out of the tree and deletes it once the current event has
// been handled: it may be the sender of the signal being handled.
void retireWidget(QWidget *widget);

} // namespace halvo_pluggable_ui
