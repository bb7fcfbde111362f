#include "halvo_pluggable_ui/views/kit/plain_label.h"

#include "halvo_pluggable_ui/views/kit/message_bar.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QFontMetrics>
#include <QResizeEvent>
#include <QHelpEvent>
#include <QPainter>
#include <QStyle>
#include <QToolTip>
#include <QTextDocument>
#include <QTextLayout>

#include <cmath>
#include <memory>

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

QRect ElidedTitleLabel::textBox() const
{
    const int m = margin();
    return contentsRect().adjusted(m, m, -m, -m);
}

QString ElidedTitleLabel::shownText() const
{
    if (wordWrap())
        return text();
    return elideLine(text(), fontMetrics(), textBox().width());
}

QSize ElidedTitleLabel::minimumSizeHint() const
{
    if (wordWrap())
        return PlainLabel::minimumSizeHint();
    const QSize full = PlainLabel::minimumSizeHint();
    const int frame = width() - textBox().width();
    return {std::min(full.width(), fontMetrics().horizontalAdvance(u"…"_qs) + std::max(frame, 0)), full.height()};
}

bool ElidedTitleLabel::event(QEvent *event)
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

void ElidedTitleLabel::paintEvent(QPaintEvent *event)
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

QString drawableText(const QString &text)
{
    // Qt breaks a line at every vertical white space of Unicode and draws a
    // tab to the next tab stop and other controls as it likes, none of which
    // the fitting of a line counts as drawn: each line end becomes an LF, a
    // tab a space, any other control U+FFFD (U+009C, which Qt takes for the
    // separator of a text's length variants, among them).
    QString drawable;
    drawable.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n')
            continue;
        if (c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f' || c == 0x85 || c == QChar::LineSeparator
            || c == QChar::ParagraphSeparator)
            drawable += u'\n';
        else if (c == u'\t')
            drawable += u' ';
        else if (c < 0x20 || (c >= 0x7F && c <= 0x9F))
            drawable += QChar(QChar::ReplacementCharacter);
        else
            drawable += QChar(c);
    }
    return drawable;
}

namespace {

QString oneLine(const QString &text)
{
    QString line = drawableText(text);
    line.replace(u'\n', u' ');
    return line;
}

// Qt's cut of a line, narrower where it would still be drawn wider than the
// room by a fraction of a pixel (and a label wrapping at word boundaries
// would break it once more).
template <typename Metrics, typename Width, typename Rect>
QString elideWithin(const QString &text, const Metrics &metrics, Width width, Qt::TextElideMode mode)
{
    const QString line = oneLine(text);
    QString shown = metrics.elidedText(line, mode, width);
    const auto drawnWidth = [&](const QString &candidate) {
        return metrics.boundingRect(Rect(0, 0, width, 1 << 20), Qt::TextExpandTabs, candidate).width();
    };
    for (Width room = width - 1; room > 0 && !shown.isEmpty() && drawnWidth(shown) > width; room -= 1)
        shown = metrics.elidedText(line, mode, room);
    return shown;
}

} // namespace

QString elideLine(const QString &text, const QFontMetrics &metrics, int width, Qt::TextElideMode mode)
{
    return elideWithin<QFontMetrics, int, QRect>(text, metrics, width, mode);
}

QString elideLine(const QString &text, const QFontMetricsF &metrics, qreal width, Qt::TextElideMode mode)
{
    return elideWithin<QFontMetricsF, qreal, QRectF>(text, metrics, width, mode);
}

namespace {

// The lines of `source` (line ends as U+2028) at most `rooms.size()` of
// them, the n-th fitted to rooms[n], the last cut with "…".
QStringList fitLines(const QString &source, const QFont &font, const QList<int> &rooms)
{
    QTextLayout layout(source, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QStringList shown;
    const auto plain = [](QString part) {
        part.replace(QChar::LineSeparator, u' ');
        return part;
    };
    for (qsizetype n = 0; n < rooms.size(); ++n) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(rooms[n]);
        if (n + 1 == rooms.size()) {
            const QString rest = plain(source.mid(line.textStart())).trimmed();
            shown << elideLine(rest, QFontMetrics(font), rooms[n]);
            break;
        }
        shown << plain(source.mid(line.textStart(), line.textLength())).trimmed();
    }
    layout.endLayout();
    return shown;
}

// The first of `shown` lines that a label wrapping at `width` does not draw
// on one line within the width, laid out as the label lays it out: the
// whole text at once, so that a line takes the font its neighbours give
// its digits and signs, and no glyph is kerned against the next line's.
// -1 where every line fits.
qsizetype firstLineDrawnPast(const QStringList &shown, const QFont &font, int width)
{
    QString whole = shown.join(QChar::LineSeparator);
    QTextLayout layout(whole, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    qsizetype index = 0;
    qsizetype start = 0;
    qsizetype past = -1;
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        while (index + 1 < shown.size() && line.textStart() > start + shown[index].size()) {
            start += shown[index].size() + 1;
            ++index;
        }
        const bool startsItsLine = line.textStart() == start;
        if (!startsItsLine || line.naturalTextWidth() > width) {
            past = index;
            break;
        }
    }
    layout.endLayout();
    return past;
}

} // namespace

