#include "halvo_ai_kavra_app/startup/program.h"

#include "halvo_ai_kavra_app/preferences/app_info.h"
#include "halvo_ai_kavra_app/settings/views/capture_web_view.h"
#include "halvo_ai_kavra_app/startup/app_entry.h"
#include "halvo_ai_kavra_app/startup/desktop_integration.h"
#include "halvo_log/services/detached_task.h"
#include "halvo_log/services/global_error_handlers.h"
#include "halvo_pluggable_ui/views/kit/theme.h"
#include "kavra_admin/views/preview_web_view_loader.h"
#include "platform/interfaces/key_store.h"
#include "platform/linux/linux_platform.h"
#include "platform/linux/quit_on_termination.h"
#include "platform/openssl_lifetime.h"
#include "platform/private_files.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMainWindow>
#include <QRegularExpression>
#include <QScreen>
#include <QThreadPool>
#include <QTimer>

#include <cstdio>

namespace halvo_ai_kavra_app {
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
QCoro::Task<void> startOrQuit(AppStartup *startup)
{
    try {
        co_await startup->run();
    } catch (const InstallationError &error) {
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

// A key-store call still underway when the window closes (the write of a
// new sign-in, a read of the start) is let finish, for a few seconds at most:
// the secret is kept, and no call is cut off halfway at the exit.
void letKeyStoreCallsFinish(const platform::KeyStore *store)
{
    if (!store || store->callsUnderway() == 0)
        return;
    QElapsedTimer waited;
    waited.start();
    QEventLoop loop;
    QTimer check;
    check.setInterval(10);
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (store->callsUnderway() == 0 || waited.elapsed() >= 5000)
            loop.quit();
    });
    check.start();
    loop.exec();
}

} // namespace

int runProgram(int argc, char **argv, const ProgramOptions &options)
{
    platform::keepOpenSslUntilExit();
    // The web views of previews share their graphics with the window.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    KavraApplication app(argc, argv);
    QApplication::setOrganizationName(AppInfo::organization());
    QApplication::setApplicationName(withProfile(AppInfo::applicationName()));
    QApplication::setApplicationDisplayName(AppInfo::title());
    // The settings, recordings and queued texts are the user's alone, also
    // where an earlier version left them readable by others. A walk over the
    // folders (web caches among them), off the UI thread: the writers make
    // what they write private themselves.
    QThreadPool::globalInstance()->start(&platform::makeApplicationFilesPrivate);
    QApplication::setQuitOnLastWindowClosed(true);
    // Asked to end by the session or a service manager, it ends as when its
    // window is closed.
    platform::quitOnTerminationSignal(app);
    setUpDesktopIdentity(app);
    installQtTranslations(app);

    const auto mode = halvo_pluggable_ui::preferredThemeMode();
    halvo_pluggable_ui::applyTheme(app, mode);

    QMainWindow window;
    platform::LinuxPlatformOptions platformOptions;
    platformOptions.keyStoreService = withProfile(AppInfo::keyStoreService());
    platformOptions.package = AppInfo::package();
    platformOptions.webViewModule = options.webViewModule;
    platformOptions.pdfModule = QStringLiteral("libhalvo_documents.so");
    auto services = platform::linuxPlatformServices(platformOptions);
    if (options.adjustServices)
        options.adjustServices(services);
    AppStartup startup(window, services,
                       {InstallationSettings::resolvePath(QCoreApplication::arguments()), {},
                        kavra_admin::loadablePreviewWebViewFactory(options.webViewModule),
                        loadableCaptureWebViewFactory(options.webViewModule)});
    // 1280 x 800 where the screen has room for it; on a smaller screen its
    // free area, so that nothing is cut off, but never below the least size.
    const QSize wanted(1280, 800);
    const QSize least(AppInfo::minimumWidth(), AppInfo::minimumHeight());
    const QScreen *screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    window.resize(screen ? wanted.boundedTo(screen->availableGeometry().size()).expandedTo(least) : wanted);
    window.show();
    if (options.windowShown)
        options.windowShown(window);
    halvo_log::runDetached(startOrQuit(&startup));
    // Set by the run script to show what the window looks like without a display.
    if (const QString shot = qEnvironmentVariable("HALVO_SCREENSHOT"); !shot.isEmpty())
        saveScreenshotAfterStart(window, shot);
    const int code = app.exec();
    letKeyStoreCallsFinish(services.keyStore.get());
    return code;
}

} // namespace halvo_ai_kavra_app
