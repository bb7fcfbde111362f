/*
 * Runs the dictation composer, the screens for unsent voice notes and texts, the media preview,
 * the confirm dialog and the app menu against loopback services and platform fakes. A recording
 * goes to the speech service, and its text lands in the chat field, or in the clipboard when there
 * is no field; if transcription fails, the audio is queued. The queue screens send such items
 * later, by themselves or by hand, and the coordinator's list of submissions shows what arrived.
 * Composer and screens share one provider container and one manual clock, so replies, files and
 * times have to be set up before the action that uses them.
 */
#include "halvo_ai_kavra_app/voice/services/chat_voice_service.h"
#include "halvo_ai_kavra_app/coordinator/services/pending_text_submit_queue_service.h"
#include "halvo_ai_kavra_app/voice/services/speech_to_text_client.h"
#include "halvo_ai_kavra_app/coordinator/state/coordinator_hooks.h"
#include "halvo_ai_kavra_app/coordinator/state/core_providers.h"
#include "halvo_ai_kavra_app/coordinator/state/pending_attachments_notifier.h"
#include "halvo_ai_kavra_app/voice/state/voice_providers.h"
#include "halvo_ai_kavra_app/voice/tests/voice_app.h"
#include "halvo_ai_kavra_app/voice/views/chat_voice_composer.h"
#include "halvo_ai_kavra_app/voice/views/media_preview_screen.h"
#include "halvo_ai_kavra_app/voice/views/pending_text_items_screen.h"
#include "halvo_ai_kavra_app/voice/views/pending_voice_items_screen.h"
#include "halvo_log/services/detached_task.h"
#include "halvo_pluggable_ui/views/kit/plain_label.h"
#include "halvo_pluggable_ui/chat/chat_image_loader.h"
#include "halvo_pluggable_ui/chat/chat_input_bridge.h"
#include "halvo_pluggable_ui/chat/chat_providers.h"
#include "halvo_pluggable_ui/views/chat/chat_attachment_views.h"
#include "halvo_pluggable_ui/views/chat/chat_input_bar.h"
#include "halvo_pluggable_ui/views/kit/message_bar.h"
#include "halvo_pluggable_ui/views/kit/theme.h"
#include "testing/layout_probe.h"
#include "testing/run_task.h"

#include <QApplication>
#include <QPushButton>
#include <qcoro/qcorosignal.h>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

// The fixture's namespace brings the application's, the JSON type, the
// provider container and the loopback helpers.
using namespace kavra_app_tests;

