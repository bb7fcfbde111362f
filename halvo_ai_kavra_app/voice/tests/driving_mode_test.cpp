/*
 * Drives the two hands-free pages, the transcript history and the application's ways into them,
 * with fake speech output, a fake coordinator and a fake speech server. The overlay follows the
 * chat, reads new answers one after the other and puts dictated replies into the chat. The screen
 * submits its orders to the coordinator itself and reads the job's progress, question and summary
 * as polls bring them. Since spoken texts pile up in the fake and an utterance ends when finish()
 * is called, the tests decide when the next reading may begin.
 */
#include "halvo_pluggable_ui/views/kit/plain_label.h"
#include "halvo_ai_kavra_app/voice/services/chat_voice_service.h"
#include "halvo_ai_kavra_app/voice/services/speech_to_text_client.h"
#include "halvo_ai_kavra_app/coordinator/state/coordinator_hooks.h"
#include "halvo_ai_kavra_app/coordinator/state/core_providers.h"
#include "halvo_ai_kavra_app/voice/state/driving_speech.h"
#include "halvo_ai_kavra_app/voice/state/voice_providers.h"
#include "halvo_ai_kavra_app/voice/tests/voice_app.h"
#include "halvo_ai_kavra_app/startup/halvo_app.h"
#include "halvo_ai_kavra_app/voice/views/chat_voice_composer.h"
#include "halvo_ai_kavra_app/voice/views/driving_mode.h"
#include "halvo_pluggable_ui/views/shell/pluggable_app.h"
#include "halvo_ai_kavra_app/voice/views/transcript_history_sheet.h"
#include "halvo_pluggable_ui/chat/chat_input_bridge.h"
#include "halvo_pluggable_ui/chat/chat_message.h"
#include "halvo_pluggable_ui/chat/chat_notifier.h"
#include "halvo_pluggable_ui/chat/chat_providers.h"
#include "halvo_pluggable_ui/views/kit/message_bar.h"
#include "testing/run_task.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace kavra_app_tests;
using halvo_pluggable_ui::ChatBubbleKind;
using halvo_pluggable_ui::ChatMessage;

namespace {

// The words that every successful dictation in these tests hears. They come back in the chat, in
// the submissions and in the status lines.
const QByteArray kHalloWelt = R"({"results":{"channels":[{"alternatives":[{"transcript":"Hallo Welt"}]}]}})";

// The voice side with the screens on the rig's thread pipeline, a
// dictation that hears "Hallo Welt" and quick job polls.
struct DrivingApp : kavra_app_tests::VoiceApp
{
    DrivingApp()
        : VoiceApp(true)
    {
        // Jobs move on by polling. At 20 ms a script of several steps runs through in a fraction
        // of a second, well within the waits below.
        rig.threads.setPollInterval(std::chrono::milliseconds(20));
        speech.on(u"POST"_qs, u"/v1/listen"_qs, ScriptedReply::json(kHalloWelt));
    }

    // Looks the chat up in the providers at each call, so it must not be used once a test has
    // reset them.
    halvo_pluggable_ui::ChatNotifier &chat() { return providers->read(halvo_pluggable_ui::chatProvider); }
    platform::FakeTextToSpeech &tts() { return *platform.textToSpeech; }

    // The sender is written into the metadata only when one is given, so a plain bubble has an
    // empty object there and not an empty name.
    static ChatMessage bubble(const QString &id, const QString &content, bool isUser = false,
                              ChatBubbleKind kind = ChatBubbleKind::message, const QString &sender = {})
    {
        ChatMessage message;
        message.id = id;
        message.content = content;
        message.isUser = isUser;
        message.kind = kind;
        message.timestamp = QDateTime::currentDateTimeUtc();
        Json metadata = Json::object();
        if (!sender.isEmpty())
            metadata["sender"] = sender.toStdString();
        message.metadata = metadata;
        return message;
    }
};

} // namespace

