#pragma once

#include "platform/interfaces/package_info.h"
#include "platform/interfaces/platform_services.h"

#include <QString>

namespace platform {

struct LinuxPlatformOptions
{
    // The key store's service name (one per profile).
    QString keyStoreService;
    PackageInfo package;
    // File names of the web engine's and the PDF renderer's modules in the
    // application library's folder; empty: that service is missing.
    QString webViewModule;
    QString pdfModule;
};

// The Linux implementations of every platform service, made once each in
// the order of platformRegistrationOrder().
PlatformServices linuxPlatformServices(const LinuxPlatformOptions &options);
PlatformServices linuxPlatformServices(const QString &keyStoreService);

} // namespace platform
