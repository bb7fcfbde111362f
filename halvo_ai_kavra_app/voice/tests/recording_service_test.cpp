/*
 * Drives RecordingService through recording, listing, deleting and transcribing, with a fake
 * recorder, a hand-set clock, a temporary folder and two fake HTTP services in place of the real
 * surroundings. A test usually records a note first. The path it gets back then identifies that
 * note in the transcribing calls, and the outcome is read from recordings(). Replies have to be
 * scripted before the call that needs them. runTask carries a task's result or exception back to
 * the test, so failures can be checked with EXPECT_THROW.
 */
#include "halvo_ai_kavra_app/voice/services/recording_service.h"
#include "halvo_base/time/clock.h"
#include "kavra_admin/services/kavra_api_exception.h"
#include "platform/fakes/fake_platform.h"
#include "testing/fake_http_service.h"
#include "testing/run_task.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace halvo_ai_kavra_app;
using halvo_base::Json;
using testing::FakeHttpService;
using testing::runTask;
using testing::ScriptedReply;
using Millis = std::chrono::milliseconds;

namespace {

const QByteArray kDeepgramAnswer = R"({"results":{"channels":[{"alternatives":[{"transcript":"Notiz eins"}]}]}})";

// Member order matters here. The service is declared last because its constructor arguments read
// the folder, both base URLs, the recorder and the clock, which must exist by then. It is also
// destroyed first, while the temporary folder is still there.
struct RecordingRig
{
    RecordingRig()
        : service(recorder,
                  RecordingServiceConfig{folder.filePath(u"recordings"_qs), speech.baseUrl().toString(),
                                         fleet.baseUrl().toString() + u"/"_qs},
                  clock)
    {
    }