// Markdown marks and link addresses are dropped and line breaks become single spaces, so that the
// voice reads just the words.
TEST(DrivingSpeech, BubblesAreSpokenWithoutMarkdownAndWithTheWorkersName)
{
    struct Case
    {
        QString content;
        ChatBubbleKind kind;
        QString sender;
        QString spoken;
    };
    // For the name, the prefix "worker-" or "delegated-" goes and runs of dashes or underscores
    // turn into one space: " delegated-ops--bot " becomes "ops bot". A working bubble adds
    // "arbeitet". With nothing left after the prefix, as in "worker-", or with a sender like
    // "concierge", the text is spoken without a name.
    const std::vector<Case> cases = {
        {u"**Done** see [the report](http://x)"_qs, ChatBubbleKind::message, {}, u"Done see the report"_qs},
        {u"Lade `orders.csv`\n\n> neu"_qs, ChatBubbleKind::working, u"worker-data_sync"_qs,
         u"data sync arbeitet: Lade orders.csv neu"_qs},
        {u"Build grün"_qs, ChatBubbleKind::awareness, u" delegated-ops--bot "_qs, u"ops bot: Build grün"_qs},
        // A name is said only for progress and awareness bubbles.
        {u"Fertig"_qs, ChatBubbleKind::message, u"worker-data_sync"_qs, u"Fertig"_qs},
        {u"läuft"_qs, ChatBubbleKind::working, u"worker-"_qs, u"läuft"_qs},
        {u"läuft"_qs, ChatBubbleKind::working, u"concierge"_qs, u"läuft"_qs},
        {u"# Titel ~~weg~~ __fett__"_qs, ChatBubbleKind::message, {}, u"Titel weg fett"_qs},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(drivingSpeechText(DrivingApp::bubble(u"m"_qs, c.content, false, c.kind, c.sender)), c.spoken)
            << c.content.toStdString();
    }
    // The limit counts the characters kept, without the ellipsis: 71 characters become 70 and "…",
    // while exactly 70 stay as they are.
    EXPECT_EQ(cutText(QString(71, u'a'), 70), QString(70, u'a') + u"…"_qs);
    EXPECT_EQ(cutText(QString(70, u'a'), 70), QString(70, u'a'));
}

// Follows one overlay through its life: the delayed first reading, the queue, the replay and the
// closing. The count of spoken texts runs on through the steps, so each check depends on the ones
// before it.
TEST(DrivingModeOverlay, ReadsTheLastAnswerThenEveryNewOneInOrderAndStopsWhenClosed)
{
    DrivingApp app;
    app.chat().addMessage(DrivingApp::bubble(u"a1"_qs, u"Älteres"_qs));
    app.chat().addMessage(DrivingApp::bubble(u"a2"_qs, u"**Done** see [the report](http://x)"_qs));
    // The newest bubble is the user's own. The first reading has to step back over it to "a2", and
    // must leave the older answer "a1" unread.
    app.chat().addMessage(DrivingApp::bubble(u"u1"_qs, u"Danke"_qs, true));

    auto *overlay = new DrivingModeOverlay(*app.providers);
    overlay->resize(420, 760);
    overlay->show();
    EXPECT_TRUE(app.platform.screenWakeLock->held());
    EXPECT_EQ(app.tts().language, u"de-CH"_qs);
    EXPECT_EQ(overlay->status(), u"Bereit."_qs);
    // Nothing is said right after opening. The first reading waits for a timer, which is why the
    // next line waits for it.
    EXPECT_TRUE(app.tts().spoken.isEmpty());
    ASSERT_TRUE(waitUntil([&] { return !app.tts().spoken.isEmpty(); }));
    EXPECT_EQ(app.tts().spoken, QStringList{u"Done see the report"_qs});
    EXPECT_EQ(overlay->status(), u"🔊 Done see the report"_qs);

    // Three at once: one after the other, each when the one before has ended.
    const QString longText = QString(80, u'x');
    app.chat().addMessage(DrivingApp::bubble(u"w1"_qs, u"Lade Daten"_qs, false, ChatBubbleKind::working,
                                             u"worker-data_sync"_qs));
    app.chat().addMessage(DrivingApp::bubble(u"u2"_qs, u"Nur ich"_qs, true));
    app.chat().addMessage(DrivingApp::bubble(u"a3"_qs, longText));
    // The first text has not been finished yet, so the new bubbles are held back and the count
    // stays at one.
    EXPECT_EQ(app.tts().spoken.size(), 1);
    app.tts().finish();
    ASSERT_TRUE(waitUntil([&] { return app.tts().spoken.size() == 2; }));
    // The user's "Nur ich" came between the two answers but is left out of the queue: the worker's
    // line is the second text and the long one the third.
    EXPECT_EQ(app.tts().spoken.last(), u"data sync arbeitet: Lade Daten"_qs);
    app.tts().finish();
    ASSERT_TRUE(waitUntil([&] { return app.tts().spoken.size() == 3; }));
    // The status line shows the 80 characters cut to 70 and an ellipsis.
    EXPECT_EQ(overlay->status(), u"🔊 "_qs + QString(70, u'x') + u"…"_qs);
    app.tts().finish();
    ASSERT_TRUE(waitUntil([&] { return overlay->status() == u"Bereit."_qs; }));

    // A changed bubble under a known id is not read again.
    app.chat().addMessage(DrivingApp::bubble(u"a3"_qs, u"anders"_qs));
    // There is no event to wait for when nothing should happen, so the pending events are run out
    // before the count is checked.
    ASSERT_TRUE(testing::drainEvents());
    EXPECT_EQ(app.tts().spoken.size(), 3);

    // Replay: the last answer in the chat as it stands now, outside the queue.
    overlay->replay();
    EXPECT_EQ(overlay->status(), u"🔊 (Wiederholung)"_qs);
    // The replay reads "anders", the changed content of "a3", although that change was not read
    // when it came. It is the fourth spoken text.
    EXPECT_EQ(app.tts().spoken.last(), u"anders"_qs);
    app.tts().finish();

    EXPECT_TRUE(overlay->grab().save(screenshotPath(u"driving-overlay.png"_qs)));
    // Taken before the deletion because earlier steps may have stopped the voice as well. What
    // counts is that closing adds a stop.
    const int stops = app.tts().stops;
    delete overlay;
    EXPECT_FALSE(app.platform.screenWakeLock->held());
    EXPECT_GT(app.tts().stops, stops);
    app.chat().addMessage(DrivingApp::bubble(u"a4"_qs, u"Nach dem Schliessen"_qs));
    ASSERT_TRUE(testing::drainEvents());
    // Still the three queued readings and the replay: a deleted overlay no longer hears the chat.
    EXPECT_EQ(app.tts().spoken.size(), 4);

    // Closed before its first reading: the timer goes with it.
    app.tts().spoken.clear();
    auto *brief = new DrivingModeOverlay(*app.providers);
    delete brief;
    // A timer that outlived it would leave no state to wait on: its time is waited out.
    QTest::qWait(DrivingModeOverlay::kFirstReadingDelayMs + 200);
    EXPECT_TRUE(app.tts().spoken.isEmpty());
}

