#pragma once

#include <QString>

namespace platform {

// The program's own name and build, as the package carries them.
struct PackageInfo
{
    QString appName;
    QString packageName;
    QString version;
    QString buildNumber;
};

} // namespace platform
