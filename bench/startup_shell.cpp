// The program's own start-up up to the first painted frame of the shell.
#include "bench/first_paint_probe.h"
#include "halvo_ai_kavra_app/startup/app_entry.h"
#include "halvo_ai_kavra_app/preferences/app_info.h"
#include "halvo_pluggable_ui/views/kit/theme.h"
#include "platform/linux/linux_platform.h"

#include <QApplication>
#include <QMainWindow>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setOrganizationName(halvo_ai_kavra_app::AppInfo::organization());
    QApplication::setApplicationName(halvo_ai_kavra_app::AppInfo::applicationName());
    halvo_pluggable_ui::applyTheme(app, halvo_pluggable_ui::preferredThemeMode());
    QMainWindow window;
    const auto services = platform::linuxPlatformServices(halvo_ai_kavra_app::AppInfo::keyStoreService());
    halvo_ai_kavra_app::openShell(window, services);
    window.resize(1280, 800);
    FirstPaintProbe probe(window);
    window.show();
    return app.exec();
}