// A page popped from the navigator waits for its deletion while the shell
// goes: the chat it follows (held by a load still running) tells of a late
// answer after the shell's providers are gone.
TEST(DrivingModeOverlay, FollowsTheChatItHoldsAfterTheProvidersAreGone)
{
    DrivingApp app;
    // Shares ownership of the chat, so that it lives on when the providers are reset below.
    const std::shared_ptr<halvo_pluggable_ui::ChatNotifier> chat =
        app.providers->readShared(halvo_pluggable_ui::chatProvider);
    auto overlay = std::make_unique<DrivingModeOverlay>(*app.providers);
    // From here on the overlay may use just what it took hold of when it was built. A look into
    // the providers while handling the late bubble would reach a destroyed container.
    app.providers.reset();
    chat->addMessage(DrivingApp::bubble(u"late"_qs, u"Spät"_qs));
    EXPECT_TRUE(waitUntil([&] { return app.tts().spoken.contains(u"Spät"_qs); }));
}

// Runs one overlay through a missing key, a sent reply, a failed transcription and a cancelled
// recording. Each step has to leave it ready for the next dictation.
TEST(DrivingModeOverlay, ADictatedReplyGoesIntoTheChatAsSpokenAndAFailureIsNotQueued)
{
    DrivingApp app;
    DrivingModeOverlay overlay(*app.providers);
    EXPECT_TRUE(app.tts().spoken.isEmpty());

    // The key is read when the dictation starts, so the same overlay refuses without one and works
    // once it is set again. The refusal comes before recording, and the voice service stays idle.
    app.key.clear();
    runTask(overlay.startDictation());
    EXPECT_EQ(overlay.status(), u"Kein Deepgram-Key — Diktat nicht möglich."_qs);
    EXPECT_EQ(app.voice->state(), ChatVoiceState::idle);
    app.key = u"stt-key"_qs;

    runTask(overlay.startDictation());
    EXPECT_EQ(app.voice->state(), ChatVoiceState::recording);
    EXPECT_EQ(overlay.status(), u"🎙️ Aufnahme läuft…"_qs);
    // isVisibleTo() tells whether the button would show if the overlay did. The overlay is never
    // shown here, so isVisible() would be false for both buttons.
    EXPECT_TRUE(overlay.findChild<QPushButton *>(u"drivingFinish"_qs)->isVisibleTo(&overlay));
    EXPECT_FALSE(overlay.findChild<QPushButton *>(u"drivingDictate"_qs)->isVisibleTo(&overlay));
    runTask(overlay.finishAndSend());
    EXPECT_EQ(overlay.status(), u"Gesendet: Hallo Welt"_qs);
    ASSERT_TRUE(waitUntil([&] { return !app.chat().state().messages.isEmpty(); }));
    const ChatMessage sent = app.chat().state().messages.first();
    EXPECT_TRUE(sent.isUser);
    EXPECT_EQ(sent.content, u"Hallo Welt"_qs);
    // The reply appears in the chat first and reaches the coordinator on its own time, so each has
    // its own wait.
    ASSERT_TRUE(waitUntil([&] { return !app.rig.coordinator.submissions().isEmpty(); }));
    EXPECT_EQ(app.rig.coordinator.submissions().first().value("source", ""), "voice");
    // The operator's own message is not read back.
    ASSERT_TRUE(testing::drainEvents());
    EXPECT_TRUE(app.tts().spoken.isEmpty());

    // Takes the place of the good answer for the same path. The dictations after this one are
    // recorded but get a 503 if they are transcribed.
    app.speech.on(u"POST"_qs, u"/v1/listen"_qs, ScriptedReply::json(R"({"err":"down"})", 503));
    runTask(overlay.startDictation());
    runTask(overlay.finishAndSend());
    EXPECT_EQ(overlay.status(), u"Senden fehlgeschlagen."_qs);
    // A reply that failed in the overlay is reported in the status and not kept for a later retry.
    EXPECT_TRUE(app.queue->items().isEmpty());

    // The failed dictation left the voice service in its error state. A new start has to work from
    // there, and cancelling then ends in idle.
    runTask(overlay.startDictation());
    runTask(overlay.cancelDictation());
    EXPECT_EQ(overlay.status(), u"Abgebrochen."_qs);
    EXPECT_EQ(app.voice->state(), ChatVoiceState::idle);
}

