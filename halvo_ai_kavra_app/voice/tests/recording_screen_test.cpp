/*
 * Drives the recording screen and its agent picker as shown widgets, against loopback servers that
 * stand in for the speech service and the fleet's coordinator. ScreenRig builds the servers, the
 * services and the screen, and leaves two notes in the list. A test scripts the servers' replies
 * first, then starts an action and polls until the widgets or the service show the result, because
 * replies arrive through the event loop. Actions that end in a dialog are started detached, so the
 * test can find and close it; others are run to their end with runTask. Sends are checked twice,
 * by what the screen says and by what the servers received.
 */
#include "halvo_pluggable_ui/views/kit/state_marks.h"
#include "halvo_ai_kavra_app/voice/services/recording_service.h"
#include "halvo_ai_kavra_app/coordinator/services/transcript_history_service.h"
#include "halvo_ai_kavra_app/coordinator/state/kavra_notifier.h"
#include "halvo_ai_kavra_app/coordinator/state/thread_notifier.h"
#include "halvo_ai_kavra_app/notifications/notification_service.h"
#include "halvo_ai_kavra_app/coordinator/tests/core_test_support.h"
#include "halvo_ai_kavra_app/voice/views/recording_screen.h"
#include "halvo_base/time/clock.h"
#include "halvo_log/services/detached_task.h"
#include "halvo_pluggable_ui/views/kit/bottom_sheet.h"
#include "halvo_pluggable_ui/views/kit/list_widgets.h"
#include "halvo_pluggable_ui/views/kit/message_bar.h"
#include "halvo_pluggable_ui/views/kit/progress_ring.h"
#include "halvo_pluggable_ui/views/kit/theme.h"
#include "testing/fake_coordinator_service.h"
#include "testing/run_task.h"
#include "testing/settled_by.h"
#include "testing/shown_text.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace halvo_ai_kavra_app;
using halvo_base::Json;
using testing::runTask;
using testing::ScriptedReply;
using Millis = std::chrono::milliseconds;

namespace {

// The text sits in the first alternative of the first channel. The failure test sends the same
// shape with no channels.
const QByteArray kDeepgramAnswer = R"({"results":{"channels":[{"alternatives":[{"transcript":"Notiz eins"}]}]}})";

// A missing label gives a null string, which equals an empty one. A comparison with QString()
// therefore passes both for an empty label and for no label at all.
QString labelText(QWidget *root, const QString &name)
{
    auto *label = root->findChild<QLabel *>(name);
    return label ? label->text() : QString();
}

// The screen over a loopback speech service and a loopback fleet, shown in
// a window, with a note recorded in this session and one loaded from disk.
struct ScreenRig
{
    // Base URLs are taken from servers that already exist, so coordinator has to be declared
    // before fleetApi and logService before log. Members are initialised in the order of their
    // declaration, not of this list.
    ScreenRig()
        : fleetApi(coordinator.baseUrl())
        , log(logService)
    {
        RecordingServiceConfig config{folder.filePath(u"recordings"_qs), speech.baseUrl().toString(),
                                      coordinator.baseUrl().toString()};
        service = std::make_shared<RecordingService>(recorder, config, clock);
        // One second keeps the time-out test short: there the coordinator answers after 3000 ms,
        // well past this limit.
        fleetApi.settings.receiveTimeout = std::chrono::milliseconds(1000);
        fleet = std::make_shared<KavraNotifier>(fleetApi.service());
        threads = std::make_shared<ThreadNotifier>(
            fleetApi.service(), std::make_shared<TranscriptHistoryService>(fleetApi.preferences), notifications, clock);
        RecordingScreenServices services;
        services.service = service;
        // The screen gets a function, not a copy made once, so a test can change a key or the
        // engine while the screen is open.
        services.settings = [this] { return settings; };
        services.fleet = fleet;
        services.threads = threads;
        services.clipboard = std::make_shared<platform::FakeClipboard>();
        // Replaces the real picker. It hands back what the test put into pick, where no value
        // means the user dismissed it, and counts its calls so that a test can show nobody was
        // asked.
        services.picker = [this](QWidget *, KavraNotifier &, QString) -> QCoro::Task<std::optional<MachineAgentSelection>> {
            ++pickerOpened;
            co_return pick;
        };
        settings.apiKey = u"op-key"_qs;
        settings.deepgramApiKey = u"dg-key"_qs;

        // A loaded note (older name) and one recorded now for 125 s.
        QDir().mkpath(config.directory);
        // Its name is dated 2025-03-01 and the clock stands at 2025-03-07, so this note is listed
        // after the one recorded below. The file has to exist before the screen is built, because
        // the rig then waits for one listed recording.
        QFile old(QDir(config.directory).filePath(u"recording-2025-03-01T08-00-00.m4a"_qs));
        EXPECT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old");
        old.close();

        screen = std::make_unique<RecordingScreen>(std::move(services));
        screen->resize(480, 640);
        screen->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(screen.get()));
        // Loading has to be finished before recording starts. Only then does a count of one
        // clearly mean the note from disk.
        EXPECT_TRUE(QTest::qWaitFor([this] { return service->recordings().size() == 1; }));
        runTask(service->startRecording());
        // The clock is moved by hand, so 125 s pass without waiting and the note's length is
        // exactly 2m 5s.
        clock.advanceSecs(125);
        recorded = runTask(service->stopRecording()).value_or(QString());
        // Gives the screen a chance to add the new note's tile before a test looks for it.
        QApplication::processEvents();
    }

