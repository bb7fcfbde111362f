#include "testing/layout_audit.h"

#include "halvo_pluggable_ui/views/kit/plain_label.h"
#include "halvo_pluggable_ui/views/kit/readable_measure.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QSlider>
#include <QStyle>
#include <QStyleOption>
#include <QStyledItemDelegate>
#include <QTabBar>
#include <QTextDocument>
#include <QTextEdit>
#include <QToolButton>
#include <QImage>
#include <QPointer>
#include <QSignalBlocker>
#include <QTest>

#include <cmath>
#include <functional>
#include <memory>

// The platform's native interface, declared as far as it is used here: its
// first virtual function, the same in every Qt 6 (its header is among Qt's
// private ones, which are not installed). Qt's offscreen platform gives its
// configuration functions through it.
class Q_GUI_EXPORT QPlatformNativeInterface : public QObject
{
public:
    virtual void *nativeResourceForIntegration(const QByteArray &resource);
};

namespace testing {

namespace {

// Rounding of advances and rectangles; a descent cut by a pixel or two
// still reads whole.
constexpr int kSlack = 1;
constexpr int kVerticalSlack = 2;

// What floats over the pages or stands beside them: the feedback controls,
// the message bar and the closed chat's button.
const QStringList &floatingNames()
{
    static const QStringList names{u"feedbackTriggerDot"_qs, u"halvo_feedback_button"_qs, u"feedbackReviewButton"_qs,
                                   u"messageBar"_qs, u"chatFab"_qs};
    return names;
}

// Protected members of Qt's widgets that say how they draw, reached through
// pointers to members of classes that make them public.
struct PushButtonAccess : QPushButton
{
    using QPushButton::initStyleOption;
};
struct ComboBoxAccess : QComboBox
{
    using QComboBox::initStyleOption;
};
struct TabBarAccess : QTabBar
{
    using QTabBar::initStyleOption;
    using QTabBar::tabSizeHint;
};
struct ItemViewAccess : QAbstractItemView
{
    using QAbstractItemView::initViewItemOption;
};
struct LineEditAccess : QLineEdit
{
    using QLineEdit::initStyleOption;
};
struct ItemDelegateAccess : QStyledItemDelegate
{
    using QStyledItemDelegate::initStyleOption;
};

// The least a cut text shows of itself: fewer characters (before its "…")
// tell nothing of it. Texts that short shown whole are words of their own.
constexpr int kLeastShownCharacters = 4;

// A button's text as drawn: "&" marks a shortcut, "&&" stands for itself.
QString shownButtonText(QString text)
{
    text.replace(u"&&"_qs, u"\x01"_qs);
    text.remove(u'&');
    text.replace(u'\x01', u'&');
    return text;
}

QString textOf(const QWidget *widget)
{
    if (auto *label = qobject_cast<const QLabel *>(widget))
        return label->text();
    if (auto *button = qobject_cast<const QAbstractButton *>(widget))
        return shownButtonText(button->text());
    if (auto *combo = qobject_cast<const QComboBox *>(widget))
        return combo->currentText();
    if (auto *field = qobject_cast<const QLineEdit *>(widget))
        return field->text().isEmpty() ? field->placeholderText() : field->text();
    return {};
}

QString quoted(QString text)
{
    text.replace(u'\n', u' ');
    if (text.size() > 48)
        text = text.left(47) + u'…';
    return u'"' + text + u'"';
}

QString number(int n)
{
    return QString::number(n);
}

QRect inWindow(const QWidget *widget, const QRect &rect)
{
    const QWidget *top = widget->window();
    return QRect(widget == top ? rect.topLeft() : widget->mapTo(top, rect.topLeft()), rect.size());
}

// The scroll area whose view `widget` is, if it is one.
const QAbstractScrollArea *viewportOf(const QWidget *widget)
{
    auto *area = qobject_cast<const QAbstractScrollArea *>(widget->parentWidget());
    return area && area->viewport() == widget ? area : nullptr;
}

// The part of `span` (in the widget's coordinates) that the widget and its
// ancestors cut, as a text: empty when it is drawn whole. A scroll area's
// view cuts nothing on an axis it scrolls: what it cuts there is out of
// view, not cut. `scrolledAway` is set when none of the span is in view.
QString cutBy(const QWidget *widget, const QRect &span, int verticalSlack, bool *scrolledAway = nullptr)
{
    // Walked up once: `origin` is where the widget at hand stands in the
    // window.
    QPoint origin = inWindow(widget, widget->rect()).topLeft();
    QRect text = span.translated(origin);
    QRect shown = widget->rect().translated(origin);
    QString cut;
    // Named only once it cuts: naming every ancestor of every widget costs.
    const auto check = [&](const QWidget *by) {
        if (!cut.isEmpty() || text.width() <= 0 || text.height() <= 0)
            return;
        if (text.left() < shown.left() - kSlack || text.right() > shown.right() + kSlack
            || text.top() < shown.top() - verticalSlack || text.bottom() > shown.bottom() + verticalSlack)
            cut = by ? describeWidget(by) : u"its own rectangle"_qs;
    };
    check(nullptr);
    for (const QWidget *child = widget, *parent = widget->parentWidget(); parent && !child->isWindow();
         child = parent, parent = parent->parentWidget()) {
        origin -= child->pos();
        const QRect area = parent->rect().translated(origin);
        bool scrollsX = false;
        bool scrollsY = false;
        if (const QAbstractScrollArea *scroller = viewportOf(parent)) {
            // An axis whose scroll bar is off cannot be scrolled along by
            // the user: what lies beyond the view there is cut. A strip
            // (only sideways) is the exception: it has a rule of its own.
            const bool strip = scroller->verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOff;
            scrollsX = scroller->horizontalScrollBar()->maximum() > 0
                       && (strip || scroller->horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOff);
            scrollsY = scroller->verticalScrollBar()->maximum() > 0
                       && scroller->verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff;
        }
        if (scrollsX) {
            text.setLeft(std::max(text.left(), area.left()));
            text.setRight(std::min(text.right(), area.right()));
        }
        if (scrollsY) {
            text.setTop(std::max(text.top(), area.top()));
            text.setBottom(std::min(text.bottom(), area.bottom()));
        }
        shown &= area;
        check(parent);
    }
    if (scrolledAway)
        *scrolledAway = text.width() <= 0 || text.height() <= 0;
    return cut;
}

// The rectangle a text of that advance and height takes in `box` at the
// alignment.
QRect placed(const QRect &box, int advance, int height, Qt::Alignment alignment)
{
    int x = box.left();
    if (alignment & Qt::AlignRight)
        x = box.right() + 1 - advance;
    else if (alignment & Qt::AlignHCenter)
        x = box.left() + (box.width() - advance) / 2;
    int y = box.top() + (box.height() - height) / 2;
    if (alignment & Qt::AlignTop)
        y = box.top();
    else if (alignment & Qt::AlignBottom)
        y = box.bottom() + 1 - height;
    return QRect(x, y, advance, height);
}

int widestLine(const QFontMetrics &metrics, const QString &text)
{
    int widest = 0;
    for (const QString &line : text.split(u'\n'))
        widest = std::max(widest, metrics.horizontalAdvance(line));
    return widest;
}

void addCut(QStringList &findings, const QWidget *widget, const QString &what, int needed, int room,
            const QString &by = {})
{
    QString line = u"text cut: "_qs + describeWidget(widget) + u": "_qs + what;
    if (needed > 0)
        line += u" (needs "_qs + number(needed) + u" px, has "_qs + number(room) + u')';
    if (!by.isEmpty())
        line += u", cut by "_qs + by;
    findings << line;
}

// A text elided to fewer characters than the least it may show: `shown` is
// what is drawn of `whole`. A text that is itself short, or that ends in
// "…" by nature and is drawn whole, is not.
bool cutToNothing(const QString &whole, const QString &shown)
{
    if (shown == whole || whole.trimmed().size() < kLeastShownCharacters)
        return false;
    QString kept = shown.trimmed();
    if (kept.endsWith(u'…'))
        kept.chop(1);
    else if (kept.endsWith(u"..."_qs))
        kept.chop(3);
    return kept.trimmed().size() < kLeastShownCharacters;
}

void addCutToNothing(QStringList &findings, const QWidget *widget, const QString &what, const QString &whole,
                     const QString &shown)
{
    findings << u"text cut down to nothing: "_qs + describeWidget(widget) + u": "_qs + what + u" shows "_qs
                    + quoted(shown) + u" of "_qs + quoted(whole);
}

// A text drawn with an elision whose whole is not known: "…" after one to
// three characters.
bool elidedToNothing(const QString &shown)
{
    QString kept = shown.trimmed();
    if (!kept.endsWith(u'…'))
        return false;
    kept.chop(1);
    kept = kept.trimmed();
    return !kept.isEmpty() && kept.size() < kLeastShownCharacters;
}

// The whole text of a label that draws less of it: the kit's labels keep it.
QString wholeTextOf(const QLabel *label)
{
    if (label->inherits("halvo_pluggable_ui::ElidedLabel"))
        return static_cast<const halvo_pluggable_ui::ElidedLabel *>(label)->fullText();
    return label->text();
}

// A label that lays its text out as a document (rich text, markdown): the
// document at the label's width is the room it needs.
void checkDocumentLabel(const QLabel *label, const QString &text, const QRect &box, QStringList &findings)
{
    QTextDocument document;
    document.setDefaultFont(label->font());
    document.setDocumentMargin(0);
    if (label->textFormat() == Qt::MarkdownText)
        document.setMarkdown(text);
    else
        document.setHtml(text);
    if (label->wordWrap())
        document.setTextWidth(box.width());
    const int width = int(std::ceil(document.idealWidth()));
    const int height = int(std::ceil(document.size().height()));
    const QString plain = document.toPlainText();
    if (width > box.width() + kSlack) {
        addCut(findings, label, quoted(plain), width, box.width());
        return;
    }
    if (height > box.height() + kVerticalSlack) {
        findings << u"text cut: "_qs + describeWidget(label) + u": "_qs + quoted(plain) + u" lays out "_qs
                        + number(height) + u" px high, the label has "_qs + number(box.height()) + u" px"_qs;
        return;
    }
    const QRect span(box.left(), box.top(), std::min(box.width(), width), height);
    if (const QString by = cutBy(label, span, kVerticalSlack); !by.isEmpty())
        addCut(findings, label, quoted(plain), 0, 0, by);
}

void checkLabel(const QLabel *label, QStringList &findings)
{
    // A label that draws its text cut to its width says what it draws.
    const QVariant shown = label->property("shownText");
    const QString text = shown.isValid() ? shown.toString() : label->text();
    if (text.trimmed().isEmpty() || !label->pixmap().isNull() || label->movie())
        return;
    const bool document = label->textFormat() == Qt::RichText || label->textFormat() == Qt::MarkdownText
                          || (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(text));
    if (!document) {
        const QString whole = shown.isValid() ? label->text() : wholeTextOf(label);
        if (whole != text ? cutToNothing(whole, text) : elidedToNothing(text)) {
            addCutToNothing(findings, label, u"the text"_qs, whole, text);
            return;
        }
    }
    const QFontMetrics metrics = label->fontMetrics();
    QRect box = label->contentsRect();
    const int margin = label->margin();
    box.adjust(margin, margin, -margin, -margin);
    const Qt::Alignment alignment = QStyle::visualAlignment(label->layoutDirection(), label->alignment());
    int indent = label->indent();
    if (indent < 0 && label->frameWidth() > 0)
        indent = metrics.horizontalAdvance(u'x') / 2;
    if (indent > 0) {
        if (alignment & Qt::AlignLeft)
            box.setLeft(box.left() + indent);
        else if (alignment & Qt::AlignRight)
            box.setRight(box.right() - indent);
    }
    if (document) {
        checkDocumentLabel(label, text, box, findings);
        return;
    }
    if (!label->wordWrap()) {
        const int advance = widestLine(metrics, text);
        const int height = metrics.height() + metrics.lineSpacing() * int(text.count(u'\n'));
        const QRect span = placed(box, advance, height, alignment);
        if (advance > box.width() + kSlack) {
            addCut(findings, label, quoted(text), advance, box.width());
            return;
        }
        if (const QString by = cutBy(label, span, kVerticalSlack); !by.isEmpty())
            addCut(findings, label, quoted(text), 0, 0, by);
        return;
    }
    // Wrapped: at word boundaries, so a word wider than the line is cut.
    static const QRegularExpression space(u"\\s+"_qs);
    for (const QString &word : text.split(space, Qt::SkipEmptyParts)) {
        const int advance = metrics.horizontalAdvance(word);
        if (advance > box.width() + kSlack) {
            addCut(findings, label, u"the word "_qs + quoted(word) + u" of "_qs + quoted(text), advance, box.width());
            return;
        }
    }
    const int needed = label->heightForWidth(label->width());
    if (needed > label->height() + kVerticalSlack) {
        findings << u"text cut: "_qs + describeWidget(label) + u": "_qs + quoted(text) + u" wraps to "_qs
                        + number(needed) + u" px, the label is "_qs + number(label->height()) + u" px high"_qs;
        return;
    }
    const QRect span(box.left(), box.top(), box.width(), std::min(box.height(), needed));
    if (const QString by = cutBy(label, span, kVerticalSlack); !by.isEmpty())
        addCut(findings, label, quoted(text), 0, 0, by);
}

void checkPushButton(const QPushButton *button, QStringList &findings)
{
    const QString text = shownButtonText(button->text());
    if (text.isEmpty())
        return;
    if (elidedToNothing(text)) {
        addCutToNothing(findings, button, u"the text"_qs, text, text);
        return;
    }
    QStyleOptionButton option;
    (button->*(&PushButtonAccess::initStyleOption))(&option);
    const QRect box = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
    int needed = button->fontMetrics().horizontalAdvance(text);
    if (!option.icon.isNull())
        needed += option.iconSize.width() + 4;
    if (option.features & QStyleOptionButton::HasMenu)
        needed += button->style()->pixelMetric(QStyle::PM_MenuButtonIndicator, &option, button);
    if (needed > box.width() + kSlack) {
        addCut(findings, button, quoted(text), needed, box.width());
        return;
    }
    const QRect span = placed(box, needed, button->fontMetrics().height(), Qt::AlignCenter);
    if (const QString by = cutBy(button, span, kVerticalSlack); !by.isEmpty())
        addCut(findings, button, quoted(text), 0, 0, by);
}

void checkToolButton(const QToolButton *button, QStringList &findings)
{
    const QString text = shownButtonText(button->text());
    // Icon alone: the text is not drawn, unless the button has no icon.
    if (text.isEmpty() || (button->toolButtonStyle() == Qt::ToolButtonIconOnly && !button->icon().isNull()))
        return;
    if (elidedToNothing(text)) {
        addCutToNothing(findings, button, u"the text"_qs, text, text);
        return;
    }
    const bool withIcon = !button->icon().isNull() && button->toolButtonStyle() == Qt::ToolButtonTextBesideIcon;
    const int frame = button->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, button);
    int room = button->width() - 2 * frame;
    if (withIcon)
        room -= button->iconSize().width() + 4;
    if (button->popupMode() == QToolButton::MenuButtonPopup)
        room -= button->style()->pixelMetric(QStyle::PM_MenuButtonIndicator, nullptr, button);
    const int needed = button->fontMetrics().horizontalAdvance(text);
    if (needed > room + kSlack) {
        addCut(findings, button, quoted(text), needed, room);
        return;
    }
    if (const QString by = cutBy(button, button->rect(), kVerticalSlack); !by.isEmpty())
        addCut(findings, button, quoted(text), 0, 0, by);
}

// Check boxes and radio buttons: their size hint is their indicator and text.
void checkIndicatorButton(const QAbstractButton *button, QStringList &findings)
{
    const QString text = shownButtonText(button->text());
    if (text.isEmpty())
        return;
    const int needed = button->sizeHint().width();
    if (needed > button->width() + kSlack) {
        addCut(findings, button, quoted(text), needed, button->width());
        return;
    }
    const QRect span(0, 0, needed, button->height());
    if (const QString by = cutBy(button, span, kVerticalSlack); !by.isEmpty())
        addCut(findings, button, quoted(text), 0, 0, by);
}

void checkComboBox(const QComboBox *combo, QStringList &findings)
{
    if (combo->isEditable())
        return;
    // A drop-down that draws its choice cut to its box says what it draws
    // (the kit's FittingComboBox): that is cut with "…", to no less than a
    // few characters of the choice.
    const QVariant shown = combo->property("shownText");
    const QString text = shown.isValid() ? shown.toString() : combo->currentText();
    if (text.isEmpty())
        return;
    if (shown.isValid()) {
        const QString whole = combo->currentIndex() < 0 ? combo->placeholderText() : combo->currentText();
        if (cutToNothing(whole, text)) {
            addCutToNothing(findings, combo, u"the choice"_qs, whole, text);
            return;
        }
    }
    QStyleOptionComboBox option;
    (combo->*(&ComboBoxAccess::initStyleOption))(&option);
    const QRect box =
        combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo);
    int needed = combo->fontMetrics().horizontalAdvance(text) + 2;
    if (!option.currentIcon.isNull())
        needed += option.iconSize.width() + 4;
    if (needed > box.width() + kSlack) {
        addCut(findings, combo, quoted(text), needed, box.width());
        return;
    }
    if (const QString by = cutBy(combo, combo->rect(), kVerticalSlack); !by.isEmpty())
        addCut(findings, combo, quoted(text), 0, 0, by);
}

