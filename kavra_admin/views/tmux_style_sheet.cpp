/*
 * Lets the user try out a font size and two colours on a sample line and hands the result over
 * only on save. Each control writes one field of m_style and then calls refresh, which derives the
 * preview, the size figure and the swatch marks from it, so the choice is kept in one place. The
 * two save buttons emit styleChosen with the whole style and close the dialog; applying and
 * storing it is left to the receiver. The swatches are custom-painted round buttons that report
 * clicks and show whatever mark refresh gives them.
 */
#include "halvo_pluggable_ui/views/kit/screen_language.h"
#include "kavra_admin/views/tmux_style_sheet.h"
#include "kavra_admin/views/tmux_view_helpers.h"

#include "halvo_pluggable_ui/views/chat/bubble_style.h"
#include "halvo_pluggable_ui/views/kit/color_scheme.h"
#include "halvo_pluggable_ui/views/kit/css_color.h"
#include "halvo_pluggable_ui/views/kit/icon.h"

#include <QApplication>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

#include <cmath>

namespace kavra_admin {

using namespace halvo_pluggable_ui;

namespace {

QLabel *sectionLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setFont(labelFont(QFont::Medium));
    return label;
}

} // namespace

TmuxSwatch::TmuxSwatch(quint32 argb, QWidget *parent)
    : QAbstractButton(parent)
    , m_argb(argb)
{
    // Eight hex digits with alpha first, padded with zeros: 0x00ab12cd gives "00AB12CD". The
    // object name and the accessible name both build on it, so each swatch can be found by its
    // colour.
    const QString hex = u"%1"_qs.arg(argb, 8, 16, QChar(u'0')).toUpper();
    setObjectName(u"swatch-"_qs + hex);
    setAccessibleName(u"#"_qs + hex);
    setToolTip(accessibleName());
    setFixedSize(34, 34);
    setCursor(Qt::PointingHandCursor);
}

void TmuxSwatch::setSelected(bool selected)
{
    // refresh calls this for every swatch on each change, also on each slider step; only those
    // whose mark changes are repainted.
    if (selected == m_selected)
        return;
    m_selected = selected;
    update();
}

void TmuxSwatch::paintEvent(QPaintEvent *)
{
    const ColorScheme &scheme = bubbleScheme();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal border = m_selected ? 3 : 1;
    // A pen is centred on the outline it draws, so the circle is pulled in by half the border.
    // With the 3 pixel ring that is 1.5 on each side, which keeps the ring inside the 34 pixel
    // square instead of being cut off at the edge.
    const QRectF circle = QRectF(rect()).adjusted(border / 2, border / 2, -border / 2, -border / 2);
    painter.setPen(QPen(m_selected ? scheme.primary : scheme.outlineVariant, border));
    // fromRgba keeps the alpha byte, which the QColor constructor taking a QRgb would ignore.
    painter.setBrush(QColor::fromRgba(m_argb));
    painter.drawEllipse(circle);
    if (m_selected) {
        painter.setFont(materialIconFont(18));
        // The mark lies on the swatch's own colour, so black or white is picked from that colour
        // and not from the scheme.
        painter.setPen(checkMarkIsBlack(m_argb) ? Qt::black : Qt::white);
        painter.drawText(rect(), Qt::AlignCenter, materialIconText(MaterialIcon("check")));
    }
    // This paintEvent replaces all drawing of the button, so keyboard focus has to be drawn here
    // too.
    if (hasFocus()) {
        painter.setPen(QPen(scheme.primary, 1, Qt::DotLine));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    }
}

