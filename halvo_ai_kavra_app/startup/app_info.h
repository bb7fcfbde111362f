#pragma once

#include <QString>

namespace halvo_ai_kavra_app {

// The program's fixed identity.
struct AppInfo
{
    static QString title();          // "Halvo AI Kavra"
    static QString organization();
    static QString applicationName();
    static QString keyStoreService();
    static QString buildVersion(); // "0.1.0"
    static int minimumWidth() { return 800; }
    static int minimumHeight() { return 600; }
};

} // namespace halvo_ai_kavra_app
