/*
 * Runs one dictation at a time from microphone to text. A start opens the recorder on a new file
 * and a ticker reports the elapsed time; the stop ends the recorder, reads the file into memory,
 * deletes it and awaits the speech client. The state gates this path: a start needs idle or error,
 * a stop needs recording. A cancel may come in while a stop is waiting, so the stop holds a ticket
 * from m_runs and leaves the state alone once that ticket is void. After their waits, start and
 * stop also check a QPointer, as the service can be destroyed meanwhile.
 */
#include "halvo_ai_kavra_app/voice/services/chat_voice_service.h"
#include "platform/net/failure_words.h"

#include "halvo_ai_kavra_app/voice/services/speech_to_text_client.h"
#include "halvo_base/time/clock.h"
#include "halvo_log/services/detached_task.h"
#include "halvo_log/services/error_reporter.h"
#include "platform/interfaces/audio_recorder.h"
#include "platform/private_files.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QTimer>
#include <qcoro/qcorotimer.h>

#include <utility>

namespace halvo_ai_kavra_app {

using halvo_base::Json;

namespace {

const QString kVoiceLog = QStringLiteral("kavra_app.chat_voice");

// Puts a coarse kind into the log in place of the path. Only prefixes are compared, so an https
// address also counts as "http", "/tmp/chat-1.m4a" gives "absolute" and an empty path gives
// "other".
QString pathKind(const QString &path)
{
    if (path.startsWith(u"blob:"))
        return u"blob"_qs;
    if (path.startsWith(u"http"))
        return u"http"_qs;
    if (path.startsWith(u'/'))
        return u"absolute"_qs;
    return u"other"_qs;
}

// The hook is started without being awaited, so nobody could receive its exception; it ends here
// as a warning. Audio and name are taken by value because the coroutine can outlive the call that
// started it.
QCoro::Task<void> runHook(ChatVoiceService::CaptureHook hook, QByteArray audio, QString name)
{
    try {
        co_await hook(std::move(audio), std::move(name));
    } catch (const std::exception &error) {
        Json extra = Json::object();
        extra["error"] = error.what();
        halvo_log::ErrorReporter::warn(kVoiceLog, u"capture_hook_failed"_qs, u"onCaptured hook threw"_qs, extra);
    } catch (...) {
        halvo_log::ErrorReporter::warn(kVoiceLog, u"capture_hook_failed"_qs, u"onCaptured hook threw"_qs);
    }
}

} // namespace

QString chatVoiceStateName(ChatVoiceState state)
{
    switch (state) {
    case ChatVoiceState::idle:
        return u"idle"_qs;
    case ChatVoiceState::recording:
        return u"recording"_qs;
    case ChatVoiceState::uploading:
        return u"uploading"_qs;
    case ChatVoiceState::error:
        return u"error"_qs;
    }
    // Reached only by a value outside the enum; the switch has no default, so compilers can warn
    // about a state added without a name.
    return u"idle"_qs;
}

// The clock is kept by reference and must outlive the service.
ChatVoiceService::ChatVoiceService(std::shared_ptr<platform::AudioRecorder> recorder,
                                   std::shared_ptr<SpeechToTextClient> speech, const halvo_base::Clock &clock,
                                   QString tempDirectory, QObject *parent)
    : QObject(parent)
    , m_recorder(std::move(recorder))
    , m_speech(std::move(speech))
    , m_clock(clock)
    , m_tempDirectory(std::move(tempDirectory))
{
}

ChatVoiceService::~ChatVoiceService()
{
    dispose();
}

bool ChatVoiceService::speechToTextConfigured() const
{
    return m_speech && m_speech->isConfigured();
}

// The member changes before the signal, so a slot that reads state() sees the new value. Setting
// the same state again emits nothing.
void ChatVoiceService::setState(ChatVoiceState state)
{
    if (m_state == state)
        return;
    m_state = state;
    emit stateChanged();
}

// Clearing the pointer makes a second call harmless. deleteLater leaves the timer alive until
// control is back in the event loop, in case its own timeout is being handled.
void ChatVoiceService::stopTicker()
{
    if (m_ticker) {
        m_ticker->stop();
        m_ticker->deleteLater();
        m_ticker = nullptr;
    }
}

namespace {

// The folder of recordings in progress: private to the user (0700), made
// when missing; empty when it cannot be made so.
QString privateRecordingFolder(const QString &path)
{
    return platform::makePrivateFolder(path) ? path : QString();
}

// The recorder's stop, waited for at most `limit`; nothing when it did not
// end in time. A failure of the stop reaches the caller.
QCoro::Task<std::optional<std::optional<QString>>> stopWithin(std::shared_ptr<platform::AudioRecorder> recorder,
                                                              std::chrono::milliseconds limit)
{
    // Shared by the waiting side and the detached stop. After a time-out the stop may still be
    // running, so the shared pointer keeps this alive for it, and the QPointer turns null once the
    // timer is deleted.
    struct Outcome
    {
        bool done = false;
        std::optional<QString> path;
        std::exception_ptr failure;
        QPointer<QTimer> wake;
    };
    auto outcome = std::make_shared<Outcome>();
    // Fires at the limit, or at once when the stop ends first.
    auto *wake = new QTimer;
    wake->setSingleShot(true);
    outcome->wake = wake;
    // The lambda captures nothing and takes both pointers as parameters: parameters are copied
    // into the coroutine, while captures would die with the lambda object.
    auto run = [](std::shared_ptr<platform::AudioRecorder> recorder,
                  std::shared_ptr<Outcome> outcome) -> QCoro::Task<void> {
        try {
            outcome->path = co_await recorder->stop();
        } catch (...) {
            outcome->failure = std::current_exception();
        }
        outcome->done = true;
        if (outcome->wake)
            outcome->wake->start(0);
    };
    halvo_log::runDetached(run(recorder, outcome));
    // A stop that ended without suspending has set done already, and then there is nothing to wait
    // for.
    if (!outcome->done) {
        wake->start(limit);
        co_await wake;
    }
    delete wake;
    if (!outcome->done)
        co_return std::nullopt;
    if (outcome->failure)
        std::rethrow_exception(outcome->failure);
    // The two layers tell two cases apart: an outer nullopt means the limit passed, while an inner
    // nullopt means the recorder ended in time but named no file.
    co_return std::optional<std::optional<QString>>(outcome->path);
}

} // namespace

QCoro::Task<void> ChatVoiceService::start()
{
    if (m_state != ChatVoiceState::idle && m_state != ChatVoiceState::error)
        co_return;
    QPointer<ChatVoiceService> self(this);
    // A missing recorder counts as a missing permission, so both end in the error state below.
    const bool permitted = m_recorder && co_await m_recorder->hasPermission();
    if (!self)
        co_return;
    m_microphoneMissing = !permitted;
    if (!permitted) {
        setState(ChatVoiceState::error);
        co_return;
    }
    // Recordings stay in a folder of the user's own until they are read.
    const QString folder = privateRecordingFolder(m_tempDirectory);
    if (folder.isEmpty())
        throw std::runtime_error(("no private folder for recordings at " + m_tempDirectory).toStdString());
    const QString path = QDir(folder).filePath(u"chat-%1.m4a"_qs.arg(m_clock.nowMsecsSinceEpoch()));
    co_await m_recorder->start(platform::AudioRecordingSettings{}, path);
    if (!self)
        co_return;
    // Set only once the recorder runs, so a start that throws leaves path, start time and state as
    // they were.
    m_currentPath = path;
    m_startedAtMs = m_clock.nowMsecsSinceEpoch();
    m_lastBytes.reset();
    m_elapsedMs = 0;
    setState(ChatVoiceState::recording);
    stopTicker();
    m_ticker = new QTimer(this);
    m_ticker->setInterval(200);
    connect(m_ticker, &QTimer::timeout, this, [this] {
        if (!m_startedAtMs)
            return;
        // Taken from the clock and not by counting ticks, so late or skipped ticks add no drift.
        m_elapsedMs = m_clock.nowMsecsSinceEpoch() - *m_startedAtMs;
        emit elapsedChanged();
    });
    m_ticker->start();
}

QCoro::Task<QString> ChatVoiceService::stopAndTranscribe(QString key)
{
    if (m_state != ChatVoiceState::recording) {
        Json extra = Json::object();
        extra["state"] = chatVoiceStateName(m_state).toStdString();
        halvo_log::ErrorReporter::warn(kVoiceLog, u"stop_noop"_qs, u"stopAndTranscribe called while not recording"_qs,
                                       extra);
        co_return QString();
    }
    QPointer<ChatVoiceService> self(this);
    // A cancel meanwhile makes this run no longer ours.
    const halvo_pluggable_ui::LoadTicket run = m_runs.follow(this);
    auto stillOurs = [&] { return bool(run); };
    // Set before the first wait: a second stop arriving meanwhile no longer finds recording and
    // returns "", and a start is refused.
    setState(ChatVoiceState::uploading);
    stopTicker();
    // Measured before waiting for the recorder, so its stopping time is not counted. Started at
    // 1000 and stopped at 4500 gives 3500 ms.
    const qint64 durationMs = m_startedAtMs ? m_clock.nowMsecsSinceEpoch() - *m_startedAtMs : 0;

    const std::optional<std::optional<QString>> stopped = co_await stopWithin(m_recorder, m_stopTimeout);
    if (!self)
        co_return QString();
    m_startedAtMs.reset();
    if (!stopped) {
        // The recorder never said it stopped: let go of it and say so.
        m_recorder->release();
        QFile::remove(m_currentPath);
        if (stillOurs())
            setState(ChatVoiceState::error);
        // Milliseconds become seconds for the user: 5000 reads as 5, 2500 as 2.5. The English text
        // below is the detail beside these words.
        const QString words = u"Die Aufnahme hat nach %1 s nicht geendet und wurde abgebrochen."_qs.arg(
            m_stopTimeout.count() / 1000.0);
        throw platform::WordedError("the recorder did not stop within "
                                        + std::to_string(m_stopTimeout.count()) + " ms",
                                    words);
    }
    const std::optional<QString> path = *stopped;
    Json extra = Json::object();
    extra["duration_ms"] = durationMs;
    if (!path || path->isEmpty()) {
        halvo_log::ErrorReporter::warn(kVoiceLog, u"empty_result_path"_qs,
                                       u"recorder.stop() returned null/empty path"_qs, extra);
        if (stillOurs())
            setState(ChatVoiceState::idle);
        co_return QString();
    }

    try {
        QFile file(*path);
        if (!file.open(QIODevice::ReadOnly))
            throw std::runtime_error(("cannot read the recording: " + file.errorString()).toStdString());
        const QByteArray bytes = file.readAll();
        file.close();
        // Read, the recording lives on in memory only.
        QFile::remove(*path);
        // Kept before the transcription starts, so lastBytes() still has the audio when the
        // request fails.
        m_lastBytes = bytes;
        m_lastDurationMs = durationMs;
        Json captured = extra;
        captured["bytes"] = bytes.size();
        captured["path_kind"] = pathKind(*path).toStdString();
        halvo_log::ErrorReporter::info(kVoiceLog, u"audio_captured"_qs, u"audio captured from recorder"_qs, captured);

        // Started ahead of the transcription, so the hook gets its copy whether or not that
        // succeeds.
        if (m_onCaptured && !bytes.isEmpty())
            runHook(m_onCaptured, bytes, u"voice-%1.m4a"_qs.arg(m_clock.nowMsecsSinceEpoch()));
        if (bytes.isEmpty()) {
            Json empty = extra;
            empty["path_kind"] = pathKind(*path).toStdString();
            halvo_log::ErrorReporter::warn(kVoiceLog, u"empty_audio_bytes"_qs, u"recorder produced zero bytes"_qs,
                                           empty);
            if (stillOurs())
                setState(ChatVoiceState::idle);
            co_return QString();
        }

        const QString transcript = co_await transcribe(bytes, key);
        if (!self)
            co_return transcript;
        Json done = extra;
        done["bytes"] = bytes.size();
        // Trimming only decides which log entry is written; the caller gets the transcript
        // untrimmed.
        if (!transcript.trimmed().isEmpty()) {
            done["transcript_len"] = transcript.size();
            halvo_log::ErrorReporter::info(kVoiceLog, u"transcript_ok"_qs, u"Deepgram returned transcript"_qs, done);
        } else {
            halvo_log::ErrorReporter::warn(kVoiceLog, u"empty_transcript"_qs, u"Deepgram returned empty transcript"_qs,
                                           done);
        }
        // After a cancel during the request the transcript is still returned, but state and
        // elapsed time stay as the cancel, or a newer recording, set them.
        if (stillOurs()) {
            setState(ChatVoiceState::idle);
            m_elapsedMs = 0;
            emit elapsedChanged();
        }
        co_return transcript;
    } catch (...) {
        if (stillOurs())
            setState(ChatVoiceState::error);
        throw;
    }
}

QCoro::Task<void> ChatVoiceService::cancel()
{
    stopTicker();
    // Voids the ticket of a stop under way before the state turns idle; otherwise that stop could
    // later overwrite it. Member changes all come before the wait below, so the screen is idle at
    // once.
    m_runs.cancel();
    m_startedAtMs.reset();
    m_elapsedMs = 0;
    emit elapsedChanged();
    setState(ChatVoiceState::idle);
    QPointer<ChatVoiceService> self(this);
    // Moves the path out of the member, so a recording started during the wait can store its own
    // path without it being deleted here.
    const QString path = std::exchange(m_currentPath, QString());
    try {
        if (m_recorder) {
            // A failing stop is swallowed so that the removal at the end still runs. The
            // recorder's path and the remembered one may be the same file; removing it twice does
            // no harm.
            const std::optional<QString> stopped = co_await m_recorder->stop();
            if (stopped && !stopped->isEmpty())
                QFile::remove(*stopped);
        }
    } catch (...) {
    }
    // A dropped recording leaves no file behind.
    if (!path.isEmpty())
        QFile::remove(path);
}

// Touches no state, so it can also be used for audio that was not recorded here.
QCoro::Task<QString> ChatVoiceService::transcribe(QByteArray audio, QString key) const
{
    if (!m_speech)
        throw SpeechToTextException::notConfigured();
    // Keeps the client alive across the request should the service go.
    std::shared_ptr<SpeechToTextClient> speech = m_speech;
    co_return co_await speech->transcribe(std::move(audio), std::move(key));
}

void ChatVoiceService::dispose()
{
    stopTicker();
    if (m_recorder)
        m_recorder->release();
}

} // namespace halvo_ai_kavra_app
