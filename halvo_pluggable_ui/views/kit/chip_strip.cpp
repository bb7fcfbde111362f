/*
 * Keeps a one-line row of widgets scrollable without visible scroll bars and marks the sides where
 * more lies out of view. The hidden horizontal bar still holds the position and range: the wheel,
 * a click on a fade and a newly focused chip all work by moving it, and its signals lead to
 * updateEdges. That lays the two EdgeFade widgets over the viewport's edges and shows each one
 * only while the bar is off that end of its range.
 */
#include "halvo_pluggable_ui/views/kit/chip_strip.h"

#include "halvo_pluggable_ui/views/kit/icon.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>

namespace halvo_pluggable_ui {

namespace {

// Also the margin a focused chip keeps from the edges, and what scrollOn holds back on each side.
constexpr int kFadeWidth = 32;

// The sign that chips lie past an edge: the strip's ground fading in over
// the last chip, with an arrow towards the hidden ones.
class EdgeFade final : public QWidget
{
public:
    EdgeFade(ChipStrip *strip, bool atEnd)
        : QWidget(strip)
        , m_strip(strip)
        , m_atEnd(atEnd)
    {
        setObjectName(atEnd ? u"chipStripMoreEnd"_qs : u"chipStripMoreStart"_qs);
        setToolTip(atEnd ? u"Weitere"_qs : u"Vorherige"_qs);
        setAccessibleName(toolTip());
        setFixedWidth(kFadeWidth);
        hide();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        const QColor ground = m_strip->viewport()->palette().color(m_strip->viewport()->backgroundRole());
        // The same colour at alpha 0, so the gradient changes in opacity alone.
        QColor clear = ground;
        clear.setAlpha(0);
        QLinearGradient fade(0, 0, width(), 0);
        fade.setColorAt(m_atEnd ? 0.0 : 1.0, clear);
        // At the end edge the 32 px turn from clear to solid ground by about 18 px (0.55); the
        // start edge mirrors this. The arrow's box, 14 to 32 there, so lies mostly on solid
        // ground.
        fade.setColorAt(m_atEnd ? 0.55 : 0.45, ground);
        fade.setColorAt(m_atEnd ? 1.0 : 0.0, ground);
        painter.fillRect(rect(), fade);
        const QIcon arrow = materialQIcon(m_atEnd ? MaterialIcon("chevron_right") : MaterialIcon("chevron_left"),
                                          palette().color(QPalette::WindowText), 18);
        const QRect box(m_atEnd ? width() - 18 : 0, (height() - 18) / 2, 18, 18);
        arrow.paint(&painter, box);
    }

    void mousePressEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton) {
            m_strip->scrollOn(m_atEnd);
            event->accept();
            return;
        }
        QWidget::mousePressEvent(event);
    }

private:
    ChipStrip *m_strip;
    bool m_atEnd;
};

} // namespace

ChipStrip::ChipStrip(QWidget *parent)
    : QScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_content = new QWidget(this);
    m_row = new QHBoxLayout(m_content);
    m_row->setContentsMargins(0, 0, 0, 0);
    m_row->addStretch(1);
    setWidget(m_content);
    m_start = new EdgeFade(this, false);
    m_end = new EdgeFade(this, true);
    viewport()->installEventFilter(this);
    m_content->installEventFilter(this);
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, &ChipStrip::updateEdges);
    connect(horizontalScrollBar(), &QScrollBar::rangeChanged, this, &ChipStrip::updateEdges);
    // A chip that takes the focus comes into view.
    m_focusWatch = connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) {
        if (now && m_content->isAncestorOf(now))
            ensureWidgetVisible(now, kFadeWidth, 0);
    });
}

ChipStrip::~ChipStrip()
{
    // Before the chips go: a focus leaving one as it is deleted must not
    // reach a strip half gone.
    disconnect(m_focusWatch);
}

void ChipStrip::addChip(QWidget *chip)
{
    // Relies on the stretch being the last item: with two chips the count is 3, and the new chip
    // goes in at index 2.
    m_row->insertWidget(m_row->count() - 1, chip);
}

bool ChipStrip::moreStart() const
{
    return horizontalScrollBar()->value() > horizontalScrollBar()->minimum();
}

bool ChipStrip::moreEnd() const
{
    return horizontalScrollBar()->value() < horizontalScrollBar()->maximum();
}

void ChipStrip::scrollOn(bool towardsEnd)
{
    QScrollBar *bar = horizontalScrollBar();
    // Two fade widths less than the view: at 300 px it moves 236, so what lay under the end fade
    // (268 to 300) lands at 32 to 64, just clear of the start fade. A view of 80 px would give 16
    // and takes the least step, 32. setValue keeps the result in range.
    const int step = std::max(viewport()->width() - 2 * kFadeWidth, kFadeWidth);
    bar->setValue(bar->value() + (towardsEnd ? step : -step));
}

bool ChipStrip::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == viewport() && event->type() == QEvent::Wheel) {
        auto *wheel = static_cast<QWheelEvent *>(event);
        const QPoint pixels = wheel->pixelDelta();
        const QPoint angle = wheel->angleDelta();
        // Along the motion's main way: a touchpad's sideways swipe comes
        // with a little of the other.
        const QPoint motion = !pixels.isNull() ? pixels : angle / 2;
        const int delta = std::abs(motion.x()) > std::abs(motion.y()) ? motion.x() : motion.y();
        QScrollBar *bar = horizontalScrollBar();
        // A wheel turned down gives a negative delta, which raises the value and moves towards the
        // end; an angle of 120 counts as 60 px.
        bar->setValue(bar->value() - delta);
        return true;
    }
    if (watched == m_content && (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest))
        updateEdges();
    return QScrollArea::eventFilter(watched, event);
}

void ChipStrip::resizeEvent(QResizeEvent *event)
{
    QScrollArea::resizeEvent(event);
    updateEdges();
}

void ChipStrip::showEvent(QShowEvent *event)
{
    QScrollArea::showEvent(event);
    updateEdges();
}

void ChipStrip::updateEdges()
{
    const QRect view = viewport()->geometry();
    m_start->setGeometry(view.left(), view.top(), kFadeWidth, view.height());
    // QRect::right() is left + width - 1, hence the + 1: a view 300 px wide from 0 puts this fade
    // at 268.
    m_end->setGeometry(view.right() + 1 - kFadeWidth, view.top(), kFadeWidth, view.height());
    m_start->setVisible(moreStart());
    m_end->setVisible(moreEnd());
    m_start->raise();
    m_end->raise();
}

} // namespace halvo_pluggable_ui
