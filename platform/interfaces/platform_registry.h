#pragma once

#include <QList>
#include <QString>

namespace platform {

// The kinds of operating-system service the program sets up for the
// application, each once per window.
enum class PlatformServiceKind {
    audioPlayback,
    networkConnectivity,
    deviceInformation,
    filePicker,
    fileSelector,
    embeddedWebView,
    localNotifications,
    secureKeyStore,
    textToSpeech,
    webRtc,
    voiceRoomTransport,
    localAuthentication,
    packageInformation,
    pdfRendering,
    audioRecording,
    shareSheet,
    preferences,
    speechToText,
    urlLauncher,
    wakeLock,
};

// The order in which the program sets them up: all twenty, each once.
const QList<PlatformServiceKind> &platformRegistrationOrder();

// A short name for logs and tests ("audio playback", "file picker", ...).
QString platformServiceName(PlatformServiceKind kind);

} // namespace platform
