#pragma once

#include <QLabel>

namespace halvo_pluggable_ui {

// A label for text that comes from outside (agents, servers, files): always
// shown as plain text, so markup in it is never interpreted and nothing it
// names (images, style sheets) is ever loaded.
class PlainLabel : public QLabel
{
    Q_OBJECT
public:
    explicit PlainLabel(const QString &text = {}, QWidget *parent = nullptr);
    explicit PlainLabel(QWidget *parent);
};

// Plain text on one line, cut with "…" to the width it is given; text()
// keeps the whole text, which the tooltip shows while it is cut. With word
// wrap on it wraps as a label does.
class ElidedLabel : public PlainLabel
{
    Q_OBJECT
    // The text as it is drawn.
    Q_PROPERTY(QString shownText READ shownText)
public:
    using PlainLabel::PlainLabel;
    QString shownText() const;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QRect textBox() const;
};

// Labels show their text plain: the kit's style makes every label whose
// format is left at the default plain when it is first polished, before it
// is shown. A label that renders markup the program built itself, with the
// outside text in it escaped (a markdown document, highlighted code), sets
// Qt::RichText and marks itself with `markAsMarkupView`.
void markAsMarkupView(QLabel *label);
bool isMarkupView(const QLabel *label);

// Sets a tooltip that shows `text` literally. Qt guesses the format of a
// tooltip, so outside text is escaped into rich text of its own.
void setPlainToolTip(QWidget *widget, const QString &text);
// The escaped tooltip text, for places that take a tooltip string.
QString plainToolTip(const QString &text);
// `text` cut to at most `lines` lines at `width`, the last one with "…".
QString elideToLines(const QString &text, const QFont &font, int width, int lines);

} // namespace halvo_pluggable_ui