TmuxStyleSheet::TmuxStyleSheet(const TmuxDisplayStyle &initial, QWidget *parent)
    : QDialog(parent)
    , m_style(initial)
{
    setObjectName(u"tmuxStyleSheet"_qs);
    setWindowTitle(inScreenLanguage(this, u"Darstellung"_qs, u"Appearance"_qs));
    setModal(true);
    const ColorScheme &scheme = bubbleScheme();

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 12, 16, 12);
    column->setSpacing(0);

    auto *titleRow = new QHBoxLayout;
    titleRow->addWidget(makeIconLabel(MaterialIcon("palette"), scheme.onSurface, 20, this));
    titleRow->addSpacing(8);
    auto *title = new QLabel(inScreenLanguage(this, u"Darstellung"_qs, u"Appearance"_qs), this);
    title->setFont(labelFont(QFont::DemiBold));
    titleRow->addWidget(title, 1);
    column->addLayout(titleRow);
    column->addSpacing(12);

    m_preview = new QLabel(u"agent@talvik:~$ tmux capture-pane"_qs, this);
    m_preview->setObjectName(u"stylePreview"_qs);
    m_preview->setTextFormat(Qt::PlainText);
    m_preview->setMinimumHeight(44);
    column->addWidget(m_preview);
    column->addSpacing(16);

    auto *sizeRow = new QHBoxLayout;
    sizeRow->addWidget(sectionLabel(inScreenLanguage(this, u"Schriftgrösse"_qs, u"Font size"_qs), this));
    sizeRow->addStretch(1);
    m_sizeValue = new QLabel(this);
    m_sizeValue->setObjectName(u"fontSizeValue"_qs);
    setTextColor(m_sizeValue, scheme.outline);
    sizeRow->addWidget(m_sizeValue);
    column->addLayout(sizeRow);
    m_slider = new QSlider(Qt::Horizontal, this);
    m_slider->setObjectName(u"fontSizeSlider"_qs);
    m_slider->setAccessibleName(inScreenLanguage(this, u"Schriftgrösse"_qs, u"Font size"_qs));
    m_slider->setRange(int(TmuxDisplayStyle::kMinFontSize), int(TmuxDisplayStyle::kMaxFontSize));
    m_slider->setSingleStep(1);
    m_slider->setPageStep(2);
    m_slider->setValue(int(m_style.fontSize));
    // Connected after setValue, so the starting value does not come back through setFontSize. The
    // slider holds whole numbers within its range; a fractional or out-of-range initial size
    // therefore stays as it was in m_style until the user moves the slider.
    connect(m_slider, &QSlider::valueChanged, this, &TmuxStyleSheet::setFontSize);
    column->addWidget(m_slider);
    column->addSpacing(4);

    column->addWidget(sectionLabel(inScreenLanguage(this, u"Schriftfarbe"_qs, u"Font colour"_qs), this));
    column->addSpacing(8);
    column->addWidget(swatchRow(kTmuxFontSwatches, u"fontSwatches"_qs, [this](quint32 c) { pickFontColor(c); }));
    column->addSpacing(16);
    column->addWidget(sectionLabel(inScreenLanguage(this, u"Hintergrundfarbe"_qs, u"Background colour"_qs), this));
    column->addSpacing(8);
    column->addWidget(
        swatchRow(kTmuxBackgroundSwatches, u"backgroundSwatches"_qs, [this](quint32 c) { pickBackgroundColor(c); }));
    column->addSpacing(20);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    auto *agent = new QPushButton(materialQIcon(MaterialIcon("person"), scheme.primary, 18), inScreenLanguage(this, u"Dieser Agent"_qs, u"This agent"_qs), this);
    agent->setObjectName(u"saveForAgent"_qs);
    auto *all = makeTmuxFilledButton(u"saveForAll"_qs, MaterialIcon("group"), inScreenLanguage(this, u"Alle Agents"_qs, u"All agents"_qs), this);
    // Return saves for all agents unless the focus is on the other push button.
    all->setDefault(true);
    buttons->addWidget(agent, 1);
    buttons->addWidget(all, 1);
    column->addLayout(buttons);
    column->addSpacing(4);
    auto *note = new QLabel(inScreenLanguage(this, u"Wird nur auf diesem Gerät gespeichert."_qs, u"Stored on this device only."_qs), this);
    QFont small = QApplication::font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    note->setFont(small);
    setTextColor(note, scheme.outline);
    column->addWidget(note);

    // The flag is applyToAll: false here, true for the other button. The signal goes out before
    // accept, so a directly connected receiver gets the style while the dialog is still open.
    // Cancelling or closing the window emits nothing.
    connect(agent, &QPushButton::clicked, this, [this] {
        emit styleChosen(m_style, false);
        accept();
    });
    connect(all, &QPushButton::clicked, this, [this] {
        emit styleChosen(m_style, true);
        accept();
    });
    // Needs the preview, the size label and both swatch lists, so it comes last; it gives them
    // their first state from the initial style.
    refresh();
}

// Builds one row of swatches and files each of them in the list that refresh later marks. The name
// does double duty: it is the row's object name and it selects the list, where "fontSwatches"
// means font colours and anything else means background colours. Renaming the font row in the
// constructor alone would put its swatches among the background ones.
QWidget *TmuxStyleSheet::swatchRow(const std::array<quint32, 8> &colors, const QString &name,
                                   std::function<void(quint32)> pick)
{
    auto *row = new QWidget(this);
    row->setObjectName(name);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    for (const quint32 color : colors) {
        auto *swatch = new TmuxSwatch(color, row);
        // Both values are captured by copy, since the loop variable and the parameter are gone by
        // the time of a click.
        connect(swatch, &TmuxSwatch::clicked, this, [pick, color] { pick(color); });
        layout->addWidget(swatch);
        (name == u"fontSwatches"_qs ? m_fontSwatches : m_backgroundSwatches).append(swatch);
    }
    layout->addStretch(1);
    return row;
}

void TmuxStyleSheet::setFontSize(int size)
{
    m_style.fontSize = size;
    refresh();
}

void TmuxStyleSheet::pickFontColor(quint32 argb)
{
    m_style.fontColor = argb;
    refresh();
}

void TmuxStyleSheet::pickBackgroundColor(quint32 argb)
{
    m_style.bgColor = argb;
    refresh();
}

// Brings everything shown in line with m_style, except the slider, which is left where it stands.
// It only reads the style, so calling it again is harmless.
void TmuxStyleSheet::refresh()
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // "monospace" is tried first, with the system's fixed font as the fallback.
    font.setFamilies({u"monospace"_qs, font.family()});
    // QFont accepts only pixel sizes above zero, hence the lower bound: 12.5 becomes 13, and 0.2
    // rounds to 0 and is raised to 1.
    font.setPixelSize(std::max(1, int(std::lround(m_style.fontSize))));
    m_preview->setFont(font);
    // The selector matches the label's object name, so the two must change together. Both colours
    // go into one arg call, which fills %1 and %2 in a single pass.
    m_preview->setStyleSheet(u"QLabel#stylePreview { background: %1; color: %2; border-radius: 8px; padding: 12px; }"_qs
                                 .arg(cssColor(QColor::fromRgba(m_style.bgColor)),
                                      cssColor(QColor::fromRgba(m_style.fontColor))));
    m_sizeValue->setText(QString::number(qint64(m_style.fontSize)));
    // Marks follow from comparing the full ARGB value, alpha included. A colour that is not in the
    // row leaves it without a mark.
    for (TmuxSwatch *swatch : std::as_const(m_fontSwatches))
        swatch->setSelected(swatch->argb() == m_style.fontColor);
    for (TmuxSwatch *swatch : std::as_const(m_backgroundSwatches))
        swatch->setSelected(swatch->argb() == m_style.bgColor);
}

} // namespace kavra_admin
