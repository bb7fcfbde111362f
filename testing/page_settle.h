#pragma once

#include "halvo_pluggable_ui/views/kit/progress_ring.h"

#include <QApplication>
#include <QEvent>
#include <QHash>
#include <QProgressBar>
#include <QScrollArea>
#include <QWidget>

#include <algorithm>

namespace testing {

// When each widget was last painted, in the order of the paints: a test
// marks the moment before a step and waits for the page's paint after it.
class PaintLog final : public QObject
{
public:
    PaintLog() { qApp->installEventFilter(this); }
    ~PaintLog() override { qApp->removeEventFilter(this); }

    quint64 mark() const { return m_count; }
    // Whether the widget or one of its children was painted after `mark`:
    // children that cover a widget take its paint.
    bool paintedAfter(const QWidget *widget, quint64 mark) const
    {
        if (m_last.value(widget) > mark)
            return true;
        const QList<QWidget *> children = widget->findChildren<QWidget *>();
        return std::any_of(children.begin(), children.end(),
                           [&](const QWidget *child) { return m_last.value(child) > mark; });
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            m_last.insert(watched, ++m_count);
        return false;
    }

private:
    QHash<const QObject *, quint64> m_last;
    quint64 m_count = 0;
};

// Whether the widget shows that something of it is still loading: a
// spinning ring or a busy bar.
inline bool showsLoading(const QWidget *widget)
{
    for (auto *ring : widget->findChildren<halvo_pluggable_ui::ProgressRing *>()) {
        if (ring->isVisible() && ring->isSpinning())
            return true;
    }
    for (auto *bar : widget->findChildren<QProgressBar *>()) {
        if (bar->isVisible() && bar->minimum() == 0 && bar->maximum() == 0)
            return true;
    }
    return false;
}

// Whether the scroll areas in the widget hold their content at least at its
// smallest size: content that came in and is not laid out yet is squeezed.
inline bool laidOut(const QWidget *widget)
{
    for (auto *area : widget->findChildren<QScrollArea *>()) {
        const QWidget *content = area->widget();
        if (area->isVisible() && area->widgetResizable() && content
            && content->height() < content->minimumSizeHint().height())
            return false;
    }
    return true;
}

} // namespace testing
