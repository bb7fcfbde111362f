/*
 * Takes a dictation from recording to transcript, and queued voice notes from the queue to their
 * target, with a fake recorder, a fake speech server and a clock moved by hand. The dictation
 * tests call start() and then stopAndTranscribe() or cancel(), and check the state, the request
 * the server received and what is left on disk. The sender tests enqueue a note first, send it
 * through the rig's coordinator and look at the requests or the error. runTask() finishes each
 * asynchronous call before the checks that follow it.
 */
#include "halvo_ai_kavra_app/voice/services/chat_voice_service.h"
#include "halvo_ai_kavra_app/voice/services/pending_voice_sender.h"
#include "halvo_ai_kavra_app/voice/services/speech_to_text_client.h"
#include "halvo_ai_kavra_app/voice/tests/voice_test_support.h"
#include "platform/net/failure_words.h"
#include "testing/run_task.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

using namespace halvo_ai_kavra_app;
using halvo_base::Json;
using kavra_app_tests::VoiceRig;
using testing::FakeHttpService;
using testing::runTask;
using testing::ScriptedReply;

namespace {

// The transcript sits three levels down, at results, channels[0], alternatives[0]. A dictation
// answered with this must return exactly "Hallo Welt".
const QByteArray kAnswer =
    R"({"results":{"channels":[{"detected_language":"de","alternatives":[{"transcript":"Hallo Welt"}]}]}})";

// The order of the members matters: voice is built from the speech server's address, the recorder,
// the clock and the temporary folder, so it is declared after them and destroyed before them.
struct DictationRig
{
    // The time-out goes to the speech client, not to the recorder's stop. A test that scripts a
    // slow answer passes a short one to keep its wait brief.
    DictationRig(std::chrono::milliseconds timeout = SpeechToTextClient::kDefaultTimeout)
        : voice(recorder, std::make_shared<SpeechToTextClient>(speech.baseUrl().toString(), timeout), clock,
                temp.filePath(u"recordings"_qs))
    {
    }

    // One whole dictation of 150 ms on the manual clock. A failed transcription throws out of
    // here, so callers that expect a failure wrap this call in a try block.
    QString record(const QString &key = u"stt-key"_qs)
    {
        runTask(voice.start());
        clock.advanceMsecs(150); // before the first tick
        return runTask(voice.stopAndTranscribe(key));
    }

    FakeHttpService speech;
    std::shared_ptr<platform::FakeAudioRecorder> recorder = std::make_shared<platform::FakeAudioRecorder>();
    // The start time shows up in the recording's file name: 1'700'000'000'000 ms since the epoch
    // gives "chat-1700000000000.m4a".
    halvo_base::ManualClock clock{QDateTime::fromMSecsSinceEpoch(1'700'000'000'000, Qt::UTC)};
    QTemporaryDir temp;
    ChatVoiceService voice;
};

TEST(ChatVoiceService, RecordsAacAndSendsTheAudioToTheSpeechService)
{
    DictationRig rig;
    rig.speech.on(u"POST"_qs, u"/v1/listen"_qs, ScriptedReply::json(kAnswer));
    EXPECT_EQ(rig.record(), u"Hallo Welt"_qs);

    EXPECT_EQ(rig.voice.state(), ChatVoiceState::idle);
    // The length comes from the injected clock, which record() moved by 150 ms, and not from the
    // real time the test took.
    EXPECT_EQ(rig.voice.lastDurationMs(), 150);
    EXPECT_EQ(rig.voice.lastBytes(), std::optional<QByteArray>("fake-aac-audio"));
    ASSERT_EQ(rig.recorder->starts.size(), 1);
    EXPECT_EQ(rig.recorder->starts[0].bitRate, 64000);
    EXPECT_EQ(rig.recorder->starts[0].sampleRate, 44100);
    EXPECT_EQ(rig.recorder->starts[0].channels, 1);
    EXPECT_EQ(rig.recorder->lastPath, rig.temp.filePath(u"recordings/chat-1700000000000.m4a"_qs));

    const auto request = rig.speech.lastRequest();
    ASSERT_TRUE(request);
    // The query is compared in its raw form, so the order of the parameters counts as well as
    // their values.
    EXPECT_EQ(request->rawQuery, u"model=nova-2&smart_format=true&detect_language=true"_qs);
    EXPECT_EQ(request->header("Authorization"), "Token stt-key");
    EXPECT_EQ(request->header("Content-Type"), "audio/mp4");
    EXPECT_EQ(request->body, "fake-aac-audio");
}

// Recordings lie in a folder of the user's own and are gone once read or
// dropped.
TEST(ChatVoiceService, RecordingsArePrivateAndDeletedOnceReadOrDropped)
{
    DictationRig rig;
    rig.speech.on(u"POST"_qs, u"/v1/listen"_qs, ScriptedReply::json(kAnswer));
    runTask(rig.voice.start());
    const QString folder = rig.temp.filePath(u"recordings"_qs);
    // The mask keeps the six group and other bits. An empty result means that none of them is set
    // and that the folder is open to its owner alone.
    EXPECT_EQ(QFile::permissions(folder) & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::ExeOther
                                            | QFileDevice::WriteOther | QFileDevice::ExeGroup | QFileDevice::WriteGroup),
              QFileDevice::Permissions());
    EXPECT_EQ(runTask(rig.voice.stopAndTranscribe(u"stt-key"_qs)), u"Hallo Welt"_qs);
    EXPECT_FALSE(QFile::exists(rig.recorder->lastPath));
    EXPECT_EQ(rig.voice.lastBytes(), std::optional<QByteArray>("fake-aac-audio")); // kept for a retry