    QList<QWidget *> tiles() const
    {
        return screen->findChildren<QWidget *>(u"recordingTile"_qs);
    }
    // A tile marked as gone may still be among the screen's children with the same path, so it is
    // passed over. Returns null when no tile fits.
    QWidget *tileOf(const QString &path) const
    {
        for (QWidget *tile : tiles()) {
            if (tile->property("path").toString() == path && !tile->property("gone").toBool())
                return tile;
        }
        return nullptr;
    }
    // Runs an action of the screen and waits for the dialog it opens.
    template <typename Dialog>
    Dialog *waitForDialog(const QString &name)
    {
        Dialog *dialog = nullptr;
        (void)QTest::qWaitFor([&] {
            // Searches the screen's window first and then the visible top-level windows, since a
            // dialog may be a window of its own. When the wait runs out, the caller gets what the
            // last look found: null, or a dialog that exists but is not shown.
            dialog = screen->window()->findChild<Dialog *>(name);
            if (!dialog) {
                for (QWidget *top : QApplication::topLevelWidgets()) {
                    if (top->objectName() == name && top->isVisible())
                        dialog = qobject_cast<Dialog *>(top);
                }
            }
            return dialog && dialog->isVisible();
        });
        return dialog;
    }
    // Reads the message and closes the dialog. Waiting accepts a visible dialog only, so the next
    // call cannot mistake this one for a new failure. An empty result means that no dialog came.
    QString errorMessage()
    {
        auto *dialog = waitForDialog<QDialog>(u"errorDialog"_qs);
        if (!dialog)
            return QString();
        // The screen's own words; the error's words follow on the next line.
        const QString text = labelText(dialog, u"errorMessage"_qs).section(u'\n', 0, 0);
        dialog->close();
        dialog->deleteLater();
        QApplication::processEvents();
        return text;
    }
    // Sets the engine before starting, because the screen takes it from the settings. The work is
    // not awaited here: the test has to go on in order to answer the dialog the work may open.
    void transcribe(TranscriptionEngine engine)
    {
        settings.transcriptionEngine = engine;
        halvo_log::runDetached(screen->transcribeNote(recorded));
    }

    // Destruction runs from the bottom up, so the screen goes before the settings, services, clock
    // and servers it works with. A member the screen depends on has to stay above it.
    testing::FakeHttpService speech;
    testing::FakeCoordinatorService coordinator;
    kavra_app_tests::ServiceRig fleetApi;
    testing::FakeHttpService logService;
    halvo_log::ScopedErrorReporter log;
    std::shared_ptr<platform::FakeAudioRecorder> recorder = std::make_shared<platform::FakeAudioRecorder>();
    halvo_base::ManualClock clock{QDateTime(QDate(2025, 3, 7), QTime(14, 5, 9), Qt::LocalTime)};
    QTemporaryDir folder;
    std::shared_ptr<RecordingService> service;
    NotificationService notifications{std::make_shared<platform::FakeLocalNotifications>()};
    std::shared_ptr<KavraNotifier> fleet;
    std::shared_ptr<ThreadNotifier> threads;
    SettingsState settings;
    std::optional<MachineAgentSelection> pick;
    int pickerOpened = 0;
    std::unique_ptr<RecordingScreen> screen;
    QString recorded;
};

TEST(RecordingScreen, FormatsTheElapsedTimeAndANotesLength)
{
    struct Case
    {
        qint64 ms;
        const char *elapsed;
        const char *length;
    };
    // Fractions of a second are cut: 65'400 ms is 01:05 and 3'599'999 ms is still 59:59. From
    // 3'600'000 ms on, the running time gains an hours part, while a note's length goes on
    // counting minutes, so the same hour reads 01:00:00 and 60m 0s.
    for (const Case &c : {Case{0, "00:00", "0m 0s"}, Case{65'400, "01:05", "1m 5s"}, Case{125'000, "02:05", "2m 5s"},
                          Case{3'599'999, "59:59", "59m 59s"}, Case{3'600'000, "01:00:00", "60m 0s"},
                          Case{3'661'000, "01:01:01", "61m 1s"}}) {
        EXPECT_EQ(RecordingScreen::formatDuration(Millis(c.ms)), QString::fromLatin1(c.elapsed)) << c.ms;
        EXPECT_EQ(RecordingScreen::formatNoteDuration(Millis(c.ms)), QString::fromLatin1(c.length)) << c.ms;
    }
}

