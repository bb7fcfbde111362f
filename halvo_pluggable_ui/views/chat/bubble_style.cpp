/*
 * Builds the small styled pieces that chat bubbles are put together from: boxes, avatars, icon
 * labels, fonts and Markdown text. Colours come from the scheme for the preferred theme mode,
 * looked up at each call to bubbleScheme, and reach widgets either as a style sheet or through the
 * palette. Text sizes are fractions of the application font. The one piece with logic of its own
 * is the Markdown view, which searches for the narrowest width that costs no extra line.
 */
#include "halvo_pluggable_ui/views/chat/bubble_style.h"

#include "halvo_pluggable_ui/views/kit/color_scheme.h"
#include "halvo_pluggable_ui/views/kit/readable_measure.h"
#include "halvo_pluggable_ui/views/kit/icon.h"
#include "halvo_pluggable_ui/views/kit/markdown_view.h"
#include "halvo_pluggable_ui/views/kit/css_color.h"
#include "halvo_pluggable_ui/views/kit/theme.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>

#include <algorithm>

namespace halvo_pluggable_ui {
const ColorScheme &bubbleScheme()
{
    return colorSchemeFor(preferredThemeMode());
}

// The result refers into the message, or to one shared null value when it has no metadata, so it
// must not be used after the message has gone or its metadata has been replaced.
const Json &metadataOf(const ChatMessage &message)
{
    static const Json none;
    return message.metadata ? *message.metadata : none;
}

const Json &contextOf(const ChatMessage &message)
{
    static const Json none;
    return message.context ? *message.context : none;
}

QColor withAlpha(QColor color, qreal alpha)
{
    color.setAlphaF(float(alpha));
    return color;
}

// The rule selects the frame by its object name, so the name must be set before this runs and the
// border does not spread to frames inside the box. Each call replaces the whole style sheet.
void setBubbleBoxColors(QFrame *box, const QColor &background, const QColor &border, int radius)
{
    const QString borderRule = border.isValid() ? u"border: 1px solid %1;"_qs.arg(cssColor(border)) : u"border: none;"_qs;
    box->setStyleSheet(u"QFrame#%1 { background-color: %2; %3 border-radius: %4px; }"_qs.arg(
        box->objectName(), cssColor(background), borderRule)
                           .arg(radius));
}

QFrame *makeBubbleBox(const QColor &background, const QColor &border, int radius, QWidget *parent)
{
    auto *box = new QFrame(parent);
    box->setObjectName(u"bubbleBox"_qs);
    setBubbleBoxColors(box, background, border, radius);
    return box;
}

QWidget *makeAvatar(MaterialIcon icon, const QColor &background, const QColor &foreground, QWidget *parent)
{
    constexpr int size = 32;
    auto *avatar = makeIconLabel(icon, foreground, 18, parent);
    avatar->setObjectName(u"avatar"_qs);
    avatar->setFixedSize(size, size);
    avatar->setAlignment(Qt::AlignCenter);
    // Half the side as radius turns the 32 pixel square into a circle of radius 16.
    avatar->setStyleSheet(u"QLabel#avatar { background-color: %1; border-radius: %2px; color: %3; }"_qs.arg(
        cssColor(background)).arg(size / 2).arg(cssColor(foreground)));
    return avatar;
}

// The owner must not have a layout yet, as the row installs itself as one.
QFrame *makeAgentBubbleRow(QWidget *owner, MaterialIcon icon, const QColor &avatarBackground,
                           const QColor &avatarForeground, const QColor &boxBackground, const QColor &boxBorder)
{
    auto *row = new QHBoxLayout(owner);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(makeAvatar(icon, avatarBackground, avatarForeground, owner), 0, Qt::AlignTop);
    auto *box = makeBubbleBox(boxBackground, boxBorder, 12, owner);
    // Read and answered within the readable measure, as a text bubble is.
    box->setMaximumWidth(kReadableWidth);
    row->addWidget(box, 1);
    // Takes up the width that is left once the box has reached its maximum, so that the row stays
    // at the left.
    row->addStretch(0);
    return box;
}

void setIconLabel(QLabel *label, MaterialIcon icon, const QColor &color, int size)
{
    label->setFont(materialIconFont(size));
    label->setText(materialIconText(icon));
    setTextColor(label, color);
}

void setTextColor(QWidget *widget, const QColor &color)
{
    QPalette p = widget->palette();
    p.setColor(QPalette::WindowText, color);
    p.setColor(QPalette::ButtonText, color);
    widget->setPalette(p);
}

void fillBackground(QWidget *widget, const QColor &color)
{
    widget->setAutoFillBackground(true);
    QPalette p = widget->palette();
    p.setColor(QPalette::Window, color);
    widget->setPalette(p);
}

QLabel *makeIconLabel(MaterialIcon icon, const QColor &color, int size, QWidget *parent)
{
    auto *label = new QLabel(parent);
    setIconLabel(label, icon, color, size);
    label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return label;
}

QFont smallBodyFont()
{
    QFont font = QApplication::font();
    font.setPointSizeF(font.pointSizeF() * 0.85);
    return font;
}

QFont labelFont(int weight)
{
    QFont font = QApplication::font();
    font.setPointSizeF(font.pointSizeF() * 0.9);
    font.setWeight(QFont::Weight(weight));
    return font;
}

namespace {

// A bubble's text asks for the width it takes up to the readable measure:
// the narrowest width at which it needs no more lines than at the measure.
// A one-sentence answer then stands on one line where the column has room,
// where a label's own guess keeps it a few hundred pixels wide whatever the
// column gives.
class BubbleMarkdownView final : public MarkdownView
{
public:
    using MarkdownView::MarkdownView;

    // Halves the range between the minimum width and the measure, relying on text never getting
    // taller as it gets wider. With low 100 and high 200 it tries 150: if the height still fits,
    // high becomes 150, otherwise low becomes 151. The measure itself needs no test, since its
    // height is the reference. A minimum width beyond the measure ends the search at once, with
    // the measure as the result.
    QSize sizeHint() const override
    {
        // Layouts ask for the hint often and each search lays the text out several times, so the
        // result is kept until text or font changes.
        if (m_hint.isValid() && m_hintText == text() && m_hintFont == font())
            return m_hint;
        const int limit = kBubbleTextMeasure;
        const int height = QLabel::heightForWidth(limit);
        int low = std::min(minimumSizeHint().width(), limit);
        int high = limit;
        while (low < high) {
            const int middle = (low + high) / 2;
            if (QLabel::heightForWidth(middle) <= height)
                high = middle;
            else
                low = middle + 1;
        }
        m_hintText = text();
        m_hintFont = font();
        m_hint = QSize(high, height);
        return m_hint;
    }

private:
    mutable QString m_hintText;
    mutable QFont m_hintFont;
    mutable QSize m_hint;
};

} // namespace

MarkdownView *makeBubbleMarkdown(const QString &text, const QColor &textColor, const QFont &font, bool selectable,
                                 QWidget *parent)
{
    auto *view = new BubbleMarkdownView(text, parent);
    view->setFont(font);
    view->setSelectable(selectable);
    view->setColors(textColor, withAlpha(bubbleScheme().surface, 0.4));
    return view;
}

} // namespace halvo_pluggable_ui