    runTask(rig.voice.start());
    rig.clock.advanceMsecs(1);
    // The recorder has written part of the file when it is dropped.
    QFile partial(rig.recorder->lastPath);
    ASSERT_TRUE(partial.open(QIODevice::WriteOnly));
    partial.write("part");
    partial.close();
    runTask(rig.voice.cancel());
    EXPECT_FALSE(QFile::exists(rig.recorder->lastPath));
    // The whole folder is checked, not just the last path, so a leftover of the first dictation
    // would show here too.
    EXPECT_TRUE(QDir(folder).isEmpty());
}

// A recorder that never reports that it stopped does not leave dictation
// "uploading": the stop gives up after its time-out with a clear error.
TEST(ChatVoiceService, AStopThatNeverEndsFailsAfterItsTimeOut)
{
    DictationRig rig;
    // 200 ms stands against a gate of one hour below, so the time-out is certain to come first and
    // the test still ends quickly.
    rig.voice.setStopTimeout(std::chrono::milliseconds(200));
    rig.recorder->stopGate = std::make_shared<QTimer>();
    rig.recorder->stopGate->setSingleShot(true);
    rig.recorder->stopGate->start(std::chrono::hours(1));
    runTask(rig.voice.start());
    try {
        runTask(rig.voice.stopAndTranscribe(u"stt-key"_qs));
        ADD_FAILURE() << "the stop waited for good";
    } catch (const platform::WordedError &error) {
        EXPECT_TRUE(error.words().contains(u"nicht geendet"_qs)) << error.what();
    }
    EXPECT_EQ(rig.voice.state(), ChatVoiceState::error);
    // Giving up on the stop also releases the recorder, once. No request was sent, since without a
    // finished stop there is no audio to transcribe.
    EXPECT_EQ(rig.recorder->releases, 1);
    EXPECT_TRUE(rig.speech.requests().isEmpty());
    // The late end of the stop changes nothing.
    rig.recorder->stopGate->start(0);
    // The gate's timer now fires at once. Two rounds of events let the timer run and then whatever
    // it queued, before the state is looked at again.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(rig.voice.state(), ChatVoiceState::error);
}

// An empty recording is not an error: the caller gets an empty transcript, the state returns to
// idle and the speech service is not asked.
TEST(ChatVoiceService, NothingToTranscribeEndsIdleWithoutARequest)
{
    struct Case
    {
        bool noFile;
        QByteArray bytes;
        const char *why;
    };
    // Each case has one reason to be empty: the first has bytes set but no file, the second has a
    // file without bytes.
    for (const Case &c : {Case{true, "x", "no file"}, Case{false, "", "zero bytes"}}) {
        DictationRig rig;
        rig.recorder->noFile = c.noFile;
        rig.recorder->recordedBytes = c.bytes;
        EXPECT_EQ(rig.record(), QString()) << c.why;
        EXPECT_EQ(rig.voice.state(), ChatVoiceState::idle) << c.why;
        EXPECT_TRUE(rig.speech.requests().isEmpty()) << c.why;
    }
}