    // A file in the recordings folder with the given name and bytes.
    QString addFile(const QString &name, const QByteArray &bytes = "aac")
    {
        // A test may call this before anything was recorded, when the subfolder does not exist
        // yet. Opening the file for writing would not create it.
        QDir().mkpath(service.config().directory);
        const QString path = QDir(service.config().directory).filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    // Makes one complete recording. Only the manual clock moves, so a 65 second note takes no real
    // time and its length is exact. A stop that yields no file comes back as an empty string
    // instead of nullopt.
    QString record(qint64 ms)
    {
        runTask(service.startRecording());
        clock.advanceMsecs(ms);
        return runTask(service.stopRecording()).value_or(QString());
    }

    FakeHttpService speech;
    FakeHttpService fleet;
    std::shared_ptr<platform::FakeAudioRecorder> recorder = std::make_shared<platform::FakeAudioRecorder>();
    // 2025-03-07 14:05:09.750 local time.
    halvo_base::ManualClock clock{QDateTime(QDate(2025, 3, 7), QTime(14, 5, 9, 750), Qt::LocalTime)};
    QTemporaryDir folder;
    RecordingService service;
};

TEST(RecordingService, RecordsANoteIntoTheFolderWithItsMeasuredLength)
{
    RecordingRig rig;
    QSignalSpy recordingChanges(&rig.service, &RecordingService::recordingChanged);
    const QString path = rig.record(65'400);

    // The name carries the start time with the milliseconds cut off, 14:05:09.750 becoming
    // 14-05-09. The stop time would have given 14-06-15, since 65.4 seconds had passed by then.
    EXPECT_EQ(path, QDir(rig.service.config().directory).filePath(u"recording-2025-03-07T14-05-09.m4a"_qs));
    ASSERT_EQ(rig.recorder->starts.size(), 1);
    const platform::AudioRecordingSettings &settings = rig.recorder->starts[0];
    EXPECT_EQ(settings.bitRate, 128000);
    EXPECT_EQ(settings.sampleRate, 44100);
    EXPECT_EQ(settings.channels, 2);
    EXPECT_FALSE(settings.autoGainControl || settings.echoCancellation || settings.noiseSuppression);
    // One change for the start and one for the stop.
    EXPECT_EQ(recordingChanges.size(), 2);
    EXPECT_FALSE(rig.service.isRecording());
    EXPECT_EQ(rig.service.elapsed(), Millis(0));

    ASSERT_EQ(rig.service.recordings().size(), 1);
    // The length stays with the list entry although elapsed() has already gone back to zero.
    EXPECT_EQ(rig.service.recordings()[0].duration, Millis(65'400));
    EXPECT_EQ(rig.service.recordings()[0].fileName(), u"recording-2025-03-07T14-05-09.m4a"_qs);

    // After a reload the same note has no length, and no transcript.
    rig.service.setTranscript(path, u"weg"_qs);
    // Loading builds the list anew from the folder. The measured length and the transcript set
    // just before live only in the old entry, so both are gone afterwards.
    runTask(rig.service.loadRecordings());
    ASSERT_EQ(rig.service.recordings().size(), 1);
    EXPECT_EQ(rig.service.recordings()[0].duration, Millis(0));
    EXPECT_FALSE(rig.service.recordings()[0].transcript);
}

TEST(RecordingService, StartAndStopOnlyWhereTheyApply)
{
    RecordingRig rig;
    // Stopping while idle is no error: it returns nullopt and does not throw.
    EXPECT_EQ(runTask(rig.service.stopRecording()), std::nullopt);

    runTask(rig.service.startRecording());
    // A second start during a recording is ignored. The recorder sees one start, and the single
    // stop below is enough to end it.
    runTask(rig.service.startRecording());
    EXPECT_EQ(rig.recorder->starts.size(), 1);
    runTask(rig.service.stopRecording());

    // No microphone: nothing starts and nothing is said.
    rig.recorder->inputPresent = false;
    runTask(rig.service.startRecording());
    EXPECT_FALSE(rig.service.isRecording());
    EXPECT_EQ(rig.recorder->starts.size(), 1);

    // A recorder that gave no file adds no note.
    rig.recorder->inputPresent = true;
    rig.recorder->noFile = true;
    EXPECT_EQ(rig.record(1000), QString());
    // The one entry is the note from the double start above.
    EXPECT_EQ(rig.service.recordings().size(), 1);

    // A recorder that cannot stop still ends the recording, so the next can start.
    rig.recorder->noFile = false;
    rig.recorder->stopError = u"device lost"_qs;
    runTask(rig.service.startRecording());
    EXPECT_THROW(runTask(rig.service.stopRecording()), std::runtime_error);
    EXPECT_FALSE(rig.service.isRecording());
    EXPECT_EQ(rig.service.elapsed(), Millis(0));
    rig.recorder->stopError.clear();
    runTask(rig.service.startRecording());
    EXPECT_TRUE(rig.service.isRecording());
    runTask(rig.service.stopRecording());

    // A recorder that cannot start reaches the caller and leaves the service idle.
    rig.recorder->startError = u"busy"_qs;
    EXPECT_THROW(runTask(rig.service.startRecording()), std::runtime_error);
    EXPECT_FALSE(rig.service.isRecording());
    rig.recorder->startError.clear();
    runTask(rig.service.startRecording());
    EXPECT_TRUE(rig.service.isRecording());
}

// The elapsed value comes from the manual clock, while the wait for the signal runs in real time.
// The clock jumps three seconds before the wait, so the next tick already reports 3000 ms, and the
// test waits at most two real seconds for it. The spy is created after the start and thus counts
// no signal from the start itself.
TEST(RecordingService, ElapsedTimeTicksWhileRecording)
{
    RecordingRig rig;
    runTask(rig.service.startRecording());
    QSignalSpy ticks(&rig.service, &RecordingService::elapsedChanged);
    rig.clock.advanceMsecs(3'000);
    ASSERT_TRUE(ticks.wait(2'000));
    EXPECT_EQ(rig.service.elapsed(), Millis(3'000));
    runTask(rig.service.stopRecording());
    EXPECT_EQ(rig.service.elapsed(), Millis(0));
}

// The older file is written first, so the expected order cannot come from the order of creation.
// The text file shows that loading skips files that are not recordings.
TEST(RecordingService, LoadsNewestNameFirstAndDeletes)
{
    RecordingRig rig;
    rig.addFile(u"recording-2025-03-07T09-00-00.m4a"_qs);
    const QString newer = rig.addFile(u"recording-2025-03-08T08-00-00.m4a"_qs);
    rig.addFile(u"notes.txt"_qs);
    runTask(rig.service.loadRecordings());
    ASSERT_EQ(rig.service.recordings().size(), 2);
    EXPECT_EQ(rig.service.recordings()[0].fileName(), u"recording-2025-03-08T08-00-00.m4a"_qs);
    EXPECT_TRUE(rig.service.recordings()[0].recordedAt.isValid());

    // Deleting removes the file and its list entry together, without another load.
    runTask(rig.service.deleteRecording(newer));
    EXPECT_FALSE(QFile::exists(newer));
    ASSERT_EQ(rig.service.recordings().size(), 1);

    // A file that is not in the list is still removed.
    const QString stray = rig.addFile(u"recording-2024-01-01T00-00-00.m4a"_qs);
    runTask(rig.service.deleteRecording(stray));
    EXPECT_FALSE(QFile::exists(stray));
    EXPECT_EQ(rig.service.recordings().size(), 1);
}

TEST(RecordingService, TranscribesWithTheSpeechServiceFromTheFile)
{
    RecordingRig rig;
    const QString path = rig.record(2'000);
    rig.speech.on(u"POST"_qs, u"/v1/listen"_qs, ScriptedReply::json(kDeepgramAnswer));

    EXPECT_EQ(runTask(rig.service.transcribe(path, u"dg-key"_qs)), u"Notiz eins"_qs);
    EXPECT_EQ(rig.service.recordings()[0].transcript, std::optional<QString>(u"Notiz eins"_qs));
    EXPECT_FALSE(rig.service.recordings()[0].isTranscribing);

    const auto request = rig.speech.lastRequest();
    ASSERT_TRUE(request);
    // The whole query string is compared, so a change in the order of the parameters fails here as
    // well.
    EXPECT_EQ(request->rawQuery, u"model=nova-3&smart_format=true&detect_language=true"_qs);
    EXPECT_EQ(request->header("Authorization"), "Token dg-key");
    EXPECT_EQ(request->header("Content-Type"), "audio/m4a");
    // The body is the bare file content without a multipart wrapper. These bytes were left by the
    // fake recorder, not by addFile, whose default content is "aac".
    EXPECT_EQ(request->body, "fake-aac-audio");
}

TEST(RecordingService, SpeechAnswersWithoutATranscriptFail)
{
    // Each answer breaks off at a different depth: no channel, an alternative without the text, a
    // null text, no results, and an array where an object belongs. None may pass as an empty
    // transcript.
    const QList<QByteArray> answers = {
        R"({"results":{"channels":[]}})",
        R"({"results":{"channels":[{"alternatives":[{"confidence":0.2}]}]}})",
        R"({"results":{"channels":[{"alternatives":[{"transcript":null}]}]}})",
        R"({"metadata":{}})",
        R"([1,2])",
    };
    for (const QByteArray &answer : answers) {
        // A new rig for each answer keeps the list at one note and the scripted reply free of the
        // previous round.
        RecordingRig rig;
        const QString path = rig.record(1'000);
        rig.speech.on(u"POST"_qs, u"/v1/listen"_qs, ScriptedReply::json(answer));
        // Any standard exception will do, as the answers may fail in different ways. The answer is
        // printed to tell which round failed.
        EXPECT_THROW(runTask(rig.service.transcribe(path, u"k"_qs)), std::exception) << answer.constData();
        EXPECT_FALSE(rig.service.recordings()[0].transcript) << answer.constData();
        EXPECT_FALSE(rig.service.recordings()[0].isTranscribing) << answer.constData();
    }
}

TEST(RecordingService, TranscribesThroughTheFleet)
{
    RecordingRig rig;
    const QString path = rig.record(1'000);
    // The two replies are used up in order, the first by the call right below and the empty object
    // by the repeated call further down.
    rig.fleet.onSequence(u"POST"_qs, u"/api/mac-01/transcribe/single"_qs,
                         {ScriptedReply::json(R"({"transcript":"per Whisper"})"), ScriptedReply::json("{}")});

    EXPECT_EQ(runTask(rig.service.transcribeWhisperViaAgent(path, u"op-key"_qs, u"mac-01"_qs)), u"per Whisper"_qs);
    const auto request = rig.fleet.lastRequest();
    ASSERT_TRUE(request);
    EXPECT_EQ(request->rawQuery, u"engine=whisper"_qs);
    EXPECT_EQ(request->header("Authorization"), "Bearer op-key");
    EXPECT_TRUE(request->header("Content-Type").startsWith("multipart/form-data"));
    // The upload has a fixed file name, whatever the recording is called on disk.
    EXPECT_TRUE(request->body.contains("name=\"audio\"; filename=\"audio.m4a\""));
    EXPECT_TRUE(request->body.contains("fake-aac-audio"));

    // No "transcript" stores the empty text.
    EXPECT_EQ(runTask(rig.service.transcribeWhisperViaAgent(path, u"op-key"_qs, u"mac-01"_qs)), QString());
    // An optional holding an empty string differs from nullopt: the note counts as transcribed,
    // with no words in it. The speech service treats a missing text as a failure instead.
    EXPECT_EQ(rig.service.recordings()[0].transcript, std::optional<QString>(QString()));

    // The comparison leaves the transcript for the user to pick.
    const QByteArray compare =
        R"({"deepgram":{"transcript":"a","error":null,"duration_ms":812.7},"whisper":{"transcript":null,"error":"no key","duration_ms":5}})";
    rig.fleet.on(u"POST"_qs, u"/api/mac-01/transcribe/compare"_qs, ScriptedReply::json(compare));
    // A known text is set first. Had the comparison stored its "a", or cleared the transcript
    // because the other engine failed, the check below would show it.
    rig.service.setTranscript(path, u"alt"_qs);
    const Json result = runTask(rig.service.transcribeCompareViaAgent(path, u"op-key"_qs, u"mac-01"_qs));
    EXPECT_EQ(result["whisper"]["error"], "no key");
    EXPECT_EQ(rig.service.recordings()[0].transcript, std::optional<QString>(u"alt"_qs));
    EXPECT_FALSE(rig.service.recordings()[0].isTranscribing);
}

TEST(RecordingService, FleetFailuresPassOnAndClearTheMark)
{
    RecordingRig rig;
    const QString path = rig.record(1'000);
    // An answer with status 500 and a connection dropped without an answer must surface as
    // different exception types, so that callers can tell them apart.
    rig.fleet.on(u"POST"_qs, u"/api/talvik/transcribe/single"_qs, ScriptedReply::text("boom", 500));
    rig.fleet.on(u"POST"_qs, u"/api/talvik/transcribe/compare"_qs, ScriptedReply::dropped());
    EXPECT_THROW(runTask(rig.service.transcribeWhisperViaAgent(path, u"k"_qs, u"talvik"_qs)),
                 kavra_admin::KavraApiException);
    EXPECT_THROW(runTask(rig.service.transcribeCompareViaAgent(path, u"k"_qs, u"talvik"_qs)),
                 kavra_admin::KavraApiTransportException);
    // Checked after both failures: a mark left behind would show the note as busy for good, and a
    // failed call must not leave a text.
    EXPECT_FALSE(rig.service.recordings()[0].isTranscribing);
    EXPECT_FALSE(rig.service.recordings()[0].transcript);
}

} // namespace
