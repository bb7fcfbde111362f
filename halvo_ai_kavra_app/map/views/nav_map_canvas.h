#pragma once

#include "halvo_ai_kavra_app/map/views/nav_map_painter.h"

#include <QTransform>
#include <QWidget>

#include <optional>

namespace halvo_ai_kavra_app::map {

// The fixed 2880 x 1440 canvas in a pan-and-zoom viewer of its own: the
// wheel zooms about the pointer (scale 0.25 to 6.0), dragging pans without
// bounds, and a press and release less than 12 canvas pixels apart is a tap.
class NavMapCanvas final : public QWidget
{
    Q_OBJECT
public:
    static constexpr qreal kMinScale = 0.25;
    static constexpr qreal kMaxScale = 6.0;

    explicit NavMapCanvas(QWidget *parent = nullptr);

    void setPainter(std::shared_ptr<const NavMapPainter> painter);
    const std::shared_ptr<const NavMapPainter> &mapPainter() const { return m_painter; }
    const QTransform &transform() const { return m_transform; }
    void setTransform(const QTransform &transform);
    // Canvas pixels under a widget position.
    QPointF toCanvas(QPointF widgetPos) const;

Q_SIGNALS:
    void transformChanged(const QTransform &transform);
    void tapped(QPointF canvasPos);

protected:
    void paintEvent(QPaintEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    std::shared_ptr<const NavMapPainter> m_painter;
    QTransform m_transform;
    std::optional<QPointF> m_downCanvas;
    QTransform m_downTransform;
    std::optional<QPointF> m_lastDrag;
};

// The largest scale factor of a transformation on any axis.
qreal transformScale(const QTransform &transform);

} // namespace halvo_ai_kavra_app::map
