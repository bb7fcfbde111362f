/*
 * Builds the widgets shared by the settings, account and font screens. Each function creates one
 * finished piece, takes its colours from the shell's scheme where the caller gives none, and hands
 * it back for the caller to place and wire up. No state is kept between calls, so a widget keeps
 * the colours that held when it was made.
 */
#include "halvo_ai_kavra_app/settings/views/settings_widgets.h"

#include "halvo_pluggable_ui/views/chat/bubble_style.h"
#include "halvo_pluggable_ui/views/kit/color_scheme.h"
#include "halvo_pluggable_ui/views/kit/readable_measure.h"
#include "halvo_pluggable_ui/views/kit/css_color.h"
#include "halvo_pluggable_ui/views/kit/icon.h"
#include "halvo_pluggable_ui/views/kit/list_widgets.h"
#include "halvo_pluggable_ui/views/shell/shell_style.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QScrollArea>
#include <QVBoxLayout>

namespace halvo_ai_kavra_app {

using namespace halvo_pluggable_ui;

QVBoxLayout *addSettingsScrollColumn(QWidget *page, int margin)
{
    auto *scroll = new QScrollArea(page);
    // With a resizable widget the scroll area lays the content out anew as callers add rows to the
    // returned column.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // The column keeps a readable width on a wide window, centred.
    auto *body = new QWidget;
    body->setObjectName(u"settingsBody"_qs);
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(margin, margin, margin, margin);
    column->setSpacing(8);
    scroll->setWidget(halvo_pluggable_ui::readableMeasure(body));
    page->layout()->addWidget(scroll);
    return column;
}

QLabel *settingsHeading(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    // Scaled from the label's own font, so the heading follows the application font: 10 pt becomes
    // 12.5 pt.
    font.setPointSizeF(font.pointSizeF() * 1.25);
    font.setWeight(QFont::DemiBold);
    label->setFont(font);
    label->setContentsMargins(0, 8, 0, 2);
    return label;
}

QLabel *settingsCaps(const QString &text, QWidget *parent)
{
    // Size and outline colour come from settingsNote(); the font is read back from the label below
    // so that its reduced size is kept.
    auto *label = settingsNote(text.toUpper(), parent);
    label->setWordWrap(false);
    QFont font = label->font();
    font.setWeight(QFont::DemiBold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1.0);
    label->setFont(font);
    label->setContentsMargins(4, 8, 0, 0);
    return label;
}

QLabel *settingsNote(const QString &text, QWidget *parent, QColor color)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * 0.9);
    label->setFont(font);
    setTextColor(label, color.isValid() ? color : shellScheme().outline);
    return label;
}

// Only builds the row; the caller connects the click. The accessible name is the title alone,
// without the subtitle.
ListTile *settingsNavRow(MaterialIcon icon, const QString &title, const QString &subtitle, QWidget *parent)
{
    const ColorScheme &s = shellScheme();
    auto *tile = new ListTile(parent);
    tile->setLeading(settingsIcon(icon, s.onSurfaceVariant, 22, tile));
    tile->setTitle(title, tile->font());
    QFont small = tile->font();
    small.setPointSizeF(small.pointSizeF() * 0.9);
    tile->setSubtitle(subtitle, small, s.onSurfaceVariant);
    tile->addTrailing(settingsIcon(MaterialIcon("chevron_right"), s.outline, 22, tile));
    tile->setAccessibleName(title);
    return tile;
}

QFrame *settingsCard(QWidget *parent, QVBoxLayout **column)
{
    auto *card = new QFrame(parent);
    card->setObjectName(u"settingsCard"_qs);
    // The selector names the object, so frames placed inside the card do not pick up its
    // background and rounding.
    card->setStyleSheet(u"QFrame#settingsCard { background: %1; border-radius: 12px; }"_qs.arg(
        cssColor(shellScheme().surfaceContainerLow)));
    auto *inner = new QVBoxLayout(card);
    inner->setContentsMargins(12, 10, 12, 10);
    // `column` may be null; the card has its layout either way.
    if (column)
        *column = inner;
    return card;
}

QLabel *settingsIcon(MaterialIcon icon, const QColor &color, int size, QWidget *parent)
{
    // The icon is a character of the icon font, so this text and the font set below belong
    // together.
    auto *label = new QLabel(materialIconText(icon), parent);
    label->setFont(materialIconFont(size));
    setTextColor(label, color);
    return label;
}

} // namespace halvo_ai_kavra_app