namespace {

// The speech service's answer with one channel and one alternative, the nesting from which the
// transcript "Hallo Welt" is read.
const QByteArray kAnswer = R"({"results":{"channels":[{"alternatives":[{"transcript":"Hallo Welt"}]}]}})";

// Dictating only fills the field. Nothing is submitted until the user sends, and the message still
// carries voice as its source then.
TEST(ChatVoiceComposer, ADictationFillsTheChatInputAndTheSendGoesOutAsVoice)
{
    VoiceApp app;
    app.speech.on(u"POST"_qs, u"/v1/listen"_qs, ScriptedReply::json(kAnswer));
    auto &chat = app.providers->read(halvo_pluggable_ui::chatProvider);
    auto *composer = new ChatVoiceComposer(*app.providers, {});
    halvo_pluggable_ui::ChatInputOptions options;
    options.composer = composer;
    halvo_pluggable_ui::ChatActionBar bar(chat, options);
    bar.show();

    runTask(composer->startDictation());
    // While recording, the stop button stands in the row instead of the menu button. isVisibleTo
    // asks about visibility within the bar, whatever the state of the window around it.
    EXPECT_TRUE(composer->stopButton()->isVisibleTo(&bar));
    EXPECT_FALSE(composer->menuButton()->isVisibleTo(&bar));
    // The recording time is taken from the test clock, so seven seconds pass at once. The label
    // catches up on its own, hence the wait.
    app.rig.clock.advanceSecs(7);
    EXPECT_TRUE(waitUntil([&] { return composer->elapsedLabel()->text() == u"0:07"_qs; }));
    // This returns only after the transcription is done, so the field can be read straight away.
    runTask(composer->stopDictation());

    EXPECT_EQ(bar.inputRow()->field()->toPlainText(), u"Hallo Welt"_qs);
    EXPECT_TRUE(composer->menuButton()->isVisibleTo(&bar));
    runTask(bar.inputRow()->send());
    ASSERT_TRUE(waitUntil([&] { return app.rig.coordinator.submissions().size() == 1; }));
    EXPECT_EQ(app.rig.coordinator.submissions()[0]["source"], "voice");
    EXPECT_EQ(app.rig.coordinator.submissions()[0]["content"], "Hallo Welt");
}

// A recording must not be lost when the speech service fails. It is stored with its audio, its
// destination and the failed attempt, and then shows up in the counts on the menu button.
TEST(ChatVoiceComposer, AFailedTranscriptionIsQueuedWithItsRouteAndCountedInTheBadge)
{
    VoiceApp app;
    app.speech.on(u"POST"_qs, u"/v1/listen"_qs, ScriptedReply::json(R"({"err":"down"})", 503));
    halvo_pluggable_ui::applyTheme(*qApp, halvo_pluggable_ui::preferredThemeMode());
    auto *composer = new ChatVoiceComposer(*app.providers, {});
    halvo_pluggable_ui::ChatInputOptions options;
    options.composer = composer;
    halvo_pluggable_ui::ChatActionBar host(app.providers->read(halvo_pluggable_ui::chatProvider), options);
    host.resize(520, 64);
    host.show();

    runTask(composer->startDictation());
    runTask(composer->stopDictation());
    ASSERT_EQ(app.queue->items().size(), 1);
    const PendingVoiceItem note = app.queue->items()[0];
    // The destination is stored at recording time, so that the note can go out later without the
    // chat it was spoken in.
    EXPECT_EQ(note.route, u"coordinator"_qs);
    EXPECT_EQ(note.targetMachine, u"talvik"_qs);
    EXPECT_EQ(note.targetAgent, u"coordination:main"_qs);
    // The beginning of the detail tells which step failed, here turning speech into text and not
    // sending. The HTTP status is kept beside it.
    EXPECT_TRUE(note.submitAttempts[0].detail.startsWith(u"Transcription stage: "_qs));
    EXPECT_EQ(note.submitAttempts[0].statusCode, 503);
    ASSERT_TRUE(app.infoBox());
    EXPECT_EQ(app.infoBox()->text(), u"Aufnahme gespeichert — Transkription wird später aus der Queue gemacht."_qs);
    // Closed here so that a later look for an information box cannot find this one.
    app.closeInfoBoxes();
    // The audio and its record stay in the queue folder.
    EXPECT_TRUE(QFile::exists(note.audioPath));
    // The record lies beside the audio and takes its name from the note's id, as in "<id>.json".
    EXPECT_TRUE(QFile::exists(QFileInfo(note.audioPath).path() + u"/"_qs + note.id + u".json"_qs));

    // Counted on the menu's button and opened from its menu: the row's
    // controls, the chat's field first, stay where they are.
    EXPECT_TRUE(composer->pendingVoiceAction()->isVisible());
    EXPECT_EQ(composer->pendingVoiceAction()->text(), u"1 offene Sprachnachricht"_qs);
    EXPECT_FALSE(composer->pendingTextAction()->isVisible());
    // The button counts both queues together: one voice note now, and three once two unsent texts
    // have been added below.
    EXPECT_EQ(composer->menuButton()->count(), 1);
    // Laid out from the inside out: the composer, then the row.
    const auto laidOut = [] {
        // Laying out a child can post a new request to its parent, so a single pass could leave
        // the row unsettled. Only layout requests are delivered here; other events stay queued.
        for (int round = 0; round < 3; ++round)
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    };
    laidOut();
    // Taken with the count at one, to be compared once it stands at three. An empty list of moved
    // controls then shows that a growing badge does not shift the row.
    const auto places = testing::controlPlaces(&host);
    auto &texts = app.providers->read(pendingTextSubmitQueueProvider);
    texts.enqueue(u"eins"_qs, std::nullopt, u"x"_qs, u"default"_qs);
    texts.enqueue(u"zwei"_qs, std::nullopt, u"x"_qs, u"default"_qs);
    EXPECT_EQ(composer->pendingTextAction()->text(), u"2 nicht gesendete Nachrichten"_qs);
    EXPECT_EQ(composer->menuButton()->count(), 3);
    EXPECT_EQ(composer->menuButton()->toolTip(),
              u"Eingabe-Optionen · 2 nicht gesendete Nachrichten, 1 offene Sprachnachricht"_qs);
    laidOut();
    EXPECT_EQ(testing::controlsMoved(places, testing::controlPlaces(&host)), QStringList());
    ASSERT_TRUE(testing::drainEvents());
    EXPECT_TRUE(host.grab().save(screenshotPath(u"chat-composer-badges.png"_qs)));

    struct Case
    {
        int count;
        QString voice, text;
    };
    // Singular and plural differ in German, and for texts the adjective changes too, so both
    // counts are checked for both queues.
    for (const Case &c : {Case{2, u"2 offene Sprachnachrichten"_qs, u"2 nicht gesendete Nachrichten"_qs},
                          Case{1, u"1 offene Sprachnachricht"_qs, u"1 nicht gesendete Nachricht"_qs}}) {
        EXPECT_EQ(ChatVoiceComposer::voiceBadgeTooltip(c.count), c.voice);
        EXPECT_EQ(ChatVoiceComposer::textBadgeTooltip(c.count), c.text);
    }
    // Minutes run on past an hour and part seconds are cut off: 3,725,400 ms are 3,725 whole
    // seconds, that is 62 minutes and 5 seconds, shown as 62:05.
    for (const auto &[ms, text] : QList<QPair<qint64, QString>>{{7'000, u"0:07"_qs}, {750'000, u"12:30"_qs},
                                                                {3'725'400, u"62:05"_qs}})
        EXPECT_EQ(ChatVoiceComposer::formatElapsed(ms), text);
}

// Covers the four ways a dictation ends without text in the chat. Each one has its own message,
// and the first two are found before the recorder starts.
TEST(ChatVoiceComposer, WhatTheUserIsToldWhenDictationCannotGoOn)
{
    struct Case
    {
        QString key;
        bool microphone;
        QString told;
    };
    // Each case lacks just one thing, first the key and then the microphone, so each message has a
    // single cause.
    const QList<Case> cases{
        {QString(), true, u"Bitte Deepgram-API-Key in Settings setzen."_qs},
        {u"k"_qs, false, u"Kein Mikrofon gefunden — Diktieren ist auf diesem Gerät nicht möglich."_qs},
    };
    for (const Case &c : cases) {
        VoiceApp app;
        app.key = c.key;
        app.platform.audioRecorder->inputPresent = c.microphone;
        ChatVoiceComposer composer(*app.providers, {});
        composer.show();
        runTask(composer.startDictation());
        ASSERT_TRUE(app.infoBox()) << c.told.toStdString();
        EXPECT_EQ(app.infoBox()->text(), c.told);
        // The recorder was not started, so nothing was recorded that could not be used.
        EXPECT_TRUE(app.platform.audioRecorder->starts.isEmpty());
        app.closeInfoBoxes();
    }

    // Nothing recognised, and no chat field to take the text.
    VoiceApp app;
    // The replies are used in order: the first dictation gets a transcript of blanks, which counts
    // as no speech, and the second gets real words.
    app.speech.onSequence(u"POST"_qs, u"/v1/listen"_qs,
                          {ScriptedReply::json(R"({"results":{"channels":[{"alternatives":[{"transcript":"  "}]}]}})"),
                           ScriptedReply::json(kAnswer)});
    // The composer stands alone without a chat bar, so there is no field to fill and the second
    // transcript has to go to the clipboard.
    ChatVoiceComposer composer(*app.providers, {});
    composer.show();
    for (const QString &told : {u"Keine Sprache erkannt."_qs,
                                u"Kein Eingabefeld aktiv — Transkript in die Zwischenablage kopiert."_qs}) {
        runTask(composer.startDictation());
        runTask(composer.stopDictation());
        ASSERT_TRUE(app.infoBox());
        EXPECT_EQ(app.infoBox()->text(), told);
        app.closeInfoBoxes();
    }
    EXPECT_EQ(app.platform.clipboard->text(), u"Hallo Welt"_qs);
}

TEST(ChatVoiceComposer, AttachedFilesTakeTheirTypeFromTheMimeDatabase)
{
    VoiceApp app;
    QTemporaryDir files;
    const QByteArray png = QByteArray::fromHex("89504e470d0a1a0a0000000d49484452");
    // Writes a real file and describes it by path, name and size, as a file dialog would return
    // it.
    auto write = [&](const QString &name, const QByteArray &bytes) {
        QFile file(files.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return platform::PickedFile{files.filePath(name), name, bytes.size()};
    };
    // The fake dialog gives this result to pickFiles, so no window opens and all three files come
    // from one pick.
    app.platform.fileDialogs->results.append(platform::OpenFileResult{
        {write(u"PHOTO.PNG"_qs, png), write(u"report.pdf"_qs, "%PDF-1.4\n"), write(u"blob.xyz9"_qs, "\x01\x02\x03")},
        std::nullopt});
    ChatVoiceComposer composer(*app.providers, {});
    runTask(composer.pickFiles());

    const auto &staged = app.providers->read(pendingAttachmentsProvider).state();
    ASSERT_EQ(staged.size(), 3);
    // The upper-case suffix is recognised like a lower-case one. An unknown suffix with unknown
    // content falls back to the general binary type.
    EXPECT_EQ(staged[0].mimeType, u"image/png"_qs);
    EXPECT_EQ(staged[1].mimeType, u"application/pdf"_qs);
    EXPECT_EQ(staged[2].mimeType, u"application/octet-stream"_qs);
    EXPECT_EQ(staged[0].name, u"PHOTO.PNG"_qs);
    EXPECT_EQ(staged[0].bytes, png);
    // The id ends in a running number after its last underscore, which keeps files from the same
    // pick apart: if the first ends in 4, the second ends in 5.
    const int first = staged[0].id.section(u'_', -1).toInt();
    EXPECT_EQ(staged[1].id.section(u'_', -1).toInt(), first + 1);
    EXPECT_TRUE(staged[0].id.startsWith(u"att_"_qs));
}

// A file over the chat's image limit is not read in; the others still come.
TEST(ChatVoiceComposer, FilesOverTheLimitAreRefusedWithAMessage)
{
    VoiceApp app;
    QTemporaryDir files;
    QFile big(files.filePath(u"film.mov"_qs));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    // One byte over the limit, the smallest size that has to be refused.
    ASSERT_TRUE(big.resize(halvo_pluggable_ui::ChatImageLoader::maxBodyBytes + 1)); // sparse: cheap to make
    big.close();
    QFile small(files.filePath(u"notiz.txt"_qs));
    ASSERT_TRUE(small.open(QIODevice::WriteOnly));
    small.write("klein");
    small.close();
    app.platform.fileDialogs->results.append(platform::OpenFileResult{
        {platform::PickedFile{big.fileName(), u"film.mov"_qs, big.size()},
         platform::PickedFile{small.fileName(), u"notiz.txt"_qs, 5}},
        std::nullopt});
    ChatVoiceComposer composer(*app.providers, {});
    runTask(composer.pickFiles());

    const auto &staged = app.providers->read(pendingAttachmentsProvider).state();
    // The refused file does not end the pick: the small file listed after it is still attached.
    ASSERT_EQ(staged.size(), 1);
    EXPECT_EQ(staged[0].name, u"notiz.txt"_qs);
    EXPECT_EQ(staged[0].bytes, QByteArray("klein"));
    // The message may appear only after pickFiles has returned, so it is waited for.
    ASSERT_TRUE(waitUntil([&] { return app.infoBox() != nullptr; }));
    EXPECT_EQ(app.infoBox()->text(), u"Nicht angehängt, größer als 25 MiB: film.mov"_qs);
    app.closeInfoBoxes();
}

// Opening the screen sends again what is due. The wait grows with the number of failed attempts,
// and after enough of them a note is left for the user to send.
TEST(PendingVoiceItemsScreen, TransientFailuresAreSentAgainOnceTheirWaitHasPassed)
{
    VoiceApp app;
    // The numbers are the failed attempts and the age of the last one. After one attempt 10 is due
    // and 9 is not; after three, 90 is due and 89 is not. The note with four attempts stays even
    // at 3600, so its age no longer matters.
    const PendingVoiceItem due1 = app.failedNote(1, 10, u"eins"_qs);
    const PendingVoiceItem early1 = app.failedNote(1, 9, u"zwei"_qs);
    const PendingVoiceItem due3 = app.failedNote(3, 90, u"drei"_qs);
    const PendingVoiceItem early3 = app.failedNote(3, 89, u"vier"_qs);
    const PendingVoiceItem fourth = app.failedNote(4, 3600, u"fünf"_qs);
    // The retry of this one fails again: one more attempt, still queued.
    const PendingVoiceItem failing = app.failedNote(2, 30, u"sechs"_qs);
    // The reply depends on the text sent: only the note "sechs" is refused as busy, and the other
    // due notes are accepted.
    app.rig.coordinator.http().onHandler(u"POST"_qs, u"/api/talvik/process-content"_qs,
                                         [&](const testing::RecordedRequest &request) {
                                             if (request.body.contains("sechs"))
                                                 return ScriptedReply::json(R"({"detail":"busy"})", 503);
                                             return ScriptedReply::json(R"({"thread_id":"t1","status":"pending"})");
                                         });

    PendingVoiceItemsScreen screen(*app.providers, app.rig.clock);
    screen.resize(720, 900);
    screen.show();
    // The test clock stands still during the wait, so no note becomes due merely because the test
    // takes time.
    ASSERT_TRUE(waitUntil([&] { return screen.autoRetryFinished(); }));

    QStringList left;
    for (const PendingVoiceItem &item : app.queue->items())
        left.append(item.transcript.value_or(QString()));
    // What was accepted has left the queue. The two early notes, the one with four attempts and
    // the one refused again remain, in their old order.
    EXPECT_EQ(left, (QStringList{u"zwei"_qs, u"vier"_qs, u"fünf"_qs, u"sechs"_qs}));
    // The two earlier attempts plus the one just made. It is marked as a passing server error, and
    // the note is kept.
    EXPECT_EQ(app.queue->byId(failing.id)->submitAttempts.size(), 3);
    EXPECT_TRUE(app.queue->byId(failing.id)->submitAttempts.constLast().isTransient5xx());
    Q_UNUSED(due1);
    Q_UNUSED(due3);
    Q_UNUSED(early1);
    Q_UNUSED(early3);
    Q_UNUSED(fourth);
}

// A note goes once, whichever screen sends it: pressed on two screens, the
// one confirmed after the other had sent it sends nothing; and the
// automatic retry takes each note as it stands when its turn comes, so a
// note sent by hand while the retry sent another is not sent again.
TEST(PendingVoiceItemsScreen, ANoteGoesOnceWhicheverScreenSendsIt)
{
    VoiceApp app;
    // Counts afresh on each call how many submissions carry exactly this text, so a note sent
    // twice shows as 2.
    const auto submitted = [&](const QString &text) {
        const QList<Json> &all = app.rig.coordinator.submissions();
        return std::count_if(all.begin(), all.end(),
                             [&](const Json &body) { return body.value("content", "") == text.toStdString(); });
    };
    // Stands in for the confirm dialog: it agrees at once, leaves the text as it is and chooses
    // the coordinator.
    const auto confirmAsTyped = [](QWidget *, QString, bool, QString,
                                   QString text) -> QCoro::Task<std::optional<TranscriptConfirmResult>> {
        co_return TranscriptConfirmResult{text, true};
    };

    // By hand on two screens: the second confirms once the first has sent.
    {
        // An age of 1 is below the wait of 10 after one attempt, so neither screen sends this note
        // by itself and only the sends by hand are counted.
        const PendingVoiceItem note = app.failedNote(1, 1, u"Erster Hinweis"_qs);
        PendingVoiceItemsScreen first(*app.providers, app.rig.clock);
        PendingVoiceItemsScreen second(*app.providers, app.rig.clock);
        ASSERT_TRUE(waitUntil([&] { return first.autoRetryFinished() && second.autoRetryFinished(); }));
        first.setConfirm(confirmAsTyped);
        // Never shown. Its clicked signal serves as the moment at which the user confirms on the
        // second screen.
        QPushButton confirmed;
        second.setConfirm([&](QWidget *, QString, bool, QString,
                              QString text) -> QCoro::Task<std::optional<TranscriptConfirmResult>> {
            co_await qCoro(&confirmed, &QPushButton::clicked);
            co_return TranscriptConfirmResult{text, true};
        });
        bool secondDone = false;
        // The lambda is kept in a named variable because its coroutine reaches the captures
        // through it. A temporary one would be gone before the coroutine resumes.
        auto later = [&]() -> QCoro::Task<void> {
            co_await second.retrySubmit(note.id);
            secondDone = true;
        };
        // The second screen runs up to its open confirmation and waits there. The first then sends
        // the note completely, so the second one goes on with a note that no longer exists.
        halvo_log::runDetached(later());
        runTask(first.retrySubmit(note.id));
        ASSERT_EQ(submitted(u"Erster Hinweis"_qs), 1);
        confirmed.click();
        ASSERT_TRUE(waitUntil([&] { return secondDone; }));
        EXPECT_EQ(submitted(u"Erster Hinweis"_qs), 1) << "sent again from the second screen";
        // A note that was sent is gone from the queue, which is how the second screen can tell
        // that nothing is left to send.
        EXPECT_FALSE(app.queue->byId(note.id));
    }

    // The automatic retry sends one note while another is sent by hand.
    const PendingVoiceItem one = app.failedNote(1, 20, u"Zweiter Hinweis"_qs);
    const PendingVoiceItem other = app.failedNote(1, 20, u"Dritter Hinweis"_qs);
    testing::FakeHttpService &coordinator = app.rig.coordinator.http();
    // Holds the request for the first note open, which stops the automatic retry in the middle of
    // its round.
    coordinator.holdWhere(
        [](const testing::RecordedRequest &request) { return request.body.contains("Zweiter Hinweis"); });
    PendingVoiceItemsScreen opened(*app.providers, app.rig.clock);
    // A held request proves that the retry is under way. Only now does sending the other note by
    // hand fall between its two steps.
    ASSERT_TRUE(waitUntil([&] { return !coordinator.held().isEmpty(); })) << "the automatic retry sent nothing";
    opened.setConfirm(confirmAsTyped);
    runTask(opened.retrySubmit(other.id));
    ASSERT_EQ(submitted(u"Dritter Hinweis"_qs), 1);
    // The retry now goes on to the other note. It has to look it up again, since a list taken at
    // the start would still contain it.
    coordinator.release();
    ASSERT_TRUE(waitUntil([&] { return opened.autoRetryFinished(); }));
    EXPECT_EQ(submitted(u"Dritter Hinweis"_qs), 1) << "the automatic retry sent a note sent by hand meanwhile";
    EXPECT_LE(submitted(u"Zweiter Hinweis"_qs), 1);
    Q_UNUSED(one);
}

// Takes pictures of the empty screen and of one with three kinds of note, then checks which
// buttons a note without a transcript offers.
TEST(PendingVoiceItemsScreen, CardsOfEveryStateForReview)
{
    halvo_pluggable_ui::applyTheme(*qApp, halvo_pluggable_ui::preferredThemeMode());
    VoiceApp app;
    {
        PendingVoiceItemsScreen empty(*app.providers, app.rig.clock);
        empty.resize(720, 480);
        empty.show();
        ASSERT_TRUE(waitUntil([&] { return empty.autoRetryFinished(); }));
        EXPECT_TRUE(empty.grab().save(screenshotPath(u"pending-voice-empty.png"_qs)));
    }
    // This note has audio but no transcript, because its transcription failed. It is queued first
    // and so gets the first card.
    runTask(app.queue->enqueue(app.failure(5, u"Transcription stage: speech-to-text request failed"_qs),
                               QByteArray(1023, 'a'), 3400, Json::object()));
    // Gives the next note a time of its own. On the test clock all of them would otherwise be
    // queued at the same moment.
    app.rig.clock.advanceMsecs(1000);
    PendingVoiceItem transcribed = runTask(app.queue->enqueue(app.failure(5), QByteArray(1024 * 300, 'b'), 61000,
                                                              Json::object()));
    // Each of the 80 letters becomes the five characters "Wort ", giving a transcript of 400
    // characters that shows how a card handles long text.
    runTask(app.queue->update(transcribed.copyWith(PendingVoiceState::pendingSubmit, QString(80, u'w').replace(u'w', u"Wort "_qs),
                                                   app.rig.clock.now())));
    app.rig.clock.advanceMsecs(1000);
    // With four failed attempts the note is beyond the automatic retry, so it is still there when
    // the picture is taken.
    app.failedNote(4, 5, u"Bitte den Build auf parvel neu starten und danach die Tests laufen lassen."_qs);

    PendingVoiceItemsScreen screen(*app.providers, app.rig.clock);
    screen.resize(720, 640);
    screen.show();
    ASSERT_TRUE(waitUntil([&] { return screen.autoRetryFinished(); }));
    ASSERT_TRUE(testing::drainEvents());
    EXPECT_TRUE(screen.grab().save(screenshotPath(u"pending-voice-items.png"_qs)));

    // The first card offers transcription, the others sending and copying.
    QWidget *first = screen.findChild<QWidget *>(u"voiceItem_"_qs + app.queue->items()[0].id);
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->findChild<QPushButton *>(u"transcribe"_qs));
    EXPECT_FALSE(first->findChild<QPushButton *>(u"send"_qs));
    EXPECT_FALSE(first->findChild<QPushButton *>(u"copy"_qs));

    // The unit changes at multiples of 1024: 1023 is still written in bytes, 1024 becomes 1.0KB,
    // and 1024 times 1024 becomes 1.0MB.
    for (const auto &[bytes, text] : QList<QPair<qint64, QString>>{
             {1023, u"1023B"_qs}, {1024, u"1.0KB"_qs}, {1048576, u"1.0MB"_qs}})
        EXPECT_EQ(PendingVoiceItemsScreen::formatBytes(bytes), text);
}

// Takes a note without a transcript through both steps by hand. Transcribing only stores the text
// and marks the note ready to send; sending needs a confirmation of its own.
TEST(PendingVoiceItemsScreen, TranscribingAgainAndSendingByHand)
{
    VoiceApp app;
    app.speech.on(u"POST"_qs, u"/v1/listen"_qs, ScriptedReply::json(kAnswer));
    const PendingVoiceItem note = runTask(app.queue->enqueue(app.failure(5), "audio", 1000, Json::object()));
    PendingVoiceItemsScreen screen(*app.providers, app.rig.clock);
    screen.show();
    ASSERT_TRUE(waitUntil([&] { return screen.autoRetryFinished(); }));

    runTask(screen.retryTranscribe(note.id));
    EXPECT_EQ(app.queue->byId(note.id)->transcript, u"Hallo Welt"_qs);
    EXPECT_EQ(app.queue->byId(note.id)->state, PendingVoiceState::pendingSubmit);

    // Cancelled: nothing is sent or recorded. Then sent to the terminal.
    QList<std::optional<TranscriptConfirmResult>> answers{std::nullopt,
                                                          TranscriptConfirmResult{u"Hallo Welt!"_qs, false}};
    QStringList asked;
    // Gives the prepared answers in order, one for each send, so there must be as many answers as
    // calls. What the dialog would have been told is noted down for the check below.
    screen.setConfirm([&](QWidget *, QString agent, bool toCoordinator, QString machine,
                          QString) -> QCoro::Task<std::optional<TranscriptConfirmResult>> {
        asked.append(machine + u"|"_qs + agent + u"|"_qs + (toCoordinator ? u"c"_qs : u"t"_qs));
        co_return answers.takeFirst();
    });
    runTask(screen.retrySubmit(note.id));
    EXPECT_TRUE(app.queue->byId(note.id));
    // Still the single attempt from the failed transcription: cancelling does not count as a try.
    EXPECT_EQ(app.queue->byId(note.id)->submitAttempts.size(), 1);
    // Without a stored terminal target the terminal path fails and is recorded.
    runTask(screen.retrySubmit(note.id));
    // Both questions were asked for the machine talvik with no agent and the terminal preselected,
    // which reads "talvik||t".
    EXPECT_EQ(asked, (QStringList{u"talvik||t"_qs, u"talvik||t"_qs}));
    ASSERT_TRUE(app.queue->byId(note.id));
    EXPECT_EQ(app.queue->byId(note.id)->state, PendingVoiceState::submitFailed);
    EXPECT_EQ(app.queue->byId(note.id)->submitAttempts.constLast().detail, u"No tmux target stored on this item"_qs);
    // The card reads the failure's words; the detail stays in the record.
    const QString shown = u"Letzter Fehler: Für diese Notiz ist kein Ziel gespeichert, an das sie gehen kann."_qs;
    // The newest card (those it replaced go once the event loop deletes them).
    const auto lastError = [&] {
        const QList<QLabel *> shownErrors = screen.findChildren<QLabel *>(u"lastError"_qs);
        return shownErrors.isEmpty() ? QString() : shownErrors.constLast()->toolTip();
    };
    // The card is rebuilt through the event loop, so the new text is waited for. It is compared in
    // the form a tooltip stores it.
    EXPECT_TRUE(waitUntil([&] { return lastError() == halvo_pluggable_ui::plainToolTip(shown); }))
        << lastError().toStdString();
}

// Each unsent text keeps the session it was written in, and sending it again goes to that
// session's target. A failure keeps the text and raises its count.
TEST(PendingTextItemsScreen, ResendGoesToTheSessionsTargetAndAFailureIsCounted)
{
    halvo_pluggable_ui::applyTheme(*qApp, halvo_pluggable_ui::preferredThemeMode());
    VoiceApp app;
    // The second text belongs to a session on parvel, so the coordinator has to know that machine
    // before it is sent.
    app.rig.coordinator.addMachine(u"parvel"_qs);
    auto &texts = app.providers->read(pendingTextSubmitQueueProvider);
    texts.enqueue(u"Bitte den Build prüfen."_qs, std::nullopt, u"submitTranscript returned null"_qs, u"default"_qs);
    texts.enqueue(u"Tests auf parvel laufen lassen und Ergebnis melden."_qs, std::nullopt,
                  u"POST /api/parvel/process-content → 503 (BadResponse): busy"_qs, u"tmux:parvel:build:2"_qs);
    PendingTextItemsScreen screen(*app.providers);
    screen.resize(720, 520);
    screen.show();
    ASSERT_TRUE(testing::drainEvents());
    EXPECT_TRUE(screen.grab().save(screenshotPath(u"pending-texts.png"_qs)));

    // Only the next submission is refused, so the same text goes through when it is sent again
    // below.
    app.rig.coordinator.refuseSubmissions(1, 503);
    // The id is kept, not the position, because positions change as soon as a text has been sent.
    const QString second = texts.items()[1].id;
    runTask(screen.resend(second));
    ASSERT_EQ(texts.items().size(), 2);
    EXPECT_EQ(texts.items()[1].retries, 1);
    // The card tells in words what failed; the log keeps the answer's detail.
    EXPECT_EQ(texts.items()[1].lastError, u"Die Nachricht ist nicht angekommen. Der Dienst ist gerade nicht erreichbar."_qs);
    EXPECT_EQ(halvo_pluggable_ui::MessageBar::current(&screen)->text(), u"Senden fehlgeschlagen — erneut versuchen"_qs);

    runTask(screen.resend(second));
    runTask(screen.resend(texts.items()[0].id));
    // The refused try is not among the submissions. The text for parvel was sent first and went to
    // build:2, while the default session's text went to coordination:main.
    ASSERT_EQ(app.rig.coordinator.submissions().size(), 2);
    EXPECT_EQ(app.rig.coordinator.submissions()[0]["target"], "build:2");
    EXPECT_EQ(app.rig.coordinator.submissions()[1]["target"], "coordination:main");
    EXPECT_TRUE(texts.items().isEmpty());
    EXPECT_TRUE(screen.findChild<QWidget *>(u"emptyState"_qs)->isVisible());
    ASSERT_TRUE(testing::drainEvents());
    EXPECT_TRUE(screen.grab().save(screenshotPath(u"pending-texts-empty.png"_qs)));
}

// Checks how a file name is taken from a link, then saves a file that is no picture and tries to
// save one that is empty.
TEST(MediaPreview, FileNamesAndSavingWhatTheLinkHolds)
{
    // The name is the last part of the path with its percent signs decoded, so "Bericht%20Q3.pdf"
    // becomes "Bericht Q3.pdf". A path ending in a slash and a link that cannot be parsed both
    // give "datei".
    const QList<QPair<QString, QString>> names{
        {u"https://fleet.example/files/Bericht%20Q3.pdf"_qs, u"Bericht Q3.pdf"_qs},
        {u"https://fleet.example/api/exchange/file"_qs, u"file"_qs},
        {u"https://fleet.example/dir/"_qs, u"datei"_qs},
        {u"http://[::1"_qs, u"datei"_qs},
    };
    for (const auto &[url, name] : names)
        EXPECT_EQ(MediaPreview::fileNameOf(url), name) << url.toStdString();
    // A name without a suffix is given .jpg for saving, and a name that has one stays as it is.
    EXPECT_EQ(MediaPreview::saveNameOf(u"file"_qs), u"file.jpg"_qs);
    EXPECT_EQ(MediaPreview::saveNameOf(u"a.pdf"_qs), u"a.pdf"_qs);

    FakeHttpService fleet;
    fleet.on(u"GET"_qs, u"/files/report.pdf"_qs, ScriptedReply::text("%PDF-1.4 body"));
    fleet.on(u"GET"_qs, u"/files/empty.png"_qs, ScriptedReply::text(""));
    QNetworkAccessManager nam;
    // The headers come from a function, and the check on the last request below shows that they
    // also go out when a file is saved.
    halvo_pluggable_ui::ChatImageLoader loader(nam, fleet.baseUrl(), [] {
        return halvo_pluggable_ui::ImageHeaders{{u"Authorization"_qs, u"Bearer fleet-key"_qs}};
    });
    platform::FakePlatform fake;
    QTemporaryDir out;
    // The path the fake save dialog answers with. There is just one, as only the first preview may
    // open a dialog.
    fake.fileDialogs->saveResults.append(out.filePath(u"saved.pdf"_qs));
    QWidget window;
    window.show();

    MediaPreview pdf(fleet.baseUrl().toString() + u"/files/report.pdf"_qs, &loader, fake.fileDialogs, &window);
    pdf.page()->show();
    // A PDF cannot be shown as a picture, so the preview changes to its fallback page once the
    // load has ended.
    ASSERT_TRUE(waitUntil([&] { return pdf.showsFallback(); }));
    pdf.page()->resize(720, 480);
    ASSERT_TRUE(testing::drainEvents());
    EXPECT_TRUE(pdf.page()->grab().save(screenshotPath(u"media-preview-file.png"_qs)));
    runTask(pdf.save());
    ASSERT_EQ(fake.fileDialogs->saveRequests.size(), 1);
    EXPECT_EQ(fake.fileDialogs->saveRequests[0].suggestedName, u"report.pdf"_qs);
    QFile saved(out.filePath(u"saved.pdf"_qs));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), "%PDF-1.4 body");
    EXPECT_EQ(fleet.lastRequest()->header("Authorization"), "Bearer fleet-key");
    pdf.page()->close();

    MediaPreview empty(fleet.baseUrl().toString() + u"/files/empty.png"_qs, &loader, fake.fileDialogs, &window);
    empty.page()->show();
    // Starts as true, so the check below also fails if the signal does not come at all.
    bool ok = true;
    QObject::connect(&empty, &MediaPreview::saveFinished, [&](bool result) { ok = result; });
    runTask(empty.save());
    EXPECT_FALSE(ok);
    EXPECT_EQ(fake.fileDialogs->saveRequests.size(), 1); // no dialog for an empty body
    ASSERT_TRUE(halvo_pluggable_ui::MessageBar::current(empty.page()));
    EXPECT_EQ(halvo_pluggable_ui::MessageBar::current(empty.page())->text(), u"Speichern fehlgeschlagen."_qs);
}

