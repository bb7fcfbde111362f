/*
 * Shows a PNG over the application window, collects freehand strokes on top of it, and closes with
 * the merged PNG, the untouched bytes or nothing. Painting sets the displayed size and offset;
 * drags arrive in area coordinates and are stored relative to that offset, and the merge scales
 * them from the displayed size up to image pixels. So a paint after decoding has to come before a
 * merge can happen. m_strokes and m_paths run in parallel, index by index, and must change
 * together. Done, cancel and reject() all end in closeWith(), which settles the result once.
 */
#include "halvo_feedback/views/annotation_canvas.h"

#include "halvo_feedback/views/screenshot_capture.h"
#include "halvo_pluggable_ui/views/kit/back_steps.h"
#include "halvo_pluggable_ui/views/kit/dialog_guard.h"
#include "halvo_pluggable_ui/views/kit/icon.h"
#include "halvo_pluggable_ui/views/kit/progress_ring.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrent>
#include <qcoro/qcorofuture.h>

namespace halvo_feedback {

using halvo_pluggable_ui::MaterialIcon;

namespace {

QPen annotationPen(qreal width)
{
    QPen pen(kAnnotationRed, width);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

// The drawing area: painted by the page, drags handed to it.
class AnnotationDrawingArea final : public QWidget
{
public:
    explicit AnnotationDrawingArea(AnnotationCanvas *page)
        : QWidget(page)
        , m_page(page)
    {
        setObjectName(u"annotationDrawingArea"_qs);
        // With this attribute Qt does not clear the widget before a paint, so paintEvent has to
        // fill the whole rectangle itself; otherwise the margins around the image would keep stale
        // pixels.
        setAttribute(Qt::WA_OpaquePaintEvent);
        setCursor(Qt::CrossCursor);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::black);
        m_page->paintDrawing(painter, QSizeF(size()));
    }
    void mousePressEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton)
            m_page->dragStart(event->position());
    }
    void mouseMoveEvent(QMouseEvent *event) override
    {
        // In a move event button() is always NoButton, so the held buttons are tested instead.
        if (event->buttons() & Qt::LeftButton)
            m_page->dragUpdate(event->position());
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton)
            m_page->dragEnd();
    }

private:
    // Not owned: the page is also the parent widget and destroys this area along with itself.
    AnnotationCanvas *m_page;
};

// The pen marker: a red ring around a red dot; shows the colour, does nothing.
class PenMarker final : public QWidget
{
public:
    explicit PenMarker(QWidget *parent)
        : QWidget(parent)
    {
        setObjectName(u"annotationPenMarker"_qs);
        setFixedSize(24, 24);
        setToolTip(u"Pen colour"_qs);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(kAnnotationRed, 2));
        painter.setBrush(Qt::NoBrush);
        // A 2 pixel pen is centred on the outline, so the inset of 1 puts the ring's outer edge
        // exactly on the 24 pixel widget's border instead of cutting it off.
        painter.drawEllipse(QRectF(1, 1, 22, 22));
        painter.setPen(Qt::NoPen);
        painter.setBrush(kAnnotationRed);
        painter.drawEllipse(QPointF(12, 12), 4, 4);
    }
};

} // namespace

ImagePlacement placeImage(const QSizeF &image, const QSizeF &area)
{
    // The empty placement has an invalid size, which paintDrawing() recognises with isEmpty(); the
    // check also keeps the divisions below away from zero.
    if (image.width() <= 0 || image.height() <= 0 || area.width() <= 0 || area.height() <= 0)
        return {};
    // The wider shape of the two decides which side limits the fit. A 1600x900 image in an 800x600
    // area has 1.78 against 1.33, so the width limits: it is shown at 800x450 with offset (0, 75).
    // A 600x900 image in the same area is limited by the height: 400x600 at (200, 0).
    const qreal a = image.width() / image.height();
    QSizeF shown;
    if (a > area.width() / area.height())
        shown = QSizeF(area.width(), area.width() / a);
    else
        shown = QSizeF(a * area.height(), area.height());
    return {shown, QPointF((area.width() - shown.width()) / 2, (area.height() - shown.height()) / 2)};
}

// One point gives a path with only a starting position, which draws no line; that is why the
// callers ask for at least two.
QPainterPath strokePath(const QList<QPointF> &points, qreal sx, qreal sy)
{
    QPainterPath path;
    if (points.isEmpty())
        return path;
    path.moveTo(points.first().x() * sx, points.first().y() * sy);
    for (qsizetype i = 1; i < points.size(); ++i)
        path.lineTo(points[i].x() * sx, points[i].y() * sy);
    return path;
}