void checkTabBar(const QTabBar *bar, QStringList &findings)
{
    QStringList beyond;
    for (int index = 0; index < bar->count(); ++index) {
        if (!bar->isTabVisible(index))
            continue;
        const QRect rect = bar->tabRect(index);
        const QString text = shownButtonText(bar->tabText(index));
        if (!bar->rect().contains(rect))
            beyond << quoted(text);
        if (text.isEmpty())
            continue;
        if (bar->elideMode() != Qt::ElideNone) {
            // The bar draws the text elided to its tab's text rectangle.
            QStyleOptionTab option;
            (bar->*(&TabBarAccess::initStyleOption))(&option, index);
            const QString drawn = shownButtonText(option.text);
            if (cutToNothing(text, drawn))
                addCutToNothing(findings, bar, u"the tab"_qs, text, drawn);
            continue;
        }
        const int needed = (bar->*(&TabBarAccess::tabSizeHint))(index).width();
        const bool vertical = bar->shape() == QTabBar::RoundedWest || bar->shape() == QTabBar::RoundedEast
                              || bar->shape() == QTabBar::TriangularWest || bar->shape() == QTabBar::TriangularEast;
        if (!vertical && needed > rect.width() + kSlack)
            addCut(findings, bar, u"the tab "_qs + quoted(text), needed, rect.width());
    }
    if (!beyond.isEmpty())
        findings << u"tabs beyond their bar: "_qs + describeWidget(bar) + u": "_qs + beyond.join(u", "_qs);
    else if (const QString by = cutBy(bar, bar->rect(), kVerticalSlack); !by.isEmpty())
        addCut(findings, bar, u"the tab bar"_qs, 0, 0, by);
}