// The send button names where the text will go and follows the checkbox. The text is trimmed, and
// if nothing is left the dialog closes without a result.
TEST(TranscriptConfirmDialog, TheMainButtonFollowsTheChoiceAndBlankTextGivesNothing)
{
    struct Case
    {
        QString typed;
        bool coordinator;
        std::optional<QString> confirmed;
    };
    // The outer blanks are gone from the first result, and the third text consists of blanks
    // alone, so no result is expected for it.
    const QList<Case> cases{
        {u"  Build starten  "_qs, false, u"Build starten"_qs},
        {u"Build starten"_qs, true, u"Build starten"_qs},
        {u"   "_qs, true, std::nullopt},
    };
    for (const Case &c : cases) {
        // Opened with the coordinator not chosen, so the button starts with the terminal wording
        // before the box is touched.
        TranscriptConfirmDialog dialog(u"talvik"_qs, QString(), false, u"vorher"_qs);
        dialog.show();
        EXPECT_EQ(dialog.sendButton()->text(), u"An tmux senden"_qs);
        dialog.textField()->setPlainText(c.typed);
        dialog.coordinatorBox()->setChecked(c.coordinator);
        EXPECT_EQ(dialog.sendButton()->text(), c.coordinator ? u"An Coordinator"_qs : u"An tmux senden"_qs);
        dialog.sendButton()->click();
        EXPECT_FALSE(dialog.isVisible());
        // Stops here when the two differ, because the next lines read the result and may do so
        // only if there is one.
        ASSERT_EQ(dialog.confirmed().has_value(), c.confirmed.has_value()) << c.typed.toStdString();
        if (c.confirmed) {
            EXPECT_EQ(dialog.confirmed()->text, *c.confirmed);
            EXPECT_EQ(dialog.confirmed()->toCoordinator, c.coordinator);
        }
    }
}

