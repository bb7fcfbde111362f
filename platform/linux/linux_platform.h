#pragma once

#include "platform/interfaces/platform_services.h"

#include <QString>

namespace platform {

// The Linux implementations of every platform service.
PlatformServices linuxPlatformServices(const QString &keyStoreService);

} // namespace platform