// displaySize must not be empty, because it is divided by; finishWithMerge() checks that first.
// For a 1600x900 image shown at 800x450 both ratios are 2: the point (100, 50) lands on pixel
// (200, 100) and a 3 point pen becomes 6 pixels wide.
QImage mergeAnnotationImage(const QImage &image, const QList<DrawingStroke> &strokes, const QSizeF &displaySize)
{
    const QSize pixels = image.size();
    QImage merged(pixels, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised memory. Starting transparent also keeps the transparent
    // parts of the source as they were.
    merged.fill(Qt::transparent);
    QPainter painter(&merged);
    painter.setRenderHint(QPainter::Antialiasing);
    QImage source = image;
    // With a ratio of 2 the painter would draw the image at half its pixel size and leave the rest
    // of the result empty. The ratio is set on a copy because the argument is const.
    source.setDevicePixelRatio(1.0);
    painter.drawImage(QPointF(0, 0), source);
    const qreal sx = pixels.width() / displaySize.width();
    const qreal sy = pixels.height() / displaySize.height();
    painter.setClipRect(QRect(QPoint(0, 0), pixels));
    for (const DrawingStroke &stroke : strokes) {
        if (stroke.points.size() < 2)
            continue;
        QPen pen = annotationPen(stroke.width * sx);
        pen.setColor(stroke.color);
        painter.strokePath(strokePath(stroke.points, sx, sy), pen);
    }
    // Ended before the return, so that no painter is still active on the image as it is handed
    // out.
    painter.end();
    return merged;
}

AnnotationCanvas::AnnotationCanvas(QByteArray png, QWidget *parent)
    : QDialog(parent)
    , m_png(std::move(png))
{
    setObjectName(u"annotationCanvas"_qs);
    setWindowTitle(u"Annotate"_qs);
    setModal(true);
    // Strokes drawn are the user's work: Escape and the window's close ask
    // before they go, in the page's words.
    halvo_pluggable_ui::setHoldsUserWork(this, [this] { return !m_strokes.isEmpty(); });
    halvo_pluggable_ui::setPageLanguage(this, halvo_pluggable_ui::PageLanguage::english);
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(u"QDialog#annotationCanvas { background: black; }"
                  " QToolButton { border: none; padding: 6px; }"
                  " QPushButton#annotationDone { background: #F44336; color: white; border: none;"
                  " border-radius: 14px; padding: 6px 16px; font-weight: 600; }"
                  " QPushButton#annotationDone:disabled { background: #C62828; color: white; }"_qs);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *toolbar = new QWidget(this);
    toolbar->setObjectName(u"annotationToolbar"_qs);
    auto *row = new QHBoxLayout(toolbar);
    row->setContentsMargins(8, 6, 12, 6);
    row->setSpacing(4);
    auto *close = halvo_pluggable_ui::makeIconButton(u"annotationCancel"_qs, MaterialIcon("close"), u"Cancel"_qs,
                                                     Qt::white, 24, toolbar);
    connect(close, &QToolButton::clicked, this, &AnnotationCanvas::cancel);
    row->addWidget(close);
    m_undo = halvo_pluggable_ui::makeIconButton(u"annotationUndo"_qs, MaterialIcon("undo"), u"Undo"_qs, Qt::white,
                                                24, toolbar);
    connect(m_undo, &QToolButton::clicked, this, &AnnotationCanvas::undo);
    row->addWidget(m_undo);
    m_clear = halvo_pluggable_ui::makeIconButton(u"annotationClear"_qs, MaterialIcon("delete"), u"Clear all"_qs,
                                                 Qt::white, 24, toolbar);
    connect(m_clear, &QToolButton::clicked, this, &AnnotationCanvas::clearAll);
    row->addWidget(m_clear);
    row->addStretch(1);
    row->addWidget(new PenMarker(toolbar));
    row->addSpacing(12);
    m_done = new QPushButton(halvo_pluggable_ui::materialQIcon(MaterialIcon("check"), Qt::white, 18), u"Done"_qs, toolbar);
    m_done->setObjectName(u"annotationDone"_qs);
    // Push buttons in a QDialog are auto-default, so without this Return could press "Done".
    m_done->setAutoDefault(false);
    auto *spinner = new halvo_pluggable_ui::ProgressRing(14, 2, m_done);
    spinner->setColor(Qt::white);
    spinner->setValue(std::nullopt);
    // Only the horizontal place counts here; updateControls() centres the ring vertically.
    spinner->move(12, 0);
    spinner->hide();
    m_spinner = spinner;
    connect(m_done, &QPushButton::clicked, this, &AnnotationCanvas::finishAnnotating);
    row->addWidget(m_done);
    column->addWidget(toolbar);

    m_area = new AnnotationDrawingArea(this);
    column->addWidget(m_area, 1);

    // Over the whole application window (the dialog it is opened from is
    // a window of its own).
    QWidget *host = parent;
    // parentWidget() also leads from a dialog to the window that owns it, so the climb ends at the
    // outermost window and not at the dialog that opened this page.
    while (host && host->parentWidget())
        host = host->parentWidget();
    if (host) {
        // A first placement that ignores the frame, whose size is not known yet; coverHost()
        // corrects it when the page is shown.
        setGeometry(host->geometry());
        setMinimumSize(host->size());
    }
    updateControls();
    // Last, because a QCoro task starts running at the call and its continuation uses m_area.
    decode();
}

void AnnotationCanvas::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    coverHost();
}

