// Eight terminal panes with "Auto" on against a loopback fleet: how many
// requests the client sends per second and how much CPU time it spends,
// beside the floor of eight captures per second (one per pane and second).
//
//   bench_tmux_panes [--seconds N]     (default 5; 60 for the full minute)
//
// The fake fleet runs on a thread of its own, and its CPU time is taken off
// the process's so that the figure is the client's.

#include "halvo_pluggable_ui/core/current_context.h"
#include "kavra_admin/services/kavra_api_client.h"
#include "kavra_admin/state/tmux_display_settings.h"
#include "kavra_admin/state/tmux_overlay_store.h"
#include "kavra_admin/views/tmux_pane_view.h"
#include "platform/fakes/fake_platform.h"
#include "testing/fake_http_service.h"

#include <QApplication>
#include <QGridLayout>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <sys/resource.h>
#include <time.h>

#include <cstdio>
#include <cstring>
#include <memory>

namespace {

double processCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
           + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double threadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

QByteArray paneCapture(int pane)
{
    QString text;
    for (int line = 0; line < 200; ++line)
        text += u"[pane %1] line %2: compiling module_%3.cpp … ok\n"_qs.arg(pane).arg(line).arg(line * 7 % 113);
    halvo_base::Json json = halvo_base::Json::object();
    json["output"] = halvo_base::toStdString(text);
    return halvo_base::dumpJson(json);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    int seconds = 5;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--seconds") == 0)
            seconds = std::max(1, std::atoi(argv[i + 1]));
    }
    QApplication app(argc, argv);
    constexpr int kPanes = 8;

    QThread serverThread;
    QObject anchor;
    anchor.moveToThread(&serverThread);
    serverThread.start();
    testing::FakeHttpService *fleet = nullptr;
    QString baseUrl;
    QMetaObject::invokeMethod(
        &anchor,
        [&] {
            fleet = new testing::FakeHttpService;
            for (int pane = 0; pane < kPanes; ++pane) {
                fleet->on(u"GET"_qs, u"/api/m%1/tmux/capture"_qs.arg(pane),
                          testing::ScriptedReply::json(paneCapture(pane)));
                fleet->on(u"GET"_qs, u"/api/m%1/tmux/overlay/list"_qs.arg(pane), testing::ScriptedReply::json("[]"));
            }
            baseUrl = fleet->baseUrl().toString();
        },
        Qt::BlockingQueuedConnection);

    auto client = std::make_shared<kavra_admin::KavraApiClient>(baseUrl, u"bench-key"_qs);
    auto prefs = std::make_shared<platform::FakePreferences>();
    prefs->setValue(kavra_admin::TmuxDisplaySettings::kAutoReloadKey, true);
    auto store = std::make_shared<kavra_admin::TmuxOverlayStore>();
    auto context = std::make_shared<halvo_pluggable_ui::CurrentContextNotifier>();
    auto clipboard = std::make_shared<platform::FakeClipboard>();

    QWidget window;
    auto *grid = new QGridLayout(&window);
    for (int pane = 0; pane < kPanes; ++pane) {
        kavra_admin::TmuxPaneServices services{client, prefs, clipboard, store, context, {}};
        grid->addWidget(new kavra_admin::TmuxPaneView(services, u"m%1"_qs.arg(pane), u"agent"_qs, u"main"_qs),
                        pane / 4, pane % 4);
    }
    window.resize(1600, 900);
    window.show();

    const double cpuStart = processCpuSeconds();
    QTimer::singleShot(std::chrono::seconds(seconds), &app, &QApplication::quit);
    app.exec();
    const double cpuEnd = processCpuSeconds();

    double serverCpu = 0;
    qsizetype captures = 0, polls = 0, total = 0;
    QMetaObject::invokeMethod(
        &anchor,
        [&] {
            serverCpu = threadCpuSeconds();
            for (const auto &request : fleet->requests()) {
                ++total;
                if (request.path.endsWith(u"/tmux/capture"_qs))
                    ++captures;
                else if (request.path.endsWith(u"/tmux/overlay/list"_qs))
                    ++polls;
            }
            delete fleet;
        },
        Qt::BlockingQueuedConnection);
    serverThread.quit();
    serverThread.wait();

    const double clientCpu = (cpuEnd - cpuStart) - serverCpu;
    std::printf("panes: %d with Auto on, %d s against a loopback fleet\n", kPanes, seconds);
    std::printf("requests: %.2f/s (captures %.2f/s, overlay polls %.2f/s)\n", double(total) / seconds,
                double(captures) / seconds, double(polls) / seconds);
    std::printf("floor: %.2f captures/s (one per pane and second) + %.2f overlay polls/s\n", double(kPanes),
                kPanes / 5.0);
    std::printf("client CPU: %.2f s in %d s (%.1f %% of one core), fleet thread %.2f s\n", clientCpu, seconds,
                100.0 * clientCpu / seconds, serverCpu);
    return 0;
}