// After a failure the state is error, but the bytes stay in memory for another try, and start()
// works from that state without a reset in between.
TEST(ChatVoiceService, AFailedOrHungTranscriptionKeepsTheAudioAndLetsTheNextRecordingStart)
{
    struct Case
    {
        ScriptedReply reply;
        // Empty where no HTTP answer arrived, as with the time-out. An answer that came but could
        // not be used keeps its status, even 200.
        std::optional<int> status;
        const char *why;
    };
    ScriptedReply hung = ScriptedReply::json(kAnswer);
    // The answer itself is good but comes after 30 s, while the rig's client waits 300 ms, so the
    // delay alone causes the failure.
    hung.delayMs = 30000;
    for (const Case &c : {Case{ScriptedReply::json(R"({"err":"down"})", 503), 503, "503"},
                          Case{ScriptedReply::json("[]"), 200, "no object"}, Case{hung, std::nullopt, "hung"}}) {
        DictationRig rig(std::chrono::milliseconds(300));
        rig.speech.on(u"POST"_qs, u"/v1/listen"_qs, c.reply);
        try {
            // The failure has to reach the caller as a SpeechToTextException. Another type would
            // pass the catch below and fail the test.
            rig.record();
            ADD_FAILURE() << c.why << ": no failure";
        } catch (const SpeechToTextException &error) {
            EXPECT_EQ(error.status(), c.status) << c.why;
            // The user reads what went wrong, not only a code.
            EXPECT_NE(platform::wordsOf(error, platform::Language::english),
                      platform::generalFailureWords().in(platform::Language::english))
                << c.why;
        }
        EXPECT_EQ(rig.voice.state(), ChatVoiceState::error) << c.why;
        EXPECT_EQ(rig.voice.lastBytes(), std::optional<QByteArray>("fake-aac-audio")) << c.why;
        runTask(rig.voice.start());
        EXPECT_EQ(rig.voice.state(), ChatVoiceState::recording) << c.why;
    }
}

TEST(ChatVoiceService, WithoutMicrophoneOrServiceNothingIsRecordedOrSent)
{
    DictationRig rig;
    // A missing input is found before the recorder is started: start() returns normally, the state
    // tells of the error and no start is recorded.
    rig.recorder->inputPresent = false;
    runTask(rig.voice.start());
    EXPECT_EQ(rig.voice.state(), ChatVoiceState::error);
    EXPECT_TRUE(rig.voice.microphoneMissing());
    EXPECT_TRUE(rig.recorder->starts.isEmpty());

    // An empty address means "not configured". transcribe() then throws although it has audio and
    // a key, instead of returning an empty transcript.
    SpeechToTextClient unconfigured{QString()};
    EXPECT_FALSE(unconfigured.isConfigured());
    EXPECT_THROW(runTask(unconfigured.transcribe("x", u"k"_qs)), SpeechToTextException);
}

TEST(SpeechToTextAnswer, TranscriptOfOddAnswersIsEmpty)
{
    // Missing parts at any depth give an empty transcript and no exception. In the last case the
    // first channel has no alternatives, so the search goes on to the second channel and finds
    // "b".
    const QList<QPair<const char *, QString>> cases{
        {R"({"results":{}})", QString()},
        {R"({"results":{"channels":[{}]}})", QString()},
        {R"({"results":{"channels":[{"alternatives":[{}]}]}})", QString()},
        {R"({"results":{"channels":[{"alternatives":[]},{"alternatives":[{"transcript":"b"}]}]}})", u"b"_qs},
    };
    for (const auto &[body, expected] : cases)
        EXPECT_EQ(SpeechToTextClient::transcriptOf(Json::parse(body)), expected) << body;
}

TEST(PendingVoiceSender, CoordinatorNotesGoToTheStoredAgentOrTheCoordinatorWithTheirAudio)
{
    VoiceRig rig;
    // Of the four targets only the last is filled, with "coordinator". It names no terminal, and
    // the note ends up at "coordination:main".
    PendingVoiceItem note = runTask(rig.queue.enqueue(SubmitAttempt{rig.clock.now(), u"e"_qs, {}, {}}, "audio", 900,
                                                      Json{{"route", "/home"}},
                                                      PendingVoiceTargets{{}, {}, {}, u"coordinator"_qs}));
    // The flag at the end picks the way: true sends to the coordinator, false to the terminal
    // stored on the note.
    runTask(sendPendingVoiceItem(rig.api(), rig.threads, rig.queue, note, u"Bitte prüfen"_qs, true));

    ASSERT_EQ(rig.coordinator.submissions().size(), 1);
    const Json &body = rig.coordinator.submissions()[0];
    EXPECT_EQ(body["target"], "coordination:main");
    EXPECT_EQ(body["source"], "voice");
    EXPECT_EQ(body["audio_r2_key"], "audio/k1");
    EXPECT_EQ(body["content"], "Bitte prüfen");
}

