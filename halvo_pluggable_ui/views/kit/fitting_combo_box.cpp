/*
 * Hints at the width of the longest choice while letting a layout squeeze the box, and paints the
 * choice cut to the room left. The constructor sets the small minimum that sizeHint builds on.
 * Painting and the shownText property go through the same private overload, so the text read is
 * the text drawn.
 */
#include "halvo_pluggable_ui/views/kit/fitting_combo_box.h"

#include "halvo_pluggable_ui/views/kit/plain_label.h"

#include <QStyleOptionComboBox>
#include <QStylePainter>

namespace halvo_pluggable_ui {

FittingComboBox::FittingComboBox(QWidget *parent)
    : QComboBox(parent)
{
    // With this policy Qt's hint counts characters instead of measuring the choices; the sum in
    // sizeHint rests on that.
    setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    setMinimumContentsLength(kLeastCharacters);
    connect(this, &QComboBox::currentTextChanged, this,
            [this](const QString &text) { setPlainToolTip(this, text); });
}

QSize FittingComboBox::sizeHint() const
{
    // Qt's hint holds the least characters or the placeholder: the longest
    // choice takes that much more.
    QSize hint = QComboBox::sizeHint();
    const QFontMetrics metrics = fontMetrics();
    const int counted = std::max(kLeastCharacters * metrics.horizontalAdvance(u'X'),
                                 metrics.boundingRect(placeholderText()).width());
    // With "X" 9 pixels wide, Qt's hint holds 90 for text: a longest choice of 150 adds 60, one of
    // 70 adds nothing.
    int longest = 0;
    for (int index = 0; index < count(); ++index)
        longest = std::max(longest, metrics.horizontalAdvance(itemText(index)));
    if (longest > counted)
        hint.rwidth() += longest - counted;
    return hint;
}

QString FittingComboBox::shownText() const
{
    QStyleOptionComboBox option;
    initStyleOption(&option);
    return shownText(option);
}

QString FittingComboBox::shownText(const QStyleOptionComboBox &option) const
{
    QString text = option.currentText;
    if (currentIndex() < 0 && !placeholderText().isEmpty())
        text = placeholderText();
    // An editable box shows its text in a line edit, so it is not cut here.
    if (isEditable() || text.isEmpty())
        return text;
    const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    // The style draws the label one pixel in from each side, after the icon.
    int room = field.width() - 2;
    // A field 100 wide with a 16-pixel icon leaves 100 - 2 - 20 = 78 for the text.
    if (!option.currentIcon.isNull())
        room -= option.iconSize.width() + 4;
    return elideLine(text, fontMetrics(), std::max(0, room));
}

void FittingComboBox::paintEvent(QPaintEvent *)
{
    // As QComboBox paints itself, with its label cut to the box.
    QStylePainter painter(this);
    painter.setPen(palette().color(QPalette::Text));
    QStyleOptionComboBox option;
    initStyleOption(&option);
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    // Set after the frame is drawn, so that only the label takes the placeholder's colour.
    if (currentIndex() < 0 && !placeholderText().isEmpty())
        option.palette.setBrush(QPalette::ButtonText, option.palette.placeholderText());
    option.currentText = shownText(option);
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

} // namespace halvo_pluggable_ui