void AnnotationCanvas::coverHost()
{
    const QWidget *host = parentWidget() ? parentWidget()->window() : nullptr;
    while (host && host->parentWidget())
        host = host->parentWidget()->window();
    if (!host)
        return;
    // Its own frame, known once it is shown, is taken off what the window's
    // frame covers; so is what of that lies beyond the screen's free area.
    const QRect outer = frameGeometry();
    // The margins are what the window system adds around the content. If the page has a 30 pixel
    // title bar and no other border, and the host's frame covers 1000x700 at (0, 0), the content
    // goes to (0, 30) with 1000x670.
    const QRect inner = geometry();
    const QMargins frame(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                         outer.bottom() - inner.bottom());
    QRect covers = host->frameGeometry();
    if (const QScreen *on = host->screen())
        covers &= on->availableGeometry();
    const QRect place = covers.marginsRemoved(frame);
    // The constructor set the minimum to the host's full size, and setGeometry() never goes below
    // the minimum. It has to be lowered first, or the smaller place would be stretched again.
    setMinimumSize(place.size());
    setGeometry(place);
}

AnnotationCanvas::~AnnotationCanvas() = default;

QCoro::Task<void> AnnotationCanvas::decode()
{
    // The page can be destroyed while the worker decodes; after the await no member may be touched
    // before this pointer is checked.
    QPointer self(this);
    QImage image = co_await ScreenshotCapture::decodeOnWorker(m_png);
    // When decoding fails m_image stays unset: the area remains black and "Done" gives back the
    // original bytes.
    if (!self || image.isNull())
        co_return;
    m_image = std::move(image);
    m_area->update();
}