QString elideToLines(const QString &text, const QFont &font, int width, int lines)
{
    // Laid out as the label will draw it: a line break in the text starts a
    // line, a word longer than a line breaks inside. Each line ends with a
    // break of its own, so that the label draws exactly these lines; a line
    // it would draw wider than the room (in the text's context its glyphs
    // may take another font, or lose their kerning at the break) is fitted
    // again a pixel narrower.
    QString source = drawableText(text);
    source.replace(u'\n', QChar::LineSeparator);
    QList<int> rooms(std::max(1, lines), width);
    QStringList shown = fitLines(source, font, rooms);
    for (int attempt = 0; attempt < 4 * width; ++attempt) {
        const qsizetype past = firstLineDrawnPast(shown, font, width);
        if (past < 0 || rooms[past] <= 1)
            break;
        rooms[past] -= 1;
        shown = fitLines(source, font, rooms);
    }
    return shown.join(u'\n');
}

int heightOfLines(const QFont &font, int lines)
{
    if (lines <= 0)
        return 0;
    QStringList sample;
    for (int i = 0; i < lines; ++i)
        sample << u"Ágypq"_qs;
    return QFontMetrics(font)
        .boundingRect(QRect(0, 0, QWIDGETSIZE_MAX, QWIDGETSIZE_MAX), Qt::TextWordWrap, sample.join(u'\n'))
        .height();
}

int heightOfLines(const QFont &font, int lines, const QString &shown, int width)
{
    const int drawn = shown.isEmpty() ? 0
                                      : QFontMetrics(font)
                                            .boundingRect(QRect(0, 0, std::max(width, 1), QWIDGETSIZE_MAX),
                                                          Qt::TextWordWrap, shown)
                                            .height();
    return std::max(heightOfLines(font, lines), drawn);
}

namespace {

// The width a line of text is drawn in, as a label and elideLine measure it.
int drawnLineWidth(const QFontMetrics &metrics, const QString &line)
{
    return metrics.boundingRect(QRect(0, 0, QWIDGETSIZE_MAX, 1 << 20), Qt::TextExpandTabs, line).width();
}

} // namespace

Qt::Alignment centringOf(const QWidget *widget, Qt::Alignment wanted)
{
    const auto *label = qobject_cast<const QLabel *>(widget);
    const bool wraps = widget->hasHeightForWidth() || (label && label->wordWrap());
    return wraps ? Qt::Alignment() : wanted;
}

ElidedLabel::ElidedLabel(const QString &text, QWidget *parent)
    : ElidedLabel(text, 1, parent)
{
}

ElidedLabel::ElidedLabel(QWidget *parent)
    : ElidedLabel(QString(), 1, parent)
{
}

ElidedLabel::ElidedLabel(const QString &text, int lines, QWidget *parent)
    : QLabel(parent)
    , m_lines(std::max(1, lines))
{
    setTextFormat(Qt::PlainText);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Several lines wrap where the cut text breaks them.
    setWordWrap(m_lines > 1);
    setFullText(text);
}

void ElidedLabel::setFullText(const QString &text)
{
    m_full = text;
    QLabel::setText(m_lines > 1 ? drawableText(m_full) : oneLine(m_full));
    elide();
    updateGeometry();
}

void ElidedLabel::setMaximumLines(int lines)
{
    m_lines = std::max(1, lines);
    setWordWrap(m_lines > 1);
    setFullText(m_full);
}

int ElidedLabel::extraWidth() const
{
    // What the label asks for beside the text it shows: margins, and a style
    // sheet's padding and border, which its contents rectangle leaves in.
    // Measured as the label measures its text (a bounding box, whole pixels
    // up), not by its rounded advance: the two differ by a pixel in a font
    // with fractional advances, which would cut the text given its own width.
    if (m_lines == 1)
        return std::max(0, QLabel::sizeHint().width() - drawnLineWidth(fontMetrics(), text()));
    const QMargins margins = contentsMargins();
    return margins.left() + margins.right() + 2 * margin() + std::max(indent(), 0);
}

