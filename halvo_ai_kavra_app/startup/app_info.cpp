/*
 * Returns the program's fixed names and its build version from compile-time strings, with no state
 * or settings behind them.
 */
#include "halvo_ai_kavra_app/startup/app_info.h"

namespace halvo_ai_kavra_app {

QString AppInfo::title()
{
    return QStringLiteral("Halvo AI Kavra");
}

QString AppInfo::organization()
{
    return QStringLiteral("Halvo");
}

QString AppInfo::applicationName()
{
    return QStringLiteral("halvo-ai-kavra");
}

QString AppInfo::keyStoreService()
{
    return QStringLiteral("halvo-ai-kavra");
}

QString AppInfo::buildVersion()
{
    // HALVO_BUILD_VERSION must expand to a quoted string literal; QStringLiteral takes no runtime
    // value.
    return QStringLiteral(HALVO_BUILD_VERSION);
}

} // namespace halvo_ai_kavra_app
