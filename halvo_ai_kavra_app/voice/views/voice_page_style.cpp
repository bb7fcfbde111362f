/*
 * Small building blocks for pages made of a title bar and a scrolled list, all painted from one
 * colour scheme. A caller builds the page once with buildListPage, keeps the returned ListPage,
 * and on each reload calls clearListPage before adding new rows to its listLayout. Colours are
 * written into the widgets when they are built, so widgets that already exist do not follow a
 * later change of scheme.
 */
#include "halvo_ai_kavra_app/voice/views/voice_page_style.h"

#include "halvo_pluggable_ui/views/kit/color_scheme.h"
#include "halvo_pluggable_ui/views/kit/icon.h"
#include "halvo_pluggable_ui/views/kit/theme.h"

#include "halvo_pluggable_ui/views/kit/page_bar.h"

#include <QFrame>
#include <QLabel>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace halvo_ai_kavra_app {

const halvo_pluggable_ui::ColorScheme &voicePageScheme()
{
    return halvo_pluggable_ui::colorSchemeFor(halvo_pluggable_ui::preferredThemeMode());
}

QLabel *voiceIcon(halvo_pluggable_ui::MaterialIcon icon, int size, const QColor &color, QWidget *parent)
{
    // The glyph is ordinary label text, so it takes its shape from the icon font set next and its
    // colour from the palette's WindowText role.
    auto *label = new QLabel(halvo_pluggable_ui::materialIconText(icon), parent);
    label->setFont(halvo_pluggable_ui::materialIconFont(size));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

QLabel *mutedLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    // Without this QLabel guesses the format, and text that happens to contain tags would be drawn
    // as markup.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    QFont font = label->font();
    font.setPixelSize(12);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, voicePageScheme().outline);
    label->setPalette(palette);
    return label;
}

QLabel *chip(const QString &text, const QColor &color, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(u"stateChip"_qs);
    // name() writes #rrggbb without alpha, so the see-through background needs its own rgba() with
    // the channels listed one by one.
    QColor background = color;
    background.setAlphaF(0.15);
    label->setStyleSheet(u"QLabel#stateChip { color: %1; background-color: rgba(%2, %3, %4, %5); "
                         "border-radius: 8px; padding: 2px 8px; font-size: 12px; }"_qs.arg(color.name())
                             .arg(background.red())
                             .arg(background.green())
                             .arg(background.blue())
                             .arg(background.alphaF()));
    return label;
}

QWidget *divider(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFixedHeight(1);
    line->setStyleSheet(u"background-color: %1;"_qs.arg(voicePageScheme().outlineVariant.name()));
    return line;
}

QWidget *emptyState(halvo_pluggable_ui::MaterialIcon icon, const QString &title, const QString &subtitle,
                    QWidget *parent)
{
    auto *page = new QWidget(parent);
    page->setObjectName(u"emptyState"_qs);
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(32, 32, 32, 32);
    // Equal stretches above and below the content keep it in the vertical middle of the page.
    column->addStretch(1);
    auto *mark = new QLabel(page);
    mark->setPixmap(halvo_pluggable_ui::materialQIcon(icon, voicePageScheme().primary, 56).pixmap(56, 56));
    mark->setAlignment(Qt::AlignCenter);
    column->addWidget(mark);
    auto *heading = new QLabel(title, page);
    heading->setAlignment(Qt::AlignCenter);
    heading->setWordWrap(true);
    QFont font = heading->font();
    font.setPixelSize(16);
    heading->setFont(font);
    column->addWidget(heading);
    // An empty subtitle adds no label, so no blank line pushes the icon and title off centre.
    if (!subtitle.isEmpty()) {
        QLabel *line = mutedLabel(subtitle, page);
        line->setAlignment(Qt::AlignCenter);
        column->addWidget(line);
    }
    column->addStretch(1);
    return page;
}

void clearListPage(const ListPage &page, bool empty)
{
    // takeAt hands the layout item to the caller, and deleting the item leaves its widget alive,
    // so the two are released separately. Spacers have no widget and lose only their item. Widgets
    // go through deleteLater because the call may come from a signal of one of the rows.
    while (QLayoutItem *item = page.listLayout->takeAt(0)) {
        if (QWidget *widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    // The indexes rest on the order in which buildListPage fills the stack: the empty state first,
    // the scrolled list second.
    page.stack->setCurrentIndex(empty ? 0 : 1);
}

// Expects a page without a layout and a non-null empty widget, which passes to the stack. The new
// stack shows index 0, the empty state, until clearListPage is called with false.
ListPage buildListPage(QWidget *page, const QString &title, QWidget *empty, const QString &listName, int margin,
                       int spacing)
{
    page->setAutoFillBackground(true);
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *bar = new halvo_pluggable_ui::PageBar(title, page);
    QObject::connect(bar, &halvo_pluggable_ui::PageBar::backRequested, page, [page] { halvo_pluggable_ui::popPage(page); });
    column->addWidget(bar);

    ListPage parts;
    parts.stack = new QStackedWidget(page);
    empty->setParent(parts.stack);
    parts.stack->addWidget(empty);
    auto *scroll = new QScrollArea(page);
    scroll->setObjectName(listName);
    // Lets the list take the width of the viewport, so rows with word wrap break at the visible
    // edge.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    parts.list = new QWidget(scroll);
    parts.listLayout = new QVBoxLayout(parts.list);
    parts.listLayout->setContentsMargins(margin, margin, margin, margin);
    parts.listLayout->setSpacing(spacing);
    scroll->setWidget(parts.list);
    parts.stack->addWidget(scroll);
    column->addWidget(parts.stack, 1);
    page->setFocusPolicy(Qt::StrongFocus);
    page->setFocus();
    return parts;
}

} // namespace halvo_ai_kavra_app
