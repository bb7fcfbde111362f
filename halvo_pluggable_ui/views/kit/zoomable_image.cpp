/*
 * Shows one image in a graphics scene, scaled to fit the viewport times a bounded zoom factor.
 * Wheel steps and setZoom() change the factor, resizing changes the fit, and both end in apply(),
 * which recomputes the whole transform.
 */
#include "halvo_pluggable_ui/views/kit/zoomable_image.h"

#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QWheelEvent>

namespace halvo_pluggable_ui {

ZoomableImage::ZoomableImage(const QImage &image, Options options, QWidget *parent)
    : QGraphicsView(parent)
    , m_options(options)
{
    setObjectName(u"zoomableImage"_qs);
    setScene(new QGraphicsScene(this));
    m_item = scene()->addPixmap(QPixmap::fromImage(image));
    m_item->setTransformationMode(Qt::SmoothTransformation);
    setRenderHint(QPainter::SmoothPixmapTransform);
    setDragMode(QGraphicsView::ScrollHandDrag);
    setFrameShape(QFrame::NoFrame);
    setBackgroundBrush(m_options.background.isValid() ? QBrush(m_options.background) : QBrush(Qt::NoBrush));
    if (!m_options.background.isValid())
        viewport()->setAutoFillBackground(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTransformationAnchor(QGraphicsView::AnchorUnderMouse);
    const qreal margin = m_options.panMargin;
    // The scene rectangle limits panning, so widening it by the margin lets the image be dragged
    // that far past its edges.
    scene()->setSceneRect(m_item->boundingRect().adjusted(-margin, -margin, margin, margin));
}

void ZoomableImage::setZoom(qreal zoom)
{
    m_zoom = qBound(m_options.minZoom, zoom, m_options.maxZoom);
    apply();
}

void ZoomableImage::resizeEvent(QResizeEvent *event)
{
    QGraphicsView::resizeEvent(event);
    apply();
}

void ZoomableImage::wheelEvent(QWheelEvent *event)
{
    const qreal step = event->angleDelta().y() > 0 ? 1.25 : 0.8;
    setZoom(m_zoom * step);
    event->accept();
}

void ZoomableImage::apply()
{
    const QSizeF image = m_item->boundingRect().size();
    if (image.isEmpty())
        return;
    // At least 1 pixel remains even when the padding exceeds the viewport, keeping the scale
    // positive. An 800x600 viewport with padding 50 leaves 700x500; a 1400x500 image then gets
    // min(0.5, 1) = 0.5.
    const qreal width = qMax(1, viewport()->width() - 2 * m_options.padding);
    const qreal height = qMax(1, viewport()->height() - 2 * m_options.padding);
    const qreal fit = qMin(width / image.width(), height / image.height());
    // Replaces the previous transform instead of multiplying into it, so repeated calls do not
    // accumulate scale.
    setTransform(QTransform::fromScale(fit * m_zoom, fit * m_zoom));
    if (m_zoom <= 1.0)
        centerOn(m_item);
}

} // namespace halvo_pluggable_ui
