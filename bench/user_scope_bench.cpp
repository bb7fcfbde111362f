// The client's resident size over sign-ins: the whole program against the
// loopback stand-in services (a process of their own, so that their fakes,
// which keep every request, are not counted), signed in, every page opened,
// signed out, and again. What a sign-out leaves behind shows as growth from one sign-in to
// the next; a second sign-in should cost no more than the first.
//
// Sizes are read after the allocator has handed its free pages back
// (malloc_trim), so that they show what is held, not what was once used.
#include "bench/stand_in_process.h"
#include "halvo_ai_kavra_app/auth/halvo_auth_gate.h"
#include "halvo_ai_kavra_app/auth/halvo_auth_session.h"
#include "halvo_ai_kavra_app/startup/app_entry.h"
#include "halvo_log/services/detached_task.h"
#include "halvo_pluggable_ui/plugins/ui_plugin_registry.h"
#include "halvo_pluggable_ui/views/shell/pluggable_app.h"
#include "platform/fakes/fake_platform.h"
#include "testing/run_task.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <malloc.h>

#include <cstdio>

using namespace halvo_ai_kavra_app;

namespace {

constexpr int kRounds = 4;

double residentMb()
{
    malloc_trim(0);
    QFile status(u"/proc/self/status"_qs);
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong() / 1024.0;
    }
    return -1;
}

// Runs the event loop for a while: answers arrive, deferred deletes happen.
void settle(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
}

bool signIn(AppStartup &startup, QMainWindow &window, const QString &email, const QString &password)
{
    if (!testing::waitUntil([&] { return startup.gate() && startup.gate()->stage() == GateStage::passwordForm; }))
        return false;
    auto *emailInput = window.findChild<QLineEdit *>(u"authEmail"_qs);
    emailInput->clear();
    QTest::keyClicks(emailInput, email);
    auto *passwordInput = window.findChild<QLineEdit *>(u"authPassword"_qs);
    passwordInput->clear();
    QTest::keyClicks(passwordInput, password);
    QTest::mouseClick(window.findChild<QPushButton *>(u"authSubmit"_qs), Qt::LeftButton);
    return testing::waitUntil([&] { return startup.gate()->stage() == GateStage::authenticated && startup.shell(); });
}

// Every page of the shell, one after the other.
void openEveryPage(AppStartup &startup)
{
    halvo_pluggable_ui::PluggableApp *shell = startup.shell();
    QStringList routes;
    for (const auto &plugin : shell->registry().plugins()) {
        const QString path = plugin->routePath();
        routes.append(path.startsWith(u'/') ? path : u"/"_qs + path);
    }
    for (const QString &route : routes) {
        if (!startup.shell())
            return;
        startup.shell()->router().go(route);
        settle(150);
    }
    startup.shell()->router().go(u"/"_qs);
    settle(500);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    QTemporaryDir dir;
    const QString installation = dir.filePath(u"installation.ini"_qs);
    StandInProcess standIn;
    if (!standIn.start(installation, QProcessEnvironment::systemEnvironment(), {u"--job-delay-ms"_qs, u"100"_qs})) {
        std::fprintf(stderr, "the stand-in of the services did not start:\n%s\n", qPrintable(standIn.output));
        return 1;
    }
    platform::FakePlatform platform;
    QMainWindow window;
    AppStartup startup(window, platform.services(), AppStartup::Options{installation, {}});
    window.resize(1280, 800);
    window.show();
    halvo_log::runDetached(startup.run());

    std::printf("Resident size of the client (the stand-in in a process of its own), every page opened in each "
                "session:\n");
    double first = 0;
    double last = 0;
    for (int round = 1; round <= kRounds; ++round) {
        if (!signIn(startup, window, standIn.email, standIn.password)) {
            std::fprintf(stderr, "sign-in %d did not complete\n", round);
            return 1;
        }
        settle(1500);
        const double signedIn = residentMb();
        openEveryPage(startup);
        const double pages = residentMb();
        halvo_log::runDetached(startup.gate()->session()->logout());
        if (!testing::waitUntil([&] { return startup.gate()->stage() == GateStage::passwordForm; }))
            std::printf("  the sign-out did not come back to the sign-in within its bound\n");
        settle(1500);
        const double signedOut = residentMb();
        std::printf("  sign-in %d: %6.1f MB signed in, %6.1f MB with every page opened, %6.1f MB signed out\n",
                    round, signedIn, pages, signedOut);
        if (round == 1)
            first = pages;
        last = pages;
    }
    std::printf("  growth from the first session to the last (%d sign-ins): %+.1f MB\n", kRounds, last - first);
    return 0;
}
