/*
 * Reads a QR code from an image by handing ZXing a grayscale copy.
 */
#include "platform/linux/qr_image_decoder.h"

#include <QImage>
#define ZX_USE_UTF8 1
#include <ZXing/ReadBarcode.h>

namespace platform {

QString decodeQrImage(const QImage &image)
{
    if (image.isNull())
        return {};
    const QImage gray = image.convertToFormat(QImage::Format_Grayscale8);
    // The view only points into gray, which must outlive it. Rows are padded to four bytes, so a
    // width of 101 has a stride of 104.
    const ZXing::ImageView view(gray.constBits(), gray.width(), gray.height(), ZXing::ImageFormat::Lum,
                                int(gray.bytesPerLine()));
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode);
    hints.setTryHarder(true);
    hints.setTryRotate(true);
    const ZXing::Result result = ZXing::ReadBarcode(view, hints);
    if (!result.isValid())
        return {};
    return QString::fromStdString(result.text());
}

} // namespace platform
