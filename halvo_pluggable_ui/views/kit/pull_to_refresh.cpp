#include "halvo_pluggable_ui/views/kit/pull_to_refresh.h"

#include <QAbstractScrollArea>
#include <QMouseEvent>
#include <QScrollBar>
#include <QShortcut>
#include <QWheelEvent>

namespace halvo_pluggable_ui {

PullToRefresh *PullToRefresh::install(QAbstractScrollArea *area, std::function<void()> onRefresh)
{
    return new PullToRefresh(area, std::move(onRefresh));
}

PullToRefresh::PullToRefresh(QAbstractScrollArea *area, std::function<void()> onRefresh)
    : QObject(area)
    , m_area(area)
    , m_onRefresh(std::move(onRefresh))
{
    setObjectName(QStringLiteral("pullToRefresh"));
    area->installEventFilter(this);
    area->viewport()->installEventFilter(this);
    // F5 anywhere inside the list (a card's button may have the focus).
    auto *refreshKey = new QShortcut(QKeySequence(Qt::Key_F5), area, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
    connect(refreshKey, &QShortcut::activated, this, &PullToRefresh::trigger);
    // A screen may bind F5 around the list as well: the key is then
    // ambiguous inside the list, and each binding only reloads.
    connect(refreshKey, &QShortcut::activatedAmbiguously, this, &PullToRefresh::trigger);
}

bool PullToRefresh::atTop() const
{
    const QScrollBar *bar = m_area->verticalScrollBar();
    return !bar || bar->value() <= bar->minimum();
}

void PullToRefresh::trigger()
{
    if (m_onRefresh)
        m_onRefresh();
}

bool PullToRefresh::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::Wheel: {
        auto *wheel = static_cast<QWheelEvent *>(event);
        const int dy = wheel->angleDelta().y();
        // A gesture ends (or the list scrolls down): the next pull counts anew.
        if (dy <= 0 || !atTop() || wheel->phase() == Qt::ScrollBegin) {
            m_wheel = 0;
            m_wheelSpent = false;
        }
        if (dy > 0 && atTop() && !m_wheelSpent) {
            m_wheel += dy;
            if (m_wheel >= kWheelThreshold) {
                m_wheelSpent = true;
                m_wheel = 0;
                trigger();
            }
        }
        break;
    }
    case QEvent::MouseButtonPress:
        if (watched == m_area->viewport() && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton
            && atTop()) {
            m_dragStart = int(static_cast<QMouseEvent *>(event)->position().y());
            m_dragSpent = false;
        }
        break;
    case QEvent::MouseMove:
        if (m_dragStart && !m_dragSpent && atTop()
            && static_cast<QMouseEvent *>(event)->position().y() - *m_dragStart >= kDragThreshold) {
            m_dragSpent = true;
            trigger();
        }
        break;
    case QEvent::MouseButtonRelease:
        m_dragStart.reset();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace halvo_pluggable_ui
