#include "testing/page_state.h"

#include "halvo_pluggable_ui/views/kit/progress_ring.h"
#include "halvo_pluggable_ui/views/kit/state_marks.h"
#include "testing/run_task.h"

#include <QAbstractAnimation>
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabBar>
#include <QTextDocumentFragment>
#include <QTextEdit>
#include <QTreeView>
#include <QProgressBar>
#include <QCoreApplication>
#include <QScrollArea>
#include <QTest>

#include <algorithm>

namespace testing {

PaintLog::PaintLog()
{
    qApp->installEventFilter(this);
}

PaintLog::~PaintLog()
{
    qApp->removeEventFilter(this);
}

bool PaintLog::paintedAfter(const QWidget *widget, quint64 mark) const
{
    if (m_last.value(widget) > mark)
        return true;
    const QList<QWidget *> children = widget->findChildren<QWidget *>();
    return std::any_of(children.begin(), children.end(), [&](const QWidget *child) { return m_last.value(child) > mark; });
}

bool PaintLog::shownAfter(const QWidget *widget, quint64 mark) const
{
    for (const QWidget *at = widget; at; at = at->parentWidget()) {
        if (m_shown.value(at) > mark)
            return true;
    }
    return false;
}

bool PaintLog::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Paint)
        m_last.insert(watched, ++m_count);
    else if (event->type() == QEvent::Show)
        m_shown.insert(watched, ++m_count);
    return false;
}

bool showsLoading(const QWidget *widget)
{
    for (auto *ring : widget->findChildren<halvo_pluggable_ui::ProgressRing *>()) {
        if (ring->isVisible() && ring->isSpinning() && !halvo_pluggable_ui::isLiveStatus(ring))
            return true;
    }
    for (auto *bar : widget->findChildren<QProgressBar *>()) {
        if (bar->isVisible() && bar->minimum() == 0 && bar->maximum() == 0 && !halvo_pluggable_ui::isLiveStatus(bar))
            return true;
    }
    return false;
}

bool animating(const QWidget *widget)
{
    const auto animations = widget->findChildren<QAbstractAnimation *>();
    return std::any_of(animations.cbegin(), animations.cend(), [](const QAbstractAnimation *animation) {
        return animation->state() == QAbstractAnimation::Running && animation->loopCount() >= 0;
    });
}

bool laidOut(const QWidget *widget)
{
    for (auto *area : widget->findChildren<QScrollArea *>()) {
        const QWidget *content = area->widget();
        if (!area->isVisible() || !area->widgetResizable() || !content)
            continue;
        if (content->height() < content->minimumSizeHint().height())
            return false;
        // A resizable content stands as wide as its view unless it cannot be
        // narrower: wider than both, it waits for the resize that follows a
        // scroll bar shown (a queued call of the scroll area).
        const int least = content->minimumWidth() > 0 ? content->minimumWidth() : content->minimumSizeHint().width();
        if (content->width() > area->viewport()->width() && content->width() > least)
            return false;
    }
    return true;
}

QStringList shownFailures(const QWidget *widget)
{
    QList<const QWidget *> displays;
    if (halvo_pluggable_ui::isFailureDisplay(widget))
        displays << widget;
    for (const QWidget *child : widget->findChildren<QWidget *>()) {
        if (halvo_pluggable_ui::isFailureDisplay(child))
            displays << child;
    }
    QStringList found;
    for (const QWidget *display : displays) {
        if (!display->isVisible())
            continue;
        QStringList texts;
        if (auto *label = qobject_cast<const QLabel *>(display))
            texts << label->text();
        for (const QLabel *label : display->findChildren<QLabel *>()) {
            if (label->isVisible() && !label->text().isEmpty())
                texts << label->text();
        }
        found << display->objectName() + u": "_qs + texts.join(u" | "_qs);
    }
    return found;
}

