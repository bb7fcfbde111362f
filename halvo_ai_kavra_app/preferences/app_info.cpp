#include "halvo_ai_kavra_app/preferences/app_info.h"

#include "halvo_ai_kavra_app/build_id.h"

#include <atomic>
#include <cstdio>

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
    return QStringLiteral(HALVO_BUILD_VERSION);
}

std::optional<QString> AppInfo::sourceCommit()
{
    const QString commit = QStringLiteral(HALVO_SOURCE_COMMIT);
    if (commit.isEmpty())
        return std::nullopt;
    return commit;
}

bool initHalvoVersion()
{
    static std::atomic_bool done{false};
    if (done.exchange(true))
        return false;
    std::printf("[HALVO] %s\n", AppInfo::buildVersion().toUtf8().constData());
    std::fflush(stdout);
    return true;
}

} // namespace halvo_ai_kavra_app
