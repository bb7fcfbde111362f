// The previews screen with 30 listeners against loopback preview hosts over
// TLS (15 markdown, 15 plain text, each signalling a change every 10 s) and
// a loopback fleet: how many requests the client sends per minute, how long
// one frame of the screen takes to paint, and how late the event loop runs.
//
//   bench_previews [--seconds N] [--plain]   (default 20 s; --plain: every
//                                            listener plain text)
//
// The fleet and the hosts run on a thread of their own.

#include "kavra_admin/services/kavra_api_client.h"
#include "kavra_admin/services/preview_host_client.h"
#include "kavra_admin/views/previews_screen.h"
#include "platform/fakes/fake_platform.h"
#include "testing/fake_http_service.h"
#include "testing/test_certificates.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// Runs the previews screen for a set time against HTTP servers in the same process and prints
// request rates, paint times and event loop lateness. The servers live on their own thread, so
// their work does not delay the loop being measured; main() reaches them through blocking calls on
// an anchor object there, to create them, to read their request logs and to delete them. Two
// timers on the main thread collect lateness and frame times while the application runs. The
// servers must go before their thread stops, because deleting them needs its event loop.
constexpr int kListeners = 30;

QByteArray rawText(int host, bool markdown)
{
    QByteArray text;
    if (markdown)
        text += "# Preview " + QByteArray::number(host) + "\n\n";
    // The host number in each line makes every host's text different. The two escaped bytes are a
    // middle dot in UTF-8.
    for (int line = 0; line < 120; ++line)
        text += (markdown ? "- item " : "line ") + QByteArray::number(line) + " of host " + QByteArray::number(host)
                + " \xC2\xB7 build ok\n";
    return text;
}

