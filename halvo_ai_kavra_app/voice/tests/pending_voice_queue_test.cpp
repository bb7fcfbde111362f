/*
 * Checks how unsent voice notes are kept on disk, when a failed send is retried, and how notes and
 * history are split between users. The queue tests share a fixture with a temporary folder and a
 * clock that stands still, so ids and times are known in advance. Coroutine calls go through
 * runTask, which finishes them before the next assertion. What has to survive a restart is checked
 * by building a second object over the same folder or settings file. A service over existing files
 * needs ensureReady before its items are read.
 */
#include "halvo_ai_kavra_app/voice/services/pending_voice_queue_service.h"
#include "halvo_ai_kavra_app/voice/services/pending_voice_sender.h"
#include "halvo_ai_kavra_app/voice/state/voice_providers.h"
#include "halvo_ai_kavra_app/voice/state/earlier_machine_data.h"
#include "halvo_ai_kavra_app/coordinator/services/transcript_history_service.h"
#include "platform/linux/settings_preferences.h"
#include "halvo_base/time/clock.h"
#include "halvo_base/time/timestamps.h"
#include "testing/run_task.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <limits>

#include <gtest/gtest.h>

using namespace halvo_ai_kavra_app;
using halvo_base::Json;
using testing::runTask;

namespace {

// 1'700'000'000'000 ms is 2023-11-14T22:13:20Z. The tests below compare it both as a note id and
// as the written time of an attempt, so a new value has to be changed in both places.
const QDateTime kT0 = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000, Qt::UTC);

// With no status given, the error text alone is left to tell whether a failure was transient,
// which is what the retry cases rely on.
SubmitAttempt attempt(const QString &error, std::optional<int> status = std::nullopt, QDateTime at = kT0)
{
    return SubmitAttempt{at, error, u"Exception"_qs, status};
}

// A file that cannot be opened reads as empty bytes, so a comparison with expected content fails
// instead of ending the test run.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Returns nothing because ASSERT_TRUE needs a void function. A failed open leaves this helper
// early, but the calling test goes on.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// The order of the members matters: folder is derived from root, and queue is built from folder
// and clock. Destruction runs the other way, so the temporary folder is removed after the queue is
// gone. The queue's own folder is not created here.
struct QueueTest : ::testing::Test
{
    QTemporaryDir root;
    QString folder = root.filePath(u"voice_queue"_qs);
    halvo_base::ManualClock clock{kT0};
    PendingVoiceQueueService queue{folder, clock};
};

TEST_F(QueueTest, NotesOfOneMillisecondKeepTheirOwnFilesAndRecordsKeepTheirKeyOrder)
{
    const PendingVoiceItem first = runTask(queue.enqueue(attempt(u"Transcription stage: boom"_qs), "one", 1500,
                                                         Json{{"route", "/chat"}}));
    const PendingVoiceItem second =
        runTask(queue.enqueue(attempt(u"Transcription stage: again"_qs), "two", 2500, Json::object(),
                              PendingVoiceTargets{u"talvik"_qs, u"coordination:main"_qs, u"coordination:main"_qs,
                                                  u"coordinator"_qs}));

    // The clock did not move between the two calls, so both notes ask for the same id. The second
    // takes the next number, ...001, and neither overwrites the other's audio.
    EXPECT_EQ(first.id, u"1700000000000"_qs);
    EXPECT_EQ(second.id, u"1700000000001"_qs);
    EXPECT_EQ(readAll(folder + u"/1700000000000.m4a"_qs), "one");
    EXPECT_EQ(readAll(folder + u"/1700000000001.m4a"_qs), "two");

    // Reading the keys back in order works because Json keeps the order of the text. A type that
    // sorts its keys would list audio_bytes first.
    const Json record = Json::parse(readAll(folder + u"/1700000000001.json"_qs).toStdString());
    std::vector<std::string> keys;
    for (const auto &entry : record.items())
        keys.push_back(entry.key());
    // This note was queued with targets, so its record ends in the three target fields and the
    // route.
    const std::vector<std::string> expected{"id", "captured_at", "audio_path", "audio_bytes", "recorded_duration_ms",
                                            "transcript", "transcribed_at", "submit_attempts", "state",
                                            "ui_context_snapshot", "target_machine", "target_agent",
                                            "target_tmux_send_target", "route"};
    EXPECT_EQ(keys, expected);
    // The note failed in the transcription stage and has no text yet. The record says so in its
    // state and writes the transcript as null instead of leaving the key out.
    EXPECT_EQ(record["state"], "pendingTranscription");
    EXPECT_TRUE(record["transcript"].is_null());
    EXPECT_EQ(record["route"], "coordinator");
    EXPECT_EQ(record["submit_attempts"][0]["at"], "2023-11-14T22:13:20.000Z");

    // A second service over the same folder reads both back.
    PendingVoiceQueueService again(folder, clock);
    // The new service has to load the folder before its list can be compared. Whole items are
    // compared, so what was queued has to come back equal after the trip through JSON.
    runTask(again.ensureReady());
    ASSERT_EQ(again.items().size(), 2);
    EXPECT_EQ(again.items()[0], first);
    EXPECT_EQ(again.items()[1], second);
}

