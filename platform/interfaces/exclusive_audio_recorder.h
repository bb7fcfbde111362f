#pragma once

#include "platform/interfaces/audio_recorder.h"
#include "platform/net/failure_words.h"

#include <memory>
#include <stdexcept>

namespace platform {

// A recording was refused because another one holds the microphone.
class MicrophoneBusyError : public WordedError
{
public:
    // The text is written for the user.
    explicit MicrophoneBusyError(const char *text)
        : WordedError(text, QString::fromUtf8(text))
    {
    }
};

// One service's own recorder over the device's microphone. While one such
// recorder records, every other one over the same device refuses to start
// (MicrophoneBusyError) and its stop or release leaves that recording alone,
// so no recording is ever cut off or handed to another service. UI thread
// only.
class ExclusiveAudioRecorder final : public AudioRecorder
{
public:
    explicit ExclusiveAudioRecorder(std::shared_ptr<AudioRecorder> device);
    ~ExclusiveAudioRecorder() override;

    QCoro::Task<bool> hasPermission() override;
    QCoro::Task<void> start(AudioRecordingSettings settings, QString path) override;
    QCoro::Task<std::optional<QString>> stop() override;
    void release() override;

    // Whether this recorder holds the microphone now.
    bool holdsMicrophone() const;

private:
    void letGo();

    std::shared_ptr<AudioRecorder> m_device;
};

} // namespace platform