void checkItems(const QAbstractItemView *view, const QModelIndex &parent, int &budget, QStringList &findings)
{
    const QAbstractItemModel *model = view->model();
    if (!model)
        return;
    const QRect viewport = view->viewport()->rect();
    for (int row = 0; row < model->rowCount(parent) && budget > 0; ++row) {
        for (int column = 0; column < model->columnCount(parent) && budget > 0; ++column) {
            const QModelIndex index = model->index(row, column, parent);
            --budget;
            const QRect rect = view->visualRect(index);
            if (column == 0 && model->hasChildren(index))
                checkItems(view, index, budget, findings);
            if (!rect.isValid() || !rect.intersects(viewport))
                continue;
            const QString text = index.data(Qt::DisplayRole).toString();
            if (text.isEmpty())
                continue;
            QStyleOptionViewItem option;
            (view->*(&ItemViewAccess::initViewItemOption))(&option);
            option.rect = rect;
            QAbstractItemDelegate *delegate = view->itemDelegateForIndex(index);
            if (view->textElideMode() != Qt::ElideNone) {
                // What the styled delegate draws: the first line of the text
                // elided to its text rectangle, within the style's margins.
                auto *styled = qobject_cast<QStyledItemDelegate *>(delegate);
                if (!styled)
                    continue;
                (styled->*(&ItemDelegateAccess::initStyleOption))(&option, index);
                const QWidget *widget = view;
                QStyle *style = widget->style();
                const QRect box = style->subElementRect(QStyle::SE_ItemViewItemText, &option, widget);
                const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
                const QString line = text.section(u'\n', 0, 0);
                const QString shown =
                    QFontMetrics(option.font).elidedText(line, view->textElideMode(), box.width() - 2 * margin);
                if (cutToNothing(line, shown))
                    addCutToNothing(findings, view, u"the item"_qs, line, shown);
                continue;
            }
            const int needed = delegate ? delegate->sizeHint(option, index).width() : 0;
            if (needed > rect.width() + kSlack)
                addCut(findings, view, u"the item "_qs + quoted(text), needed, rect.width());
        }
    }
}

// A read-only text view that cannot scroll (the kit's WrappingText): its
// document laid out at the view's width fits the view, and what the view
// shows is not cut by the widgets around it.
void checkTextView(const QTextEdit *edit, QStringList &findings)
{
    if (!edit->isReadOnly())
        return;
    const QTextDocument *document = edit->document();
    const QString text = document->toPlainText();
    if (text.trimmed().isEmpty())
        return;
    const QRect view = edit->viewport()->geometry();
    const int width = int(std::ceil(document->idealWidth()));
    const int height = int(std::ceil(document->size().height()));
    if (!edit->horizontalScrollBar()->isVisible() && width > view.width() + kSlack) {
        addCut(findings, edit, u"a word of "_qs + quoted(text), width, view.width());
        return;
    }
    if (!edit->verticalScrollBar()->isVisible() && height > view.height() + kVerticalSlack) {
        findings << u"text cut: "_qs + describeWidget(edit) + u": "_qs + quoted(text) + u" lays out "_qs
                        + number(height) + u" px high, the view is "_qs + number(view.height()) + u" px"_qs;
        return;
    }
    const QRect span(view.left(), view.top(), std::min(view.width(), width), std::min(view.height(), height));
    if (const QString by = cutBy(edit, span, kVerticalSlack); !by.isEmpty())
        addCut(findings, edit, quoted(text), 0, 0, by);
}