// The placement is worked out again at each paint, so a resize needs no handler of its own.
// m_displaySize and m_displayOffset set here are what dragEnd() and the merge rely on.
void AnnotationCanvas::paintDrawing(QPainter &painter, const QSizeF &areaSize)
{
    if (!m_image)
        return;
    const ImagePlacement placement = placeImage(QSizeF(m_image->size()), areaSize);
    // A new size makes the cached picture useless; a change of the offset alone keeps it, since
    // the picture is only drawn elsewhere.
    if (placement.size != m_displaySize) {
        m_displaySize = placement.size;
        m_scaled = QImage();
    }
    if (placement.offset != m_displayOffset)
        m_displayOffset = placement.offset;
    if (m_displaySize.isEmpty())
        return;
    const QRectF shown(m_displayOffset, m_displaySize);
    if (m_scaled.isNull()) {
        const qreal ratio = painter.device()->devicePixelRatioF();
        // Scaled to device pixels so that it stays sharp: 800x450 at a ratio of 2 becomes 1600x900
        // pixels, and the ratio set afterwards makes it draw at 800x450 again. The aspect can be
        // ignored because the placement already has it.
        m_scaled = m_image->scaled((m_displaySize * ratio).toSize(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        m_scaled.setDevicePixelRatio(ratio);
    }
    painter.drawImage(shown.topLeft(), m_scaled);

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Set before the translation, because the rectangle is in area coordinates while the finished
    // paths are relative to the image's corner.
    painter.setClipRect(shown);
    painter.translate(m_displayOffset);
    const QPen pen = annotationPen(kAnnotationStrokeWidth);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    for (qsizetype i = 0; i < m_strokes.size(); ++i) {
        if (m_strokes[i].points.size() >= 2)
            painter.drawPath(m_paths[i]);
    }
    painter.restore();
    // Drawn after the restore, and so without the translation used for the finished strokes.
    if (m_current.size() > 1) {
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setClipRect(shown);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        // The current points are in the area's coordinates already.
        painter.drawPath(strokePath(m_current));
        painter.restore();
    }
}

void AnnotationCanvas::addStroke(DrawingStroke stroke)
{
    // The path has to be built before the stroke is moved into the list, since the move may leave
    // its points empty.
    m_paths.append(strokePath(stroke.points));
    m_strokes.append(std::move(stroke));
    updateControls();
    m_area->update();
}

void AnnotationCanvas::dragStart(QPointF position)
{
    // Replaces whatever an earlier drag left. Points beyond the image are kept too; the clip hides
    // them on screen and the image's edge cuts them in the merge.
    m_current = {position};
    m_area->update();
}

void AnnotationCanvas::dragUpdate(QPointF position)
{
    m_current.append(position);
    m_area->update();
}

void AnnotationCanvas::dragEnd()
{
    // A click without movement leaves one point and makes no stroke.
    if (m_current.size() >= 2) {
        DrawingStroke stroke;
        // From area to image coordinates: with an offset of (0, 75) the point (100, 125) is stored
        // as (100, 50).
        for (const QPointF &point : std::as_const(m_current))
            stroke.points.append(point - m_displayOffset);
        m_current.clear();
        addStroke(std::move(stroke));
        return;
    }
    m_current.clear();
    m_area->update();
}

void AnnotationCanvas::undo()
{
    if (m_strokes.isEmpty())
        return;
    // Both lists lose their last entry, or the following paints would pair strokes with the wrong
    // paths.
    m_strokes.removeLast();
    m_paths.removeLast();
    updateControls();
    m_area->update();
}

void AnnotationCanvas::clearAll()
{
    m_strokes.clear();
    m_paths.clear();
    updateControls();
    m_area->update();
}

// Derives the buttons from m_strokes and m_saving. Call it after changing the strokes or starting
// to save, as nothing else refreshes them.
void AnnotationCanvas::updateControls()
{
    const bool any = !m_strokes.isEmpty();
    const QColor tint = any ? QColor(Qt::white) : QColor(Qt::gray);
    m_undo->setEnabled(any);
    m_undo->setIcon(halvo_pluggable_ui::materialQIcon(MaterialIcon("undo"), tint, 24));
    m_clear->setEnabled(any);
    m_clear->setIcon(halvo_pluggable_ui::materialQIcon(MaterialIcon("delete"), tint, 24));
    m_done->setEnabled(!m_saving);
    // The leading spaces keep the text clear of the spinner, which lies over the button's left end
    // and is not part of its layout.
    m_done->setText(m_saving ? u"     Saving..."_qs : u"Done"_qs);
    m_done->setIcon(m_saving ? QIcon() : halvo_pluggable_ui::materialQIcon(MaterialIcon("check"), Qt::white, 18));
    // Centres the 14 pixel ring: a 34 pixel high button puts it at 10. The size hint is used
    // because the first call comes from the constructor, before the layout has given the button
    // its height.
    m_spinner->move(12, (m_done->sizeHint().height() - 14) / 2);
    m_spinner->setVisible(m_saving);
}

void AnnotationCanvas::cancel()
{
    closeWith(std::nullopt);
}

void AnnotationCanvas::finishAnnotating()
{
    if (m_saving || m_closed)
        return;
    // Nothing to merge, so the bytes go back exactly as they came, without being encoded again.
    if (m_strokes.isEmpty()) {
        closeWith(m_png);
        return;
    }
    m_saving = true;
    updateControls();
    finishWithMerge();
}

QCoro::Task<void> AnnotationCanvas::finishWithMerge()
{
    QPointer self(this);
    // Strokes can be drawn even while no image is there, and then there is no size to scale them
    // by; the original bytes are the result.
    if (!m_image || m_displaySize.isEmpty()) {
        closeWith(m_png);
        co_return;
    }
    // The worker gets copies of the image, strokes and size, so it never reaches into the page.
    // Undo or a cancel during the merge leaves its input as it was.
    QFuture<std::optional<QByteArray>> merging =
        QtConcurrent::run([image = *m_image, strokes = m_strokes, size = m_displaySize] {
            return ScreenshotCapture::encodePng(mergeAnnotationImage(image, strokes, size));
        });
    const std::optional<QByteArray> merged = co_await merging;
    if (!self)
        co_return;
    m_saving = false;
    // No bytes from the merge: the dialog keeps those it had.
    closeWith(merged);
}

void AnnotationCanvas::closeWith(std::optional<QByteArray> bytes)
{
    // A cancel during a merge closes first; when the merge comes back its call ends here and the
    // cancelled result stands.
    if (m_closed)
        return;
    // Set before the signal, so that a handler that leads back here does nothing. The result is
    // stored before it too, so handlers can already read resultBytes().
    m_closed = true;
    m_result = std::move(bytes);
    emit closedWith(m_result);
    // The base class versions are named on purpose: this class's reject() does nothing once
    // m_closed is set, and the dialog would stay open.
    if (m_result)
        QDialog::accept();
    else
        QDialog::reject();
}

void AnnotationCanvas::reject()
{
    // Escape and the window's close button: as "Cancel".
    if (!m_closed)
        closeWith(std::nullopt);
}

} // namespace halvo_feedback