// One tap records and the next one sends. The order must reach the right machine and target,
// together with the audio's key and the skill.
TEST(DrivingModeScreen, ADictatedOrderGoesToItsTargetWithItsAudioAndTheSkill)
{
    DrivingApp app;
    app.rig.coordinator.addMachine(u"m1"_qs);
    // The job never ends, so the button to cancel it is still there when it is checked.
    app.rig.coordinator.setJobScript({Json{{"status", "running"}}});
    struct Case
    {
        std::optional<QString> machine, session, window;
        std::string path, target, status;
        Json tmux;
    };
    // Machine and target are chosen separately. With "m1", "s" and "2" the order goes through m1
    // to "s:2". Without the window it still goes through m1, but to "coordination:main". With
    // nothing given it goes through "talvik".
    const std::vector<Case> cases = {
        {u"m1"_qs, u"s"_qs, u"2"_qs, "/api/m1/process-content", "s:2", "An s → 2 geschickt.",
         Json{{"tmux_session", "s"}, {"tmux_window", "2"}}},
        {std::nullopt, std::nullopt, std::nullopt, "/api/talvik/process-content", "coordination:main",
         "Coordinator hat übernommen.", Json::object()},
        // Without all three parts there is no terminal target.
        {u"m1"_qs, u"s"_qs, std::nullopt, "/api/m1/process-content", "coordination:main",
         "Coordinator hat übernommen.", Json::object()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.target);
        // The coordinator is shared by the cases and keeps its requests, so each case compares
        // with the counts from before it.
        const qsizetype before = app.rig.coordinator.submissions().size();
        const qsizetype postsBefore =
            app.rig.coordinator.http().requestsTo(u"POST"_qs, QString::fromStdString(c.path)).size();
        auto screen = std::make_unique<DrivingModeScreen>(*app.providers, c.machine, c.session, c.window);
        EXPECT_TRUE(app.platform.screenWakeLock->held());
        EXPECT_FALSE(screen->findChild<QPushButton *>(u"drivingRepeat"_qs)->isEnabled());
        // ... and says why.
        EXPECT_EQ(screen->findChild<QPushButton *>(u"drivingRepeat"_qs)->toolTip(),
                  halvo_pluggable_ui::plainToolTip(u"Noch nichts vorgelesen, das sich wiederholen liesse."_qs));
        runTask(screen->toggleRecord());
        EXPECT_EQ(app.voice->state(), ChatVoiceState::recording);
        EXPECT_EQ(screen->shownStatus(), u"Aufnahme läuft — nochmal tippen zum Senden"_qs);
        EXPECT_EQ(screen->findChild<QPushButton *>(u"drivingRecord"_qs)->text(), u"Stop & senden"_qs);
        runTask(screen->toggleRecord());
        EXPECT_EQ(screen->shownStatus(), QString::fromStdString(c.status));
        ASSERT_EQ(app.rig.coordinator.submissions().size(), before + 1);
        const Json &body = app.rig.coordinator.submissions().last();
        EXPECT_EQ(body.value("target", ""), c.target);
        EXPECT_EQ(body.value("content", ""), "Hallo Welt");
        EXPECT_EQ(body.value("source", ""), "voice");
        EXPECT_EQ(body.value("skill", ""), "analyze-voice-drive");
        EXPECT_EQ(body.value("audio_r2_key", ""), "audio/k1");
        // The tmux parts must be in the context when there is a terminal target. For the other
        // cases this loop has nothing to do, and the check below makes sure that no session was
        // sent.
        for (const auto &[key, value] : c.tmux.items())
            EXPECT_EQ(body["context"][key], value);
        if (c.tmux.empty())
            EXPECT_FALSE(body.contains("context") && body["context"].contains("tmux_session"));
        EXPECT_EQ(app.rig.coordinator.http().requestsTo(u"POST"_qs, QString::fromStdString(c.path)).size(),
                  postsBefore + 1);
        // A job now runs: the screen offers to cancel it.
        EXPECT_TRUE(screen->findChild<QPushButton *>(u"drivingCancelJob"_qs)->isVisibleTo(screen.get()));
        if (c.session && c.window) {
            screen->resize(430, 860);
            EXPECT_TRUE(screen->grab().save(screenshotPath(u"driving-screen.png"_qs)));
        }
        // Deleting the screen is what releases the wake lock. The next case then starts with the
        // lock free and can check that its own screen takes it.
        screen.reset();
        EXPECT_FALSE(app.platform.screenWakeLock->held());
    }
}