TEST(RecordingScreen, ListsNotesWithTheirLengthAndDrawsThemForReview)
{
    ScreenRig rig;
    ASSERT_EQ(rig.tiles().size(), 2);
    QWidget *fresh = rig.tileOf(rig.recorded);
    ASSERT_TRUE(fresh);
    EXPECT_EQ(labelText(fresh, u"recordingDuration"_qs), u"2m 5s"_qs);
    // The note from disk is the older one and comes last. Its length is not known, and its tile
    // has no length label at all rather than an empty or zero one.
    QWidget *loaded = rig.tiles().last();
    EXPECT_EQ(loaded->findChild<QLabel *>(u"recordingDuration"_qs), nullptr);

    // While recording: the running time in place of the gap, and the stop label.
    runTask(rig.service->startRecording());
    // 3599 s is 59:59, the last value without hours. One more second has to switch the running
    // display to the longer form.
    rig.clock.advanceSecs(3599);
    ASSERT_TRUE(QTest::qWaitFor([&] { return labelText(rig.screen.get(), u"recordingElapsed"_qs) == u"59:59"_qs; }));
    EXPECT_EQ(labelText(rig.screen.get(), u"recordLabel"_qs), u"Tap to stop"_qs);
    rig.clock.advanceSecs(1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return labelText(rig.screen.get(), u"recordingElapsed"_qs) == u"01:00:00"_qs; }));

    // A long transcript shows five lines at the most, the last cut with "…".
    const QString sentence = u"Bitte den Build-Server neu starten und danach die Tests laufen lassen; "_qs;
    // The text is set on the service, not on the screen, so the tile has to notice the change.
    // Eight repeats make some 570 characters, more than five lines of this 480 pixel wide screen
    // can hold.
    rig.service->setTranscript(rig.recorded, sentence.repeated(8) + u"Ende."_qs);
    QLabel *transcript = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        // Looked up anew on each try, because the tile may be rebuilt when the text arrives.
        transcript = rig.tileOf(rig.recorded)->findChild<QLabel *>(u"recordingTranscript"_qs);
        return transcript && transcript->text().endsWith(u"…"_qs);
    })) << (transcript ? transcript->text().toStdString() : "no transcript");
    // The tile is laid out anew once the list has taken the text.
    const int fiveLines = transcript->fontMetrics().lineSpacing() * 5 + 16 + 4;
    (void)QTest::qWaitFor([&] { return transcript->height() <= fiveLines; });
    // With a line spacing of 17 pixels the limit is 17 * 5 + 16 + 4 = 105. The wait above ignores
    // its own result, so that a failure here prints the actual height.
    EXPECT_LE(transcript->height(), fiveLines);
    const QString folder = QStringLiteral(HALVO_SCREENSHOT_DIR);
    // Saving an image does not create its folder.
    ASSERT_TRUE(QDir().mkpath(folder));
    // Taken while the recording still runs, so the picture shows the running time and the stop
    // label along with the shortened transcript.
    EXPECT_TRUE(rig.screen->grab().save(folder + u"/recordings.png"_qs));
    runTask(rig.service->stopRecording());
    QApplication::processEvents();
    EXPECT_EQ(labelText(rig.screen.get(), u"recordLabel"_qs), u"Tap to record"_qs);
    // After the stop no time may be left on the screen, be it through an empty label or through
    // none.
    EXPECT_EQ(labelText(rig.screen.get(), u"recordingElapsed"_qs), QString());
}

TEST(RecordingScreen, TranscribesWithEachEngine)
{
    ScreenRig rig;
    // The reply has to be in place before the request goes out.
    rig.speech.on(u"POST"_qs, u"/v1/listen"_qs, ScriptedReply::json(kDeepgramAnswer));
    rig.transcribe(TranscriptionEngine::deepgram);
    // Index 0 is the note recorded by the rig, since the newest comes first.
    ASSERT_TRUE(QTest::qWaitFor([&] { return rig.service->recordings()[0].transcript.has_value(); }));
    EXPECT_EQ(*rig.service->recordings()[0].transcript, u"Notiz eins"_qs);

    // Whisper through the first machine of the fleet state, "talvik" while it lists none.
    rig.coordinator.http().on(u"POST"_qs, u"/api/talvik/transcribe/single"_qs,
                              ScriptedReply::json(R"({"transcript":"per Whisper"})"));
    rig.transcribe(TranscriptionEngine::whisper);
    // Waits for the new text itself. The note still holds the first engine's transcript, so
    // waiting for any transcript would succeed at once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return rig.service->recordings()[0].transcript == u"per Whisper"_qs; }));
    // The service has the text at this point, but the tile still has to take it over.
    QApplication::processEvents();
    EXPECT_EQ(labelText(rig.tileOf(rig.recorded), u"recordingTranscript"_qs), u"per Whisper"_qs);
}

