#include "platform/interfaces/platform_services.h"

#include "platform/interfaces/audio_player.h"
#include "platform/interfaces/biometrics.h"
#include "platform/interfaces/conversation_client.h"
#include "platform/interfaces/device_info.h"
#include "platform/interfaces/network_connectivity.h"
#include "platform/interfaces/optional_service.h"
#include "platform/interfaces/speech_recognizer.h"
#include "platform/interfaces/clipboard.h"
#include "platform/interfaces/file_dialogs.h"
#include "platform/interfaces/key_store.h"
#include "platform/interfaces/local_notifications.h"
#include "platform/interfaces/push_channel.h"
#include "platform/interfaces/qr_scanner.h"
#include "platform/interfaces/text_to_speech.h"
#include "platform/interfaces/preferences.h"
#include "platform/interfaces/url_opener.h"

namespace platform {

bool PlatformServices::complete() const
{
    return preferences && keyStore && clipboard && urlOpener && biometrics && localNotifications && pushChannel
        && fileDialogs && textToSpeech && qrScanners && audioRecorder
        && screenWakeLock && share && audioPlayer && networkConnectivity && deviceInfo && webView && pdfRendering
        && webRtc && voiceRoom && onDeviceSpeech
        && dateTimePicker;
}

} // namespace platform
