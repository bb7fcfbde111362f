/*
 * Drives a thread notifier end to end against a scripted coordinator on the loopback interface. A
 * test first scripts the job answers, then submits a transcript, which starts the polling, and
 * waits for a condition on the notifier's state or on the number of job reads. Only after that
 * does it check the thread list, the notifications shown, the history and the request counts.
 * Several checks depend on a count being taken after a wait, so the order of steps inside a test
 * matters. The last test needs no rig and checks how a target text is split.
 */
#include "halvo_ai_kavra_app/coordinator/tests/core_test_support.h"

#include "halvo_ai_kavra_app/notifications/notification_service.h"
#include "halvo_ai_kavra_app/coordinator/services/transcript_history_service.h"
#include "halvo_ai_kavra_app/coordinator/state/thread_notifier.h"
#include "halvo_base/time/clock.h"
#include "halvo_pluggable_ui/core/poll.h"
#include "testing/fake_coordinator_service.h"
#include "testing/run_task.h"

#include <gtest/gtest.h>

using halvo_ai_kavra_app::NotificationService;
using halvo_ai_kavra_app::ThreadNotifier;
using halvo_ai_kavra_app::TranscriptHistoryService;
using halvo_ai_kavra_app::VoiceThread;
using halvo_base::Json;
using kavra_app_tests::ServiceRig;
using kavra_app_tests::withEvent;
using testing::FakeHttpService;
using testing::FakeCoordinatorService;
using testing::runTask;
using testing::ScriptedReply;
using testing::waitUntil;

namespace {

// A notifier over a loopback coordinator, fake notifications and in-memory
// preferences, polling every 20 ms.
struct PipelineRig
{
    // The short interval is set before anything is submitted, so the first polling already runs at
    // 20 ms and the waits in the tests stay brief.
    PipelineRig()
        : service(coordinator.baseUrl())
        , history(std::make_shared<TranscriptHistoryService>(service.preferences))
        , notifications(platformNotifications)
        , notifier(service.service(), history, notifications, clock)
    {
        notifier.setPollInterval(std::chrono::milliseconds(20));
    }

    // Runs the submission to its end and returns the new thread, or nothing when it failed.
    // Machine, text and type are fixed, so tests that replace the answer do it for the
    // process-content route of "talvik".
    std::optional<VoiceThread> submit(const QString &target = u"coordination:main"_qs)
    {
        return runTask(notifier.submitTranscript(u"talvik"_qs, target, u"Bitte prüfen"_qs, std::nullopt, u"text"_qs));
    }

    // Whether the notifier came to have nothing that would send a pass: its
    // poll stopped, no pass on its way, no wait for the next one armed.
    [[nodiscard]] bool quiet() const
    {
        // The poll is found as a QObject descendant of the notifier. Without one the result is
        // false, so a changed ownership fails the test instead of passing as quiet.
        const auto *poll = notifier.findChild<halvo_pluggable_ui::Poll *>();
        return poll && waitUntil([&] { return !poll->isStarted() && !poll->isRunning() && !poll->isTimerActive(); });
    }

    // Declaration order is construction order: the service needs the coordinator's address, the
    // history needs the service's preferences, and the notifier takes what stands above it. Being
    // last, the notifier is also destroyed first, while the objects it was given are still alive.
    // Moving a member can break both.
    FakeCoordinatorService coordinator;
    ServiceRig service;
    std::shared_ptr<TranscriptHistoryService> history;
    std::shared_ptr<platform::FakeLocalNotifications> platformNotifications =
        std::make_shared<platform::FakeLocalNotifications>();
    NotificationService notifications;
    halvo_base::ManualClock clock{QDateTime(QDate(2024, 5, 1), QTime(10, 0))};
    ThreadNotifier notifier;
};

} // namespace

