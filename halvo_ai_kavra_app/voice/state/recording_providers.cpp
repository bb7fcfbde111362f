/*
 * Builds the recording service and the notifier from what other providers supply. The recording
 * service takes its folder and speech-to-text address from the voice configuration and does
 * without a fleet address when the coordinator client cannot be had. The notifier needs that
 * client, so a failure to read it is passed on to the caller.
 */
#include "halvo_ai_kavra_app/voice/state/recording_providers.h"
#include "platform/interfaces/exclusive_audio_recorder.h"

#include "halvo_ai_kavra_app/coordinator/services/kavra_api_service.h"
#include "halvo_ai_kavra_app/voice/services/recording_service.h"
#include "halvo_ai_kavra_app/coordinator/state/core_providers.h"
#include "halvo_ai_kavra_app/coordinator/state/kavra_notifier.h"
#include "halvo_ai_kavra_app/voice/state/voice_providers.h"
#include "halvo_base/time/clock.h"
#include "platform/interfaces/platform_services.h"


namespace halvo_ai_kavra_app {

using halvo_pluggable_ui::Provider;
using halvo_pluggable_ui::ProviderContainer;

const Provider<RecordingService> recordingServiceProvider{
    "recordingServiceProvider", [](ProviderContainer &providers) {
        RecordingServiceConfig config;
        const VoiceConfig &voice = providers.read(voiceConfigProvider);
        config.directory = voice.recordingsDirectory;
        config.speechToTextUrl = voice.speechToTextUrl;
        try {
            // When this throws, fleetUrl keeps its default and the service is still built with the
            // settings read above.
            config.fleetUrl = providers.read(kavraApiServiceProvider).baseUrl();
        } catch (...) {
            // No coordinator client: the fleet transcription says it is not configured.
        }
        // A recorder of its own: it never cuts another service's recording.
        return std::make_shared<RecordingService>(
            std::make_shared<platform::ExclusiveAudioRecorder>(providers.read(platformServicesProvider).audioRecorder),
                                                  std::move(config), halvo_base::SystemClock::instance());
    }};

const Provider<KavraNotifier> kavraProvider{
    "kavraProvider", [](ProviderContainer &providers) {
        // The notifier keeps the client it is bound to alive.
        std::shared_ptr<KavraApiService> api = providers.readShared(kavraApiServiceProvider);
        auto *raw = new KavraNotifier(*api);
        // The deleter holds its own reference to the client, and the order matters: the notifier
        // was built on a plain reference to it, so it has to go first.
        return std::shared_ptr<KavraNotifier>(raw, [api](KavraNotifier *notifier) mutable {
            delete notifier;
            // Released here at once; otherwise the reference would last as long as the control
            // block, which a weak pointer can prolong.
            api.reset();
        });
    }};

} // namespace halvo_ai_kavra_app