// Widgets that a click goes to.
bool takesClick(const QWidget *widget)
{
    static const QRegularExpression record(u"^[^:]*(Row|Card|Tile)(:.*)?$"_qs);
    if (!widget->isEnabled() || qobject_cast<const QScrollBar *>(widget) || viewportOf(widget))
        return false;
    if (qobject_cast<const QAbstractButton *>(widget) || qobject_cast<const QLineEdit *>(widget)
        || qobject_cast<const QComboBox *>(widget) || qobject_cast<const QAbstractSpinBox *>(widget)
        || qobject_cast<const QTabBar *>(widget) || qobject_cast<const QSlider *>(widget)
        || qobject_cast<const QAbstractItemView *>(widget))
        return true;
    if (auto *edit = qobject_cast<const QTextEdit *>(widget))
        return !edit->isReadOnly();
    if (auto *edit = qobject_cast<const QPlainTextEdit *>(widget))
        return !edit->isReadOnly();
    if (widget->testAttribute(Qt::WA_SetCursor) && widget->cursor().shape() == Qt::PointingHandCursor)
        return true;
    return !qobject_cast<const QLabel *>(widget) && record.match(widget->objectName()).hasMatch();
}

// The part of the widget shown in its window, cut by its ancestors: one
// walk up to the window, each ancestor cutting what shows in its own
// coordinates.
QRect shownRect(const QWidget *widget)
{
    QRect shown = widget->rect();
    for (const QWidget *at = widget; !at->isWindow() && at->parentWidget(); at = at->parentWidget()) {
        // A widget's mask leaves out what it does not show.
        if (!at->mask().isEmpty())
            shown &= at->mask().boundingRect();
        shown = shown.translated(at->pos()) & at->parentWidget()->rect();
    }
    return shown;
}

// A navigation entry (the rail's, the drawer's, the bottom bar's, marked by
// the kit) or a group's header of the rail shows whole or not at all: one
// that its list's view cuts shows its name cut through its letters, or its
// icon without its name. Its name is whole, not cut with "…": an entry that
// draws its name says what it draws ("shownLabel").
void checkNavigationEntry(const QWidget *entry, QStringList &findings)
{
    const QRect shown = shownRect(entry);
    if (shown.width() < entry->width() - kSlack || shown.height() < entry->height() - kSlack)
        findings << u"navigation entry cut: "_qs + describeWidget(entry) + u" shows "_qs + number(shown.width())
                        + u" x "_qs + number(shown.height()) + u" px of "_qs + number(entry->width()) + u" x "_qs
                        + number(entry->height());
    if (const QString label = entry->property("shownLabel").toString(); label.contains(u'…'))
        addCut(findings, entry, quoted(label) + u" of "_qs + quoted(entry->accessibleName()), 0, 0);
}

// Room a single-line field keeps between its focus frame and its text, each
// side: the caret and the first glyph stand clear of the frame.
constexpr int kLeastFieldPadding = 4;
// The focus frame's width (the kit's style draws it 2 px wide), and the
// margin a field keeps inside its text's room itself (Qt's QLineEdit).
constexpr int kFocusFrameWidth = 2;
constexpr int kFieldOwnMargin = 2;

// A single-line field's text stands `kLeastFieldPadding` clear of its frame
// on either side: the room the style gives its text (the kit's padding, or
// a sheet's own), less its text margins. A field without a frame of its own
// (a drop-down's, a spin box's) is measured against its holder's frame; one
// that nothing frames draws no frame to stand clear of.
void checkFieldPadding(const QLineEdit *field, QStringList &findings)
{
    const QWidget *framed = field;
    QRect frame = field->rect();
    if (!field->hasFrame()) {
        framed = field->parentWidget();
        if (!qobject_cast<const QComboBox *>(framed) && !qobject_cast<const QAbstractSpinBox *>(framed))
            return;
        frame = framed->rect().translated(-field->pos());
    }
    QStyleOptionFrame option;
    (field->*(&LineEditAccess::initStyleOption))(&option);
    const QRect room = field->style()
                           ->subElementRect(QStyle::SE_LineEditContents, &option, field)
                           .marginsRemoved(field->textMargins())
                           .adjusted(kFieldOwnMargin, 0, -kFieldOwnMargin, 0);
    const int before = room.left() - frame.left() - kFocusFrameWidth;
    const int after = frame.right() - room.right() - kFocusFrameWidth;
    if (before < kLeastFieldPadding || after < kLeastFieldPadding)
        findings << u"field text against its frame: "_qs + describeWidget(field) + u" keeps "_qs + number(before)
                        + u" px before its text and "_qs + number(after) + u" px after it inside its frame (at least "_qs
                        + number(kLeastFieldPadding) + u')';
}

bool isNavigationEntry(const QWidget *widget)
{
    return widget->property("halvoNavigationEntry").toBool() || widget->objectName().startsWith(u"navGroup:"_qs);
}

bool related(const QWidget *a, const QWidget *b)
{
    return a == b || a->isAncestorOf(b) || b->isAncestorOf(a);
}

bool overlaps(const QRect &a, const QRect &b)
{
    const QRect both = a & b;
    return both.width() > kSlack && both.height() > kSlack;
}

bool isFloating(const QWidget *widget)
{
    for (const QWidget *at = widget; at; at = at->parentWidget()) {
        if (floatingNames().contains(at->objectName()))
            return true;
    }
    return false;
}

// Text a scroll area would scroll sideways for: labels and buttons of its
// content beyond the right edge of its view, and controls (a field, a
// drop-down) that stand out of it.
void checkScrollArea(const QScrollArea *area, QStringList &findings)
{
    const QWidget *content = area->widget();
    const int room = area->viewport()->width();
    if (!content || !content->isVisible() || content->width() <= room + kSlack)
        return;
    // A strip that only scrolls sideways (a row of chips) is made to, and
    // shows that it does: its scroll bar, or at each edge past which chips
    // lie the kit strip's sign (a fade with an arrow). One without cuts its
    // chips there with nothing to say that more follows.
    if (area->verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOff) {
        const QScrollBar *bar = area->horizontalScrollBar();
        if (bar->isVisible())
            return;
        const auto signShown = [&](const QString &name) {
            const auto *sign = area->findChild<const QWidget *>(name, Qt::FindDirectChildrenOnly);
            return sign && sign->isVisible();
        };
        QStringList unsigned_;
        if (bar->value() < bar->maximum() && !signShown(u"chipStripMoreEnd"_qs))
            unsigned_ << u"end"_qs;
        if (bar->value() > bar->minimum() && !signShown(u"chipStripMoreStart"_qs))
            unsigned_ << u"start"_qs;
        if (!unsigned_.isEmpty())
            findings << u"strip scrolls without a sign: "_qs + describeWidget(area) + u" is "_qs + number(room)
                            + u" px wide, its content "_qs + number(content->width()) + u" px, at its "_qs
                            + unsigned_.join(u" and "_qs);
        return;
    }
    QList<QWidget *> texts = content->findChildren<QWidget *>();
    texts.prepend(const_cast<QWidget *>(content));
    for (const QWidget *child : texts) {
        const bool text = !textOf(child).trimmed().isEmpty()
                          && (qobject_cast<const QLabel *>(child) || qobject_cast<const QAbstractButton *>(child));
        if (!child->isVisible() || (!text && !takesClick(child)))
            continue;
        const int right = child->mapTo(content, QPoint(child->width(), 0)).x();
        if (right > room + kSlack) {
            findings << (text ? u"sideways scroll for text: "_qs : u"sideways scroll for a control: "_qs)
                            + describeWidget(area) + u" is "_qs + number(room) + u" px wide, its content "_qs
                            + number(content->width()) + u" px, for "_qs + describeWidget(child);
            return;
        }
    }
}

} // namespace

