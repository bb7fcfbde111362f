// The entries of the media module (see module_loader.h): speech, camera and
// microphone with the large libraries only they need.
#include "platform/linux/camera_qr_scanner.h"
#include "platform/linux/qt_audio_player.h"
#include "platform/linux/qt_audio_recorder.h"
#include "platform/linux/qt_text_to_speech.h"

extern "C" {

Q_DECL_EXPORT std::shared_ptr<platform::TextToSpeech> halvo_media_text_to_speech()
{
    return std::make_shared<platform::QtTextToSpeech>();
}

Q_DECL_EXPORT std::shared_ptr<platform::QrScannerFactory> halvo_media_qr_scanners()
{
    return std::make_shared<platform::CameraQrScannerFactory>();
}

Q_DECL_EXPORT std::shared_ptr<platform::AudioRecorder> halvo_media_audio_recorder()
{
    return platform::makeQtAudioRecorder();
}

Q_DECL_EXPORT std::shared_ptr<platform::AudioPlayer> halvo_media_audio_player()
{
    return platform::makeQtAudioPlayer();
}

} // extern "C"