QSize ElidedLabel::sizeHint() const
{
    const QFontMetrics metrics = fontMetrics();
    if (m_lines > 1) {
        const int width = metrics.horizontalAdvance(m_full) + extraWidth() + 1;
        // The lines it shows at its width, as tall as the fonts they are
        // drawn in (a fallback font's line may be taller than the font's).
        const int room = contentsRect().width() - 2 * margin() - std::max(indent(), 0);
        const int lines = room > 0 ? heightOfLines(font(), m_lines, text(), room) : heightOfLines(font(), m_lines);
        return {width, std::min(QLabel::sizeHint().height(),
                                lines + contentsMargins().top()
                                    + contentsMargins().bottom() + 2 * margin())};
    }
    // Round up: a text given exactly its advance may still be cut by a pixel.
    return {drawnLineWidth(metrics, oneLine(m_full)) + extraWidth() + 1, QLabel::sizeHint().height()};
}

QSize ElidedLabel::minimumSizeHint() const
{
    // Cut, it keeps the first letters that say what it is: fewer tell
    // nothing ("O…" for "Open").
    constexpr int kLeastLetters = 4;
    const QString first = (m_lines > 1 ? m_full : oneLine(m_full)).section(u'\n', 0, 0);
    const QString least = first.size() > kLeastLetters ? first.left(kLeastLetters) + u'…' : first;
    const int width = std::min(sizeHint().width(), drawnLineWidth(fontMetrics(), least) + extraWidth() + 1);
    if (m_lines > 1)
        return {width, std::min(QLabel::minimumSizeHint().height(), sizeHint().height())};
    return {width, QLabel::sizeHint().height()};
}

int ElidedLabel::heightForWidth(int width) const
{
    if (m_lines == 1)
        return QLabel::heightForWidth(width);
    // The height of the lines it will show at that width, not of the text
    // it shows now (cut for another width).
    const QMargins margins = contentsMargins();
    const int room = width - margins.left() - margins.right() - 2 * margin() - std::max(indent(), 0);
    const QString shown = room > 0 ? elideToLines(m_full, font(), room, m_lines) : drawableText(m_full);
    const QRect drawn = fontMetrics().boundingRect(QRect(0, 0, std::max(room, 1), QWIDGETSIZE_MAX),
                                                   Qt::TextWordWrap | int(alignment()), shown);
    return drawn.height() + margins.top() + margins.bottom() + 2 * margin();
}

void ElidedLabel::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    elide();
}

void ElidedLabel::changeEvent(QEvent *event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        elide();
        updateGeometry();
    }
}

void ElidedLabel::elide()
{
    const int room = m_lines == 1 ? width() - extraWidth() : contentsRect().width() - 2 * margin() - std::max(indent(), 0);
    const QString whole = m_lines > 1 ? drawableText(m_full) : oneLine(m_full);
    QString shown = whole;
    if (room > 0)
        shown = m_lines > 1 ? elideToLines(m_full, font(), room, m_lines) : elideLine(m_full, fontMetrics(), room);
    if (shown != text())
        QLabel::setText(shown);
    setPlainToolTip(this, shown == whole ? QString() : m_full);
}

WrappingText::WrappingText(const QString &text, QWidget *parent)
    : QTextEdit(parent)
{
    setReadOnly(true);
    setAcceptRichText(false);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    // Selected by mouse as a label is; no text cursor blinks in it.
    setTextInteractionFlags(Qt::TextSelectableByMouse);
    document()->setDocumentMargin(0);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    setStyleSheet(u"QTextEdit { background: transparent; }"_qs);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    followTextColor();
    setText(text);
}

void WrappingText::setText(const QString &text)
{
    setPlainText(text);
    m_askedWidth = -1;
    updateGeometry();
}

int WrappingText::heightForWidth(int width) const
{
    // Layouts ask for the same width many times over; the text is laid out once for it.
    if (width == m_askedWidth)
        return m_heightForAsked;
    int height = heightOf(*document(), width);
    if (!m_roomFor.isEmpty()) {
        std::unique_ptr<QTextDocument> room(document()->clone());
        room->setPlainText(m_roomFor);
        height = std::max(height, heightOf(*room, width));
    }
    m_askedWidth = width;
    m_heightForAsked = height;
    return m_heightForAsked;
}

int WrappingText::heightOf(const QTextDocument &text, int width) const
{
    const QMargins margins = contentsMargins();
    const int frame = 2 * frameWidth();
    std::unique_ptr<QTextDocument> copy(text.clone());
    copy->setDefaultFont(font());
    copy->setTextWidth(std::max(1, width - frame - margins.left() - margins.right()));
    return int(std::ceil(copy->size().height())) + frame + margins.top() + margins.bottom();
}