bool useScreenOfSize(QSize size, qreal scale)
{
    QScreen *screen = QGuiApplication::primaryScreen();
    const QRect wanted(QPoint(0, 0), size);
    const auto taken = [&] {
        return screen->geometry() == wanted && screen->availableGeometry() == wanted
               && qFuzzyCompare(screen->devicePixelRatio(), scale);
    };
    if (!screen || taken())
        return screen != nullptr;
    if (QGuiApplication::platformName() != u"offscreen" || QGuiApplication::screens().size() != 1)
        return false;
    // The offscreen platform's configuration: {"screens": [{"name", "x",
    // "y", "width", "height", "logicalDpi", "logicalBaseDpi", ...}], ...}; a
    // screen of the same name takes the new geometry (in device pixels) and
    // dots per inch, whose ratio to the base is the scale Qt lays out at, as
    // an X desktop's dots per inch are.
    QPlatformNativeInterface *native = QGuiApplication::platformNativeInterface();
    using Read = QJsonObject (*)(QPlatformNativeInterface *);
    using Write = void (*)(const QJsonObject &, QPlatformNativeInterface *);
    const auto read = reinterpret_cast<Read>(native ? native->nativeResourceForIntegration("configuration") : nullptr);
    const auto write =
        reinterpret_cast<Write>(native ? native->nativeResourceForIntegration("setConfiguration") : nullptr);
    if (!read || !write)
        return false;
    QJsonObject configuration = read(native);
    QJsonArray screens = configuration.value(u"screens"_qs).toArray();
    if (screens.size() != 1)
        return false;
    constexpr int kBaseDpi = 96;
    QJsonObject only = screens.first().toObject();
    only[u"x"_qs] = 0;
    only[u"y"_qs] = 0;
    only[u"width"_qs] = qRound(size.width() * scale);
    only[u"height"_qs] = qRound(size.height() * scale);
    only[u"logicalBaseDpi"_qs] = kBaseDpi;
    only[u"logicalDpi"_qs] = kBaseDpi * scale;
    screens[0] = only;
    configuration[u"screens"_qs] = screens;
    write(configuration, native);
    // The platform reports the change as an event of the window system,
    // which a busy machine may deliver late.
    QElapsedTimer waited;
    waited.start();
    while (!taken() && waited.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return taken();
}

namespace {

// The free room right of `widget` in its parent: up to the nearest shown
// widget beside it there, else the parent's content edge.
int roomBeside(const QWidget *widget)
{
    const QWidget *parent = widget->parentWidget();
    if (!parent || widget->isWindow())
        return 0;
    const QRect at = widget->geometry();
    // A layout's margin is the row's padding, no room for text.
    int right = parent->contentsRect().right() - (parent->layout() ? parent->layout()->contentsMargins().right() : 0);
    for (const QObject *child : parent->children()) {
        auto *other = qobject_cast<const QWidget *>(child);
        if (!other || other == widget || !other->isVisible() || other->isWindow())
            continue;
        const QRect beside = other->geometry();
        if (beside.bottom() < at.top() || beside.top() > at.bottom() || beside.right() <= at.left())
            continue;
        right = std::min(right, beside.left() <= at.right() ? at.right() : beside.left() - 1);
    }
    return std::max(0, right - at.right());
}

// A label drawn cut on one line where it has the width of its whole text,
// or where its row has that room free beside it (the label's own parent and
// the two above it: a chip in a row of chips, a caption in a bubble).
void checkCutWithRoom(const QLabel *label, const QString &whole, const QString &shown, QStringList &findings)
{
    if (whole == shown || label->wordWrap() || !shown.endsWith(u'…'))
        return;
    const int needed = label->sizeHint().width();
    const int lack = needed - label->width();
    if (lack <= 0) {
        findings << u"cut with room: "_qs + describeWidget(label) + u" shows "_qs + quoted(shown) + u" in "_qs
                        + number(label->width()) + u" px, its whole text needs "_qs + number(needed);
        return;
    }
    const QWidget *level = label;
    for (int depth = 0; depth < 3 && level && !level->isWindow() && !viewportOf(level); ++depth) {
        // A gutter of a few pixels beside a row is its padding.
        constexpr int kGutter = 16;
        if (const int room = roomBeside(level); room - kGutter >= lack) {
            findings << u"cut with room beside it: "_qs + describeWidget(label) + u" shows "_qs + quoted(shown)
                            + u", lacks "_qs + number(lack) + u" px beside "_qs + number(room) + u" px free"_qs;
            return;
        }
        level = level->parentWidget();
        if (qobject_cast<const QAbstractScrollArea *>(level))
            break;
    }
}

// A form's field or running text is read across at most the readable
// measure: fields to fill in, and text that wraps (a label or view whose
// text on one line would be wider than the measure).
void checkReadableMeasure(const QWidget *widget, QStringList &findings)
{
    if (widget->width() <= halvo_pluggable_ui::kReadableWidth + kSlack)
        return;
    bool measured = qobject_cast<const QLineEdit *>(widget) || qobject_cast<const QComboBox *>(widget)
                    || qobject_cast<const QAbstractSpinBox *>(widget);
    if (auto *edit = qobject_cast<const QTextEdit *>(widget))
        measured = !edit->isReadOnly() || edit->document()->idealWidth() > halvo_pluggable_ui::kReadableWidth;
    else if (auto *edit = qobject_cast<const QPlainTextEdit *>(widget))
        measured = !edit->isReadOnly();
    else if (auto *label = qobject_cast<const QLabel *>(widget))
        measured = label->wordWrap() && label->pixmap().isNull()
                   && widestLine(label->fontMetrics(), label->text()) > halvo_pluggable_ui::kReadableWidth;
    if (measured)
        findings << u"wider than the readable measure: "_qs + describeWidget(widget) + u" is "_qs
                        + number(widget->width()) + u" px"_qs;
}

// Where a widget's content is drawn in `row`: a label's text as its
// alignment places it, anything else as the widget stands.
QRect drawnIn(const QWidget *row, const QWidget *widget)
{
    QRect box(widget->mapTo(row, QPoint(0, 0)), widget->size());
    if (auto *label = qobject_cast<const QLabel *>(widget); label && label->pixmap().isNull()) {
        const QFontMetrics metrics = label->fontMetrics();
        const int advance = std::min(box.width(), widestLine(metrics, label->text()));
        const Qt::Alignment alignment = QStyle::visualAlignment(label->layoutDirection(), label->alignment());
        const QRect inside = label->contentsRect().translated(box.topLeft());
        box = placed(inside, advance, inside.height(), alignment);
    }
    return box;
}

// A record's row (a tile, card or row that opens on a click) wider than the
// readable measure keeps its parts within reach of each other: no part of
// it (a status tick, a menu, a time) stands far from the text before it.
void checkRowReach(const QWidget *row, QStringList &findings)
{
    constexpr int kFarApart = 480;
    if (row->width() <= halvo_pluggable_ui::kReadableWidth + kSlack)
        return;
    QList<std::pair<QRect, const QWidget *>> parts;
    const auto isField = [](const QWidget *widget) {
        return qobject_cast<const QLineEdit *>(widget) || qobject_cast<const QAbstractScrollArea *>(widget)
               || qobject_cast<const QComboBox *>(widget) || qobject_cast<const QAbstractSpinBox *>(widget);
    };
    for (const QWidget *child : row->findChildren<QWidget *>()) {
        if (!child->isVisibleTo(row) || child->width() <= 0)
            continue;
        // The parts of a field or button are the field or button.
        bool inner = false;
        for (const QWidget *up = child->parentWidget(); up && up != row; up = up->parentWidget())
            inner = inner || isField(up) || qobject_cast<const QAbstractButton *>(up);
        if (inner)
            continue;
        const auto *label = qobject_cast<const QLabel *>(child);
        const bool text = label && !textOf(child).trimmed().isEmpty();
        const bool mark = qobject_cast<const QAbstractButton *>(child) || (label && !label->pixmap().isNull())
                          || isField(child);
        if (text || mark)
            parts.append({drawnIn(row, child), child});
    }
    std::sort(parts.begin(), parts.end(), [](const auto &a, const auto &b) { return a.first.left() < b.first.left(); });
    int reached = -1;
    const QWidget *last = nullptr;
    for (const auto &[box, part] : std::as_const(parts)) {
        if (last && box.left() - reached > kFarApart) {
            findings << u"row parts far apart: "_qs + describeWidget(part) + u" stands "_qs
                            + number(box.left() - reached) + u" px from "_qs + describeWidget(last) + u" in "_qs
                            + describeWidget(row);
            return;
        }
        if (box.right() > reached) {
            reached = box.right();
            last = part;
        }
    }
}

} // namespace

QString describeWidget(const QWidget *widget)
{
    if (!widget)
        return u"(none)"_qs;
    QString name = widget->objectName();
    if (name.isEmpty()) {
        name = QString::fromLatin1(widget->metaObject()->className());
        for (const QWidget *parent = widget->parentWidget(); parent; parent = parent->parentWidget()) {
            if (!parent->objectName().isEmpty()) {
                name += u" in "_qs + parent->objectName();
                break;
            }
        }
    }
    const QString text = textOf(widget);
    if (!text.trimmed().isEmpty() && !qobject_cast<const QLineEdit *>(widget))
        name += u' ' + quoted(text);
    return name;
}

QStringList auditLayout(QWidget *window, QWidget *part)
{
    QStringList findings;
    QList<const QWidget *> clickable;
    QList<const QWidget *> floating;
    QList<const QLabel *> texts;
    QList<QWidget *> widgets = (part ? part : window)->findChildren<QWidget *>();
    if (part) {
        widgets.prepend(part);
        // What floats over the window floats over the part too.
        for (QWidget *widget : window->findChildren<QWidget *>()) {
            if (floatingNames().contains(widget->objectName()) && !widgets.contains(widget))
                widgets << widget;
        }
    }
    for (const QWidget *widget : std::as_const(widgets)) {
        if (!widget->isVisible() || widget->window() != window || shownRect(widget).isEmpty())
            continue;
        if (floatingNames().contains(widget->objectName())) {
            floating << widget;
            continue;
        }
        bool scrolledAway = false;
        cutBy(widget, widget->rect(), 0, &scrolledAway);
        if (scrolledAway)
            continue;
        if (auto *label = qobject_cast<const QLabel *>(widget)) {
            checkLabel(label, findings);
            if (!textOf(label).trimmed().isEmpty())
                texts << label;
            const QVariant shown = label->property("shownText");
            checkCutWithRoom(label, shown.isValid() ? label->text() : wholeTextOf(label),
                             shown.isValid() ? shown.toString() : label->text(), findings);
        }
        else if (auto *button = qobject_cast<const QPushButton *>(widget))
            checkPushButton(button, findings);
        else if (auto *tool = qobject_cast<const QToolButton *>(widget))
            checkToolButton(tool, findings);
        else if (qobject_cast<const QCheckBox *>(widget) || qobject_cast<const QRadioButton *>(widget))
            checkIndicatorButton(static_cast<const QAbstractButton *>(widget), findings);
        else if (auto *combo = qobject_cast<const QComboBox *>(widget))
            checkComboBox(combo, findings);
        else if (auto *bar = qobject_cast<const QTabBar *>(widget))
            checkTabBar(bar, findings);
        else if (auto *view = qobject_cast<const QAbstractItemView *>(widget)) {
            int budget = 2000;
            checkItems(view, view->rootIndex(), budget, findings);
        }
        else if (auto *edit = qobject_cast<const QTextEdit *>(widget))
            checkTextView(edit, findings);
        if (isNavigationEntry(widget))
            checkNavigationEntry(widget, findings);
        if (auto *field = qobject_cast<const QLineEdit *>(widget))
            checkFieldPadding(field, findings);
        if (auto *area = qobject_cast<const QScrollArea *>(widget))
            checkScrollArea(area, findings);
        checkReadableMeasure(widget, findings);
        if (takesClick(widget) && !isFloating(widget)) {
            clickable << widget;
            if (!qobject_cast<const QAbstractButton *>(widget) && !qobject_cast<const QAbstractScrollArea *>(widget)
                && !qobject_cast<const QLineEdit *>(widget) && !qobject_cast<const QComboBox *>(widget)
                && !qobject_cast<const QAbstractSpinBox *>(widget))
                checkRowReach(widget, findings);
        }
    }
    // Where each control shows, taken once for the comparisons by pairs.
    QList<QRect> clickableAt;
    clickableAt.reserve(clickable.size());
    for (const QWidget *control : std::as_const(clickable))
        clickableAt << shownRect(control);
    for (qsizetype i = 0; i < clickable.size(); ++i) {
        const QRect &a = clickableAt[i];
        for (qsizetype j = i + 1; j < clickable.size(); ++j) {
            if (overlaps(a, clickableAt[j]) && !related(clickable[i], clickable[j]))
                findings << u"controls overlap: "_qs + describeWidget(clickable[i]) + u" and "_qs
                                + describeWidget(clickable[j]);
        }
    }
    // A text that a control lies on (or that lies on a control) is hidden
    // in part, or hides it.
    for (const QLabel *label : std::as_const(texts)) {
        const QRect at = shownRect(label);
        for (qsizetype i = 0; i < clickable.size(); ++i) {
            if (overlaps(at, clickableAt[i]) && !related(label, clickable[i])) {
                findings << u"text under a control: "_qs + describeWidget(label) + u" and "_qs
                                + describeWidget(clickable[i]);
                break;
            }
        }
    }
    for (const QWidget *control : floating) {
        const QRect at = shownRect(control);
        // A message shown from a page stands in that page's columns (the
        // room it belongs to, which the bar names, and the bar above it),
        // not over the rail or the chat, nor below the page.
        const auto *area = qobject_cast<const QWidget *>(control->property("messageArea").value<QObject *>());
        if (const QRect page = area && area->isVisible() ? shownRect(area) : QRect();
            page.isValid()
            && (at.left() < page.left() || at.right() > page.right() || at.bottom() > page.bottom())) {
            findings << u"message outside its page: "_qs + describeWidget(control) + u" beyond "_qs
                            + describeWidget(area);
        }
        // A message said on a page shows only with that page, never over
        // the page shown in its place.
        const auto *ownPage = qobject_cast<const QWidget *>(control->property("messagePage").value<QObject *>());
        if (ownPage && !ownPage->isVisible())
            findings << u"message over another page: "_qs + describeWidget(control) + u" of "_qs
                            + describeWidget(ownPage);
        for (qsizetype i = 0; i < clickable.size(); ++i) {
            if (overlaps(at, clickableAt[i]) && !related(control, clickable[i]))
                findings << (control->objectName() == u"messageBar" ? u"message covers: "_qs
                                                                     : u"floating control covers: "_qs)
                                + describeWidget(control) + u" lies on "_qs + describeWidget(clickable[i]);
        }
    }
    return findings;
}

namespace {

// How far `with` differs from `without`, the same widget drawn with its
// text and without, pixel by pixel (the largest difference of a colour
// channel): the ink of the text, strong in a glyph, faint at its
// antialiased edge.
QList<int> inkOf(const QImage &with, const QImage &without)
{
    QList<int> ink(qsizetype(with.width()) * with.height(), 0);
    if (with.size() != without.size())
        return ink;
    for (int y = 0; y < with.height(); ++y) {
        for (int x = 0; x < with.width(); ++x) {
            const QRgb a = with.pixel(x, y);
            const QRgb b = without.pixel(x, y);
            ink[qsizetype(y) * with.width() + x] = std::max({std::abs(qRed(a) - qRed(b)),
                                                             std::abs(qGreen(a) - qGreen(b)),
                                                             std::abs(qBlue(a) - qBlue(b))});
        }
    }
    return ink;
}

// Where a button draws its text, in its own pixels: as its style places the
// text (and the icon before it) in the button's contents, a line high; the
// whole button where its drawing is its own.
QRect textPlace(const QAbstractButton *button)
{
    const QString text = shownButtonText(button->text());
    const QFontMetrics metrics = button->fontMetrics();
    const int advance = metrics.horizontalAdvance(text);
    int icon = 0;
    QRect box;
    if (auto *push = qobject_cast<const QPushButton *>(button)) {
        QStyleOptionButton option;
        (push->*(&PushButtonAccess::initStyleOption))(&option);
        box = push->style()->subElementRect(QStyle::SE_PushButtonContents, &option, push);
        if (!option.icon.isNull())
            icon = option.iconSize.width() + 4;
    } else if (auto *tool = qobject_cast<const QToolButton *>(button)) {
        const int frame = tool->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, tool);
        box = tool->rect().adjusted(frame, frame, -frame, -frame);
        if (!tool->icon().isNull() && tool->toolButtonStyle() == Qt::ToolButtonTextBesideIcon)
            icon = tool->iconSize().width() + 4;
        else if (!tool->icon().isNull() && tool->toolButtonStyle() != Qt::ToolButtonTextOnly)
            return button->rect();
    } else {
        return button->rect();
    }
    const QRect block = placed(box, icon + advance, metrics.height(), Qt::AlignCenter);
    return QRect(block.left() + icon, block.top(), advance, block.height()).adjusted(-1, -1, 1, 1);
}

// The button drawn as it stands, at the window's scale.
QImage drawn(QWidget *button)
{
    return button->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// Whether the focus check looks at the button: a button with a text it
// draws, that the keyboard reaches, shown in its window.
bool focusCheckTakes(const QAbstractButton *button, const QWidget *window)
{
    if (!button->isVisible() || !button->isEnabled() || button->window() != window
        || !(button->focusPolicy() & Qt::TabFocus) || shownButtonText(button->text()).trimmed().isEmpty()
        || shownRect(button).isEmpty())
        return false;
    if (auto *tool = qobject_cast<const QToolButton *>(button);
        tool && tool->toolButtonStyle() == Qt::ToolButtonIconOnly && !tool->icon().isNull())
        return false;
    bool scrolledAway = false;
    cutBy(button, button->rect(), 0, &scrolledAway);
    return !scrolledAway;
}

} // namespace

QStringList auditFocusRings(QWidget *window, QWidget *part)
{
    QStringList findings;
    QList<QPointer<QAbstractButton>> buttons;
    for (QAbstractButton *button : (part ? part : window)->findChildren<QAbstractButton *>()) {
        if (focusCheckTakes(button, window))
            buttons << button;
    }
    if (buttons.isEmpty())
        return findings;
    if (!window->isActiveWindow()) {
        window->activateWindow();
        QElapsedTimer waited;
        waited.start();
        while (!window->isActiveWindow() && waited.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    if (!window->isActiveWindow())
        return {u"focus not checked: "_qs + describeWidget(window) + u" does not take the keyboard"_qs};
    const QPointer<QWidget> had = QApplication::focusWidget();
    {
        // The application's focus signals stay quiet: a form marks a field
        // the focus leaves as touched, a strip of chips scrolls to a chip
        // that takes it.
        const QSignalBlocker quiet(qApp);
        for (const QPointer<QAbstractButton> &button : std::as_const(buttons)) {
            if (!button)
                continue;
            if (button->hasFocus())
                button->clearFocus();
            const QString text = button->text();
            const QImage plain = drawn(button);
            button->setText({});
            const QImage plainBare = drawn(button);
            button->setFocus(Qt::TabFocusReason);
            const bool focused = button->hasFocus();
            const QImage focusedBare = drawn(button);
            button->setText(text);
            if (!focused) {
                findings << u"focus not checked: "_qs + describeWidget(button) + u" does not take the focus"_qs;
                continue;
            }
            const QImage withFocus = drawn(button);
            if (plain.size() != withFocus.size())
                continue;
            const QList<int> unfocusedInk = inkOf(plain, plainBare);
            const QList<int> focusedInk = inkOf(withFocus, focusedBare);
            // Ink of the text that the focus covers, cuts or moves, and ink
            // it adds (a label pushed to where it was not): a glyph's pixel
            // gone or come, not an edge a shade fainter on a focused fill.
            constexpr int kStrong = 96;
            constexpr int kFaint = 32;
            const qreal ratio = plain.devicePixelRatio();
            const QRect place = textPlace(button) & button->rect();
            const QRect pixels(QPoint(int(place.left() * ratio), int(place.top() * ratio)),
                               QPoint(int((place.right() + 1) * ratio) - 1, int((place.bottom() + 1) * ratio) - 1));
            int lost = 0;
            int added = 0;
            for (int y = std::max(0, pixels.top()); y <= std::min(plain.height() - 1, pixels.bottom()); ++y) {
                for (int x = std::max(0, pixels.left()); x <= std::min(plain.width() - 1, pixels.right()); ++x) {
                    const qsizetype at = qsizetype(y) * plain.width() + x;
                    lost += unfocusedInk[at] > kStrong && focusedInk[at] < kFaint;
                    added += focusedInk[at] > kStrong && unfocusedInk[at] < kFaint;
                }
            }
            // A pixel or two of an edge where ring and glyph touch.
            constexpr int kTouch = 2;
            if (lost > kTouch || added > kTouch)
                findings << u"focus ring over label: "_qs + describeWidget(button) + u" focused draws "_qs
                                + number(lost) + u" device pixels of its label's ink fewer and "_qs + number(added)
                                + u" more (scale "_qs + QString::number(plain.devicePixelRatio()) + u')';
        }
        if (had)
            had->setFocus(Qt::OtherFocusReason);
        else if (QWidget *now = QApplication::focusWidget(); now && window->isAncestorOf(now))
            now->clearFocus();
    }
    return findings;
}

QStringList auditScrolledThrough(QWidget *window, QWidget *part, QAbstractScrollArea *area,
                                 const QList<QPointer<QWidget>> &items)
{
    QStringList findings;
    QScrollBar *bar = area->verticalScrollBar();
    const int stood = bar->value();
    QSet<const QWidget *> seen;
    const auto look = [&] {
        QApplication::processEvents();
        for (const QString &finding : auditLayout(window, part)) {
            if (!findings.contains(finding))
                findings << finding;
        }
        const QRect view = area->viewport()->rect();
        for (const QPointer<QWidget> &item : items) {
            if (item && item->isVisible()
                && QRect(item->mapTo(area->viewport(), QPoint(0, 0)), item->size()).intersects(view))
                seen.insert(item);
        }
    };
    // The top first: a list that builds what lies above as it comes near
    // its top moves its position once it has.
    for (int tries = 0; tries < 20; ++tries) {
        bar->setValue(bar->minimum());
        QApplication::processEvents();
        if (bar->value() == bar->minimum())
            break;
    }
    look();
    // Stops overlap by a quarter of the view: every part is in view whole
    // at one of them, as far as the view can hold it.
    const int step = std::max(1, area->viewport()->height() * 3 / 4);
    while (bar->value() < bar->maximum()) {
        const int before = bar->value();
        bar->setValue(std::min(bar->maximum(), before + step));
        if (bar->value() == before)
            break;
        look();
    }
    // A list may move while it is looked through (a message that comes in
    // takes a chat to its end): a part not seen is scrolled to and looked
    // at once more; one that no position shows is a finding.
    // A list that moves again meanwhile (a loaded picture makes a message
    // taller, a reload takes the chat to its end) is followed a few times,
    // each from where the part stands now.
    for (const QPointer<QWidget> &item : items) {
        for (int tries = 0; tries < 5 && item && !seen.contains(item) && item->isVisible(); ++tries) {
            bar->setValue(bar->value() + item->mapTo(area->viewport(), QPoint(0, 0)).y());
            look();
        }
    }
    bar->setValue(stood);
    QApplication::processEvents();
    for (const QPointer<QWidget> &item : items) {
        if (item && !seen.contains(item))
            findings << u"never in view: "_qs + describeWidget(item) + u" in "_qs + describeWidget(area);
    }
    return findings;
}

namespace {

// The field a message stands under: a field the user types into or picks
// in, whose bottom is just above the message's top (at most two of the
// message's lines between) and that shares a part of its columns; the
// nearest such field.
QWidget *fieldAbove(const QWidget *message, QWidget *scope)
{
    const QRect at(message->mapTo(message->window(), QPoint()), message->size());
    const int most = 2 * message->fontMetrics().lineSpacing();
    QWidget *nearest = nullptr;
    int nearestGap = most + 1;
    for (QWidget *field : scope->findChildren<QWidget *>()) {
        const bool takesInput = (qobject_cast<QLineEdit *>(field) && !qobject_cast<QAbstractSpinBox *>(field->parentWidget())
                                 && !qobject_cast<QComboBox *>(field->parentWidget()))
                                || qobject_cast<QPlainTextEdit *>(field) || qobject_cast<QComboBox *>(field)
                                || (qobject_cast<QTextEdit *>(field) && !static_cast<QTextEdit *>(field)->isReadOnly());
        if (!takesInput || !field->isVisible() || !field->isEnabled() || field->isAncestorOf(message))
            continue;
        if (auto *line = qobject_cast<QLineEdit *>(field); line && line->isReadOnly())
            continue;
        if (auto *plain = qobject_cast<QPlainTextEdit *>(field); plain && plain->isReadOnly())
            continue;
        const QRect place(field->mapTo(message->window(), QPoint()), field->size());
        const int gap = at.top() - place.bottom() - 1;
        if (gap < -kSlack || gap > most || place.right() < at.left() || place.left() > at.right())
            continue;
        if (gap < nearestGap) {
            nearest = field;
            nearestGap = gap;
        }
    }
    return nearest;
}

// The values a user may fill a field with, tried in turn until the field's
// message goes: a letter typed at the end of what it holds, then in place of
// it a word, a number, a name of some length, an address, an e-mail
// address, a name of a few parts. Each that the field takes (its validator).
QStringList valuesToTry(const QString &held)
{
    return {held + u"a"_qs,
            u"nord"_qs,
            u"7"_qs,
            u"Protokolle Nord archivieren"_qs,
            u"https://nord.halvo.example"_qs,
            u"nord@halvo.example"_qs,
            u"nord-archiv-7"_qs};
}

bool takes(const QLineEdit *line, QString text)
{
    int at = int(text.size());
    return !line->validator() || line->validator()->validate(text, at) != QValidator::Invalid;
}

// Puts `text` into the field as a user does: all it holds selected and
// typed over (an empty text: the selection deleted).
void typeOver(QWidget *field, const QString &text)
{
    if (auto *line = qobject_cast<QLineEdit *>(field))
        line->selectAll();
    else if (auto *plain = qobject_cast<QPlainTextEdit *>(field))
        plain->selectAll();
    else if (auto *rich = qobject_cast<QTextEdit *>(field))
        rich->selectAll();
    if (text.isEmpty())
        QTest::keyClick(field, Qt::Key_Backspace);
    else
        QTest::keyClicks(field, text);
}

// Edits `field` as a user does until `gone` holds: the values a user may
// fill it with typed in turn (valuesToTry), or the next choice of a
// drop-down; then what it held is typed back, so its value stands as
// before. False where the field takes no edit that way, and where no edit
// made `gone` hold.
bool editUntil(QWidget *field, const std::function<bool()> &gone)
{
    field->setFocus(Qt::OtherFocusReason);
    const auto looked = [&] {
        QApplication::processEvents();
        return gone();
    };
    if (auto *combo = qobject_cast<QComboBox *>(field); combo && !combo->isEditable()) {
        if (combo->count() < 2)
            return true;
        const bool last = combo->currentIndex() == combo->count() - 1;
        QTest::keyClick(combo, last ? Qt::Key_Up : Qt::Key_Down);
        const bool went = looked();
        QTest::keyClick(combo, last ? Qt::Key_Down : Qt::Key_Up);
        return went;
    }
    QWidget *typedInto = field;
    if (auto *combo = qobject_cast<QComboBox *>(field))
        typedInto = combo->lineEdit();
    QString held;
    if (auto *line = qobject_cast<QLineEdit *>(typedInto))
        held = line->text();
    else if (auto *plain = qobject_cast<QPlainTextEdit *>(typedInto))
        held = plain->toPlainText();
    else if (auto *rich = qobject_cast<QTextEdit *>(typedInto))
        held = rich->toPlainText();
    else
        return true;
    bool went = false;
    for (const QString &value : valuesToTry(held)) {
        if (auto *line = qobject_cast<QLineEdit *>(typedInto); line && !takes(line, value))
            continue;
        typeOver(typedInto, value);
        if ((went = looked()))
            break;
    }
    typeOver(typedInto, held);
    return went;
}

} // namespace

QStringList auditStaleFieldMessages(QWidget *window, QWidget *part, const QList<QPointer<QLabel>> &messages)
{
    QStringList findings;
    QWidget *scope = part ? part : window;
    const QPointer<QWidget> had = QApplication::focusWidget();
    for (const QPointer<QLabel> &message : messages) {
        if (!message || !message->isVisible() || message->text().trimmed().isEmpty())
            continue;
        QWidget *field = fieldAbove(message, scope);
        if (!field)
            continue;
        // A form that checks as the user types may say something new of an
        // edited value that it still refuses: the same words still shown
        // after each value a user may fill in are stale.
        const QString said = message->text();
        QString finding;
        const bool went = editUntil(field, [&] { return !message || !message->isVisible() || message->text() != said; });
        if (!went && message)
            finding = u"stale field message: "_qs + describeWidget(message) + u" stays under "_qs + describeWidget(field)
                      + u" after the user filled it in"_qs;
        if (!finding.isEmpty())
            findings << finding;
    }
    if (had)
        had->setFocus(Qt::OtherFocusReason);
    return findings;
}

} // namespace testing