// Polls bring the same job again and again, so the screen has to remember what it has said. The
// summary is remembered beyond the screen, in the history.
TEST(DrivingModeScreen, ReadsMarkedProgressTheSummaryOnceAndAQuestionOnce)
{
    DrivingApp app;
    // Of these four entries one is spoken: the second repeats the first, the third is blank and
    // the fourth is not marked with "speak".
    const Json progress = Json::array({Json{{"message", "Baue"}, {"speak", true}, {"timestamp", 1.5}},
                                       Json{{"message", "Baue"}, {"speak", true}, {"timestamp", 1.5}},
                                       Json{{"message", "  "}, {"speak", true}, {"timestamp", 2}},
                                       Json{{"message", "Leise Notiz"}, {"timestamp", 3}}});
    // The question comes in two polls and must be read once. The summary has spaces around it,
    // which are gone when it is spoken.
    app.rig.coordinator.setJobScript({Json{{"status", "running"}, {"progress", progress}},
                                      Json{{"status", "waiting_answer"}, {"pending_question", "Welcher Branch?"}},
                                      Json{{"status", "waiting_answer"}, {"pending_question", "Welcher Branch?"}},
                                      Json{{"status", "completed"}, {"result", {{"summary", " Fertig gebaut "}}}}});
    auto screen = std::make_unique<DrivingModeScreen>(*app.providers);
    runTask(screen->submitTodo());
    EXPECT_EQ(screen->shownStatus(), u"Todo-Befehl an Coordinator geschickt."_qs);
    EXPECT_EQ(app.rig.coordinator.submissions().last().value("content", ""),
              "mach ein Todo: fass kurz zusammen was ich vorhin wollte und leg es in solo-bench/todos ab.");
    ASSERT_TRUE(waitUntil([&] { return app.tts().spoken.contains(u"Fertig gebaut"_qs); }));
    // finish() is not called before this, so the screen, unlike the overlay, does not hold a text
    // back until the one before has ended.
    EXPECT_EQ(app.tts().spoken, (QStringList{u"Baue"_qs, u"Welcher Branch?"_qs, u"Fertig gebaut"_qs}));
    const QString threadId = app.rig.threads.state().threads.first().threadId;
    // The thread's id is stored, not the text. This entry keeps a later screen from reading the
    // summary again.
    EXPECT_TRUE(app.rig.history->getSpokenSummaryIds().contains(threadId));
    EXPECT_EQ(screen->lastSpoken(), u"Fertig gebaut"_qs);
    EXPECT_TRUE(screen->findChild<QPushButton *>(u"drivingRepeat"_qs)->isEnabled());
    screen->repeat();
    EXPECT_EQ(app.tts().spoken.last(), u"Fertig gebaut"_qs);
    EXPECT_EQ(screen->shownStatus(), u"🔊 Fertig gebaut"_qs);
    screen->resize(430, 860);
    EXPECT_TRUE(screen->grab().save(screenshotPath(u"driving-screen-idle.png"_qs)));

    // A new opening remembers the summaries already read; the question is
    // gone with the completed job.
    screen = std::make_unique<DrivingModeScreen>(*app.providers);
    app.tts().spoken.clear();
    // Announces a change by hand, which makes the new screen look at the threads again. The
    // completed one is still there with its summary, and nothing may be said.
    emit app.rig.threads.changed();
    EXPECT_TRUE(app.tts().spoken.isEmpty());
    // What was last spoken belongs to the one screen. A new one has nothing to repeat, even though
    // the summary counts as read.
    EXPECT_FALSE(screen->findChild<QPushButton *>(u"drivingRepeat"_qs)->isEnabled());
}