TEST_F(QueueTest, ReloadReadsRecordsLenientlyAndSkipsBrokenOnes)
{
    // QFile does not create missing folders, and nothing has been queued yet that could have made
    // this one.
    ASSERT_TRUE(QDir().mkpath(folder));
    // The record is off on purpose: a fractional size, a state name that does not exist, and no
    // attempts or context snapshot. It should still load.
    auto record = [&](const QString &id, const QString &captured) {
        return Json{{"id", id.toStdString()},
                    {"captured_at", captured.toStdString()},
                    {"audio_path", (folder + u"/"_qs + id + u".m4a"_qs).toStdString()},
                    {"audio_bytes", 3.9},
                    {"recorded_duration_ms", 1200},
                    {"state", "queued"}};
    };
    // Newest file name first: the list still comes oldest first.
    writeFile(folder + u"/b.json"_qs, record(u"b"_qs, u"2024-01-01T10:00:00.000Z"_qs).dump().c_str());
    // A missing state makes a record unreadable, while the unknown state of the others is
    // tolerated. With d.json, which is no JSON, two of the four records are skipped.
    Json withoutState = record(u"c"_qs, u"2024-01-01T09:00:00Z"_qs);
    withoutState.erase("state");
    writeFile(folder + u"/c.json"_qs, withoutState.dump().c_str());
    writeFile(folder + u"/d.json"_qs, "{not json");
    writeFile(folder + u"/a.json"_qs, record(u"a"_qs, u"2024-01-01T08:00:00Z"_qs).dump().c_str());
    writeFile(folder + u"/a.m4a"_qs, "AAA");
    writeFile(folder + u"/orphan.m4a"_qs, "lost");

    runTask(queue.ensureReady());
    ASSERT_EQ(queue.items().size(), 2);
    // Taken by reference, so its checks have to come before the removals further down change the
    // list.
    const PendingVoiceItem &a = queue.items()[0];
    EXPECT_EQ(a.id, u"a"_qs);
    // The order follows the capture time: a is from 08:00 and b from 10:00, although b was written
    // first.
    EXPECT_EQ(queue.items()[1].id, u"b"_qs);
    EXPECT_EQ(a.state, PendingVoiceState::pendingSubmit); // "queued" names no state
    // 3.9 is cut to 3, not rounded to 4.
    EXPECT_EQ(a.audioBytes, 3);
    // The two keys missing from the record read as an empty list and an empty object, so they are
    // no reason to skip it.
    EXPECT_TRUE(a.submitAttempts.isEmpty());
    EXPECT_EQ(a.uiContextSnapshot, Json::object());
    EXPECT_EQ(runTask(queue.readAudio(u"a"_qs)), std::optional<QByteArray>("AAA"));
    EXPECT_EQ(runTask(queue.readAudio(u"b"_qs)), std::nullopt); // its audio is gone, the note stays

    // Removing an unlisted id deletes its record only; audio without a record stays.
    runTask(queue.remove(u"c"_qs));
    // c was skipped on loading and is not in the list, yet its file can still be removed by its
    // id.
    EXPECT_FALSE(QFile::exists(folder + u"/c.json"_qs));
    EXPECT_TRUE(QFile::exists(folder + u"/orphan.m4a"_qs));
    runTask(queue.remove(u"a"_qs));
    // A listed note takes its audio along when it is removed. b is the one that stays.
    EXPECT_FALSE(QFile::exists(folder + u"/a.m4a"_qs));
    EXPECT_EQ(queue.items().size(), 1);
}

