#pragma once

#include <functional>

#include <QLabel>
#include <QTextEdit>

class QTextDocument;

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

// A title on one line, cut with "…" where it is drawn: text() and setText()
// keep the whole text (titles change through setText), which the tooltip
// shows while it is cut. With word wrap on it wraps as a label does.
class ElidedTitleLabel : public PlainLabel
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
// Outside text as it may be drawn: every line end (LF, CR LF, a lone CR,
// VT, FF, NEL, U+2028, U+2029) one LF, a tab a space, and every other
// control the replacement character U+FFFD (among them U+009C, which Qt's
// text drawing and eliding take for the separator of a text's length
// variants, showing a later part of the text in its place).
QString drawableText(const QString &text);
// `text` on one line cut with "…" (or as `mode` says) to `width`: line ends
// become spaces, tabs and controls are shown as drawableText shows them. The
// one way any text is cut to a line: QFontMetrics::elidedText is called
// nowhere else.
QString elideLine(const QString &text, const QFontMetrics &metrics, int width,
                  Qt::TextElideMode mode = Qt::ElideRight);
QString elideLine(const QString &text, const QFontMetricsF &metrics, qreal width,
                  Qt::TextElideMode mode = Qt::ElideRight);
// `text` cut to at most `lines` lines at `width`, the last one with "…":
// a line end in it (as drawableText counts them) starts a line, a word
// longer than a line breaks inside; the lines come back joined by LF, and
// a label that wraps at word boundaries draws each of them on one line.
QString elideToLines(const QString &text, const QFont &font, int width, int lines);
// The height that `lines` lines of wrapped text in `font` take where they are
// drawn, the last one with its descent: more than `lines` times the line
// spacing where the font's metrics are fractional, as each line starts on a
// whole pixel.
int heightOfLines(const QFont &font, int lines);
// The height `shown` (lines as elideToLines gives them, at `width`) is drawn
// in, and at least that of `lines` lines: a line takes the height of every
// font it is drawn in, so a line in a script the font lacks (CJK, drawn in
// the machine's fallback font) may be taller than the font's own.
int heightOfLines(const QFont &font, int lines, const QString &shown, int width);

// How a box layout centres `widget` where `wanted` would: a text that wraps
// (a word-wrapped label, a widget whose height follows its width) is given
// no alignment and takes the row's width, its lines centred by its own
// alignment. Aligned, it would get the width it asks for while the row's
// height is measured at the row's width, and its wrapped lines would be cut.
Qt::Alignment centringOf(const QWidget *widget, Qt::Alignment wanted = Qt::AlignCenter);

// Plain text on at most `lines` lines (one by default; line breaks in the
// text become spaces there; with more, each starts a line and a word longer
// than a line breaks inside), cut with "…" to the width it is given; the
// whole text is its tooltip when cut. It asks for the room of its whole
// text and takes any less down to its first four letters and "…", so a row
// or chip holding it pushes its column no wider than that.
class ElidedLabel : public QLabel
{
    Q_OBJECT
public:
    explicit ElidedLabel(const QString &text = {}, QWidget *parent = nullptr);
    explicit ElidedLabel(QWidget *parent);
    ElidedLabel(const QString &text, int lines, QWidget *parent = nullptr);
    void setFullText(const QString &text);
    void setMaximumLines(int lines);
    const QString &fullText() const { return m_full; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void elide();
    // The width the label takes beside its text (margins, padding, frame).
    int extraWidth() const;
    QString m_full;
    int m_lines = 1;
};

// Selectable plain text that wraps to the width it is given: at word
// boundaries where it can, and inside a word that is longer than a line
// (a path, an id, a JSON value), so that it never needs more width than its
// column has. Its height follows its width.
class WrappingText : public QTextEdit
{
    Q_OBJECT
public:
    explicit WrappingText(const QString &text = {}, QWidget *parent = nullptr);
    void setText(const QString &text);
    QString text() const { return toPlainText(); }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // At any width, at least as high as `text` would be (the longest text
    // it shows), whatever it shows now: see keepMessageRoom.
    void keepRoomFor(const QString &text);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void followTextColor();
    int heightOf(const QTextDocument &text, int width) const;
    QString m_roomFor;
    int m_height = -1;
    mutable int m_askedWidth = -1;
    mutable int m_heightForAsked = 0;
};

// A message that comes and goes by a field (an error, a warning, how a
// test went) keeps its room while it is hidden or empty, at least `lines`
// lines of its font, so that nothing below it moves under the pointer when
// it shows. Call it once the message has its font.
void keepMessageRoom(QWidget *message, int lines = 1);
// The same for a message whose texts take more than a line: the room of the
// longest of them at the message's width, whatever that width is.
void keepMessageRoom(WrappingText *message, const QString &longest);
// A message about `field` goes when the user edits the field: `drop` runs
// at each edit by the user (typing, pasting, a choice), not at the
// program's own setText. Stays connected while both live.
void dropMessageWhenEdited(QWidget *field, QObject *message, std::function<void()> drop);

} // namespace halvo_pluggable_ui
