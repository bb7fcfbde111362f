#pragma once

#include "halvo_pluggable_ui/core/material_icons.h"

#include <QColor>
#include <QString>

class QLabel;
class QStackedWidget;
class QVBoxLayout;
class QWidget;

namespace halvo_pluggable_ui {
struct ColorScheme;
}

namespace halvo_ai_kavra_app {

// The pieces the pages of unsent voice notes and texts share.
const halvo_pluggable_ui::ColorScheme &voicePageScheme();
// An icon glyph of `size` pixels in `color`.
QLabel *voiceIcon(halvo_pluggable_ui::MaterialIcon icon, int size, const QColor &color, QWidget *parent);
// Small text in the outline colour.
QLabel *mutedLabel(const QString &text, QWidget *parent);
// A rounded label in `color` on the same colour at 15 % opacity.
QLabel *chip(const QString &text, const QColor &color, QWidget *parent);
// A thin line between list rows.
QWidget *divider(QWidget *parent);
// A centred icon in the primary colour, a title and a muted line below.
QWidget *emptyState(halvo_pluggable_ui::MaterialIcon icon, const QString &title, const QString &subtitle,
                    QWidget *parent);

// A page over the application: the bar with the back arrow and `title`,
// then either `empty` (index 0) or a scrolled list (index 1). The page takes
// the focus when it opens, so that the back arrow shows no focus frame.
struct ListPage
{
    QStackedWidget *stack = nullptr;
    QWidget *list = nullptr;
    QVBoxLayout *listLayout = nullptr;
};
// Takes every row out of the list (deleted later) and shows the empty state
// when `empty`, else the list.
void clearListPage(const ListPage &page, bool empty);
ListPage buildListPage(QWidget *page, const QString &title, QWidget *empty, const QString &listName, int margin,
                       int spacing);

} // namespace halvo_ai_kavra_app
