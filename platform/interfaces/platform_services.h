#pragma once

#include "platform/interfaces/package_info.h"
#include "platform/interfaces/platform_registry.h"

#include <QList>

#include <functional>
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
class AudioPlayer;
class NetworkConnectivity;
class DeviceInfo;
class OptionalService;
class ConversationClient;
class SpeechRecognizer;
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
    std::shared_ptr<AudioPlayer> audioPlayer;
    std::shared_ptr<NetworkConnectivity> networkConnectivity;
    std::shared_ptr<DeviceInfo> deviceInfo;
    // The web engine's module (previews, agent pages, captures) and the PDF
    // renderer's: present here, loaded by their features on first use.
    std::shared_ptr<OptionalService> webView;
    std::shared_ptr<OptionalService> pdfRendering;
    std::shared_ptr<OptionalService> webRtc;
    // Makes the connection of the realtime voice agent's room.
    std::function<std::unique_ptr<ConversationClient>()> voiceRoom;
    // Speech recognition on this computer (dictation has its own, through
    // the speech-to-text service).
    std::shared_ptr<SpeechRecognizer> onDeviceSpeech;
    PackageInfo package;

    // The kinds set up, in the order they were set up (the program's own
    // set-up fills it; fakes leave it empty).
    QList<PlatformServiceKind> registered;
    std::shared_ptr<DateTimePicker> dateTimePicker;

    // True when every service is present.
    bool complete() const;
};

} // namespace platform