void WrappingText::keepRoomFor(const QString &text)
{
    m_roomFor = text;
    m_askedWidth = -1;
    updateGeometry();
}

QSize WrappingText::sizeHint() const
{
    const QMargins margins = contentsMargins();
    const int frame = 2 * frameWidth();
    std::unique_ptr<QTextDocument> copy(document()->clone());
    copy->setDefaultFont(font());
    copy->setTextWidth(-1);
    const int ideal = int(std::ceil(copy->idealWidth())) + frame + margins.left() + margins.right() + 1;
    return {ideal, heightForWidth(ideal)};
}

QSize WrappingText::minimumSizeHint() const
{
    const int width = std::min(sizeHint().width(), fontMetrics().horizontalAdvance(u"WWWW"_qs));
    return {width, fontMetrics().lineSpacing()};
}

void WrappingText::resizeEvent(QResizeEvent *event)
{
    QTextEdit::resizeEvent(event);
    const int height = heightForWidth(event->size().width());
    if (height != m_height) {
        m_height = height;
        updateGeometry();
    }
}

void WrappingText::changeEvent(QEvent *event)
{
    QTextEdit::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        m_askedWidth = -1;
        updateGeometry();
    }
    if (event->type() == QEvent::PaletteChange)
        followTextColor();
}

void WrappingText::followTextColor()
{
    // Drawn as a label is: in the window's text colour, which a screen may have set.
    QPalette colors = palette();
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        if (colors.color(group, QPalette::Text) != colors.color(group, QPalette::WindowText))
            colors.setColor(group, QPalette::Text, colors.color(group, QPalette::WindowText));
    }
    if (colors != palette())
        setPalette(colors);
}

void keepMessageRoom(WrappingText *message, const QString &longest)
{
    keepMessageRoom(static_cast<QWidget *>(message));
    message->keepRoomFor(longest);
}

void keepMessageRoom(QWidget *message, int lines)
{
    keepMessagesClear(message);
    QSizePolicy policy = message->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    message->setSizePolicy(policy);
    const QMargins margins = message->contentsMargins();
    int height = 0;
    if (const auto *edit = qobject_cast<const QTextEdit *>(message)) {
        // Laid out as the text view lays out its own lines.
        QTextDocument probe;
        probe.setDocumentMargin(edit->document()->documentMargin());
        probe.setDefaultFont(edit->font());
        probe.setPlainText(QStringList(lines, u"X"_qs).join(u'\n'));
        height = int(std::ceil(probe.size().height())) + 2 * edit->frameWidth();
    } else if (const auto *label = qobject_cast<const QLabel *>(message)) {
        // As high as the label is with that many lines of its own.
        QLabel probe;
        probe.setFont(label->font());
        probe.setWordWrap(label->wordWrap());
        probe.setMargin(label->margin());
        probe.setTextFormat(Qt::PlainText);
        probe.setText(QStringList(lines, u"X"_qs).join(u'\n'));
        height = probe.sizeHint().height();
    } else {
        const QFontMetrics metrics(message->font());
        height = metrics.height() + (lines - 1) * metrics.lineSpacing();
    }
    message->setMinimumHeight(std::max(message->minimumHeight(), height + margins.top() + margins.bottom()));
}

void dropMessageWhenEdited(QWidget *field, QObject *message, std::function<void()> drop)
{
    if (auto *line = qobject_cast<QLineEdit *>(field)) {
        QObject::connect(line, &QLineEdit::textEdited, message, [drop] { drop(); });
    } else if (auto *plain = qobject_cast<QPlainTextEdit *>(field)) {
        // The user's edits only: the program's setPlainText clears the
        // document's modified flag, an edit sets it.
        QObject::connect(plain, &QPlainTextEdit::textChanged, message, [plain, drop] {
            if (plain->document()->isModified())
                drop();
        });
    } else if (auto *text = qobject_cast<QTextEdit *>(field)) {
        QObject::connect(text, &QTextEdit::textChanged, message, [text, drop] {
            if (text->document()->isModified())
                drop();
        });
    } else if (auto *combo = qobject_cast<QComboBox *>(field)) {
        QObject::connect(combo, &QComboBox::activated, message, [drop] { drop(); });
        if (combo->lineEdit())
            QObject::connect(combo->lineEdit(), &QLineEdit::textEdited, message, [drop] { drop(); });
    } else if (auto *spin = qobject_cast<QAbstractSpinBox *>(field)) {
        QObject::connect(spin, &QAbstractSpinBox::editingFinished, message, [drop] { drop(); });
    }
}

} // namespace halvo_pluggable_ui
