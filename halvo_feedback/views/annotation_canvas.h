#pragma once

#include <QByteArray>
#include <QColor>
#include <QDialog>
#include <QImage>
#include <QList>
#include <QPainterPath>
#include <QPointF>
#include <QSizeF>
#include <qcoro/qcorotask.h>

#include <optional>

class QPainter;
class QPushButton;
class QToolButton;

namespace halvo_feedback {

inline const QColor kAnnotationRed = QColor::fromRgba(0xFFF44336);
inline constexpr qreal kAnnotationStrokeWidth = 3.0;

// One finished stroke, in display points relative to the top-left corner of
// the displayed image.
struct DrawingStroke
{
    QList<QPointF> points;
    QColor color = kAnnotationRed;
    qreal width = kAnnotationStrokeWidth;
};

// Where an image of `image` size is shown in an area: fitted whole, centred.
struct ImagePlacement
{
    QSizeF size;
    QPointF offset;
};
ImagePlacement placeImage(const QSizeF &image, const QSizeF &area);

// The path through a stroke's points, each scaled by (sx, sy).
QPainterPath strokePath(const QList<QPointF> &points, qreal sx = 1.0, qreal sy = 1.0);

// The strokes drawn into the image at its pixel size: every point scaled by
// image size over display size, the pen widened by the same horizontal
// ratio, everything cut at the image's edge.
QImage mergeAnnotationImage(const QImage &image, const QList<DrawingStroke> &strokes, const QSizeF &displaySize);

// The full-window annotation page over a screenshot: draw red strokes with
// the pointer, undo or clear them, and finish with "Done" (the merged PNG)
// or cancel (no result). Decoding and merging run beside the UI thread.
class AnnotationCanvas final : public QDialog
{
    Q_OBJECT
public:
    explicit AnnotationCanvas(QByteArray png, QWidget *parent = nullptr);
    ~AnnotationCanvas() override;

    bool isDecoded() const { return m_image.has_value(); }
    const QList<DrawingStroke> &strokes() const { return m_strokes; }
    QSizeF displaySize() const { return m_displaySize; }
    QPointF displayOffset() const { return m_displayOffset; }
    bool isSaving() const { return m_saving; }
    // Set once the page has closed: the bytes it closed with, or nothing
    // when cancelled.
    const std::optional<QByteArray> &resultBytes() const { return m_result; }
    QWidget *drawingArea() const { return m_area; }

    // Paints the drawing area of `areaSize`: the image, the strokes and the
    // stroke being drawn (nothing before the image is decoded).
    void paintDrawing(QPainter &painter, const QSizeF &areaSize);
    // A finished stroke, as a drag would leave it (benchmarks, tests).
    void addStroke(DrawingStroke stroke);

    // Drags in the drawing area's coordinates.
    void dragStart(QPointF position);
    void dragUpdate(QPointF position);
    void dragEnd();

    void undo();
    void clearAll();
    void cancel();
    void finishAnnotating();

signals:
    void closedWith(std::optional<QByteArray> bytes);

public slots:
    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    // Stands over the whole application window, its frame where the
    // window's frame stands, whole on the screen.
    void coverHost();
    QCoro::Task<void> decode();
    QCoro::Task<void> finishWithMerge();
    void closeWith(std::optional<QByteArray> bytes);
    void updateControls();

    QByteArray m_png;
    std::optional<QImage> m_image;
    QImage m_scaled; // the image at the display size, made once per size
    QList<DrawingStroke> m_strokes;
    QList<QPainterPath> m_paths; // one per finished stroke
    QList<QPointF> m_current;
    bool m_saving = false;
    bool m_closed = false;
    QSizeF m_displaySize;
    QPointF m_displayOffset;
    std::optional<QByteArray> m_result;

    QWidget *m_area = nullptr;
    QToolButton *m_undo = nullptr;
    QToolButton *m_clear = nullptr;
    QPushButton *m_done = nullptr;
    QWidget *m_spinner = nullptr;
};

} // namespace halvo_feedback
