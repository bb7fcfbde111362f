#pragma once

#include "halvo_pluggable_ui/core/material_icons.h"

#include <QColor>
#include <QString>

#include <utility>

class QLabel;
class QScrollArea;
class QVBoxLayout;
class QWidget;

namespace halvo_ai_kavra_app {

// A plain, wrapping text in a colour of its own.
QLabel *tintedLabel(const QString &text, const QColor &color, QWidget *parent);
// A Material icon drawn as a label of `size` pixels.
QLabel *iconLabel(halvo_pluggable_ui::MaterialIcon icon, const QColor &color, int size, QWidget *parent);
// A frameless scroll area whose content is a column with the given margins
// (all sides `margin`, apart from `top`) and spacing.
std::pair<QScrollArea *, QVBoxLayout *> scrollingColumn(QWidget *parent, const QString &objectName, int margin,
                                                        int top, int spacing);

} // namespace halvo_ai_kavra_app
