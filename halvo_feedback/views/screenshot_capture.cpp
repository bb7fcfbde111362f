#include "halvo_feedback/views/screenshot_capture.h"

#include <QBuffer>
#include <QDebug>
#include <QImageWriter>
#include <QWidget>

#include <cmath>

namespace halvo_feedback {

QImage ScreenshotCapture::render(QWidget *boundary, qreal ratio)
{
    const QSize logical = boundary->size();
    const QSize pixels(int(std::ceil(logical.width() * ratio)), int(std::ceil(logical.height() * ratio)));
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return image;
    image.setDevicePixelRatio(ratio);
    image.fill(boundary->palette().color(QPalette::Window));
    boundary->render(&image, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
    return image;
}

std::optional<QByteArray> ScreenshotCapture::encodePng(const QImage &image)
{
    QByteArray bytes;
    {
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

std::optional<QByteArray> ScreenshotCapture::capture(QWidget *boundary)
{
    if (!boundary) {
        qDebug().noquote() << "ScreenshotCapture: capture failed: no capture boundary";
        return std::nullopt;
    }
    if (boundary->width() <= 0 || boundary->height() <= 0) {
        qDebug().noquote() << "ScreenshotCapture: capture failed: the capture boundary has no size";
        return std::nullopt;
    }
    const QImage image = render(boundary);
    if (image.isNull()) {
        qDebug().noquote() << "ScreenshotCapture: capture failed: no image of" << boundary->size();
        return std::nullopt;
    }
    return encodePng(image);
}

} // namespace halvo_feedback
