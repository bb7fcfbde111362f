#include "halvo_ai_kavra_app/startup/app_entry.h"
#include "halvo_ai_kavra_app/preferences/app_info.h"
#include "halvo_ai_kavra_app/startup/desktop_integration.h"
#include "halvo_pluggable_ui/views/kit/theme.h"
#include "halvo_log/services/detached_task.h"
#include "halvo_log/services/global_error_handlers.h"
#include "kavra_admin/views/preview_web_view_loader.h"
#include "platform/linux/linux_platform.h"

#include <QApplication>
#include <QMainWindow>
#include <QRegularExpression>
#include <QScreen>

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
        // Queued: the refusal may come before the event loop runs.
        QMetaObject::invokeMethod(qApp, [] { QCoreApplication::exit(2); }, Qt::QueuedConnection);
    }
}

// HALVO_PROFILE names a separate set of settings and key-store entries (the
// run script's stand-in uses one), so that trying the client never touches
// those of the real installation.
QString withProfile(const QString &name)
{
    static const QRegularExpression valid(u"^[a-z0-9-]{1,32}$"_qs);
    const QString profile = qEnvironmentVariable("HALVO_PROFILE");
    return valid.match(profile).hasMatch() ? name + u'-' + profile : name;
}

} // namespace

int main(int argc, char **argv)
{
    // The web views of previews share their graphics with the window.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    KavraApplication app(argc, argv);
    QApplication::setOrganizationName(halvo_ai_kavra_app::AppInfo::organization());
    QApplication::setApplicationName(withProfile(halvo_ai_kavra_app::AppInfo::applicationName()));
    QApplication::setApplicationDisplayName(halvo_ai_kavra_app::AppInfo::title());
    QApplication::setQuitOnLastWindowClosed(true);
    halvo_ai_kavra_app::setUpDesktopIdentity(app);
    halvo_ai_kavra_app::installQtTranslations(app);

    const auto mode = halvo_pluggable_ui::preferredThemeMode();
    halvo_pluggable_ui::applyTheme(app, mode);

    QMainWindow window;
    platform::LinuxPlatformOptions platformOptions;
    platformOptions.keyStoreService = withProfile(halvo_ai_kavra_app::AppInfo::keyStoreService());
    platformOptions.package = halvo_ai_kavra_app::AppInfo::package();
    platformOptions.webViewModule = QStringLiteral(HALVO_WEBVIEW_MODULE);
    platformOptions.pdfModule = QStringLiteral("libhalvo_documents.so");
    const auto services = platform::linuxPlatformServices(platformOptions);
    halvo_ai_kavra_app::AppStartup startup(
        window, services,
        {halvo_ai_kavra_app::InstallationSettings::resolvePath(QCoreApplication::arguments()), {},
         kavra_admin::loadablePreviewWebViewFactory(QStringLiteral(HALVO_WEBVIEW_MODULE)),
         halvo_ai_kavra_app::loadableCaptureWebViewFactory(QStringLiteral(HALVO_WEBVIEW_MODULE))});
    // 1280 x 800 where the screen has room for it; on a smaller screen its
    // free area, so that nothing is cut off, but never below the least size.
    const QSize wanted(1280, 800);
    const QSize least(halvo_ai_kavra_app::AppInfo::minimumWidth(), halvo_ai_kavra_app::AppInfo::minimumHeight());
    const QScreen *screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    window.resize(screen ? wanted.boundedTo(screen->availableGeometry().size()).expandedTo(least) : wanted);
    window.show();
    halvo_log::runDetached(startOrQuit(&startup));
    // Set by the run script to show what the window looks like without a display.
    if (const QString shot = qEnvironmentVariable("HALVO_SCREENSHOT"); !shot.isEmpty())
        halvo_ai_kavra_app::saveScreenshotAfterStart(window, shot);
    return app.exec();
}
