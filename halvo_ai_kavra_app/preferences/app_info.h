#pragma once

#include "platform/interfaces/package_info.h"

#include <QString>

#include <optional>

namespace halvo_ai_kavra_app {

// The program's fixed identity.
struct AppInfo
{
    static QString title();          // "Halvo AI Kavra"
    static QString organization();
    static QString applicationName();
    static QString keyStoreService();
    // The build identifier, "#0.local" unless the build names another.
    static QString buildVersion();
    // The source revision the build was made from; none when it names none.
    static std::optional<QString> sourceCommit();
    // Name and build as the platform's package information gives them.
    static platform::PackageInfo package();
    static int minimumWidth() { return 800; }
    static int minimumHeight() { return 600; }
};

// Prints "[HALVO] " and the build identifier on the console, the first time
// only; answers whether it printed.
bool initHalvoVersion();

} // namespace halvo_ai_kavra_app
