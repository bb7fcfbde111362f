#pragma once

#include "platform/interfaces/qr_scanner.h"

namespace platform {

// QR scanners over the system's cameras (Qt Multimedia); each frame shown
// in the viewfinder may be read, one attempt a second, off the UI thread.
class CameraQrScannerFactory final : public QrScannerFactory
{
public:
    std::unique_ptr<QrScanner> create() override;
};

} // namespace platform
