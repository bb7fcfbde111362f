#pragma once

#include "halvo_base/json/json_reader.h"
#include "platform/net/http.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>

class QTimer;

namespace halvo_base {
class Clock;
}

namespace platform {
class AudioRecorder;
}

namespace halvo_ai_kavra_app {

class SpeechToTextClient;

// One voice note of the recordings folder.
struct RecordingInfo
{
    QString path;
    // A new note: when it was stopped; a loaded one: the file's modification time.
    QDateTime recordedAt;
    // Measured for a new note; zero for a loaded one.
    std::chrono::milliseconds duration{0};
    // Kept in memory only.
    std::optional<QString> transcript;
    bool isTranscribing = false;

    QString fileName() const;
    RecordingInfo copyWith(std::optional<std::optional<QString>> transcript = std::nullopt,
                           std::optional<bool> isTranscribing = std::nullopt) const;
};

// Where the service sends its audio; empty addresses are not configured.
struct RecordingServiceConfig
{
    QString directory;        // the "recordings" folder
    QString speechToTextUrl;  // the speech-to-text service
    QString fleetUrl;         // the fleet main API
    std::chrono::milliseconds transcribeTimeout{300'000};
};

// Records voice notes from the microphone into the recordings folder, keeps
// their list (newest first), transcribes a note with the speech-to-text
// service or through a fleet machine (Whisper alone, or Deepgram and Whisper
// side by side) and sends a transcript to an agent. Audio is streamed from
// its file, never read into memory. Keys are handed in per call and travel
// only in the request headers.
class RecordingService final : public QObject
{
    Q_OBJECT
public:
    RecordingService(std::shared_ptr<platform::AudioRecorder> recorder, RecordingServiceConfig config,
                     const halvo_base::Clock &clock, QObject *parent = nullptr);
    ~RecordingService() override;

    static constexpr const char *kDefaultMachine = "talvik";

    bool isRecording() const { return m_recording; }
    std::chrono::milliseconds elapsed() const { return m_elapsed; }
    const QList<RecordingInfo> &recordings() const { return m_recordings; }
    const RecordingServiceConfig &config() const { return m_config; }

    // "recording-2025-03-07T14-05-09.m4a" for a start at that local time.
    static QString fileNameFor(const QDateTime &localStart);

    // Nothing when a recording runs or the microphone is not allowed. A
    // recorder that fails to start reaches the caller; its half-made file
    // is removed.
    QCoro::Task<void> startRecording();
    // The new file's path, or none. A recorder that fails to stop still
    // ends the recording here; its failure reaches the caller.
    QCoro::Task<std::optional<QString>> stopRecording();
    // Lists the folder's ".m4a" files, newest name first. Throws when the
    // folder cannot be made or read; the list then stays as it was.
    QCoro::Task<void> loadRecordings();
    QCoro::Task<void> deleteRecording(QString path);
    void setTranscript(const QString &path, const QString &transcript);

    // Each marks the note as transcribing for the time of its request and
    // passes failures on.
    QCoro::Task<QString> transcribe(QString path, QString speechToTextKey);
    QCoro::Task<QString> transcribeWhisperViaAgent(QString path, QString operatorKey, QString machine);
    // {"deepgram": {...}, "whisper": {...}}, each with "transcript", "error"
    // and "duration_ms"; the note's transcript is left for the user to pick.
    QCoro::Task<halvo_base::Json> transcribeCompareViaAgent(QString path, QString operatorKey, QString machine);

    // Lets go of the microphone and stops the ticker.
    void dispose();

signals:
    void recordingChanged(bool recording);
    void elapsedChanged(std::chrono::milliseconds elapsed);
    void recordingsChanged();

private:
    void publish();
    void tick();
    void updateRecording(const QString &path, std::optional<std::optional<QString>> transcript,
                         std::optional<bool> transcribing);
    // The fleet's answer object to the note's audio, posted as a form.
    QCoro::Task<halvo_base::Json> postAudioToFleet(QString path, QString operatorKey, QString route, QString query);
    // Clears the note's transcribing mark, storing `transcript` when given.
    void endTranscription(const QString &path, std::optional<QString> transcript);
    // Clears the mark and writes the failure to the console after `label`.
    void failTranscription(const QString &path, const char *label, const std::exception &error);

    std::shared_ptr<platform::AudioRecorder> m_recorder;
    RecordingServiceConfig m_config;
    const halvo_base::Clock &m_clock;
    std::unique_ptr<SpeechToTextClient> m_speechToText;
    platform::OwnedNetworkAccess m_nam;
    QTimer *m_ticker = nullptr;
    std::optional<QDateTime> m_startedAt;
    QString m_currentPath;
    bool m_recording = false;
    bool m_starting = false;
    bool m_disposed = false;
    std::chrono::milliseconds m_elapsed{0};
    QList<RecordingInfo> m_recordings;
};

} // namespace halvo_ai_kavra_app
