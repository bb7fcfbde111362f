#pragma once

#include <QString>

class QImage;

namespace platform {

// The text of the first QR code (and only QR codes) found in the image;
// empty when there is none. Safe to call on any thread.
QString decodeQrImage(const QImage &image);

} // namespace platform
