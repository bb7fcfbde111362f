/*
 * Supplies the program's fixed names and the build details compiled in through macros, and prints
 * the build identifier to the console.
 */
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

platform::PackageInfo AppInfo::package()
{
    platform::PackageInfo info;
    info.appName = title();
    info.packageName = applicationName();
    // "#0.local": the version before the dot, the build after it.
    const QString build = buildVersion();
    // The first dot splits: "#0.local" becomes version "0" and build number "local", while "#7"
    // gives version "7" and an empty build number.
    const qsizetype dot = build.indexOf(u'.');
    info.version = (dot < 0 ? build : build.left(dot));
    if (info.version.startsWith(u'#'))
        info.version.remove(0, 1);
    info.buildNumber = dot < 0 ? QString() : build.mid(dot + 1);
    return info;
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
    // The flag is set and its old value read in one step, so of several threads calling at once
    // just one prints.
    if (done.exchange(true))
        return false;
    std::printf("[HALVO] %s\n", AppInfo::buildVersion().toUtf8().constData());
    std::fflush(stdout);
    return true;
}

} // namespace halvo_ai_kavra_app
