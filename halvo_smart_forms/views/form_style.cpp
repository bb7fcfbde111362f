/*
 * Supplies the colours, fonts, labels and style sheets that give the form's widgets one look.
 * Colours come from the shell's scheme through formScheme and are written into each style sheet as
 * text, so a styled widget keeps them until its helper is called again. The style helpers replace
 * the widget's whole style sheet.
 */
#include "halvo_smart_forms/views/form_style.h"

#include "halvo_pluggable_ui/views/kit/color_scheme.h"
#include "halvo_pluggable_ui/views/kit/css_color.h"
#include "halvo_pluggable_ui/views/kit/plain_label.h"
#include "halvo_pluggable_ui/views/shell/shell_style.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QStyle>

namespace halvo_smart_forms {

using halvo_pluggable_ui::cssColor;

const halvo_pluggable_ui::ColorScheme &formScheme()
{
    return halvo_pluggable_ui::shellScheme();
}

namespace {

QFont scaled(qreal factor, int weight = QFont::Normal)
{
    QFont font = QApplication::font();
    font.setPointSizeF(font.pointSizeF() * factor);
    font.setWeight(QFont::Weight(weight));
    return font;
}

} // namespace

QFont smallBodyFont()
{
    return scaled(0.85);
}

QFont mediumBodyFont()
{
    return scaled(1.0);
}

// Same size as mediumBodyFont; only the weight sets it apart.
QFont smallTitleFont()
{
    return scaled(1.0, QFont::Medium);
}

QFont mediumTitleFont()
{
    return scaled(1.1, QFont::DemiBold);
}

QLabel *makePlainLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    // QLabel's default format would render text that looks like HTML; here tags in a label or
    // message show as typed.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

QWidget *makeFieldLabel(const SchemaField &field, const SmartFormConfig &config, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    // No spacing, as the gap before the star is the space in its own text. The stretch at the end
    // keeps the star next to the title.
    layout->setSpacing(0);
    auto *title = makePlainLabel(field.label(), row);
    title->setObjectName(u"fieldLabel"_qs);
    title->setFont(smallTitleFont());
    title->setWordWrap(false);
    layout->addWidget(title);
    // The mark is display only; the controls set their validators from field.required themselves.
    if (config.showRequiredIndicator && field.required) {
        auto *star = makePlainLabel(u" *"_qs, row);
        star->setObjectName(u"requiredMark"_qs);
        star->setFont(smallTitleFont());
        star->setStyleSheet(u"color: %1;"_qs.arg(cssColor(QColor(Qt::red))));
        layout->addWidget(star);
    }
    layout->addStretch();
    return row;
}

QLabel *makeErrorLabel(QWidget *parent)
{
    auto *label = makePlainLabel({}, parent);
    label->setObjectName(u"fieldError"_qs);
    label->setFont(smallBodyFont());
    label->setStyleSheet(u"color: %1;"_qs.arg(cssColor(formScheme().error)));
    // FormControl::errorText reads this hidden flag as "no message", so the label must start
    // hidden.
    label->hide();
    // The field's room for its message is kept: a message that comes when
    // the focus leaves the field moves no field below it.
    halvo_pluggable_ui::keepMessageRoom(label);
    return label;
}

void styleInput(QWidget *input, bool error)
{
    const auto &s = formScheme();
    // The class name becomes the selector, for example QLineEdit, so the border does not spread to
    // child widgets such as scroll bars.
    const QString kind = QString::fromLatin1(input->metaObject()->className());
    // Border plus padding is the same with and without focus (1 + 6 = 2 + 5 and 1 + 8 = 2 + 7), so
    // the text does not shift. An error colours both borders.
    input->setStyleSheet(u"%1 { border: 1px solid %2; border-radius: 4px; padding: 6px 8px; background: %3; }"
                         "%1:focus { border: 2px solid %4; padding: 5px 7px; }"_qs.arg(kind)
                             .arg(cssColor(error ? s.error : s.outline), cssColor(s.surfaceContainerLowest),
                                  cssColor(error ? s.error : s.primary)));
}

QFrame *makeCard(QWidget *parent)
{
    auto *card = new QFrame(parent);
    card->setObjectName(u"formCard"_qs);
    const auto &s = formScheme();
    // The selector includes the object name because QLabel is a QFrame too: a plain QFrame rule
    // would draw a border round labels inside the card.
    card->setStyleSheet(u"QFrame#formCard { border: 1px solid %1; border-radius: 12px; background: %2; }"_qs.arg(
        cssColor(s.outlineVariant), cssColor(s.surfaceContainerLow)));
    return card;
}

void styleChip(QWidget *chip)
{
    const auto &s = formScheme();
    // The focus padding makes up for the thicker border: 1 + 5 = 2 + 4 and 1 + 12 = 2 + 11. The
    // focus rule comes last, so a chip both checked and focused gets the focus border.
    chip->setStyleSheet(u"QPushButton { border: 1px solid %1; border-radius: 8px; padding: 5px 12px; background: "
                        "transparent; color: %2; }"
                        "QPushButton:checked { background: %3; color: %4; border-color: %3; }"
                        "QPushButton:focus { border: 2px solid %5; padding: 4px 11px; }"_qs.arg(cssColor(s.outline))
                            .arg(cssColor(s.onSurfaceVariant), cssColor(s.secondaryContainer),
                                 cssColor(s.onSecondaryContainer), cssColor(s.primary)));
}

void styleFilledButton(QWidget *button)
{
    const auto &s = formScheme();
    // No border of its own for the focus: a border drawn on focus takes
    // the label's room and cuts its glyphs. The kit's style draws the focus
    // ring round every button, in its edge.
    button->setStyleSheet(u"QPushButton { background: %1; color: %2; border: none; border-radius: 20px; "
                          "padding: 10px 24px; font-weight: 600; }"
                          "QPushButton:hover { background: %3; }"_qs.arg(cssColor(s.primary))
                              .arg(cssColor(s.onPrimary), cssColor(s.primary.lighter(115))));
}

void styleOutlinedButton(QWidget *button)
{
    const auto &s = formScheme();
    // Hovering changes only the background; border and padding stay, so the button keeps its size.
    button->setStyleSheet(u"QPushButton { background: transparent; color: %1; border: 1px solid %2; "
                          "border-radius: 18px; padding: 7px 16px; }"
                          "QPushButton:hover { background: %3; }"_qs.arg(cssColor(s.primary))
                              .arg(cssColor(s.outline), cssColor(s.surfaceContainerHigh)));
}

} // namespace halvo_smart_forms
