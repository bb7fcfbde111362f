#pragma once

#include <QByteArray>
#include <QImage>
#include <qcoro/qcorotask.h>

#include <optional>

class QWidget;

namespace halvo_feedback {

// Screenshots of the application area: the widget tree under the capture
// boundary rendered at a fixed pixel ratio, whatever the display's own
// ratio is, and encoded as PNG.
class ScreenshotCapture
{
public:
    static constexpr qreal kPixelRatio = 1.5;

    // The PNG bytes, or nothing without a boundary or when rendering or
    // encoding fails (written to the debug output). The boundary is drawn
    // on the UI thread, the picture encoded on a worker.
    static QCoro::Task<std::optional<QByteArray>> capture(QWidget *boundary);
    // The boundary drawn into an image of `ratio` times its logical size.
    static QImage render(QWidget *boundary, qreal ratio = kPixelRatio);
    static std::optional<QByteArray> encodePng(const QImage &image);
    // Encoding and decoding of screenshots, on a worker: a picture of the
    // whole window takes long enough to stall the UI.
    static QCoro::Task<std::optional<QByteArray>> encodePngOnWorker(QImage image);
    static QCoro::Task<QImage> decodeOnWorker(QByteArray bytes);
};

} // namespace halvo_feedback