TEST(RecordingScreen, ComparisonShowsEachEnginesResultAndTakesThePick)
{
    ScreenRig rig;
    // Two answers in order, one for each comparison below: first one engine with an error, then
    // one engine missing altogether.
    rig.coordinator.http().onSequence(
        u"POST"_qs, u"/api/talvik/transcribe/compare"_qs,
        {ScriptedReply::json(R"({"deepgram":{"transcript":"von Deepgram","error":null,"duration_ms":812.9},)"
                             R"("whisper":{"transcript":null,"error":"OPENAI_API_KEY missing","duration_ms":31}})"),
         ScriptedReply::json(R"({"deepgram":{"transcript":"nur Deepgram","duration_ms":500}})")});
    rig.transcribe(TranscriptionEngine::both);
    auto *dialog = rig.waitForDialog<CompareTranscriptsDialog>(u"compareTranscriptsDialog"_qs);
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->windowTitle(), u"Compare transcripts"_qs);
    // The service reports 812.9 ms; the fraction is cut, not rounded up.
    EXPECT_EQ(labelText(dialog, u"compareDuration_Deepgram"_qs), u"812 ms"_qs);
    EXPECT_EQ(labelText(dialog, u"compareDuration_Whisper"_qs), u"31 ms"_qs);
    EXPECT_EQ(labelText(dialog, u"compareText_Whisper"_qs), u"OPENAI_API_KEY missing"_qs);
    // An engine that failed shows its error where the text would be and gets no button, so an
    // error message cannot be taken as the transcript.
    EXPECT_EQ(dialog->findChild<QPushButton *>(u"compareUse_Whisper"_qs), nullptr);
    EXPECT_TRUE(labelText(dialog, u"compareHint"_qs).startsWith(u"Note: an engine error"_qs));
    EXPECT_TRUE(dialog->grab().save(QStringLiteral(HALVO_SCREENSHOT_DIR) + u"/recordings-compare.png"_qs));
    // Picking a card writes that engine's text into the note.
    dialog->findChild<QPushButton *>(u"compareUse_Deepgram"_qs)->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return rig.service->recordings()[0].transcript == u"von Deepgram"_qs; }));

    // Whisper missing from the answer: its card says in words that the
    // service gave nothing, and no hint.
    rig.transcribe(TranscriptionEngine::both);
    // Lets the events of the first comparison run out before the second dialog is looked for.
    ASSERT_TRUE(testing::drainEvents());
    dialog = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        // The first dialog may still be a child of the window after it was closed. A plain
        // findChild could return that one, so all candidates are looked at and the visible one is
        // taken.
        for (auto *candidate : rig.screen->window()->findChildren<CompareTranscriptsDialog *>()) {
            if (candidate->isVisible())
                dialog = candidate;
        }
        return dialog != nullptr;
    }));
    EXPECT_EQ(labelText(dialog, u"compareText_Whisper"_qs), u"This service returned no transcript."_qs);
    EXPECT_EQ(dialog->findChild<QLabel *>(u"compareHint"_qs), nullptr);
    // Dismissing the dialog leaves the note with the text picked in the first comparison.
    dialog->reject();
    QApplication::processEvents();
    EXPECT_EQ(rig.service->recordings()[0].transcript, u"von Deepgram"_qs);
    // Closed, it asks no engine again: a comparison would have gone out
    // before this transcription is answered.
    ASSERT_TRUE(testing::settledBy(rig.service->transcribeWhisperViaAgent(rig.recorded, u"op-key"_qs, u"talvik"_qs)));
    // The two requests are the two comparisons above. A third would mean that closing the dialog
    // had started another.
    EXPECT_EQ(rig.coordinator.http().requestsTo(u"POST"_qs, u"/api/talvik/transcribe/compare"_qs).size(), 2);
}

TEST(RecordingScreen, FailuresAndMissingKeysAreShown)
{
    ScreenRig rig;
    // A speech answer without the transcript is a failure like any other.
    rig.speech.on(u"POST"_qs, u"/v1/listen"_qs, ScriptedReply::json(R"({"results":{"channels":[]}})"));
    // With the line before and the one after, this covers three ways to fail: an answer without
    // the expected content, an error status, and a connection dropped without an answer.
    rig.coordinator.http().on(u"POST"_qs, u"/api/talvik/transcribe/single"_qs, ScriptedReply::text("down", 503));
    rig.coordinator.http().on(u"POST"_qs, u"/api/talvik/transcribe/compare"_qs, ScriptedReply::dropped());
    const struct
    {
        TranscriptionEngine engine;
        const char *message;
    } failures[] = {{TranscriptionEngine::deepgram, "Transcription failed"},
                    {TranscriptionEngine::whisper, "Whisper transcription failed"},
                    {TranscriptionEngine::both, "Compare transcription failed"}};
    // Each engine announces its failure in its own words, so the message also shows which path was
    // taken.
    for (const auto &failure : failures) {
        rig.transcribe(failure.engine);
        EXPECT_EQ(rig.errorMessage(), QString::fromUtf8(failure.message));
        // A failed note must not stay marked as busy, and it must not gain an empty transcript.
        // Either would make the next run start from a wrong state.
        EXPECT_FALSE(rig.service->recordings()[0].isTranscribing);
        EXPECT_FALSE(rig.service->recordings()[0].transcript);
    }

    // Both counts are taken after the failures above and before the keys are removed, so what
    // follows can be measured against them.
    const qsizetype speechBefore = rig.speech.requests().size();
    const qsizetype coordinatorBefore = rig.coordinator.http().requests().size();
    const auto deepgramKey = rig.settings.deepgramApiKey;
    const auto apiKey = rig.settings.apiKey;
    rig.settings.deepgramApiKey = QString();
    rig.transcribe(TranscriptionEngine::deepgram);
    // A missing key is told in the message bar, without a dialog, so handling the pending events
    // is enough here.
    QApplication::processEvents();
    EXPECT_EQ(halvo_pluggable_ui::MessageBar::current(rig.screen.get())->text(),
              u"Configure Deepgram API key in Settings first."_qs);
    // This key is unset altogether, while the one above was replaced by a blank string. Both have
    // to stop the action before a request is made.
    rig.settings.apiKey.reset();
    rig.transcribe(TranscriptionEngine::whisper);
    QApplication::processEvents();
    EXPECT_EQ(halvo_pluggable_ui::MessageBar::current(rig.screen.get())->text(),
              u"Configure AI-Kavra API key in Settings first."_qs);
    // With the keys back, each engine's request, answered, is the first its
    // service had since: without a key nothing was sent.
    rig.settings.deepgramApiKey = deepgramKey;
    rig.settings.apiKey = apiKey;
    // The scripted failures still stand, so these two runs end in an error dialog. Reading it
    // shows that the request was answered and therefore counted.
    rig.transcribe(TranscriptionEngine::deepgram);
    EXPECT_EQ(rig.errorMessage(), u"Transcription failed"_qs);
    rig.transcribe(TranscriptionEngine::whisper);
    EXPECT_EQ(rig.errorMessage(), u"Whisper transcription failed"_qs);
    // One more than before is the request just made. A request sent without a key would have made
    // it two.
    EXPECT_EQ(rig.speech.requests().size(), speechBefore + 1) << "sent without a key";
    EXPECT_EQ(rig.coordinator.http().requests().size(), coordinatorBefore + 1) << "sent without a key";
}

