/*
 * Turns a widget tree into PNG bytes, and such bytes back into a picture. capture checks the
 * boundary, paints it on the calling thread, because widgets may be painted only on the UI thread,
 * and awaits the encoding on Qt's thread pool. A failed capture yields an empty optional, so
 * callers test the result.
 */
#include "halvo_feedback/views/screenshot_capture.h"

#include <QBuffer>
#include <QDebug>
#include <QImageWriter>
#include <QWidget>
#include <QtConcurrent>
#include <qcoro/qcorofuture.h>

#include <cmath>

namespace halvo_feedback {

QImage ScreenshotCapture::render(QWidget *boundary, qreal ratio)
{
    const QSize logical = boundary->size();
    // Rounded up so that no edge is cut: a width of 1001 at ratio 1.5 needs 1501.5 pixels and gets
    // 1502.
    const QSize pixels(int(std::ceil(logical.width() * ratio)), int(std::ceil(logical.height() * ratio)));
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return image;
    // Set before painting: the boundary is drawn in logical coordinates and would otherwise fill
    // only part of the image.
    image.setDevicePixelRatio(ratio);
    // A new QImage holds uninitialised pixels.
    image.fill(boundary->palette().color(QPalette::Window));
    boundary->render(&image, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
    return image;
}

std::optional<QByteArray> ScreenshotCapture::encodePng(const QImage &image)
{
    QByteArray bytes;
    {
        // The inner scope closes the buffer before its bytes are read.
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "png");
        if (!writer.write(image)) {
            qDebug().noquote() << "ScreenshotCapture: capture failed:" << writer.errorString();
            return std::nullopt;
        }
    }
    if (bytes.isEmpty())
        return std::nullopt;
    return bytes;
}

QCoro::Task<std::optional<QByteArray>> ScreenshotCapture::encodePngOnWorker(QImage image)
{
    // Made apart from the co_await: GCC 12 destroys a capturing lambda
    // twice when it is a temporary of the awaited expression.
    QFuture<std::optional<QByteArray>> encoding = QtConcurrent::run(&ScreenshotCapture::encodePng, std::move(image));
    co_return co_await encoding;
}

QCoro::Task<QImage> ScreenshotCapture::decodeOnWorker(QByteArray bytes)
{
    // The lambda owns the bytes, so the worker does not depend on the caller's copy.
    QFuture<QImage> decoding = QtConcurrent::run([bytes = std::move(bytes)] { return QImage::fromData(bytes); });
    co_return co_await decoding;
}

QCoro::Task<std::optional<QByteArray>> ScreenshotCapture::capture(QWidget *boundary)
{
    if (!boundary) {
        qDebug().noquote() << "ScreenshotCapture: capture failed: no capture boundary";
        co_return std::nullopt;
    }
    if (boundary->width() <= 0 || boundary->height() <= 0) {
        qDebug().noquote() << "ScreenshotCapture: capture failed: the capture boundary has no size";
        co_return std::nullopt;
    }
    const QImage image = render(boundary);
    if (image.isNull()) {
        qDebug().noquote() << "ScreenshotCapture: capture failed: no image of" << boundary->size();
        co_return std::nullopt;
    }
    co_return co_await encodePngOnWorker(image);
}

} // namespace halvo_feedback
