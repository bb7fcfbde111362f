/*
 * Places items of differing heights by running sums of those heights, and has widgets built just
 * for the stretch around the view. Heights start as estimates and are replaced by measured ones as
 * widgets appear. Resizing, scrolling, a reset and changed item layouts lead to relayout(), which
 * sets the scroll range, builds and measures, corrects the scroll position, drops far widgets and
 * places the rest. The vectors of heights, flags and widgets share one index and must keep the
 * same length.
 */
#include "halvo_pluggable_ui/views/kit/lazy_column.h"

#include <QEvent>
#include <QScrollBar>
#include <QTimer>
#include <QVariantAnimation>

#include <algorithm>

namespace halvo_pluggable_ui {
namespace {

// Measuring replaces estimates, which moves the tops and may bring further items into range, so
// relayout() goes round again. The limit ends it even when the heights do not settle.
constexpr int kMeasurePasses = 4;
// Built widgets further than this many visible heights from the view go.
constexpr int kKeepScreens = 3;

} // namespace

LazyColumn::LazyColumn(QWidget *parent)
    : QAbstractScrollArea(parent)
{
    setObjectName(u"lazyColumn"_qs);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    verticalScrollBar()->setSingleStep(40);
    // Without items the tops still hold one entry, the content height, so back() and end() - 1 are
    // valid before the first reset().
    m_tops.push_back(0);
}

void LazyColumn::setContentInsets(const QMargins &insets)
{
    m_insets = insets;
    // An item width is at least 1, so -1 makes the next relayout() treat the width as changed and
    // measure again.
    m_width = -1;
    scheduleRelayout();
}

void LazyColumn::reset(int count, Builder builder, Estimate estimate)
{
    for (auto &widget : m_widgets) {
        if (widget) {
            widget->hide();
            // Deleted later, so that a reset made from an item's own signal does not destroy that
            // widget while its handler runs.
            widget->deleteLater();
        }
    }
    m_builder = std::move(builder);
    m_estimate = std::move(estimate);
    m_widgets.assign(size_t(count), nullptr);
    m_measured.assign(size_t(count), false);
    m_heights.assign(size_t(count), 0);
    const int width = itemWidth();
    for (int i = 0; i < count; ++i)
        m_heights[size_t(i)] = m_estimate ? m_estimate(i, width) : 0;
    // Noted here so that relayout() does not ask for the same estimates twice.
    m_width = width;
    updateTops();
    relayout();
}

QWidget *LazyColumn::itemWidget(int index) const
{
    if (index < 0 || index >= count())
        return nullptr;
    return m_widgets[size_t(index)];
}

QList<int> LazyColumn::builtItems() const
{
    QList<int> items;
    for (int i = 0; i < count(); ++i) {
        if (m_widgets[size_t(i)])
            items.append(i);
    }
    return items;
}

void LazyColumn::setMaximumItemWidth(int width)
{
    m_maximumItemWidth = width;
    m_width = -1;
    scheduleRelayout();
}

int LazyColumn::itemWidth() const
{
    const int width = viewport()->width() - m_insets.left() - m_insets.right();
    return qBound(1, width, m_maximumItemWidth);
}

// A widget whose height depends on its width is asked for that width; another takes its size hint,
// raised to its minimum size hint.
int LazyColumn::measure(QWidget *widget, int width) const
{
    const int height = widget->hasHeightForWidth() ? widget->heightForWidth(width) : widget->sizeHint().height();
    return qMax(height, widget->minimumSizeHint().height() > 0 && !widget->hasHeightForWidth()
                            ? widget->minimumSizeHint().height()
                            : 0);
}

// With insets of 8 above and below and heights 100 and 50, the tops are 8 and 108 and the last
// entry is 166, bottom inset included.
void LazyColumn::updateTops()
{
    m_tops.resize(m_heights.size() + 1);
    int y = m_insets.top();
    for (size_t i = 0; i < m_heights.size(); ++i) {
        m_tops[i] = y;
        y += m_heights[i];
    }
    m_tops.back() = y + m_insets.bottom();
}

int LazyColumn::topOf(int index) const
{
    return m_tops[size_t(std::clamp(index, 0, count()))];
}

// Finds the first top beyond the scroll value and steps back one. With tops 8 and 108, a value of
// 108 gives item 1, and a value of 0, inside the inset, is clamped to item 0.
int LazyColumn::firstVisibleIndex() const
{
    if (count() == 0)
        return -1;
    const int top = verticalScrollBar()->value();
    const auto it = std::upper_bound(m_tops.begin(), m_tops.end() - 1, top);
    return std::clamp(int(it - m_tops.begin()) - 1, 0, count() - 1);
}

// An item at 1000 with alignment 0.25 in a view 400 high gives 900, kept within the scroll range.
int LazyColumn::targetFor(int index, qreal alignment) const
{
    const int target = topOf(index) - int(viewport()->height() * alignment);
    return std::clamp(target, 0, verticalScrollBar()->maximum());
}

void LazyColumn::scrollToIndex(int index, qreal alignment, int durationMs)
{
    if (count() == 0 || !isVisible())
        return;
    index = std::clamp(index, 0, count() - 1);
    if (m_animation) {
        m_animation->stop();
        m_animation->deleteLater();
        m_animation = nullptr;
    }
    if (durationMs <= 0) {
        // The first jump goes by estimates. relayout() then measures what stands there, which can
        // move the item's top, so the target is worked out again.
        verticalScrollBar()->setValue(targetFor(index, alignment));
        relayout();
        verticalScrollBar()->setValue(targetFor(index, alignment));
        return;
    }
    const int start = verticalScrollBar()->value();
    m_animation = new QVariantAnimation(this);
    m_animation->setDuration(durationMs);
    m_animation->setEasingCurve(QEasingCurve::InOutCubic);
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    // The target is taken anew at each step because heights measured on the way move it.
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this, start, index, alignment](const QVariant &t) {
        const int target = targetFor(index, alignment);
        verticalScrollBar()->setValue(start + int((target - start) * t.toReal()));
    });
    connect(m_animation, &QVariantAnimation::finished, this, [this, index, alignment, animation = m_animation] {
        verticalScrollBar()->setValue(targetFor(index, alignment));
        relayout();
        verticalScrollBar()->setValue(targetFor(index, alignment));
        // A newer scroll may have taken the field over by now; it must not be forgotten.
        if (m_animation == animation)
            m_animation = nullptr;
        animation->deleteLater();
    });
    m_animation->start();
}