TEST(ThreadNotifier, ACompletedJobGivesOneNotificationOneHistoryEntryAndThenNoRequest)
{
    PipelineRig rig;
    // Three answers, one per read: two that leave the job open and one that ends it. The first
    // carries progress so that the check for empty progress at the end has something to be
    // cleared.
    rig.coordinator.setJobScript({Json{{"status", "running"}, {"progress", Json::array({Json{{"step", 1}}})}},
                                  Json{{"status", "running"}},
                                  Json{{"status", "completed"},
                                       {"result", Json{{"summary", "Alles erledigt."},
                                                       {"attachments", Json::array({Json{{"name", "a.png"}}})}}}}});
    const auto thread = rig.submit();
    ASSERT_TRUE(thread.has_value());
    EXPECT_EQ(thread->status, u"pending"_qs);
    EXPECT_TRUE(rig.notifier.isPolling());

    // The count is checked twice: once when polling is reported as stopped, and again after
    // nothing is running or armed any more. The second check would catch a late fourth read.
    ASSERT_TRUE(waitUntil([&] { return !rig.notifier.isPolling(); }));
    EXPECT_EQ(rig.coordinator.jobPolls(u"job-1"_qs), 3);
    ASSERT_TRUE(rig.quiet());
    EXPECT_EQ(rig.coordinator.jobPolls(u"job-1"_qs), 3);

    ASSERT_EQ(rig.platformNotifications->shown.size(), 1);
    const auto &shown = rig.platformNotifications->shown.at(0);
    EXPECT_EQ(shown.title, u"Antwort von Claude"_qs);
    EXPECT_EQ(shown.body, u"Alles erledigt."_qs);
    EXPECT_EQ(shown.id, halvo_ai_kavra_app::notificationIdFor(u"thread-1"_qs));

    const VoiceThread &done = rig.notifier.state().threads.at(0);
    EXPECT_EQ(done.status, u"completed"_qs);
    EXPECT_EQ(done.result->value("summary", ""), "Alles erledigt.");
    EXPECT_EQ(done.attachments.size(), 1);
    EXPECT_TRUE(done.progress.isEmpty());

    const auto entries = rig.history->getAll();
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries.at(0).id, u"thread-1"_qs);
    EXPECT_EQ(entries.at(0).machine, u"talvik"_qs);
    // The "coordination" part of the target is not kept as a session, so "coordination:main"
    // leaves just the window "main".
    EXPECT_FALSE(entries.at(0).session.has_value());
    EXPECT_EQ(entries.at(0).window, u"main"_qs);
    EXPECT_EQ(entries.at(0).text, u"Bitte prüfen"_qs);
}

TEST(ThreadNotifier, AStatusThatComesBackIsNotifiedOnceAndAMissingQuestionClearsIt)
{
    // The same question arrives in reads one and three with "running" between them, so a notifier
    // that compared merely with the previous status would notify twice.
    PipelineRig rig;
    rig.coordinator.setJobScript({Json{{"status", "waiting_answer"}, {"pending_question", "Welche Datei?"}},
                                  Json{{"status", "running"}},
                                  Json{{"status", "waiting_answer"}, {"pending_question", "Welche Datei?"}},
                                  Json{{"status", "running"}}});
    ASSERT_TRUE(rig.submit().has_value());
    // There are four scripted answers. Passes do not overlap, so once a fifth read is counted the
    // fourth answer has been handled and the state can be checked.
    ASSERT_TRUE(waitUntil([&] { return rig.coordinator.jobPolls(u"job-1"_qs) >= 5; }));
    ASSERT_EQ(rig.platformNotifications->shown.size(), 1);
    EXPECT_EQ(rig.platformNotifications->shown.at(0).title, u"Claude fragt"_qs);
    EXPECT_EQ(rig.platformNotifications->shown.at(0).body, u"Welche Datei?"_qs);
    // The last scripted answer has no "pending_question", and that absence must remove the earlier
    // text rather than leave it standing.
    EXPECT_FALSE(rig.notifier.state().threads.at(0).pendingQuestion.has_value());
}

TEST(ThreadNotifier, AFailedSubmissionKeepsListAndTimerAndTheNextSuccessClearsTheError)
{
    // The reporter is built before the rig and destroyed after it, so errors are captured for the
    // rig's whole life. The log it uploads to must in turn outlive the reporter.
    FakeHttpService log;
    halvo_log::ScopedErrorReporter reporter(log);
    PipelineRig rig;
    rig.coordinator.setJobScript({Json{{"status", "running"}}});
    ASSERT_TRUE(rig.submit().has_value());
    // A job read that succeeds clears the error too: from the next read on,
    // none answers within the test.
    rig.coordinator.setJobDelayMs(60000);
    // The count is taken after the delay is set, so the read awaited below is one that is held
    // back. Any earlier read has ended by then and cannot clear the error the next step provokes.
    const int polls = rig.coordinator.totalJobPolls();
    ASSERT_TRUE(waitUntil([&] { return rig.coordinator.totalJobPolls() > polls; }));

    rig.coordinator.http().on(u"POST"_qs, u"/api/talvik/process-content"_qs, ScriptedReply::json("{}", 500));
    EXPECT_FALSE(rig.submit().has_value());
    // The rejected submission adds no thread and leaves the first one in place, still polled.
    EXPECT_EQ(rig.notifier.state().threads.size(), 1);
    ASSERT_TRUE(rig.notifier.state().failureDetail.has_value());
    EXPECT_TRUE(rig.notifier.state().failureDetail->startsWith(u"Failed to submit: "_qs));
    EXPECT_TRUE(rig.notifier.isPolling());

    // An answer without a thread id is a failure too.
    rig.coordinator.http().on(u"POST"_qs, u"/api/talvik/process-content"_qs, ScriptedReply::json(R"({"job_id":"j"})"));
    EXPECT_FALSE(rig.submit().has_value());

    // Reuses "job-1" under a new thread id: the list grows to two because threads are told apart
    // by thread id, and the newest stands first.
    rig.coordinator.http().on(u"POST"_qs, u"/api/talvik/process-content"_qs,
                              ScriptedReply::json(R"({"thread_id":"later","job_id":"job-1"})"));
    ASSERT_TRUE(rig.submit().has_value());
    EXPECT_FALSE(rig.notifier.state().failureDetail.has_value());
    ASSERT_EQ(rig.notifier.state().threads.size(), 2);
    EXPECT_EQ(rig.notifier.state().threads.at(0).threadId, u"later"_qs);

    // An earlier upload of the log may still be on its way.
    QList<Json> failures;
    ASSERT_TRUE(waitUntil([&] {
        failures = withEvent(reporter.uploadedEntries(), "submit_transcript_failed");
        return failures.size() >= 2;
    })) << "no two failures reported";
    // The wait accepts two or more entries. This exact count then makes sure that the successful
    // submissions reported nothing under that event.
    ASSERT_EQ(failures.size(), 2);
    EXPECT_EQ(failures.at(0).at("source"), "kavra_app.threads");
    EXPECT_EQ(failures.at(0).at("extra").at("machine"), "talvik");
}

