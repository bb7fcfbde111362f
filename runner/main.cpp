#include "halvo_ai_kavra_app/startup/app_entry.h"
#include "halvo_ai_kavra_app/startup/app_info.h"
#include "halvo_ai_kavra_app/startup/desktop_integration.h"
#include "halvo_pluggable_ui/views/kit/theme.h"
#include "halvo_log/services/detached_task.h"
#include "halvo_log/services/global_error_handlers.h"
#include "platform/linux/linux_platform.h"

#include <QApplication>
#include <QMainWindow>

#include <cstdio>

namespace {

// Every event goes through the error hook: an exception escaping an event
// handler or slot is reported and the window stays.
class KavraApplication final : public QApplication
{
public:
    using QApplication::QApplication;

    bool notify(QObject *receiver, QEvent *event) override
    {
        return halvo_log::dispatchReportingErrors([&] { return QApplication::notify(receiver, event); });
    }
};

// Runs the start-up; a refused installation file ends the program with its
// message.
QCoro::Task<void> startOrQuit(halvo_ai_kavra_app::AppStartup *startup)
{
    try {
        co_await startup->run();
    } catch (const halvo_ai_kavra_app::InstallationError &error) {
        std::fprintf(stderr, "%s\n", error.what());
        QCoreApplication::exit(2);
    }
}

} // namespace

int main(int argc, char **argv)
{
    KavraApplication app(argc, argv);
    QApplication::setOrganizationName(halvo_ai_kavra_app::AppInfo::organization());
    QApplication::setApplicationName(halvo_ai_kavra_app::AppInfo::applicationName());
    QApplication::setApplicationDisplayName(halvo_ai_kavra_app::AppInfo::title());
    QApplication::setQuitOnLastWindowClosed(true);
    halvo_ai_kavra_app::setUpDesktopIdentity(app);
    halvo_ai_kavra_app::installQtTranslations(app);

    const auto mode = halvo_pluggable_ui::preferredThemeMode();
    halvo_pluggable_ui::applyTheme(app, mode);

    QMainWindow window;
    const auto services = platform::linuxPlatformServices(halvo_ai_kavra_app::AppInfo::keyStoreService());
    halvo_ai_kavra_app::AppStartup startup(
        window, services, {halvo_ai_kavra_app::InstallationSettings::resolvePath(QCoreApplication::arguments()), {}});
    window.resize(1280, 800);
    window.show();
    halvo_log::runDetached(startOrQuit(&startup));
    // Set by the run script to show what the window looks like without a display.
    if (const QString shot = qEnvironmentVariable("HALVO_SCREENSHOT"); !shot.isEmpty())
        halvo_ai_kavra_app::saveScreenshotAfterStart(window, shot);
    return app.exec();
}
