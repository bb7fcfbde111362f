#pragma once

#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>

namespace platform {

// How a recording is encoded: AAC-LC in an MPEG-4 container.
struct AudioRecordingSettings
{
    int bitRate = 64000;
    int sampleRate = 44100;
    int channels = 1;
    bool autoGainControl = false;
    bool echoCancellation = false;
    bool noiseSuppression = false;
};

// The microphone, recording into a file. One recording at a time.
class AudioRecorder
{
public:
    virtual ~AudioRecorder() = default;
    // Whether recording is possible; on a desktop: an audio input exists.
    virtual QCoro::Task<bool> hasPermission() = 0;
    // Starts recording into `path`; throws when the recording cannot start.
    virtual QCoro::Task<void> start(AudioRecordingSettings settings, QString path) = 0;
    // Ends the recording; the file's path, or nothing when nothing was
    // recorded. Throws when the recorder cannot stop.
    virtual QCoro::Task<std::optional<QString>> stop() = 0;
    // Stops without waiting and lets go of the device.
    virtual void release() = 0;
};

} // namespace platform