TEST(RecordingScreen, SendsTheTranscriptToTheChosenAgent)
{
    ScreenRig rig;
    rig.service->setTranscript(rig.recorded, u"Hallo Agent"_qs);

    // The machines could not be listed: said, and sent nowhere.
    rig.coordinator.http().failWhere(
        [](const testing::RecordedRequest &request) { return request.path == u"/api/machines"; },
        testing::ScriptedReply::json(R"({"error":"boom"})", 500));
    // Started detached because it ends in an error dialog, which errorMessage has to find and
    // close.
    halvo_log::runDetached(rig.screen->sendNoteToAgent(rig.recorded));
    EXPECT_EQ(rig.errorMessage(), u"The fleet's machines could not be listed; the note was not sent"_qs);
    // The failed listing has to stop the send before the user is asked to choose from machines
    // that are not known.
    EXPECT_EQ(rig.pickerOpened, 0);
    EXPECT_TRUE(rig.coordinator.http().requestsTo(u"POST"_qs, u"/api/talvik/process-content"_qs).isEmpty());
    // From here on the machines can be listed again; the cases below depend on it.
    rig.coordinator.http().clearFailures();

    // No healthy machine: the default target, without asking.
    rig.coordinator.addMachine(u"mac-01"_qs, {}, false);
    // The one machine was added as not healthy, so there is nothing to choose from. No dialog is
    // expected, which is why the send can be run to its end here.
    runTask(rig.screen->sendNoteToAgent(rig.recorded));
    EXPECT_EQ(rig.pickerOpened, 0);
    auto sent = rig.coordinator.http().requestsTo(u"POST"_qs, u"/api/talvik/process-content"_qs);
    // Stops the test when nothing was sent, because the next line reads the first entry.
    ASSERT_EQ(sent.size(), 1);
    const Json body = halvo_base::parseJson(sent[0].body).value_or(Json());
    EXPECT_EQ(body["target"], "coordination-tarvek-olund");
    EXPECT_EQ(body["content"], "Hallo Agent");
    EXPECT_EQ(halvo_pluggable_ui::MessageBar::current(rig.screen.get())->text(),
              u"Sent to coordination-tarvek-olund on talvik"_qs);

    // One healthy machine with two agents: the picker decides. The machine's
    // name is one segment of the path, encoded, and the note goes with the
    // operator's key.
    rig.coordinator.addMachine(u"mac #2"_qs);
    // There is one healthy machine, but with two agents the target is still open, so the picker
    // has to be asked.
    rig.coordinator.addSession(u"mac #2"_qs, u"work"_qs,
                               {Json{{"name", "alpha"}, {"pane_id", "%1"}}, Json{{"name", "beta"}, {"pane_id", "%2"}}});
    // Has to be set before the send, since the replaced picker returns it as soon as it is called.
    rig.pick = MachineAgentSelection{u"mac #2"_qs, u"beta"_qs, u"work"_qs};
    runTask(rig.screen->sendNoteToAgent(rig.recorded));
    EXPECT_EQ(rig.pickerOpened, 1);
    // Matches the decoded path and is used again after the dismissed picker to show that the count
    // has not grown.
    const auto toPicked = [&] { return rig.coordinator.http().requestsTo(u"POST"_qs, u"/api/mac #2/process-content"_qs); };
    sent = toPicked();
    ASSERT_EQ(sent.size(), 1);
    // The space becomes %20 and the number sign %23. Left as it is, the number sign would start a
    // fragment and cut the path off after the machine's first word.
    EXPECT_EQ(sent[0].rawPath, u"/api/mac%20%232/process-content"_qs);
    EXPECT_EQ(sent[0].header("Authorization"), "Bearer op-key");
    EXPECT_EQ(sent[0].header("Content-Type"), "application/json");
    // The target is the agent's own name, without its session or pane.
    EXPECT_EQ(halvo_base::parseJson(sent[0].body).value_or(Json())["target"], "beta");
    EXPECT_EQ(halvo_base::parseJson(sent[0].body).value_or(Json())["content"], "Hallo Agent");

    // Dismissed picker: nothing is sent.
    rig.pick.reset();
    runTask(rig.screen->sendNoteToAgent(rig.recorded));
    // Still the one request from the pick before.
    EXPECT_EQ(toPicked().size(), 1);

    // A failed send is shown.
    rig.coordinator.refuseSubmissions(1, 500);
    rig.pick = MachineAgentSelection{u"mac #2"_qs, u"alpha"_qs, u"work"_qs};
    // Started detached again, as the refused submission is reported in a dialog.
    halvo_log::runDetached(rig.screen->sendNoteToAgent(rig.recorded));
    EXPECT_EQ(rig.errorMessage(), u"Failed to send transcript"_qs);
}

