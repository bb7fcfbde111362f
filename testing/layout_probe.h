#pragma once

// Geometry checks of a laid-out screen for layout tests: texts cut without
// an ellipsis, controls drawn over each other, panes wider than their
// column. Each returns what it found, named by object name or text, so that
// an expectation of an empty list shows the culprits when it fails.

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegion>
#include <QScrollArea>
#include <QScrollBar>
#include <QStringList>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTabBar>
#include <QToolButton>
#include <QTextDocument>
#include <QTextEdit>
#include <QWidget>

#include <algorithm>
#include <ostream>

// Texts print as text in failed expectations.
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace testing {

inline QString probeName(const QWidget *widget)
{
    QString text;
    if (const auto *label = qobject_cast<const QLabel *>(widget))
        text = label->text();
    else if (const auto *button = qobject_cast<const QAbstractButton *>(widget))
        text = button->text();
    const QString name = widget->objectName().isEmpty() ? QString::fromLatin1(widget->metaObject()->className())
                                                        : widget->objectName();
    return text.isEmpty() ? name : name + u" \""_qs + text + u'"';
}

// Shown on the screen: visible and not wholly clipped away by its parents.
inline bool probeShown(const QWidget *widget)
{
    return widget->isVisible() && widget->width() > 0 && widget->height() > 0 && !widget->visibleRegion().isEmpty();
}

// The part of `widget` its parents let show, in `root`'s coordinates.
inline QRect probeVisibleRect(const QWidget *widget, const QWidget *root)
{
    const QRect shown = widget->visibleRegion().boundingRect();
    return QRect(widget->mapTo(root, shown.topLeft()), shown.size());
}

// Texts of shown labels and push buttons under `root` that are cut: wider
// than their room on one line, a word of a wrapping label wider than the
// label, more wrapped lines than the label's height holds, or the label
// clipped at the side by a parent. An elided text fits its room.
inline QStringList cutTexts(QWidget *root)
{
    QStringList cut;
    for (QLabel *label : root->findChildren<QLabel *>()) {
        if (!probeShown(label) || label->text().isEmpty() || label->textFormat() == Qt::RichText
            || label->textFormat() == Qt::MarkdownText)
            continue;
        // Icon glyphs are drawn in a font of their own, sized to the glyph.
        if (label->text().size() == 1 && label->text().at(0).unicode() >= 0xE000 && label->text().at(0).unicode() < 0xF900)
            continue;
        const QFontMetrics metrics = label->fontMetrics();
        const int room = label->contentsRect().width() - 2 * label->margin() - std::max(label->indent(), 0);
        bool isCut = false;
        if (!label->wordWrap()) {
            // Against what the label itself asks for beside its text (a style
            // sheet's padding and border lie inside its contents rectangle).
            int widest = 0;
            for (const QString &line : label->text().split(u'\n'))
                widest = std::max(widest, metrics.horizontalAdvance(line));
            const int beside = std::max(0, label->QLabel::sizeHint().width() - widest);
            isCut = widest > std::min(room, label->width() - beside);
        } else {
            // A word may break at white space or at an invisible break opportunity (U+200B).
            for (const QString &word :
                 label->text().split(QRegularExpression(u"[\\s\\x{200B}]+"_qs), Qt::SkipEmptyParts))
                isCut = isCut || metrics.horizontalAdvance(word) > room;
            isCut = isCut || label->heightForWidth(label->width()) > label->height() + 2;
        }
        const QRect shown = label->visibleRegion().boundingRect();
        if (shown.left() > 0 || shown.right() < label->width() - 1) {
            // Clipped at the side, unless a scroll area's horizontal bar can bring the rest.
            bool scrolls = false;
            for (QWidget *up = label->parentWidget(); up && up != root; up = up->parentWidget()) {
                if (auto *area = qobject_cast<QScrollArea *>(up))
                    scrolls = scrolls || area->horizontalScrollBar()->isVisible();
            }
            isCut = isCut || !scrolls;
        }
        if (isCut)
            cut << probeName(label);
    }
    for (QPushButton *button : root->findChildren<QPushButton *>()) {
        if (!probeShown(button) || button->text().isEmpty())
            continue;
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        option.icon = button->icon();
        option.iconSize = button->iconSize();
        const QRect contents = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
        const int needed = button->fontMetrics().horizontalAdvance(button->text().remove(u'&'))
                           + (button->icon().isNull() ? 0 : button->iconSize().width() + 4);
        if (needed > contents.width())
            cut << probeName(button);
    }
    // A tool button showing its text is cut when squeezed below what it asks for.
    for (QToolButton *button : root->findChildren<QToolButton *>()) {
        if (!probeShown(button) || button->text().isEmpty() || button->toolButtonStyle() == Qt::ToolButtonIconOnly
            || button->parentWidget()->inherits("QTabBar"))
            continue;
        if (button->width() < button->sizeHint().width())
            cut << probeName(button);
    }
    return cut;
}

// Widgets that take a click.
inline bool probeTakesClick(const QWidget *widget)
{
    if (qobject_cast<const QScrollBar *>(widget))
        return false;
    return qobject_cast<const QAbstractButton *>(widget) || qobject_cast<const QComboBox *>(widget)
           || qobject_cast<const QLineEdit *>(widget) || qobject_cast<const QAbstractSpinBox *>(widget)
           || qobject_cast<const QTabBar *>(widget)
           || (widget->testAttribute(Qt::WA_SetCursor) && widget->cursor().shape() == Qt::PointingHandCursor);
}

// Pairs of shown controls under `root` that overlap, neither holding the other.
inline QStringList overlappingControls(QWidget *root)
{
    QList<QWidget *> controls;
    for (QWidget *widget : root->findChildren<QWidget *>()) {
        if (probeShown(widget) && probeTakesClick(widget))
            controls << widget;
    }
    QStringList found;
    for (int i = 0; i < controls.size(); ++i) {
        for (int j = i + 1; j < controls.size(); ++j) {
            QWidget *a = controls.at(i);
            QWidget *b = controls.at(j);
            if (a->isAncestorOf(b) || b->isAncestorOf(a))
                continue;
            if (probeVisibleRect(a, root).intersects(probeVisibleRect(b, root)))
                found << probeName(a) + u" / "_qs + probeName(b);
        }
    }
    return found;
}

// Where each shown control under `root` stands, in `root`'s coordinates, by
// its name; `controlsMoved` compares two of them. A text area the user
// types in counts as a control here (the chat's field).
inline QMap<QString, QRect> controlPlaces(QWidget *root)
{
    const auto typedIn = [](const QWidget *widget) {
        if (const auto *edit = qobject_cast<const QPlainTextEdit *>(widget))
            return !edit->isReadOnly();
        const auto *text = qobject_cast<const QTextEdit *>(widget);
        return text && !text->isReadOnly();
    };
    QMap<QString, QRect> places;
    for (QWidget *widget : root->findChildren<QWidget *>()) {
        if (probeShown(widget) && (probeTakesClick(widget) || typedIn(widget)))
            places.insert(probeName(widget) + u'@' + QString::number(quintptr(widget), 16),
                          QRect(widget->mapTo(root, QPoint()), widget->size()));
    }
    return places;
}

// The controls that moved or changed their size between two looks (a
// message shown between them moves nothing a user may be about to click).
inline QStringList controlsMoved(const QMap<QString, QRect> &before, const QMap<QString, QRect> &after)
{
    QStringList moved;
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        const auto now = after.constFind(it.key());
        if (now != after.cend() && *now != it.value())
            moved << it.key().section(u'@', 0, 0) + u" from "_qs + QString::number(it->x()) + u','
                         + QString::number(it->y()) + u" to "_qs + QString::number(now->x()) + u','
                         + QString::number(now->y());
    }
    return moved;
}

// Shown scroll areas under `root` whose content needs more width than they
// give it (a horizontal scroll bar, or content cut at the right).
inline QStringList widerThanViewport(QWidget *root)
{
    QStringList found;
    for (QScrollArea *area : root->findChildren<QScrollArea *>()) {
        if (!probeShown(area) || !area->widget())
            continue;
        if (area->horizontalScrollBar()->maximum() > 0 || area->widget()->width() > area->viewport()->width()
            || area->widget()->minimumSizeHint().width() > area->viewport()->width())
            found << probeName(area);
    }
    return found;
}

} // namespace testing
