#include "halvo_pluggable_ui/views/kit/plain_label.h"

#include <QFontMetrics>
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
