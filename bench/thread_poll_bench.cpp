// Job polling against a loopback coordinator whose job service is slow.
//
// 1. Requests per minute with 10 running threads and a job service that takes
//    5 s per answer, polled every 3 s: the notifier, which skips a tick while
//    its pass still runs, next to passes that start on every tick regardless
//    (the overlapping behaviour). Time runs scaled down by kScale so the run
//    takes seconds; rates are given in real minutes.
// 2. The notifier with 1000 threads: submitting them and one poll pass, against
//    a job service that answers at once (the client's own cost per refresh).
#include "halvo_ai_kavra_app/coordinator/services/kavra_api_service.h"
#include "halvo_ai_kavra_app/notifications/notification_service.h"
#include "halvo_ai_kavra_app/coordinator/services/transcript_history_service.h"
#include "halvo_ai_kavra_app/coordinator/state/thread_notifier.h"
#include "halvo_base/time/clock.h"
#include "platform/fakes/fake_platform.h"
#include "testing/fake_coordinator_service.h"
#include "testing/run_task.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <cstdio>

using namespace halvo_ai_kavra_app;
using Json = halvo_base::Json;

namespace {

constexpr int kScale = 100;                       // real ms per bench ms
constexpr int kIntervalMs = 3000 / kScale;        // the 3 s poll
constexpr int kJobDelayMs = 5000 / kScale;        // the slow 5 s job service
constexpr int kRunMs = 6000;                      // 10 real minutes
constexpr int kThreads = 10;

struct Rig
{
    explicit Rig(int jobDelayMs)
    {
        coordinator.setJobScript({Json{{"status", "running"}}});
        coordinator.setJobDelayMs(jobDelayMs);
        KavraApiServiceSettings settings;
        settings.baseUrl = coordinator.baseUrl().toString();
        api = std::make_unique<KavraApiService>(settings);
    }
    testing::FakeCoordinatorService coordinator;
    std::unique_ptr<KavraApiService> api;
    std::shared_ptr<platform::FakePreferences> preferences = std::make_shared<platform::FakePreferences>();
    NotificationService notifications{std::make_shared<platform::FakeLocalNotifications>()};
};

double perRealMinute(int requests)
{
    return requests * 60000.0 / (double(kRunMs) * kScale);
}

void pause(int ms)
{
    testing::letTimePass(std::chrono::milliseconds(ms));
}

double guardedRate()
{
    Rig rig(kJobDelayMs);
    ThreadNotifier notifier(*rig.api, std::make_shared<TranscriptHistoryService>(rig.preferences), rig.notifications,
                            halvo_base::SystemClock::instance());
    notifier.setPollInterval(std::chrono::milliseconds(kIntervalMs));
    for (int i = 0; i < kThreads; ++i)
        testing::runTask(notifier.submitTranscript(u"talvik"_qs, u"coordination:main"_qs, u"x"_qs, std::nullopt,
                                                   u"text"_qs));
    const int before = rig.coordinator.totalJobPolls();
    pause(kRunMs);
    const int polls = rig.coordinator.totalJobPolls() - before;
    std::printf("  notifier: %d requests, at most %d waiting at once\n", polls, rig.coordinator.maxConcurrentJobPolls());
    return perRealMinute(polls);
}

// A pass on every tick, whether or not the previous one has finished.
QCoro::Task<void> overlappingPass(KavraApiService &api, QStringList jobs)
{
    for (const QString &job : jobs) {
        try {
            co_await api.getJob(u"talvik"_qs, job);
        } catch (...) {
        }
    }
}

double overlappingRate()
{
    Rig rig(kJobDelayMs);
    QStringList jobs;
    for (int i = 0; i < kThreads; ++i) {
        const Json answer = testing::runTask(rig.api->submitTranscript(u"talvik"_qs, u"coordination:main"_qs,
                                                                      u"x"_qs, std::nullopt, u"text"_qs));
        jobs.append(QString::fromStdString(answer.value("job_id", "")));
    }
    QTimer timer;
    timer.setInterval(kIntervalMs);
    std::vector<QCoro::Task<void>> passes;
    QObject::connect(&timer, &QTimer::timeout, [&] { passes.push_back(overlappingPass(*rig.api, jobs)); });
    timer.start();
    pause(kRunMs);
    timer.stop();
    const int polls = rig.coordinator.totalJobPolls();
    std::printf("  overlapping passes: %d requests, at most %d waiting at once, %zu passes started\n", polls,
                rig.coordinator.maxConcurrentJobPolls(), passes.size());
    // Let the passes still running finish before the rig goes.
    if (!testing::waitUntil(
            [&] { return std::all_of(passes.begin(), passes.end(), [](auto &t) { return t.isReady(); }); },
            std::chrono::seconds(30)))
        std::printf("  passes still running after 30 s\n");
    return perRealMinute(polls);
}

void thousandThreads()
{
    Rig rig(0);
    rig.coordinator.setJobScript({Json{{"status", "running"}}, Json{{"status", "completed"}}});
    ThreadNotifier notifier(*rig.api, std::make_shared<TranscriptHistoryService>(rig.preferences), rig.notifications,
                            halvo_base::SystemClock::instance());
    notifier.setPollInterval(std::chrono::milliseconds(1));
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < 1000; ++i)
        testing::runTask(notifier.submitTranscript(u"talvik"_qs, u"coordination:main"_qs, u"x"_qs, std::nullopt,
                                                   u"text"_qs));
    const qint64 submitMs = clock.restart();
    if (!testing::waitUntil([&] { return rig.coordinator.totalJobPolls() >= 1000; }, std::chrono::seconds(120))
        || !testing::waitUntil([&] { return !notifier.passRunning(); }, std::chrono::seconds(120)))
        std::printf("  the first pass did not end within 240 s: the figures below are not of a whole pass\n");
    const qint64 passMs = clock.elapsed();
    std::printf("ThreadNotifier with 1000 threads: 1000 submissions in %lld ms (%.2f ms each), "
                "first pass over 1000 jobs in %lld ms (%.2f ms per refresh)\n",
                qlonglong(submitMs), submitMs / 1000.0, qlonglong(passMs), passMs / 1000.0);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    std::printf("Job polling, %d running threads, job service 5 s per answer, poll every 3 s "
                "(time scaled 1:%d, %d real minutes):\n",
                kThreads, kScale, kRunMs * kScale / 60000);
    const double guarded = guardedRate();
    const double overlapping = overlappingRate();
    std::printf("  requests per minute: notifier %.1f, overlapping passes %.1f\n", guarded, overlapping);
    thousandThreads();
    return 0;
}
