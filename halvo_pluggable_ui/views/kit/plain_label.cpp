#include "halvo_pluggable_ui/views/kit/plain_label.h"

#include <QFontMetrics>
#include <QHelpEvent>
#include <QPainter>
#include <QStyle>
#include <QToolTip>
#include <QTextDocument>
#include <QTextLayout>

namespace halvo_pluggable_ui {

PlainLabel::PlainLabel(const QString &text, QWidget *parent)
    : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setText(text);
}

PlainLabel::PlainLabel(QWidget *parent)
    : PlainLabel(QString(), parent)
{
}

QRect ElidedLabel::textBox() const
{
    const int m = margin();
    return contentsRect().adjusted(m, m, -m, -m);
}

QString ElidedLabel::shownText() const
{
    if (wordWrap())
        return text();
    return fontMetrics().elidedText(text(), Qt::ElideRight, textBox().width());
}

QSize ElidedLabel::minimumSizeHint() const
{
    if (wordWrap())
        return PlainLabel::minimumSizeHint();
    const QSize full = PlainLabel::minimumSizeHint();
    const int frame = width() - textBox().width();
    return {std::min(full.width(), fontMetrics().horizontalAdvance(u"…"_qs) + std::max(frame, 0)), full.height()};
}

bool ElidedLabel::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip && toolTip().isEmpty()) {
        const QString shown = shownText();
        if (shown != text())
            QToolTip::showText(static_cast<QHelpEvent *>(event)->globalPos(), plainToolTip(text()), this);
        else
            QToolTip::hideText();
        return true;
    }
    return PlainLabel::event(event);
}

void ElidedLabel::paintEvent(QPaintEvent *event)
{
    if (wordWrap()) {
        PlainLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    drawFrame(&painter);
    style()->drawItemText(&painter, textBox(), QStyle::visualAlignment(layoutDirection(), alignment()), palette(),
                          isEnabled(), shownText(), foregroundRole());
}

namespace {
const char *const kMarkupViewProperty = "halvoMarkupView";
}

void markAsMarkupView(QLabel *label)
{
    label->setProperty(kMarkupViewProperty, true);
}

bool isMarkupView(const QLabel *label)
{
    return label->property(kMarkupViewProperty).toBool();
}

QString plainToolTip(const QString &text)
{
    return text.isEmpty() ? QString() : Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal);
}

void setPlainToolTip(QWidget *widget, const QString &text)
{
    widget->setToolTip(plainToolTip(text));
}

QString elideToLines(const QString &text, const QFont &font, int width, int lines)
{
    QTextLayout layout(text, font);
    layout.beginLayout();
    QString out;
    for (int n = 1;; ++n) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        if (n == lines) {
            const QString rest = text.mid(line.textStart());
            out += QFontMetrics(font).elidedText(rest, Qt::ElideRight, width);
            break;
        }
        out += text.mid(line.textStart(), line.textLength());
    }
    layout.endLayout();
    return out;
}

} // namespace halvo_pluggable_ui