TEST(ThreadNotifier, AThreadWithoutAJobStopsTheTimer)
{
    PipelineRig rig;
    // The coordinator accepts the transcript but names no job. There is nothing to ask about, so
    // the thread stays "pending" and polling must be off as soon as the submission returns, with
    // no read ever sent.
    rig.coordinator.setSubmissionsWithoutJob(true);
    const auto thread = rig.submit();
    ASSERT_TRUE(thread.has_value());
    EXPECT_FALSE(thread->jobId.has_value());
    EXPECT_EQ(thread->status, u"pending"_qs);
    EXPECT_FALSE(rig.notifier.isPolling());
    ASSERT_TRUE(rig.quiet());
    EXPECT_EQ(rig.coordinator.totalJobPolls(), 0);
}

TEST(ThreadNotifier, PassesNeverOverlapWhileTheJobServiceIsSlow)
{
    PipelineRig rig;
    rig.coordinator.setJobScript({Json{{"status", "running"}}});
    // Three reads of 120 ms one after another take about 360 ms, or 18 ticks of the 20 ms
    // interval, so a timer that started a pass on every tick would soon show overlapping reads.
    rig.coordinator.setJobDelayMs(120);
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(rig.submit().has_value());
    // A pass of three slow refreshes spans many ticks.
    // Whole passes only: after a stall one turn of the loop can end one
    // pass and begin the next.
    ASSERT_TRUE(waitUntil([&] {
        const int polls = rig.coordinator.totalJobPolls();
        return polls >= 6 && polls % 3 == 0;
    }));
    // A maximum of one is stricter than passes not overlapping: the reads inside a pass must
    // follow one another as well.
    EXPECT_EQ(rig.coordinator.maxConcurrentJobPolls(), 1);
    EXPECT_EQ(rig.coordinator.jobPolls(u"job-1"_qs), rig.coordinator.jobPolls(u"job-3"_qs));
}

TEST(ThreadNotifier, AJobThatCannotBeFetchedKeepsItsStateAndIsAskedAgain)
{
    PipelineRig rig;
    // The 502 must neither end the polling nor change the thread nor raise a notification. The
    // second answer does end it, which gives exactly two requests and one notification, whose body
    // is the "error" text.
    rig.coordinator.http().onSequence(
        u"GET"_qs, u"/api/talvik/jobs/job-1"_qs,
        {ScriptedReply::json("{}", 502), ScriptedReply::json(R"({"status":"failed","error":"Kein Zugriff"})")});
    ASSERT_TRUE(rig.submit().has_value());
    ASSERT_TRUE(waitUntil([&] { return !rig.notifier.isPolling(); }));
    EXPECT_EQ(rig.coordinator.http().requestsTo(u"GET"_qs, u"/api/talvik/jobs/job-1"_qs).size(), 2);
    EXPECT_EQ(rig.notifier.state().threads.at(0).status, u"failed"_qs);
    ASSERT_EQ(rig.platformNotifications->shown.size(), 1);
    EXPECT_EQ(rig.platformNotifications->shown.at(0).title, u"Fehler bei Claude"_qs);
    EXPECT_EQ(rig.platformNotifications->shown.at(0).body, u"Kein Zugriff"_qs);
}

TEST(ThreadNotifier, TargetsSplitIntoSessionAndWindow)
{
    struct Case
    {
        QString target;
        std::optional<QString> session;
        std::optional<QString> window;
    };
    // The split is at the first colon, so "dev:editor:2" keeps "editor:2" as its window. A text
    // without a colon is a session alone, and an empty one gives neither part.
    const std::vector<Case> cases = {
        {u"coordination:main"_qs, std::nullopt, u"main"_qs},
        {u"dev:editor"_qs, u"dev"_qs, u"editor"_qs},
        {u"dev:editor:2"_qs, u"dev"_qs, u"editor:2"_qs},
        {u"dev"_qs, u"dev"_qs, std::nullopt},
        {QString(), std::nullopt, std::nullopt},
    };
    for (const auto &c : cases) {
        const auto parts = halvo_ai_kavra_app::splitTarget(c.target);
        EXPECT_EQ(parts.session, c.session) << c.target.toStdString();
        EXPECT_EQ(parts.window, c.window) << c.target.toStdString();
    }
}
