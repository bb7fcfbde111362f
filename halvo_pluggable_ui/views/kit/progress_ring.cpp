/*
 * Draws a ring whose arc is a share of the circle or, while no share is set, a three-quarter arc
 * that a timer turns. Setting the value and being shown or hidden decide whether the timer runs;
 * each tick moves the angle that the next paint reads.
 */
#include "halvo_pluggable_ui/views/kit/progress_ring.h"

#include <QPainter>

namespace halvo_pluggable_ui {

ProgressRing::ProgressRing(int size, qreal stroke, QWidget *parent)
    : QWidget(parent)
    , m_size(size)
    , m_stroke(stroke)
{
    setFixedSize(size, size);
    setAccessibleName(u"progress"_qs);
    m_spin.setInterval(40);
    connect(&m_spin, &QTimer::timeout, this, [this] {
        // 12 degrees every 40 ms: 30 ticks, about 1.2 s, a turn.
        m_angle = (m_angle + 12) % 360;
        update();
    });
}

void ProgressRing::setColor(const QColor &color)
{
    m_color = color;
    update();
}

void ProgressRing::setValue(std::optional<qreal> value)
{
    m_value = value ? std::optional<qreal>(qBound<qreal>(0.0, *value, 1.0)) : std::nullopt;
    updateSpin();
    update();
}

void ProgressRing::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    updateSpin();
}

void ProgressRing::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_spin.stop();
}

void ProgressRing::updateSpin()
{
    // A value cleared while the ring is hidden starts nothing here; showEvent asks again.
    if (!m_value && isVisible())
        m_spin.start();
    else
        m_spin.stop();
}

void ProgressRing::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor ink = m_color.isValid() ? m_color : palette().color(QPalette::Highlight);
    QPen pen(ink, m_stroke, Qt::SolidLine, Qt::RoundCap);
    painter.setPen(pen);
    // Half the pen lies outside the arc's path: a stroke of 2 needs an inset of 1.5 to stay uncut.
    const qreal inset = m_stroke / 2 + 0.5;
    const QRectF box = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    // Angles are sixteenths of a degree, counterclockwise from three o'clock: 0.25 spans -1440, a
    // quarter clockwise from the top.
    if (m_value)
        painter.drawArc(box, 90 * 16, -int(*m_value * 360 * 16));
    else
        painter.drawArc(box, -m_angle * 16, 270 * 16);
}

} // namespace halvo_pluggable_ui