namespace {

void readItems(const QAbstractItemView *view, const QModelIndex &parent, QList<ReadText> &read, int &left)
{
    const QAbstractItemModel *model = view->model();
    for (int row = 0; model && row < model->rowCount(parent) && left > 0; ++row, --left) {
        for (int column = 0; column < model->columnCount(parent); ++column) {
            const QModelIndex index = model->index(row, column, parent);
            const QString text = index.data(Qt::DisplayRole).toString();
            if (!text.isEmpty())
                read.append({text, view});
        }
        const QModelIndex first = model->index(row, 0, parent);
        const auto *tree = qobject_cast<const QTreeView *>(view);
        if (tree && tree->isExpanded(first))
            readItems(view, first, read, left);
    }
}

void readOne(const QWidget *widget, QList<ReadText> &read, bool hints)
{
    const auto add = [&](const QString &text) {
        if (!text.trimmed().isEmpty())
            read.append({text, widget});
    };
    if (hints) {
        const QString tip = widget->toolTip();
        for (const QString &text : {Qt::mightBeRichText(tip) ? QTextDocumentFragment::fromHtml(tip).toPlainText() : tip,
                                    widget->accessibleName(), widget->accessibleDescription()}) {
            if (!text.trimmed().isEmpty())
                read.append({text, widget, true});
        }
    }
    if (widget->isWindow())
        add(widget->windowTitle());
    if (auto *label = qobject_cast<const QLabel *>(widget)) {
        const bool markup = label->textFormat() == Qt::RichText
                            || (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()));
        add(markup ? QTextDocumentFragment::fromHtml(label->text()).toPlainText() : label->text());
    } else if (auto *button = qobject_cast<const QAbstractButton *>(widget)) {
        add(QString(button->text()).remove(u'&'));
    } else if (auto *tabs = qobject_cast<const QTabBar *>(widget)) {
        for (int i = 0; i < tabs->count(); ++i) {
            if (tabs->isTabVisible(i))
                add(QString(tabs->tabText(i)).remove(u'&'));
        }
    } else if (auto *group = qobject_cast<const QGroupBox *>(widget)) {
        add(group->title());
    } else if (auto *field = qobject_cast<const QLineEdit *>(widget)) {
        if (field->text().isEmpty())
            add(field->placeholderText());
    } else if (auto *plain = qobject_cast<const QPlainTextEdit *>(widget)) {
        if (plain->isReadOnly())
            add(plain->toPlainText());
        else if (plain->toPlainText().isEmpty())
            add(plain->placeholderText());
    } else if (auto *rich = qobject_cast<const QTextEdit *>(widget)) {
        if (rich->isReadOnly())
            add(rich->toPlainText());
        else if (rich->toPlainText().isEmpty())
            add(rich->placeholderText());
    } else if (auto *choice = qobject_cast<const QComboBox *>(widget)) {
        if (!choice->isEditable())
            add(choice->currentText());
    } else if (auto *header = qobject_cast<const QHeaderView *>(widget)) {
        // Column (or row) headers: the program's captions.
        if (QAbstractItemModel *model = header->model()) {
            const int sections = header->orientation() == Qt::Horizontal ? model->columnCount() : model->rowCount();
            for (int section = 0; section < sections; ++section) {
                if (!header->isSectionHidden(section))
                    add(model->headerData(section, header->orientation()).toString());
            }
        }
    } else if (auto *view = qobject_cast<const QAbstractItemView *>(widget)) {
        // The rows a user scrolls through: a long list is read in its first.
        int left = 200;
        readItems(view, view->rootIndex(), read, left);
    }
}

} // namespace

QList<ReadText> readableTexts(const QWidget *widget, bool hints)
{
    QList<ReadText> read;
    if (!widget || !widget->isVisible())
        return read;
    readOne(widget, read, hints);
    for (const QWidget *child : widget->findChildren<QWidget *>()) {
        if (child->isVisible())
            readOne(child, read, hints);
    }
    return read;
}

QString waitSettled(QWidget *page, const PaintLog &paints, quint64 mark, std::chrono::milliseconds loadBound)
{
    if (!page)
        return u"no page"_qs;
    if (!waitUntil([&] { return page->isVisible() && paints.paintedAfter(page, mark); }))
        return u"the page was not painted"_qs;
    if (!waitUntil([&] { return !showsLoading(page); }, loadBound))
        return u"still loading after %1 s"_qs.arg(std::chrono::duration_cast<std::chrono::seconds>(loadBound).count());
    // The layouts asked for by what came last (a list filled by a late
    // answer, a scroll bar shown for it) run before anything is measured:
    // on a busy machine they may still wait in the queue.
    for (int round = 0; round < 8; ++round)
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    if (!waitUntil([&] { return laidOut(page); }, std::chrono::seconds(5)))
        return u"not laid out after 5 s"_qs;
    return {};
}

void clickAsUser(QWidget *widget, QPoint local)
{
    QWidget *target = widget->childAt(local);
    if (!target)
        target = widget;
    QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(widget, local));
}

} // namespace testing
