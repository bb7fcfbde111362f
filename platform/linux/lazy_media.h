#pragma once

#include "platform/interfaces/audio_player.h"
#include "platform/interfaces/audio_recorder.h"
#include "platform/interfaces/qr_scanner.h"
#include "platform/interfaces/text_to_speech.h"

#include <memory>

namespace platform {

// Speech, camera and microphone from the media module, loaded on first use.
// Where the module cannot be loaded, speech reports itself unavailable, the
// camera has no scanner and the microphone no permission.
std::shared_ptr<TextToSpeech> lazyTextToSpeech(const QString &moduleFile);
std::shared_ptr<QrScannerFactory> lazyQrScanners(const QString &moduleFile);
std::shared_ptr<AudioRecorder> lazyAudioRecorder(const QString &moduleFile);
// Playback; without the module it reports itself unavailable.
std::shared_ptr<AudioPlayer> lazyAudioPlayer(const QString &moduleFile);

} // namespace platform