void LazyColumn::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    relayout();
}

// The items are not moved by the offset but placed afresh from the scroll value.
void LazyColumn::scrollContentsBy(int, int)
{
    relayout();
}

bool LazyColumn::viewportEvent(QEvent *event)
{
    // The request does not say which item changed, so the measurements are dropped for the whole
    // list.
    if (event->type() == QEvent::LayoutRequest) {
        std::fill(m_measured.begin(), m_measured.end(), false);
        scheduleRelayout();
    }
    return QAbstractScrollArea::viewportEvent(event);
}

bool LazyColumn::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::LayoutRequest && watched->parent() == viewport()) {
        // Here the item is known by the index relayout() stored on it, so the others keep their
        // measurements.
        const int index = watched->property("lazyColumnIndex").toInt();
        if (index >= 0 && index < count())
            m_measured[size_t(index)] = false;
        scheduleRelayout();
    }
    return QAbstractScrollArea::eventFilter(watched, event);
}

void LazyColumn::scheduleRelayout()
{
    // Several requests before the event loop runs again share one relayout.
    if (m_relayoutQueued)
        return;
    m_relayoutQueued = true;
    QTimer::singleShot(0, this, [this] {
        m_relayoutQueued = false;
        relayout();
    });
}

void LazyColumn::relayout()
{
    // Setting the range or value below comes back in through scrollContentsBy(); that inner call
    // must do nothing.
    if (m_inRelayout)
        return;
    m_inRelayout = true;
    QScrollBar *bar = verticalScrollBar();
    const int width = itemWidth();
    if (width != m_width) {
        m_width = width;
        for (int i = 0; i < count(); ++i) {
            m_measured[size_t(i)] = false;
            if (!m_widgets[size_t(i)])
                m_heights[size_t(i)] = m_estimate ? m_estimate(i, width) : 0;
        }
    }
    const int viewHeight = viewport()->height();
    int first = 0;
    int last = -1;
    for (int pass = 0; pass < kMeasurePasses; ++pass) {
        updateTops();
        bar->setRange(0, qMax(0, m_tops.back() - viewHeight));
        bar->setPageStep(viewHeight);
        const int value = bar->value();
        // Half a view is built ahead on both sides: at 1000 in a view 400 high, the range is 800
        // to 1600.
        const int low = value - viewHeight / 2;
        const int high = value + viewHeight + viewHeight / 2;
        first = std::clamp(int(std::upper_bound(m_tops.begin(), m_tops.end() - 1, low) - m_tops.begin()) - 1, 0,
                           qMax(0, count() - 1));
        last = first;
        while (last + 1 < count() && m_tops[size_t(last + 1)] < high)
            ++last;
        if (count() == 0)
            last = -1;

        bool changed = false;
        int shift = 0;
        for (int i = first; i <= last; ++i) {
            QPointer<QWidget> &widget = m_widgets[size_t(i)];
            if (!widget && m_builder) {
                widget = m_builder(i, viewport());
                widget->setProperty("lazyColumnIndex", i);
                widget->installEventFilter(this);
                widget->show();
                m_measured[size_t(i)] = false;
            }
            if (!widget || m_measured[size_t(i)])
                continue;
            const int height = measure(widget, width);
            m_measured[size_t(i)] = true;
            if (height == m_heights[size_t(i)])
                continue;
            // Growth above the view's top edge is added to the scroll value, so what is being read
            // stays put: an item estimated at 100 and measured at 160 shifts it by 60.
            if (m_tops[size_t(i)] < value)
                shift += height - m_heights[size_t(i)];
            m_heights[size_t(i)] = height;
            changed = true;
        }
        if (!changed)
            break;
        updateTops();
        bar->setRange(0, qMax(0, m_tops.back() - viewHeight));
        // A running animation sets the value itself from the new tops, so no correction is added.
        if (shift != 0 && !m_animation)
            bar->setValue(value + shift);
    }

    const int value = bar->value();
    const int keepLow = value - kKeepScreens * viewHeight;
    const int keepHigh = value + (kKeepScreens + 1) * viewHeight;
    for (int i = 0; i < count(); ++i) {
        QPointer<QWidget> &widget = m_widgets[size_t(i)];
        if (!widget)
            continue;
        const int top = m_tops[size_t(i)];
        const int bottom = m_tops[size_t(i) + 1];
        // This band is wider than the one built, so small scrolls back and forth do not rebuild
        // widgets. A dropped item keeps its last height, and the content does not jump.
        if ((i < first || i > last) && (bottom < keepLow || top > keepHigh)) {
            widget->hide();
            widget->deleteLater();
            widget = nullptr;
            continue;
        }
        const int room = viewport()->width() - m_insets.left() - m_insets.right();
        // Centres items narrower than the room: 768 of room and a width of 720 leave 24 on the
        // left, besides the inset.
        widget->setGeometry(m_insets.left() + std::max(0, (room - width) / 2), top - value, width,
                            m_heights[size_t(i)]);
    }
    m_inRelayout = false;
}

} // namespace halvo_pluggable_ui