TEST_F(QueueTest, RecordAttemptMarksTheSendFailedAndAnUnusableFolderRefusesNotes)
{
    const PendingVoiceItem item = runTask(queue.enqueue(attempt(u"first"_qs), "x", 10, Json::object()));
    runTask(queue.recordAttempt(item.id, attempt(u"second"_qs, 502)));
    // An attempt for an unknown id is dropped without an error and adds no note.
    runTask(queue.recordAttempt(u"unknown"_qs, attempt(u"ignored"_qs)));
    ASSERT_EQ(queue.items().size(), 1);
    EXPECT_EQ(queue.items()[0].state, PendingVoiceState::submitFailed);
    ASSERT_EQ(queue.items()[0].submitAttempts.size(), 2);
    EXPECT_EQ(queue.items()[0].submitAttempts[1].statusCode, 502);

    // A plain file stands where a parent folder would be needed, so the queue folder cannot be
    // created. Unlike withdrawn permissions, this also holds when the tests run as root.
    writeFile(root.filePath(u"plain-file"_qs), "x");
    PendingVoiceQueueService broken(root.filePath(u"plain-file/voice_queue"_qs), clock);
    EXPECT_THROW(runTask(broken.enqueue(attempt(u"e"_qs), "x", 1, Json::object())), PendingVoiceQueueError);
    // A refused note must not stay in the list, or it would look kept although nothing is on disk.
    EXPECT_TRUE(broken.items().isEmpty());
}

