#pragma once

#include "halvo_pluggable_ui/core/material_icons.h"

#include <QColor>
#include <QString>

class QFrame;
class QLabel;
class QVBoxLayout;
class QWidget;

namespace halvo_pluggable_ui {
class ListTile;
}

namespace halvo_ai_kavra_app {

// The building blocks of the settings, account and font screens.

// A frameless scrolling column under `page` (whose layout must exist);
// answers the column, whose parent widget holds the rows.
QVBoxLayout *addSettingsScrollColumn(QWidget *page, int margin = 16);
// A section heading in the title style.
QLabel *settingsHeading(const QString &text, QWidget *parent);
// The small upper-case label above a card (letter spacing 1.0, semibold,
// outline colour).
QLabel *settingsCaps(const QString &text, QWidget *parent);
// A small label in `color` (the outline colour when invalid), wrapped.
QLabel *settingsNote(const QString &text, QWidget *parent, QColor color = {});
// A row with a leading icon, title, subtitle and a chevron, clickable.
halvo_pluggable_ui::ListTile *settingsNavRow(halvo_pluggable_ui::MaterialIcon icon, const QString &title,
                                             const QString &subtitle, QWidget *parent);
// A rounded card on the low surface container with a column inside.
QFrame *settingsCard(QWidget *parent, QVBoxLayout **column);
// An icon glyph in a label.
QLabel *settingsIcon(halvo_pluggable_ui::MaterialIcon icon, const QColor &color, int size, QWidget *parent);

} // namespace halvo_ai_kavra_app