// A note whose send got no answer, sent again: pressed twice while the first
// is on its way, then after its time-out, it arrives once.
TEST(RecordingScreen, ANoteSentAgainAfterNoAnswerArrivesOnce)
{
    ScreenRig rig;
    rig.service->setTranscript(rig.recorded, u"Bitte den Nachtlauf neu starten"_qs);
    rig.coordinator.addMachine(u"mac-01"_qs, {}, false);
    // The answer comes after 3 s, but the rig gives up after 1 s. The sender therefore sees a
    // failure although the coordinator already has the note.
    rig.coordinator.setSubmissionAnswerDelayMs(3000);
    bool firstEnded = false;
    // The lambda captures nothing and takes what it needs as parameters, which are copied into the
    // coroutine. Captures would live in the temporary lambda object, which is gone when the
    // coroutine resumes.
    halvo_log::runDetached([](RecordingScreen *screen, QString path, bool *ended) -> QCoro::Task<void> {
        co_await screen->sendNoteToAgent(path);
        *ended = true;
    }(rig.screen.get(), rig.recorded, &firstEnded));
    // The second press has to come while the first send is under way, and the note has to have
    // reached the coordinator by then. This waits for both.
    ASSERT_TRUE(QTest::qWaitFor([&] { return rig.coordinator.submissions().size() == 1; }));
    // Pressed again while it goes: nothing goes out, and the screen says so.
    runTask(rig.screen->sendNoteToAgent(rig.recorded));
    EXPECT_EQ(halvo_pluggable_ui::MessageBar::current(rig.screen.get())->text(),
              u"This note is on its way to coordination-tarvek-olund already"_qs);
    // The first ends without an answer.
    EXPECT_EQ(rig.errorMessage(), u"Failed to send transcript"_qs);
    // The first send has to be over before the next press. Otherwise the screen would again answer
    // that the note is on its way.
    ASSERT_TRUE(QTest::qWaitFor([&] { return firstEnded; }));
    // Without the delay, a further submission would be answered at once and show up in the counts
    // below.
    rig.coordinator.setSubmissionAnswerDelayMs(0);

    // Pressed again after the time-out: the coordinator had it.
    runTask(rig.screen->sendNoteToAgent(rig.recorded));
    // The requests are counted as well as the submissions: a second request that the coordinator
    // discarded as a repeat would show up here and not in the other count.
    EXPECT_EQ(rig.coordinator.http().requestsTo(u"POST"_qs, u"/api/talvik/process-content"_qs).size(), 1)
        << "the first send and none after it";
    EXPECT_EQ(rig.coordinator.submissions().size(), 1);
    EXPECT_EQ(halvo_pluggable_ui::MessageBar::current(rig.screen.get())->text(),
              u"The note had arrived at coordination-tarvek-olund on talvik after all"_qs);
}

