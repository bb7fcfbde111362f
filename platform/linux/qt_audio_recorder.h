#pragma once

#include "platform/interfaces/audio_recorder.h"

#include <memory>

namespace platform {

// The recorder over Qt Multimedia (GStreamer on Linux).
std::shared_ptr<AudioRecorder> makeQtAudioRecorder();

// Whether this system can write AAC audio into an MPEG-4 file.
bool canWriteAacMpeg4();

} // namespace platform
