#pragma once

#include <QColor>
#include <QGraphicsView>
#include <QImage>

class QGraphicsPixmapItem;

namespace halvo_pluggable_ui {

// An image that fits the view at zoom 1 and zooms with the wheel within
// the given bounds; dragging pans.
class ZoomableImage final : public QGraphicsView
{
    Q_OBJECT
public:
    struct Options
    {
        qreal minZoom = 1.0;
        qreal maxZoom = 6.0;
        int padding = 0;        // free space around the fitted image
        int panMargin = 0;      // how far past the image's edges panning may go
        QColor background = Qt::black;
    };

    ZoomableImage(const QImage &image, Options options, QWidget *parent = nullptr);

    qreal zoom() const { return m_zoom; }
    void setZoom(qreal zoom);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    void apply();

    QGraphicsPixmapItem *m_item;
    Options m_options;
    qreal m_zoom = 1.0;
};

} // namespace halvo_pluggable_ui