TEST(RecordingScreen, PickerOffersHealthyMachinesAndTheirAgents)
{
    ScreenRig rig;
    rig.coordinator.addMachine(u"mac-01"_qs, u"Büro"_qs, false);
    rig.coordinator.addMachine(u"mac-02"_qs, u"Keller"_qs);
    rig.coordinator.addSession(u"mac-02"_qs, u"work"_qs,
                               {Json{{"name", "alpha"}, {"pane_id", "%1"}}, Json{{"name", "beta"}, {"pane_id", "%2"}}});
    rig.coordinator.addSession(u"mac-02"_qs, u"build"_qs, {Json{{"name", "gamma"}, {"pane_id", "%3"}}});
    rig.coordinator.addMachine(u"mac-03"_qs, u"Leer"_qs);
    rig.coordinator.addMachine(u"mac-04"_qs, u"Solo"_qs);
    rig.coordinator.addSession(u"mac-04"_qs, u"main"_qs, {Json{{"name", "solo"}, {"pane_id", "%4"}}});
    // The picker is built from the fleet's state, so the key is set and the refresh finished
    // before it is created.
    rig.fleet->configure(u"op-key"_qs);
    runTask(rig.fleet->refresh());
    // The picker stands alone here, without the sheet around it. Its choices are collected from
    // the signal, so one that is missing or doubled shows in the length of the list.
    MachineAgentPicker picker(*rig.fleet);
    QList<MachineAgentSelection> picks;
    QObject::connect(&picker, &MachineAgentPicker::picked, [&picks](const MachineAgentSelection &s) { picks.append(s); });
    // Tiles are found by the machine's id, which is part of their object name.
    const auto machine = [&picker](const QString &name) {
        return picker.findChild<halvo_pluggable_ui::ListTile *>(u"pickerMachine_"_qs + name);
    };
    const auto status = [&](const QString &name) {
        return machine(name)->findChild<QLabel *>(u"pickerMachineStatus"_qs)->text();
    };
    EXPECT_EQ(picker.titleText(), u"Select Machine"_qs);
    EXPECT_EQ(status(u"mac-01"_qs), u"offline"_qs);
    // A machine that is offline stays in the list but cannot be chosen.
    EXPECT_FALSE(machine(u"mac-01"_qs)->isEnabled());
    EXPECT_EQ(status(u"mac-03"_qs), u"0 agent(s)"_qs);
    // Healthy, but there is no agent to send to, so it is disabled like the offline one.
    EXPECT_FALSE(machine(u"mac-03"_qs)->isEnabled());
    // Counted over both sessions: two agents in work and one in build.
    EXPECT_EQ(status(u"mac-02"_qs), u"3 agent(s)"_qs);

    // One agent: picked at once.
    emit machine(u"mac-04"_qs)->clicked();
    // With a single agent there is nothing to ask, so the agent list is skipped and the choice
    // includes that agent's session.
    ASSERT_EQ(picks.size(), 1);
    EXPECT_EQ(picks[0], (MachineAgentSelection{u"mac-04"_qs, u"solo"_qs, u"main"_qs}));

    // Several: the agent list, grouped by session, and back.
    emit machine(u"mac-02"_qs)->clicked();
    EXPECT_EQ(picker.titleText(), u"Select Agent on mac-02"_qs);
    QStringList groups;
    // Each session has a checkable header button; those that are checked are collected. work was
    // added first, yet build is expected in front, because sessions are sorted by name.
    for (auto *header : picker.findChildren<QToolButton *>()) {
        if (header->objectName().startsWith(u"pickerGroup_") && header->isChecked())
            groups.append(header->accessibleName());
    }
    EXPECT_EQ(groups, (QStringList{u"build"_qs, u"work"_qs}));
    // Going back must not count as a choice. The list then has to open a second time, and beta is
    // picked from it.
    picker.findChild<QPushButton *>(u"pickerBack"_qs)->click();
    EXPECT_EQ(picker.titleText(), u"Select Machine"_qs);
    emit machine(u"mac-02"_qs)->clicked();
    emit picker.findChild<halvo_pluggable_ui::ListTile *>(u"pickerAgent_beta"_qs)->clicked();
    // Two picks in total: neither opening mac-02 twice nor going back has added one.
    ASSERT_EQ(picks.size(), 2);
    EXPECT_EQ(picks[1], (MachineAgentSelection{u"mac-02"_qs, u"beta"_qs, u"work"_qs}));
}

TEST(RecordingScreen, PickerGroupsSessionsInCodeUnitOrderWithTheDefaultGroup)
{
    // c has no session and goes into the group "(default)". An opening parenthesis comes before
    // the letters in code unit order, so that group is first. main is shared by a and d, with
    // another agent between them in the list.
    MachineWithAgents machine{Machine{u"m"_qs, {}, true},
                              {TmuxAgent{u"a"_qs, u"%1"_qs, std::nullopt, u"main"_qs},
                               TmuxAgent{u"b"_qs, u"%2"_qs, std::nullopt, u"build"_qs},
                               TmuxAgent{u"c"_qs, u"%3"_qs, std::nullopt, QString()},
                               TmuxAgent{u"d"_qs, u"%4"_qs, std::nullopt, u"main"_qs}}};
    const QList<AgentSessionGroup> groups = groupAgentsBySession(machine);
    ASSERT_EQ(groups.size(), 3);
    EXPECT_EQ(groups[0].key, u"(default)"_qs);
    EXPECT_EQ(groups[1].key, u"build"_qs);
    EXPECT_EQ(groups[2].key, u"main"_qs);
    // Groups hold positions in the machine's agent list, not copies: a is at 0 and d at 3, in
    // their original order.
    EXPECT_EQ(groups[2].agentIndexes, (QList<int>{0, 3}));
}

TEST(RecordingScreen, PickerSheetRefreshesAndADismissalGivesNothing)
{
    ScreenRig rig;
    rig.coordinator.addMachine(u"mac-02"_qs, u"Keller"_qs);
    rig.coordinator.addSession(u"mac-02"_qs, u"work"_qs, {Json{{"name", "alpha"}, {"pane_id", "%1"}}});
    // Starts with a value, so that the last check can tell a dismissal that returned nothing from
    // a result that was not assigned.
    std::optional<MachineAgentSelection> picked = MachineAgentSelection{};
    bool done = false;
    // Named: the coroutine reads its captures after the first suspension.
    auto waiting = [&]() -> QCoro::Task<void> {
        picked = co_await showMachineAgentPicker(rig.screen.get(), *rig.fleet, u"op-key"_qs);
        done = true;
    };
    halvo_log::runDetached(waiting());
    // Looked up without waiting: the coroutine runs up to its first suspension as soon as it is
    // called, and the sheet has to be open by then.
    auto *sheet = rig.screen->window()->findChild<halvo_pluggable_ui::BottomSheet *>();
    ASSERT_NE(sheet, nullptr);
    // While the refresh runs and nothing is known: only a progress ring.
    EXPECT_TRUE(QTest::qWaitFor([&] { return rig.fleet->state().loading; }));
    EXPECT_NE(sheet->findChild<halvo_pluggable_ui::ProgressRing *>(), nullptr);
    // Saying that there are no machines would be wrong while the answer is still on its way.
    EXPECT_EQ(sheet->findChild<QLabel *>(u"pickerEmpty"_qs), nullptr);
    // The refresh fills the sheet.
    EXPECT_TRUE(QTest::qWaitFor([&] { return sheet->findChild<halvo_pluggable_ui::ListTile *>(u"pickerMachine_mac-02"_qs); }));
    // Closing the sheet is the dismissal that lets the waiting coroutine go on.
    sheet->close();
    // The coroutine writes to picked and done, which are locals of this test, so it has to be
    // finished before they are read and before the test ends.
    EXPECT_TRUE(QTest::qWaitFor([&] { return done; }));
    EXPECT_FALSE(picked.has_value());
}

