#pragma once

#include "halvo_pluggable_ui/core/latest_load.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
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

enum class ChatVoiceState { idle, recording, uploading, error };
QString chatVoiceStateName(ChatVoiceState state);

// The one dictation recorder of the application: records from the
// microphone into "chat-<ms>.m4a" in a private folder (0700, made when
// missing), then hands the
// audio to the speech-to-text service and gives the text. The key is the
// caller's (from the settings). After every recording with audio, the
// capture hook gets a copy (started, not awaited). UI thread only.
class ChatVoiceService final : public QObject
{
    Q_OBJECT
public:
    using CaptureHook = std::function<QCoro::Task<void>(QByteArray audio, QString fileName)>;

    ChatVoiceService(std::shared_ptr<platform::AudioRecorder> recorder, std::shared_ptr<SpeechToTextClient> speech,
                     const halvo_base::Clock &clock, QString tempDirectory, QObject *parent = nullptr);
    ~ChatVoiceService() override;

    ChatVoiceState state() const { return m_state; }
    qint64 elapsedMs() const { return m_elapsedMs; }
    // The audio of the recording stopped last; none while a stop has not
    // read its file yet, and none when reading it failed.
    const std::optional<QByteArray> &lastBytes() const { return m_lastBytes; }
    qint64 lastDurationMs() const { return m_lastDurationMs; }
    // Whether the last start found no microphone.
    bool microphoneMissing() const { return m_microphoneMissing; }
    bool speechToTextConfigured() const;

    void setCaptureHook(CaptureHook hook) { m_onCaptured = std::move(hook); }
    // How long a stop waits for the recorder (5 s unless set).
    void setStopTimeout(std::chrono::milliseconds timeout) { m_stopTimeout = timeout; }

    // Starts a recording from idle or error; nothing otherwise. Without a
    // microphone the state becomes error. A failing recorder start reaches
    // the caller and leaves the state as it was.
    QCoro::Task<void> start();
    // Ends the recording and gives its transcript; "" when not recording,
    // when there is no file or no audio, or nothing was recognised. Throws
    // when the recorder cannot stop, or (state error) when it does not stop
    // within the stop time-out, the file cannot be read or the transcription
    // fails. The file is deleted once read.
    QCoro::Task<QString> stopAndTranscribe(QString key);
    // Stops and drops the recording in any state; back to idle at once.
    QCoro::Task<void> cancel();
    // The transcript of audio; throws on any failure of the service.
    QCoro::Task<QString> transcribe(QByteArray audio, QString key) const;
    // Stops the ticker and lets go of the microphone.
    void dispose();

signals:
    void stateChanged();
    void elapsedChanged();

private:
    void setState(ChatVoiceState state);
    void stopTicker();

    std::shared_ptr<platform::AudioRecorder> m_recorder;
    std::shared_ptr<SpeechToTextClient> m_speech;
    const halvo_base::Clock &m_clock;
    QString m_tempDirectory;
    ChatVoiceState m_state = ChatVoiceState::idle;
    std::optional<qint64> m_startedAtMs;
    QString m_currentPath;
    qint64 m_elapsedMs = 0;
    QTimer *m_ticker = nullptr;
    std::optional<QByteArray> m_lastBytes;
    qint64 m_lastDurationMs = 0;
    bool m_microphoneMissing = false;
    CaptureHook m_onCaptured;
    // Cancelled by cancel: a stop under way then leaves the state alone.
    halvo_pluggable_ui::LatestLoad m_runs;
    std::chrono::milliseconds m_stopTimeout{5000};
};

} // namespace halvo_ai_kavra_app
