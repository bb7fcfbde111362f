#pragma once

#include <memory>

namespace platform {

class Preferences;
class KeyStore;
class Clipboard;
class UrlOpener;
class Biometrics;
class LocalNotifications;
class PushChannel;
class FileDialogs;
class TextToSpeech;
class QrScannerFactory;
class AudioRecorder;
class ScreenWakeLock;
class Share;
class DateTimePicker;

// The operating-system services the application uses. The program fills it
// with the Linux implementations at start; tests fill it with fakes. It is
// handed to the application, never reached for as a global.
struct PlatformServices
{
    std::shared_ptr<Preferences> preferences;
    std::shared_ptr<KeyStore> keyStore;
    std::shared_ptr<Clipboard> clipboard;
    std::shared_ptr<UrlOpener> urlOpener;
    std::shared_ptr<Biometrics> biometrics;
    std::shared_ptr<LocalNotifications> localNotifications;
    std::shared_ptr<PushChannel> pushChannel;
    std::shared_ptr<FileDialogs> fileDialogs;
    std::shared_ptr<TextToSpeech> textToSpeech;
    std::shared_ptr<QrScannerFactory> qrScanners;
    std::shared_ptr<AudioRecorder> audioRecorder;
    std::shared_ptr<ScreenWakeLock> screenWakeLock;
    std::shared_ptr<Share> share;
    std::shared_ptr<DateTimePicker> dateTimePicker;

    // True when every service is present.
    bool complete() const;
};

} // namespace platform