TEST(SubmitAttemptTest, TransientServerErrors)
{
    struct Case
    {
        std::optional<int> status;
        QString text;
        bool transient;
    };
    // A known status decides alone: 499 is not transient even though the text says 503. Without a
    // status the text is searched, and the form counts: "x 503" is taken as a status, "failed
    // (503)" is not. The wording "status code of" matches in capitals too.
    const QList<Case> cases{
        {500, u"x"_qs, true},
        {599, u"x"_qs, true},
        {499, u"x 503"_qs, false},
        {600, u"x"_qs, false},
        {std::nullopt, u"x 503"_qs, true},
        {std::nullopt, u"failed (503)"_qs, false},
        {std::nullopt, u"Transcription stage: timeout"_qs, false},
        {std::nullopt, u"Server answered with STATUS CODE OF 502"_qs, true},
        {std::nullopt, u"POST /api/talvik/process-content → 504 (BadResponse): busy"_qs, true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(attempt(c.text, c.status).isTransient5xx(), c.transient) << c.text.toStdString();
}

TEST(AutoRetryTest, WaitsGrowWithTheAttemptsAndStopAfterThree)
{
    const QDateTime now = kT0;
    // The attempts of one note share a single time, so secondsAgo is also the age of the latest
    // one.
    auto item = [&](int attempts, qint64 secondsAgo, QString error = u"x 503"_qs, QString transcript = u"hi"_qs) {
        PendingVoiceItem note;
        note.state = PendingVoiceState::submitFailed;
        note.transcript = transcript;
        for (int i = 0; i < attempts; ++i)
            note.submitAttempts.append(attempt(error, std::nullopt, now.addSecs(-secondsAgo)));
        return note;
    };
    struct Case
    {
        PendingVoiceItem note;
        bool retried;
        const char *why;
    };
    // One attempt 60 s ago with a transient error and a transcript would qualify, so the state
    // alone is what refuses this note.
    PendingVoiceItem pending = item(1, 60);
    pending.state = PendingVoiceState::pendingSubmit;
    // The waits are 10, 30 and 90 s after one, two and three attempts, and the exact second
    // already counts: 9 s is too early, 10 s is enough. After a fourth attempt even an hour
    // changes nothing. The last three cases are past their 10 s wait, so their refusal has to come
    // from the reason named.
    const QList<Case> cases{
        {item(1, 9), false, "1 attempt, 9 s"},
        {item(1, 10), true, "1 attempt, 10 s"},
        {item(2, 29), false, "2 attempts, 29 s"},
        {item(2, 30), true, "2 attempts, 30 s"},
        {item(3, 89), false, "3 attempts, 89 s"},
        {item(3, 90), true, "3 attempts, 90 s"},
        {item(4, 3600), false, "4 attempts"},
        {item(1, 60, u"Transcription stage: no network"_qs), false, "not transient"},
        {item(1, 60, u"x 503"_qs, u"   "_qs), false, "blank transcript"},
        {pending, false, "not failed"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(qualifiesForAutoRetry(c.note, now), c.retried) << c.why;
}

} // namespace

// Numbers outside what the record holds read as missing (the record is then
// skipped), never as a wrapped or undefined value.
TEST(PendingVoiceItemTest, DurationsAndSizesOutOfRangeReadAsMissing)
{
    // Fractions are cut toward zero, so -5.7 gives -5. 8e19 lies above the largest qint64, about
    // 9.2e18, and the largest uint64 would turn into -1 if it were simply cast. Digits in a string
    // are not converted.
    struct Case
    {
        Json duration;
        std::optional<qint64> read;
    } cases[] = {
        {1200, 1200},
        {1.9e3, 1900},
        {-5.7, -5},
        {8e19, std::nullopt},
        {-1e300, std::nullopt},
        {std::numeric_limits<std::uint64_t>::max(), std::nullopt},
        {"1200", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.duration.dump());
        // The same value goes in as size and as duration, so one case covers both fields. The
        // other fields are valid and cannot be the reason for a skipped record.
        const Json record{{"id", "n1"},          {"captured_at", "2024-01-01T08:00:00Z"},
                          {"audio_path", "/x"},  {"audio_bytes", c.duration},
                          {"state", "pendingSubmit"}, {"recorded_duration_ms", c.duration}};
        const std::optional<PendingVoiceItem> item = PendingVoiceItem::fromJson(record);
        ASSERT_EQ(item.has_value(), c.read.has_value());
        if (item) {
            EXPECT_EQ(item->recordedDurationMs, *c.read);
            EXPECT_EQ(item->audioBytes, *c.read);
        }
    }
}

// A user's voice notes and recordings are theirs: each user has folders of
// their own in the data folder, named by no part of the id.
TEST(VoiceConfig, EachUserKeepsNotesOfTheirOwn)
{
    QTemporaryDir data;
    ASSERT_TRUE(data.isValid());
    // The temporary folder may lie behind a symbolic link. The prefix check below compares text,
    // so it starts from the resolved path.
    const QString root = QDir(data.path()).canonicalPath();
    const VoiceConfig ana = VoiceConfig::defaults(root, u"ana"_qs);
    const VoiceConfig ben = VoiceConfig::defaults(root, u"ben"_qs);
    // An id that would climb out of the data folder if it were used as a folder name.
    const VoiceConfig climber = VoiceConfig::defaults(root, u"../../../etc"_qs);
    EXPECT_NE(ana.queueDirectory, ben.queueDirectory);
    EXPECT_NE(ana.recordingsDirectory, ben.recordingsDirectory);
    for (const VoiceConfig &each : {ana, ben, climber}) {
        for (const QString &folder : {each.queueDirectory, each.recordingsDirectory}) {
            // cleanPath resolves ".." first. Without it, a path such as root/users/../../etc would
            // still pass the prefix check.
            EXPECT_TRUE(QDir::cleanPath(folder).startsWith(root + u"/users/"_qs)) << folder.toStdString();
            EXPECT_FALSE(folder.contains(u"ana"_qs) || folder.contains(u"etc"_qs)) << folder.toStdString();
        }
    }
}

// What an earlier version kept for the whole machine (notes, recordings, the
// history of what was sent) goes to nobody unasked: counted for the offer,
// taken into the user's own after what the user has, or set aside where
// nobody sees it; in the settings file as it is, across a restart.
TEST(EarlierMachineData, IsTakenAfterTheUsersOwnOrSetAsideAndNeverLost)
{
    using halvo_ai_kavra_app::EarlierMachineData;
    using halvo_ai_kavra_app::TranscriptEntry;
    using halvo_ai_kavra_app::TranscriptHistoryService;
    // The entries share one time, so the order checked later comes from the order of recording and
    // not from their times.
    const auto sent = [](const QString &id) {
        TranscriptEntry entry;
        entry.id = id;
        entry.at = QDateTime(QDate(2024, 5, 1), QTime(10, 0));
        entry.text = u"text"_qs;
        return entry;
    };
    // True only when the file was opened and its four bytes were written, so a broken setup stops
    // the test before anything is counted.
    const auto keep = [](const QString &folder, const QString &name) {
        QDir().mkpath(folder);
        QFile file(QDir(folder).filePath(name));
        return file.open(QIODevice::WriteOnly) && file.write("kept") == 4;
    };
    const auto ids = [](const QList<TranscriptEntry> &entries) {
        QStringList shown;
        for (const TranscriptEntry &entry : entries)
            shown.append(entry.id);
        return shown;
    };
    // Both answers run from the same start, each in a data folder and settings file of its own.
    for (const bool taken : {true, false}) {
        SCOPED_TRACE(taken ? "taken" : "set aside");
        QTemporaryDir data;
        ASSERT_TRUE(data.isValid());
        const QString root = QDir(data.path()).canonicalPath();
        const QString file = QDir(root).filePath(u"prefs.ini"_qs);
        auto preferences = std::make_shared<platform::SettingsPreferences>(file);
        // Without a user the defaults name the folders of the whole machine, which hold the
        // earlier data.
        const VoiceConfig machine = VoiceConfig::defaults(root);
        ASSERT_TRUE(keep(machine.queueDirectory, u"1.json"_qs) && keep(machine.queueDirectory, u"1.m4a"_qs)
                    && keep(machine.queueDirectory, u"2.json"_qs) && keep(machine.recordingsDirectory, u"r.m4a"_qs));
        // A history without a user is the machine's. It lists the newest entry first, so old-1,
        // recorded last, comes before old-2.
        TranscriptHistoryService earlier(preferences);
        earlier.record(sent(u"old-2"_qs));
        earlier.record(sent(u"old-1"_qs));
        earlier.markSummarySpoken(u"thread-old"_qs);
        TranscriptHistoryService(preferences, u"ana"_qs).record(sent(u"anas"_qs));
        TranscriptHistoryService(preferences, u"ana"_qs).markSummarySpoken(u"thread-ana"_qs);

        EarlierMachineData offer(root, preferences);
        const EarlierMachineData::Count count = offer.count();
        // Three files make two notes: 1.json with its audio 1.m4a, and 2.json, which has none.
        EXPECT_EQ(count.notes, 2);
        EXPECT_EQ(count.recordings, 1);
        EXPECT_EQ(count.historyEntries, 2);
        EXPECT_EQ(EarlierMachineData::describe(count), u"2 Sprachnotizen, 1 Aufnahme und 2 Einträge im Verlauf"_qs);
        // Nothing moves before the user answers.
        EXPECT_TRUE(TranscriptHistoryService(preferences, u"bo"_qs).getAll().isEmpty());

        ASSERT_TRUE(taken ? offer.takeInto(u"ana"_qs) : offer.setAside());
        // sync() comes first, so that the new store finds everything in the file whether or not
        // reset() destroys the old one.
        preferences->sync();
        preferences.reset();
        // A restart: a new store over the same file.
        auto again = std::make_shared<platform::SettingsPreferences>(file);
        // After either answer nothing is left to offer, so the user is not asked again after a
        // restart.
        EXPECT_TRUE(EarlierMachineData(root, again).count().isEmpty());
        TranscriptHistoryService ana(again, u"ana"_qs);
        const VoiceConfig own = VoiceConfig::defaults(root, u"ana"_qs);
        const QString aside = QDir(root).filePath(u"earlier_version_set_aside"_qs);
        if (taken) {
            // The user's own entry stays in front, and the taken ones follow in the order they
            // had.
            EXPECT_EQ(ids(ana.getAll()), QStringList({u"anas"_qs, u"old-1"_qs, u"old-2"_qs}));
            // The ids of summaries already spoken are merged, so neither side's are lost.
            EXPECT_EQ(ana.getSpokenSummaryIds(), QSet<QString>({u"thread-ana"_qs, u"thread-old"_qs}));
            for (const QString &name : {u"1.json"_qs, u"1.m4a"_qs, u"2.json"_qs})
                EXPECT_TRUE(QFile::exists(QDir(own.queueDirectory).filePath(name))) << name.toStdString();
            EXPECT_TRUE(QFile::exists(QDir(own.recordingsDirectory).filePath(u"r.m4a"_qs)));
        } else {
            // Setting aside leaves the user's own history as it was.
            EXPECT_EQ(ids(ana.getAll()), QStringList({u"anas"_qs}));
            EXPECT_EQ(ana.getSpokenSummaryIds(), QSet<QString>({u"thread-ana"_qs}));
            EXPECT_TRUE(QFile::exists(QDir(aside).filePath(u"voice_queue/2.json"_qs)));
            EXPECT_TRUE(QFile::exists(QDir(aside).filePath(u"recordings/r.m4a"_qs)));
            // The history that was set aside is still in the settings file, under a key of its
            // own.
            EXPECT_TRUE(again->string(u"earlier_version_set_aside/transcript_history_v1"_qs).contains(u"old-1"_qs));
            EXPECT_FALSE(QFile::exists(QDir(own.queueDirectory).filePath(u"2.json"_qs)));
        }
        // Another user sees none of it, whichever answer ana gave.
        EXPECT_TRUE(TranscriptHistoryService(again, u"bo"_qs).getAll().isEmpty());
    }
}