// Takes a copy, so sorting leaves the caller's order alone. An even count gives the upper of the
// two middle values: 1, 2, 3, 4 gives 3. No values give 0.
double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    // Has to happen before QApplication is created, which picks the platform plugin. A value set
    // by the user wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    int seconds = 20;
    bool plain = false;
    for (int i = 1; i < argc; ++i) {
        // The bound on i keeps a trailing --seconds from reading past the arguments. Text that is
        // no number becomes 0 and is raised to 1, so the division by seconds further down stays
        // finite.
        if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc)
            seconds = std::max(1, std::atoi(argv[i + 1]));
        plain = plain || std::strcmp(argv[i], "--plain") == 0;
    }
    QApplication app(argc, argv);
    const testing::TestCertificates certificates = testing::TestCertificates::make();

    QThread serverThread;
    QObject anchor;
    // An object without a parent may change threads; calls invoked on it then run on the server
    // thread.
    anchor.moveToThread(&serverThread);
    serverThread.start();
    testing::FakeHttpService *fleet = nullptr;
    std::vector<testing::FakeHttpService *> hosts;
    QString baseUrl;
    // Blocks until the function has run over there, so capturing locals by reference is sound and
    // baseUrl is filled in afterwards. Called from the server thread itself, it would deadlock.
    QMetaObject::invokeMethod(
        &anchor,
        [&] {
            fleet = new testing::FakeHttpService;
            halvo_base::Json listeners = halvo_base::Json::array();
            for (int i = 0; i < kListeners; ++i) {
                auto *host = new testing::FakeHttpService(certificates.serverConfiguration());
                // Even numbers are markdown, 15 of 30; with --plain there are none.
                const bool markdown = !plain && i % 2 == 0;
                testing::ScriptedReply raw = testing::ScriptedReply::text(rawText(i, markdown));
                raw.headers = {{"Content-Type", markdown ? "text/markdown; charset=utf-8" : "text/plain"}};
                host->on(u"GET"_qs, u"/raw"_qs, raw);
                QList<QByteArray> events{": hello\n\n"};
                // One change per ten seconds and one more, so they do not run out early: 20 s
                // gives 3, 25 s also 3. The line ": hello" before them is a comment in the event
                // stream format and signals no change.
                for (int n = 0; n < seconds / 10 + 1; ++n)
                    events.append("event: changed\ndata: {}\n\n");
                testing::ScriptedReply stream = testing::ScriptedReply::eventStream(events, 10'000);
                stream.keepStreamOpen = true;
                host->on(u"GET"_qs, u"/events"_qs, stream);
                hosts.push_back(host);
                // "port" is only a number within the pool 3000 to 3029 announced below, a range
                // that has to follow kListeners. The server's real port is in "hostname".
                listeners.push_back({{"port", 3000 + i},
                                     {"slot", i},
                                     {"hostname", "localhost:" + std::to_string(host->port())},
                                     {"pid", 5000 + i},
                                     {"command", "python3 -m http.server"},
                                     {"user", "agent"},
                                     {"mime", markdown ? "text/markdown" : "text/plain"}});
            }
            fleet->on(u"GET"_qs, u"/api/talvik/ports/preview"_qs,
                      testing::ScriptedReply::json(QByteArray::fromStdString(
                          halvo_base::Json{{"pool_first", 3000}, {"pool_last", 3029}, {"listeners", listeners}}
                              .dump())));
            baseUrl = fleet->baseUrl().toString();
        },
        Qt::BlockingQueuedConnection);

    // Declared before the services and the screen, and therefore destroyed after them.
    platform::FakePlatform platform;
    kavra_admin::PreviewScreenServices services;
    services.client = std::make_shared<kavra_admin::KavraApiClient>(baseUrl, u"bench-key"_qs);
    services.hosts = std::make_shared<kavra_admin::PreviewHostClient>(QList<QSslCertificate>{certificates.authority});
    services.clipboard = platform.clipboard;
    kavra_admin::PreviewsScreen screen(services, u"talvik"_qs);
    screen.resize(1600, 1000);
    screen.show();

    // How late a 16 ms timer fires: what a user feels as a stalled window.
    // The first two seconds (30 TLS handshakes, the tiles built) apart from
    // the rest.
    QElapsedTimer sinceTick, sinceStart;
    sinceTick.start();
    sinceStart.start();
    qint64 worstAtStart = 0, worstLater = 0;
    QTimer ticker;
    // A coarse timer may be off by about 5 percent, which would mix with the lateness measured
    // here.
    ticker.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        qint64 &worst = sinceStart.elapsed() < 2000 ? worstAtStart : worstLater;
        // restart() returns the time since the last tick and begins the next span: a tick after 45
        // ms is 29 ms late. Early ticks give negative values and never replace the starting 0.
        worst = std::max(worst, sinceTick.restart() - 16);
    });
    ticker.start(16);

    // One frame: a full paint of the screen, every half second.
    std::vector<double> frames;
    QTimer painter;
    QObject::connect(&painter, &QTimer::timeout, [&] {
        QElapsedTimer frame;
        frame.start();
        // repaint() paints before it returns, whereas update() would only queue the paint and
        // leave nothing to time.
        screen.repaint();
        frames.push_back(double(frame.nsecsElapsed()) / 1e6);
        // Keeps the forced paint from counting as lateness of the next tick.
        sinceTick.restart();
    });
    painter.start(500);

    QTimer::singleShot(std::chrono::seconds(seconds), &app, &QApplication::quit);
    app.exec();

    qsizetype fleetRequests = 0, raw = 0, events = 0;
    // Read on the thread that owns the servers, since requests may still be arriving there.
    QMetaObject::invokeMethod(
        &anchor,
        [&] {
            fleetRequests = fleet->requests().size();
            for (auto *host : hosts) {
                raw += host->requestsTo(u"GET"_qs, u"/raw"_qs).size();
                events += host->requestsTo(u"GET"_qs, u"/events"_qs).size();
            }
        },
        Qt::BlockingQueuedConnection);
    // Scales counts to a minute: in a run of 20 s, 40 requests are 120 per minute.
    const double perMinute = 60.0 / seconds;
    std::printf("previews: %d listeners (TLS loopback hosts), %d s\n", kListeners, seconds);
    std::printf("requests per minute: %.0f in all (fleet %.0f, raw content %.0f, event streams %.0f)\n",
                double(fleetRequests + raw + events) * perMinute, double(fleetRequests) * perMinute,
                double(raw) * perMinute, double(events) * perMinute);
    // max_element() on an empty list returns its end, which must not be read, hence the 0.0 when
    // no frame was painted.
    std::printf("one frame (full paint of the screen): median %.1f ms, worst %.1f ms over %zu frames\n",
                median(frames), frames.empty() ? 0.0 : *std::max_element(frames.begin(), frames.end()),
                frames.size());
    std::printf("event loop: worst lateness of a 16 ms timer %lld ms in the first 2 s, %lld ms after\n",
                static_cast<long long>(worstAtStart), static_cast<long long>(worstLater));

    // Deleted on their own thread and before quit(): once its loop has stopped, this blocking call
    // would never return.
    QMetaObject::invokeMethod(
        &anchor,
        [&] {
            for (auto *host : hosts)
                delete host;
            delete fleet;
        },
        Qt::BlockingQueuedConnection);
    serverThread.quit();
    // The thread must have finished before serverThread is destroyed, because Qt aborts the
    // program when a running QThread is destroyed.
    serverThread.wait();
    return 0;
}