// A failed load of the machines is said as a failure with its retry, never
// beside "No machines available.".
TEST(RecordingScreen, PickerSaysAFailedLoadOnly)
{
    ScreenRig rig;
    // The failing reply is in place before the picker opens, so its first load already fails.
    rig.coordinator.http().on(u"GET"_qs, u"/api/machines"_qs, testing::ScriptedReply::json(R"({"error":"boom"})", 500));
    auto waiting = [&]() -> QCoro::Task<void> {
        co_await showMachineAgentPicker(rig.screen.get(), *rig.fleet, u"op-key"_qs);
    };
    halvo_log::runDetached(waiting());
    auto *sheet = rig.screen->window()->findChild<halvo_pluggable_ui::BottomSheet *>();
    ASSERT_NE(sheet, nullptr);
    QLabel *error = nullptr;
    // The assignment inside the condition is intended: it keeps the label that was found for the
    // checks after the wait.
    ASSERT_TRUE(QTest::qWaitFor([&] { return (error = sheet->findChild<QLabel *>(u"pickerError"_qs)) != nullptr; }));
    EXPECT_TRUE(halvo_pluggable_ui::isFailureDisplay(error));
    // In the picker's English, as its other words.
    EXPECT_TRUE(error->text().startsWith(u"The machines could not be loaded.\n"_qs)) << error->text().toStdString();
    EXPECT_EQ(testing::otherLanguageIn({error->text()}, true), QStringList());
    EXPECT_EQ(sheet->findChild<QLabel *>(u"pickerEmpty"_qs), nullptr) << "a failed load reads as no machines";
    // The retry button has to come with the message, since the list offers nothing else to press.
    EXPECT_NE(sheet->findChild<QPushButton *>(u"pickerRetry"_qs), nullptr);
    sheet->close();
}

// A machine whose agents cannot be listed (one of its sessions fails) is not
// shown as a machine without agents: its failure is said, with the retry.
TEST(RecordingScreen, PickerSaysAMachineWhoseAgentsFailedToLoad)
{
    ScreenRig rig;
    rig.coordinator.addMachine(u"mac-02"_qs, u"Keller"_qs);
    rig.coordinator.addSession(u"mac-02"_qs, u"work"_qs, {Json{{"name", "alpha"}, {"pane_id", "%1"}}});
    rig.coordinator.addSession(u"mac-02"_qs, u"build"_qs, {Json{{"name", "gamma"}, {"pane_id", "%3"}}});
    // Matches both the path and the session, so the agents of build fail to load while those of
    // work arrive. The machine itself is listed as usual.
    rig.coordinator.http().failWhere([](const testing::RecordedRequest &request) {
        return request.path == u"/api/mac-02/tmux/agents" && request.query().queryItemValue(u"session"_qs) == u"build";
    });
    rig.fleet->configure(u"op-key"_qs);
    // The refresh has to cope with the failed session and finish, because the picker is built from
    // the state it leaves behind.
    runTask(rig.fleet->refresh());
    MachineAgentPicker picker(*rig.fleet);
    auto *machine = picker.findChild<halvo_pluggable_ui::ListTile *>(u"pickerMachine_mac-02"_qs);
    ASSERT_NE(machine, nullptr);
    // alpha from work is known by now, but "1 agent(s)" would hide that the list is incomplete.
    EXPECT_EQ(machine->findChild<QLabel *>(u"pickerMachineStatus"_qs)->text(), u"agents not loaded"_qs);
    auto *error = picker.findChild<QLabel *>(u"pickerError"_qs);
    ASSERT_NE(error, nullptr) << "the machine's failed agents are not said";
    EXPECT_TRUE(halvo_pluggable_ui::isFailureDisplay(error));
    // The message names the machine by its id, so with several machines it is clear which one
    // failed.
    EXPECT_TRUE(error->text().startsWith(u"The agents of mac-02 could not be loaded.\n"_qs)) << error->text().toStdString();
    EXPECT_EQ(testing::otherLanguageIn({error->text()}, true), QStringList());
    EXPECT_NE(picker.findChild<QPushButton *>(u"pickerRetry"_qs), nullptr);
}

} // namespace
