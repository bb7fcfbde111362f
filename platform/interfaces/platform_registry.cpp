#include "platform/interfaces/platform_registry.h"

namespace platform {

const QList<PlatformServiceKind> &platformRegistrationOrder()
{
    using K = PlatformServiceKind;
    static const QList<PlatformServiceKind> order{
        K::audioPlayback,      K::networkConnectivity, K::deviceInformation, K::filePicker,
        K::fileSelector,       K::embeddedWebView,     K::localNotifications, K::secureKeyStore,
        K::textToSpeech,       K::webRtc,              K::voiceRoomTransport, K::localAuthentication,
        K::packageInformation, K::pdfRendering,        K::audioRecording,     K::shareSheet,
        K::preferences,        K::speechToText,        K::urlLauncher,        K::wakeLock,
    };
    return order;
}

QString platformServiceName(PlatformServiceKind kind)
{
    switch (kind) {
    case PlatformServiceKind::audioPlayback: return QStringLiteral("audio playback");
    case PlatformServiceKind::networkConnectivity: return QStringLiteral("network connectivity");
    case PlatformServiceKind::deviceInformation: return QStringLiteral("device information");
    case PlatformServiceKind::filePicker: return QStringLiteral("file picker");
    case PlatformServiceKind::fileSelector: return QStringLiteral("file selector");
    case PlatformServiceKind::embeddedWebView: return QStringLiteral("embedded web view");
    case PlatformServiceKind::localNotifications: return QStringLiteral("local notifications");
    case PlatformServiceKind::secureKeyStore: return QStringLiteral("secure key store");
    case PlatformServiceKind::textToSpeech: return QStringLiteral("text-to-speech");
    case PlatformServiceKind::webRtc: return QStringLiteral("WebRTC");
    case PlatformServiceKind::voiceRoomTransport: return QStringLiteral("realtime voice room transport");
    case PlatformServiceKind::localAuthentication: return QStringLiteral("local authentication");
    case PlatformServiceKind::packageInformation: return QStringLiteral("package information");
    case PlatformServiceKind::pdfRendering: return QStringLiteral("PDF rendering");
    case PlatformServiceKind::audioRecording: return QStringLiteral("audio recording");
    case PlatformServiceKind::shareSheet: return QStringLiteral("share sheet");
    case PlatformServiceKind::preferences: return QStringLiteral("key-value preferences");
    case PlatformServiceKind::speechToText: return QStringLiteral("speech-to-text");
    case PlatformServiceKind::urlLauncher: return QStringLiteral("URL launcher");
    case PlatformServiceKind::wakeLock: return QStringLiteral("keeping the display awake");
    }
    return QString();
}

} // namespace platform