// A note into a terminal whose earlier send may have run (a gateway
// time-out): a terminal has nothing to look up, so neither a send by hand
// nor the automatic retry sends it again until the user says "Send anyway".
TEST(PendingVoiceSender, ATerminalNoteThatMayHaveRunGoesAgainOnlyWhenTheUserSaysSo)
{
    VoiceRig rig;
    SubmitAttempt timedOut{rig.clock.now(), u"gateway time-out"_qs, {}, 504};
    // The unknown outcome is set by hand on top of the 504. The attempt still counts as a
    // transient 5xx, which by itself would speak for a retry.
    timedOut.outcomeUnknown = true;
    PendingVoiceItem note = runTask(rig.queue.enqueue(timedOut, "audio", 900, Json::object(),
                                                      PendingVoiceTargets{u"orlek"_qs, {}, u"build:claude"_qs, {}}));
    note.transcript = u"make test"_qs;
    const auto sends = [&] { return rig.coordinator.http().requestsTo(u"POST"_qs, u"/api/orlek/tmux/send"_qs).size(); };
    ASSERT_TRUE(timedOut.isTransient5xx());
    // Asked for a time one hour later, so a waiting period that has not yet passed cannot be the
    // reason for the refusal.
    EXPECT_FALSE(qualifiesForAutoRetry(note, rig.clock.now().addSecs(3600)));
    try {
        runTask(sendPendingVoiceItem(rig.api(), rig.threads, rig.queue, note, u"make test"_qs, false));
        ADD_FAILURE() << "sent again without asking";
    } catch (...) {
        EXPECT_TRUE(halvo_log::CaughtError::current().shownWords().contains(u"vielleicht schon im Terminal"_qs));
    }
    EXPECT_EQ(sends(), 0);
    ASSERT_TRUE(rig.queue.byId(note.id));
    EXPECT_EQ(rig.queue.byId(note.id)->submitAttempts.size(), 1) << "asking was counted as an attempt";

    try {
        // The extra true is the user's "Send anyway". How the send ends does not matter here, so
        // an exception is swallowed and just the number of requests is checked.
        runTask(sendPendingVoiceItem(rig.api(), rig.threads, rig.queue, note, u"make test"_qs, false, true));
    } catch (...) {
    }
    EXPECT_EQ(sends(), 1);
}

TEST(PendingVoiceSender, FailedSendsNameTheirCause)
{
    VoiceRig rig;
    PendingVoiceItem note = runTask(rig.queue.enqueue(SubmitAttempt{rig.clock.now(), u"e"_qs, {}, {}}, "audio", 900,
                                                      Json::object()));
    try {
        // This note was enqueued without targets, so the terminal way has nowhere to go and has to
        // say so.
        runTask(sendPendingVoiceItem(rig.api(), rig.threads, rig.queue, note, u"x"_qs, false));
        ADD_FAILURE() << "terminal path without target";
    } catch (const std::exception &error) {
        EXPECT_STREQ(error.what(), "No tmux target stored on this item");
    }

    rig.coordinator.refuseSubmissions(1, 503);
    try {
        runTask(sendPendingVoiceItem(rig.api(), rig.threads, rig.queue, note, u"x"_qs, true));
        ADD_FAILURE() << "refused submission";
    } catch (...) {
        // The attempt is built from the exception in flight, so this has to stay inside the catch
        // block. The 503 must survive the conversion, or the note would not count as a transient
        // failure.
        const SubmitAttempt attempt = attemptFromError(std::current_exception(), rig.clock.now());
        EXPECT_TRUE(attempt.detail.startsWith(u"submitTranscript returned null"_qs)) << attempt.detail.toStdString();
        EXPECT_TRUE(attempt.isTransient5xx()) << attempt.detail.toStdString();
    }
}

} // namespace
