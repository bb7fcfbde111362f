/*
 * Shows the map through one affine transform from canvas pixels to widget pixels. Wheel and drag
 * handlers each compute a new transform and pass it to setTransform(), which schedules the repaint
 * and tells listeners. paintEvent() hands that transform and the exposed area, mapped back to
 * canvas pixels, to the current painter. A left press stores the starting state that the later
 * move and release events rely on.
 */
#include "halvo_ai_kavra_app/map/views/nav_map_canvas.h"

#include "halvo_ai_kavra_app/map/services/nav_map_projections.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QWheelEvent>

#include <cmath>

namespace halvo_ai_kavra_app::map {

qreal transformScale(const QTransform &transform)
{
    // Each matrix row is the image of a unit vector, so its length is the scale on that axis even
    // under rotation; the larger one wins.
    return std::max(std::hypot(transform.m11(), transform.m12()), std::hypot(transform.m21(), transform.m22()));
}

NavMapCanvas::NavMapCanvas(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(u"navMapCanvas"_qs);
    // Qt no longer clears the background, so paintEvent() has to fill the whole exposed rectangle,
    // even without a painter.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(false);
    setCursor(Qt::OpenHandCursor);
}

void NavMapCanvas::setPainter(std::shared_ptr<const NavMapPainter> painter)
{
    // Compared before the move, while the old painter is still held. The new painter is stored
    // even when no repaint is needed.
    const bool repaint = !m_painter || !painter || m_painter->shouldRepaint(*painter);
    m_painter = std::move(painter);
    if (repaint)
        update();
}

void NavMapCanvas::setTransform(const QTransform &transform)
{
    // An unchanged transform emits nothing, which ends the loop when a listener writes the same
    // value back.
    if (transform == m_transform)
        return;
    m_transform = transform;
    update();
    Q_EMIT transformChanged(m_transform);
}

QPointF NavMapCanvas::toCanvas(QPointF widgetPos) const
{
    return m_transform.inverted().map(widgetPos);
}

void NavMapCanvas::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.fillRect(event->rect(), QColor::fromRgba(0xFFEFF2F6u));
    if (!m_painter)
        return;
    painter.setClipRect(event->rect());
    painter.setTransform(m_transform);
    const QRectF exposed = m_transform.inverted().mapRect(QRectF(event->rect()));
    m_painter->paint(painter, exposed);
}

void NavMapCanvas::wheelEvent(QWheelEvent *event)
{
    const qreal steps = event->angleDelta().y() / 120.0;
    if (steps == 0)
        return;
    const qreal current = transformScale(m_transform);
    // One notch of 120 units multiplies by 1.2. From 5.5 it would reach 6.6, so it is held at 6.0
    // and the factor becomes about 1.09.
    const qreal target = std::clamp(current * std::pow(1.2, steps), kMinScale, kMaxScale);
    const qreal factor = target / current;
    const QPointF anchor = event->position();
    // Zoom about the pointer: the canvas point under it stays put.
    QTransform next = m_transform * QTransform::fromTranslate(-anchor.x(), -anchor.y())
                      * QTransform::fromScale(factor, factor) * QTransform::fromTranslate(anchor.x(), anchor.y());
    setTransform(next);
    event->accept();
}

void NavMapCanvas::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_downCanvas = toCanvas(event->position());
    m_downTransform = m_transform;
    m_lastDrag = event->position();
    setCursor(Qt::ClosedHandCursor);
}

void NavMapCanvas::mouseMoveEvent(QMouseEvent *event)
{
    // Empty unless a left press started a drag, so moves with another button held do not pan.
    if (!m_lastDrag)
        return;
    const QPointF delta = event->position() - *m_lastDrag;
    m_lastDrag = event->position();
    setTransform(m_transform * QTransform::fromTranslate(delta.x(), delta.y()));
}

void NavMapCanvas::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    setCursor(Qt::OpenHandCursor);
    const bool dragged = m_lastDrag.has_value();
    m_lastDrag.reset();
    if (!m_downCanvas || !dragged)
        return;
    // Both ends measured on the canvas as it lay at the press: a drag moves
    // the canvas with the pointer, so measuring on the moved canvas would make
    // every pan a tap.
    const QPointF up = m_downTransform.inverted().map(event->position());
    if (isTap(*m_downCanvas, up))
        Q_EMIT tapped(toCanvas(event->position()));
}

} // namespace halvo_ai_kavra_app::map
