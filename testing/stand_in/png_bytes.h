#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QImage>

namespace testing {

// The image as a PNG file's bytes.
inline QByteArray pngBytes(const QImage &image)
{
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

} // namespace testing
