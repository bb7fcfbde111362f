#include "testing/page_state.h"

#include "halvo_pluggable_ui/views/kit/progress_ring.h"
#include "halvo_pluggable_ui/views/kit/state_marks.h"
#include "testing/run_task.h"

#include <QAbstractAnimation>
#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QProgressBar>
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

bool PaintLog::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Paint)
        m_last.insert(watched, ++m_count);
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
        if (area->isVisible() && area->widgetResizable() && content
            && content->height() < content->minimumSizeHint().height())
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

QString waitSettled(QWidget *page, const PaintLog &paints, quint64 mark, std::chrono::milliseconds loadBound)
{
    if (!page)
        return u"no page"_qs;
    if (!waitUntil([&] { return page->isVisible() && paints.paintedAfter(page, mark); }))
        return u"the page was not painted"_qs;
    if (!waitUntil([&] { return !showsLoading(page); }, loadBound))
        return u"still loading after %1 s"_qs.arg(std::chrono::duration_cast<std::chrono::seconds>(loadBound).count());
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
