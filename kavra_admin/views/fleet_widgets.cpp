/*
 * Builds the small labels, lines and fonts that the fleet screens share, and the header bar above
 * them. Colours come from the current bubble scheme when a widget is built. Labels made here show
 * their text as plain text, so a name containing "<b>" appears literally instead of being read as
 * markup.
 */
#include "kavra_admin/views/fleet_widgets.h"

#include "halvo_pluggable_ui/views/chat/bubble_style.h"
#include "halvo_pluggable_ui/views/kit/color_scheme.h"
#include "halvo_pluggable_ui/views/kit/icon.h"
#include "halvo_pluggable_ui/views/kit/plain_label.h"
#include "halvo_pluggable_ui/views/kit/progress_ring.h"
#include "halvo_pluggable_ui/views/shell/pluggable_app.h"
#include "halvo_pluggable_ui/views/shell/shell_style.h"
#include "kavra_admin/views/tmux_view_helpers.h"

#include <QApplication>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace kavra_admin {

using namespace halvo_pluggable_ui;

// Looked up at each call instead of being held in a constant, so a caller gets what the scheme
// holds at that moment.
QColor FleetColors::red()
{
    return bubbleScheme().error;
}

QColor FleetColors::grey()
{
    return bubbleScheme().outline;
}

QFrame *fleetDivider(Qt::Orientation orientation, QWidget *parent)
{
    auto *line = new QFrame(parent);
    if (orientation == Qt::Horizontal)
        line->setFixedHeight(1);
    else
        line->setFixedWidth(1);
    fillBackground(line, bubbleScheme().outlineVariant);
    return line;
}

// pixelSize is the absolute size, not a reduction: 12 gives 12-pixel text whatever size the
// application font has. An invalid colour leaves the palette's text colour in place.
QLabel *fleetSmallLabel(const QString &text, int pixelSize, const QColor &color, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    QFont font = QApplication::font();
    font.setPixelSize(pixelSize);
    label->setFont(font);
    if (color.isValid())
        setTextColor(label, color);
    return label;
}

QFont fleetMonospaceFont(int pixelSize)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // The system's fixed font stays as the second choice; its family is read before setFamilies()
    // replaces the list.
    font.setFamilies({u"monospace"_qs, font.family()});
    font.setStyleHint(QFont::Monospace);
    font.setPixelSize(pixelSize);
    return font;
}

QLabel *fleetHeading(const QString &text, int pixelSize, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    font.setWeight(QFont::DemiBold);
    label->setFont(font);
    return label;
}

QLabel *fleetBodyText(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

FleetHeader::FleetHeader(const QString &labelName, QWidget *parent)
    : QWidget(parent)
{
    m_row = new QHBoxLayout(this);
    m_row->setContentsMargins(16, 4, 8, 4);
    m_row->setSpacing(6);
    m_label = fleetSmallLabel({}, 12, bubbleScheme().outline, this);
    m_label->setObjectName(labelName);
    m_row->addWidget(m_label);
    m_row->addStretch(1);
}

// Controls are appended after the stretch, so they stand from left to right in the order of the
// calls.
void FleetHeader::addControl(QWidget *widget)
{
    widget->setParent(this);
    m_row->addWidget(widget);
}


} // namespace kavra_admin
