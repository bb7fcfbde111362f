#pragma once

#include "halvo_pluggable_ui/core/material_icons.h"

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QString>

#include <functional>
#include <optional>

class QLineEdit;
class QPushButton;
class QToolButton;
class QWidget;

namespace halvo_pluggable_ui {

// The Material icon font at a pixel size (loaded from the program's
// resources on first use).
QFont materialIconFont(int pixelSize);
QString materialIconText(MaterialIcon icon);
// The glyph painted into an icon; a null colour takes the palette's text colour.
QIcon materialQIcon(MaterialIcon icon, const QColor &color = {}, int size = 24);
// The same glyph in an ink that stays whatever the theme (a view that keeps
// its own look, see keepOwnLook).
QIcon materialQIconInFixedInk(MaterialIcon icon, const QColor &color, int size = 24);
// Gives the ink of every such icon alive the colour `recolor` answers for it
// (nothing: it keeps its own); a change of theme does so.
void recolorMaterialIcons(const std::function<std::optional<QColor>(const QColor &)> &recolor);

// A flat button with an icon of `size` pixels; the tooltip names it for
// assistive technology too.
QToolButton *makeIconButton(const QString &objectName, MaterialIcon icon, const QString &tooltip,
                            const QColor &color, int size, QWidget *parent);

// A pill-shaped push button with an 18-pixel icon: filled with the primary
// colour, or outlined with the text in the primary colour.
QPushButton *makeFilledButton(const QString &objectName, MaterialIcon icon, const QString &text, QWidget *parent);
QPushButton *makeOutlinedButton(const QString &objectName, MaterialIcon icon, const QString &text, QWidget *parent);

// A filter field of a toolbar: the hint, a clear button and a muted icon in
// front.
QLineEdit *makeFilterField(const QString &objectName, const QString &hint, MaterialIcon icon, QWidget *parent);

} // namespace halvo_pluggable_ui