// A text is replaced only when it is saved, is not blank and differs from the stored one. In the
// other cases the old text stays.
TEST(PendingTextItemsScreen, EditingStoresOnlyAChangedTextWithoutOuterBlanks)
{
    VoiceApp app;
    auto &texts = app.providers->read(pendingTextSubmitQueueProvider);
    texts.enqueue(u"alt"_qs, std::nullopt, u"x"_qs, u"default"_qs);
    PendingTextItemsScreen screen(*app.providers);
    screen.show();
    struct Case
    {
        QString typed;
        bool save;
        QString stored;
    };
    // All four cases edit the same item, so their order matters: cancelling, blanks and an
    // unchanged text must leave "alt" in place for the next round, and the case that really
    // changes it comes last.
    for (const Case &c : {Case{u"  neu  "_qs, false, u"alt"_qs}, Case{u"   "_qs, true, u"alt"_qs},
                          Case{u"alt"_qs, true, u"alt"_qs}, Case{u"  neu  "_qs, true, u"neu"_qs}}) {
        bool done = false;
        auto run = [&]() -> QCoro::Task<void> {
            co_await screen.edit(texts.items()[0].id);
            done = true;
        };
        // Editing waits for the dialog to close, so it runs beside the test, which fills in the
        // dialog and presses the button.
        halvo_log::runDetached(run());
        QDialog *dialog = nullptr;
        // The dialog of the round before may still exist until the event loop deletes it, so only
        // a visible one is accepted.
        ASSERT_TRUE(waitUntil([&] {
            dialog = screen.window()->findChild<QDialog *>(u"editPendingText"_qs);
            return dialog && dialog->isVisible();
        }));
        dialog->findChild<QPlainTextEdit *>(u"editField"_qs)->setPlainText(c.typed);
        dialog->findChild<QPushButton *>(c.save ? u"saveButton"_qs : u"cancelButton"_qs)->click();
        // The edit has to end before this round does, because its coroutine refers to the local
        // variables done and run.
        ASSERT_TRUE(waitUntil([&] { return done; }));
        EXPECT_EQ(texts.items()[0].content, c.stored) << c.typed.toStdString();
    }
}