TEST(DrivingModeScreen, CancellingTheRunningJob)
{
    DrivingApp app;
    // With "running" as the only step, the job cannot end by itself before it is cancelled.
    app.rig.coordinator.setJobScript({Json{{"status", "running"}}});
    DrivingModeScreen screen(*app.providers);
    runTask(screen.submitTodo());
    ASSERT_TRUE(app.rig.threads.state().threads.first().isActive());
    runTask(screen.interruptActiveJob());
    EXPECT_EQ(screen.shownStatus(), u"Abgebrochen."_qs);
    // The cancelling is also said aloud, so the driver need not look at the screen.
    EXPECT_EQ(app.tts().spoken.last(), u"Abgebrochen."_qs);
    const QString jobId = *app.rig.threads.state().threads.first().jobId;
    EXPECT_FALSE(app.rig.coordinator.http().requestsTo(u"POST"_qs, u"/api/talvik/jobs/"_qs + jobId + u"/cancel"_qs)
                     .isEmpty());

    // A job running to cancel again: the cancelled one, until a poll says
    // it ended (when that comes depends on the machine's pace), else a new
    // one. The coordinator refuses either cancel.
    runTask(screen.submitTodo());
    // Which job will be cancelled is not certain, so the refusal is set up for each thread that
    // has a job. A thread without a job id has no path to refuse.
    for (const auto &thread : app.rig.threads.state().threads) {
        if (thread.jobId)
            app.rig.coordinator.http().on(u"POST"_qs, u"/api/talvik/jobs/"_qs + *thread.jobId + u"/cancel"_qs,
                                          ScriptedReply::json(R"({"error":"busy"})", 500));
    }
    runTask(screen.interruptActiveJob());
    EXPECT_TRUE(screen.shownStatus().startsWith(u"Abbruch fehlgeschlagen: "_qs)) << screen.shownStatus().toStdString();
}

