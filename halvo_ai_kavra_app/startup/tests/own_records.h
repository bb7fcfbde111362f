#pragma once

// What the client keeps of its own from an earlier session, written by the
// client's own stores into its preferences, key store and data folder
// before it starts, for the tests that walk the pages and dialogs that show
// them: a typed message and voice notes waiting to be sent again, a
// recording, and the settings of a user who transcribes through the fleet.

#include "halvo_ai_kavra_app/coordinator/services/pending_text_submit_queue_service.h"
#include "halvo_ai_kavra_app/preferences/services/storage_service.h"
#include "halvo_ai_kavra_app/voice/services/pending_voice_queue_service.h"
#include "halvo_ai_kavra_app/voice/services/recording_service.h"
#include "halvo_ai_kavra_app/voice/state/voice_providers.h"
#include "halvo_base/time/clock.h"
#include "platform/fakes/fake_platform.h"
#include "testing/run_task.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace halvo_ai_kavra_app::tests {

namespace unsent {

inline SubmitAttempt attempt(const QDateTime &at, const char *detail, const QString &words, bool outcomeUnknown)
{
    SubmitAttempt failed;
    failed.at = at.toUTC();
    failed.detail = QString::fromUtf8(detail);
    failed.errorType = u"WordedError"_qs;
    failed.words = words;
    failed.outcomeUnknown = outcomeUnknown;
    return failed;
}

// A transcribed note whose sends failed, oldest first in the queue.
inline void keepVoiceNote(PendingVoiceQueueService &queue, const QDateTime &at, const QString &transcript,
                          PendingVoiceTargets targets, const SubmitAttempt &failed)
{
    const PendingVoiceItem first = testing::runTask(queue.enqueue(
        attempt(at, "Transcription stage: speech-to-text: no answer within 30000 ms",
                u"Der Sprachdienst hat nicht rechtzeitig geantwortet."_qs, false),
        QByteArray(48 * 1024, '\x21'), 14'000, halvo_base::Json::object(), std::move(targets)));
    testing::runTask(queue.update(first.copyWith(PendingVoiceState::pendingSubmit, transcript, at.addSecs(40))));
    testing::runTask(queue.recordAttempt(first.id, failed));
}

} // namespace unsent

// The message to the coordinator whose send failed (in the preferences of
// `userId`), a voice note to the coordinator whose send failed and, after
// it, one sent into a terminal without an answer (in `dataFolder`).
inline void keepUnsentRecords(platform::FakePlatform &platform, const QString &dataFolder, const QString &userId)
{
    const QDateTime yesterday = QDateTime::currentDateTimeUtc().addDays(-1);
    PendingTextSubmitQueueService texts(platform.preferences, [userId] { return userId; },
                                        halvo_base::SystemClock::instance());
    texts.load();
    texts.enqueue(u"Bitte die Freigaben der wartenden Agenten in Niederlassung Nord bis morgen prüfen."_qs,
                  std::nullopt, u"Der Coordinator war nicht erreichbar."_qs, u"tmux:talvik:coordination:main"_qs);

    PendingVoiceQueueService voice(VoiceConfig::defaults(dataFolder, userId).queueDirectory,
                                   halvo_base::SystemClock::instance());
    testing::runTask(voice.ensureReady());
    unsent::keepVoiceNote(voice, yesterday,
                          u"Erinnere mich morgen früh an das Gespräch mit dem Rechenzentrum Nord über die Archivierung."_qs,
                          {u"talvik"_qs, u"coordination:main"_qs, u"coordination:main"_qs,
                           QString::fromLatin1(PendingVoiceItem::kCoordinatorRoute)},
                          unsent::attempt(yesterday.addSecs(41), "POST /api/talvik/threads: connection refused",
                                          u"Der Coordinator war nicht erreichbar."_qs, false));
    unsent::keepVoiceNote(voice, yesterday.addSecs(600), u"git status und dann die Tests noch einmal laufen lassen"_qs,
                          {u"talvik"_qs, u"builder"_qs, u"builder:0"_qs, u"builder:0"_qs},
                          unsent::attempt(yesterday.addSecs(641), "POST /api/talvik/command: no answer within 30000 ms",
                                          u"Keine Antwort vom Terminal — vielleicht ist die Notiz angekommen."_qs,
                                          true));
}

// A voice note recorded on this computer yesterday (in `dataFolder`), and
// the settings of a user who transcribes it through a fleet machine: the
// operator key entered in the settings and Whisper chosen.
inline void keepRecording(platform::FakePlatform &platform, const QString &dataFolder, const QString &userId,
                          const QString &operatorKey)
{
    StorageService settings(platform.preferences, platform.keyStore);
    testing::runTask(settings.init());
    testing::runTask(settings.setApiKey(operatorKey));
    testing::runTask(settings.setTranscriptionEngine(TranscriptionEngine::whisper));
    const QDir folder(VoiceConfig::defaults(dataFolder, userId).recordingsDirectory);
    ASSERT_TRUE(folder.mkpath(u"."_qs));
    QFile audio(folder.filePath(RecordingService::fileNameFor(QDateTime::currentDateTime().addDays(-1))));
    ASSERT_TRUE(audio.open(QIODevice::WriteOnly));
    ASSERT_EQ(audio.write(QByteArray(96 * 1024, '\x21')), 96 * 1024);
}

// All of the above, for the stand-in's demo user.
inline void keepOwnRecords(platform::FakePlatform &platform, const QString &dataFolder, const QString &userId,
                           const QString &operatorKey)
{
    keepUnsentRecords(platform, dataFolder, userId);
    keepRecording(platform, dataFolder, userId, operatorKey);
}

} // namespace halvo_ai_kavra_app::tests
