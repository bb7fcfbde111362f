#pragma once

#include "platform/interfaces/audio_player.h"

#include <memory>

namespace platform {

// Playback through Qt Multimedia (GStreamer underneath).
std::shared_ptr<AudioPlayer> makeQtAudioPlayer();

} // namespace platform