// Goes through the sheet's actions in order: copying, an answer that arrives later, playing it and
// clearing the list. The sheet, the history and the clipboard carry over from step to step.
TEST(TranscriptHistorySheet, CopiesReplaysAndClears)
{
    DrivingApp app;
    const QDateTime at(QDate(2026, 3, 4), QTime(7, 5));
    app.rig.history->record(TranscriptEntry{u"t-old"_qs, at, std::nullopt, std::nullopt, std::nullopt, u"Erstes"_qs});
    // Recorded second and one hour later, at 08:05, so it is the newer entry and has to come first
    // in the sheet and in the copied text.
    app.rig.history->record(
        TranscriptEntry{u"t-new"_qs, at.addSecs(3600), u"m1"_qs, u"s"_qs, u"2"_qs, u"Zweites"_qs});
    // Each entry has a line with time and target and then the quoted text, with a blank line
    // between entries. Without a session and window the target reads "coordinator".
    EXPECT_EQ(TranscriptHistorySheet::copyAllText(app.rig.history->getAll()),
              u"2026-03-04 08:05  s:2\n> Zweites\n\n2026-03-04 07:05  coordinator\n> Erstes"_qs);

    // The message bar is looked up on this widget, so the sheet needs a host even though the
    // checks are mostly about the sheet itself.
    QWidget host;
    host.resize(480, 720);
    host.show();
    TranscriptHistorySheet *sheet = TranscriptHistorySheet::show(&host, *app.providers);
    EXPECT_EQ(sheet->findChildren<QWidget *>(u"transcriptRow"_qs).size(), 2);
    // These entries were written straight into the history. No thread stands behind them, so there
    // is no summary to show as an answer.
    EXPECT_TRUE(sheet->findChildren<QWidget *>(u"transcriptAnswer"_qs).isEmpty());
    EXPECT_EQ(app.tts().language, u"de-DE"_qs);

    sheet->findChild<QToolButton *>(u"transcriptsCopyAll"_qs)->click();
    EXPECT_EQ(app.platform.clipboard->text(), TranscriptHistorySheet::copyAllText(app.rig.history->getAll()));
    EXPECT_EQ(halvo_pluggable_ui::MessageBar::current(&host)->text(), u"2 Transkripte kopiert."_qs);
    // The first button belongs to the newest row, hence "Zweites". A single copy takes the bare
    // text, without the time and target of the full copy.
    sheet->findChildren<QToolButton *>(u"transcriptCopy"_qs).first()->click();
    EXPECT_EQ(app.platform.clipboard->text(), u"Zweites"_qs);
    EXPECT_EQ(halvo_pluggable_ui::MessageBar::current(&host)->text(), u"Kopiert."_qs);

    // The answer shows once the thread has a summary, without reloading.
    app.rig.coordinator.setJobScript({Json{{"status", "completed"}, {"result", {{"summary", "Erledigt"}}}}});
    // Submitting through the threads gives the entry a thread that can complete, and it also
    // records the text in the history, as the third row after the reload shows.
    runTask(app.rig.threads.submitTranscript(u"talvik"_qs, u"coordination:main"_qs, u"Drittes"_qs, std::nullopt,
                                             u"voice"_qs));
    ASSERT_TRUE(waitUntil([&] { return app.rig.threads.state().threads.first().status == u"completed"_qs; }));
    // The new entry itself appears only after a reload; then its answer shows.
    EXPECT_EQ(sheet->findChildren<QWidget *>(u"transcriptRow"_qs).size(), 2);
    sheet->load();
    // Counted right after load(), before any events run, so the old rows must already be out of
    // the sheet by then.
    EXPECT_EQ(sheet->findChildren<QWidget *>(u"transcriptRow"_qs).size(), 3);
    EXPECT_EQ(sheet->findChildren<QWidget *>(u"transcriptAnswer"_qs).size(), 1);
    ASSERT_TRUE(testing::drainEvents());
    EXPECT_TRUE(host.grab().save(screenshotPath(u"transcript-history.png"_qs)));
    // Just one row has an answer, so there is a single play button and a search by name finds the
    // right one.
    sheet->findChild<QToolButton *>(u"transcriptPlay"_qs)->click();
    ASSERT_TRUE(waitUntil([&] { return !app.tts().spoken.isEmpty(); }));
    EXPECT_EQ(app.tts().spoken.last(), u"Erledigt"_qs);
    EXPECT_EQ(halvo_pluggable_ui::MessageBar::current(&host)->text(), u"Spreche …"_qs);
    app.tts().finish();
    sheet->findChild<QToolButton *>(u"transcriptCopyAnswer"_qs)->click();
    EXPECT_EQ(app.platform.clipboard->text(), u"Erledigt"_qs);

    // Clearing asks first; "Abbrechen" keeps everything.
    for (const char *button : {"cancelButton", "deleteButton"}) {
        // Becomes null by itself when the dialog is deleted, so no dangling pointer is left once
        // the question has been answered.
        QPointer<QDialog> dialog;
        QObject::connect(sheet, &TranscriptHistorySheet::confirmationShown, sheet,
                         [&](QDialog *shown) { dialog = shown; });
        // The question is put up before clearAll() returns its task. The signal must be connected
        // by then, and the dialog can be answered before the task is run to its end.
        auto clearing = sheet->clearAll();
        ASSERT_TRUE(dialog);
        dialog->findChild<QPushButton *>(QString::fromLatin1(button))->click();
        runTask(std::move(clearing));
        // The slot holds a reference to this round's dialog variable. Left connected, it would
        // write to a dead variable when the second round shows its question.
        QObject::disconnect(sheet, &TranscriptHistorySheet::confirmationShown, sheet, nullptr);
    }
    EXPECT_TRUE(app.rig.history->getAll().isEmpty());
    EXPECT_EQ(halvo_pluggable_ui::MessageBar::current(&host)->text(), u"Historie geleert."_qs);
    EXPECT_TRUE(sheet->findChild<QLabel *>(u"transcriptsEmpty"_qs));
    EXPECT_FALSE(sheet->findChild<QToolButton *>(u"transcriptsCopyAll"_qs)->isEnabled());
}