// The rows depend on what the host provides, and choosing one passes its route to the host's
// navigate function. The ids are not the routes: "requests" leads to the attention inbox and
// "agents" to the machines.
TEST(KavraMenuButton, RowsLeadToTheirRoutes)
{
    QStringList visited;
    VoiceComposerHost host;
    host.navigate = [&](QString route) { visited.append(route); };
    KavraMenuButton withoutDriving(host);
    EXPECT_EQ(withoutDriving.rowIds(),
              (QStringList{u"agent-vault"_qs, u"requests"_qs, u"agents"_qs, u"previews"_qs, u"vaults"_qs}));
    EXPECT_EQ(withoutDriving.toolTip(), u"Menü"_qs);
    for (const QString &id : withoutDriving.rowIds())
        withoutDriving.choose(id);
    EXPECT_EQ(visited, (QStringList{u"/pwd-agent-vault"_qs, u"/attention-inbox"_qs, u"/kavra-machines"_qs,
                                    u"/previews"_qs, u"/pwd-vaults"_qs}));

    int driving = 0;
    // With this function set, the menu built next gets one more row at its end. That row calls the
    // function.
    host.openDrivingMode = [&] { ++driving; };
    KavraMenuButton full(host);
    EXPECT_EQ(full.rowIds().constLast(), u"driving"_qs);
    full.choose(u"driving"_qs);
    EXPECT_EQ(driving, 1);
}

} // namespace
