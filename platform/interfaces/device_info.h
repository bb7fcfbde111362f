#pragma once

#include <QSize>
#include <QString>

namespace platform {

// What the client says about the computer it runs on.
struct DeviceDescription
{
    QString operatingSystem; // "Debian GNU/Linux 12 (bookworm)"
    QString kernel;          // "linux 6.1.0-18-amd64"
    QString architecture;    // "x86_64"
    QString hostName;
    QSize screenSize;        // of the primary screen, in device-independent pixels
    double devicePixelRatio = 1.0;
};

class DeviceInfo
{
public:
    virtual ~DeviceInfo() = default;
    virtual DeviceDescription describe() const = 0;
};

} // namespace platform