// Opens the pages as a user would, from the menu, a fleet pane and the chat input, and checks that
// each lies above the application and goes away again.
TEST(HalvoApp, TheMenuButtonAndTheChatInputOpenTheDrivingPagesOverTheApplication)
{
    DrivingApp app;
    HalvoAppDeps deps;
    deps.clipboard = app.platform.clipboard;
    // Hands the rig's fakes to the real application, so the wake lock checked below is the one
    // that its pages use.
    deps.overrides = app.overrides;
    HalvoApp root(std::move(deps));
    QMainWindow window;
    window.setCentralWidget(root.build(&window));
    window.resize(900, 700);
    window.show();
    halvo_pluggable_ui::RootNavigator &navigator = root.app()->rootNavigator();
    // The number of pages before one is opened. Coming back to it shows that a page has left the
    // navigator.
    const int base = navigator.count();

    std::unique_ptr<QWidget> menu(root.makeMenuButton(nullptr));
    auto *button = qobject_cast<KavraMenuButton *>(menu.get());
    ASSERT_TRUE(button);
    ASSERT_TRUE(button->rowIds().contains(u"driving"_qs));
    button->choose(u"driving"_qs);
    auto *screen = qobject_cast<DrivingModeScreen *>(navigator.currentWidget());
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->targetAgent(), u"coordination:main"_qs);
    EXPECT_TRUE(app.platform.screenWakeLock->held());
    screen->findChild<QPushButton *>(u"drivingDone"_qs)->click();
    ASSERT_TRUE(waitUntil([&] { return navigator.count() == base; }));
    // Leaving the navigator and being deleted are two moments. The lock is freed with the page
    // itself, so it gets a wait of its own.
    ASSERT_TRUE(waitUntil([&] { return !app.platform.screenWakeLock->held(); }));

    // A fleet pane opens the screen towards its terminal window.
    auto *pane = qobject_cast<DrivingModeScreen *>(root.openDrivingScreen(u"m1"_qs, u"s"_qs, u"2"_qs));
    ASSERT_TRUE(pane);
    EXPECT_EQ(pane->targetMachine(), u"m1"_qs);
    EXPECT_EQ(pane->targetAgent(), u"s:2"_qs);
    EXPECT_EQ(pane->findChild<QLabel *>(u"drivingTitle"_qs)->text(), u"Autofahr-Modus → s"_qs);
    navigator.pop();

    // The chat input's menu opens the overlay; its close button closes it.
    VoiceComposerHost host = root.composerHost();
    ASSERT_TRUE(host.openDrivingMode);
    host.openDrivingMode();
    auto *overlay = qobject_cast<DrivingModeOverlay *>(navigator.currentWidget());
    ASSERT_TRUE(overlay);
    overlay->findChild<QToolButton *>(u"drivingClose"_qs)->click();
    ASSERT_TRUE(waitUntil([&] { return navigator.count() == base; }));
    // The window gives up the widget and it is deleted here, while the application object and the
    // rig it was built from are still alive.
    delete window.takeCentralWidget();
}
