/*
 * Wires up the two voice assistants from the agent configuration, the voice configuration and the
 * platform's services. For the command-mode assistant a chain is built from the inside out: audio
 * recorder and speech-to-text client go into a ChatVoiceService, that into a recogniser, and the
 * recogniser into the NativeVoiceService with the speech output. The live conversation needs only
 * the client factory from the agent configuration.
 */
#include "halvo_ai_kavra_app/voice/state/voice_agent_providers.h"
#include "platform/interfaces/exclusive_audio_recorder.h"

#include "halvo_ai_kavra_app/voice/services/chat_voice_service.h"
#include "halvo_ai_kavra_app/voice/services/eleven_labs_service.h"
#include "halvo_ai_kavra_app/voice/services/native_voice_service.h"
#include "halvo_ai_kavra_app/voice/services/speech_to_text_client.h"
#include "halvo_ai_kavra_app/voice/services/transcribing_speech_recognizer.h"
#include "halvo_ai_kavra_app/coordinator/state/core_providers.h"
#include "halvo_ai_kavra_app/voice/state/voice_providers.h"
#include "halvo_base/time/clock.h"
#include "platform/interfaces/platform_services.h"
#include "platform/linux/unavailable_conversation_client.h"

namespace halvo_ai_kavra_app {

using halvo_pluggable_ui::Provider;
using halvo_pluggable_ui::ProviderContainer;

VoiceAgentConfig VoiceAgentConfig::defaults()
{
    VoiceAgentConfig config;
    // Filled in so that the factory can be called without a check for an empty function; each call
    // makes a new client. The two addresses stay empty.
    config.conversationClient = [] { return std::make_unique<platform::UnavailableConversationClient>(); };
    return config;
}

const Provider<VoiceAgentConfig> voiceAgentConfigProvider{
    "voiceAgentConfigProvider",
    [](ProviderContainer &) { return std::make_shared<VoiceAgentConfig>(VoiceAgentConfig::defaults()); }};

const Provider<NativeVoiceService> nativeVoiceServiceProvider{
    "nativeVoiceServiceProvider", [](ProviderContainer &providers) {
        const VoiceAgentConfig &agents = providers.read(voiceAgentConfigProvider);
        const VoiceConfig &voice = providers.read(voiceConfigProvider);
        const platform::PlatformServices &platformServices = providers.read(platformServicesProvider);
        // A recorder of its own: dictation in the chat stays independent.
        auto recorder = std::make_shared<ChatVoiceService>(
            std::make_shared<platform::ExclusiveAudioRecorder>(platformServices.audioRecorder), std::make_shared<SpeechToTextClient>(voice.speechToTextUrl),
            halvo_base::SystemClock::instance(), voice.tempDirectory);
        // The key is handed over as a function that the recogniser calls at each stop, whereas the
        // speech-to-text address is fixed in the client when this provider runs.
        auto recognizer = std::make_shared<TranscribingSpeechRecognizer>(recorder, voice.speechToTextKey);
        // The addresses are copied, so the service does not depend on the configuration object for
        // them.
        NativeVoiceEndpoints endpoints;
        endpoints.languageModelUrl = agents.languageModelUrl;
        endpoints.fleetUrl = agents.fleetUrl;
        return std::make_shared<NativeVoiceService>(std::move(recognizer), platformServices.textToSpeech,
                                                    std::move(endpoints));
    }};

const Provider<ElevenLabsService> elevenLabsServiceProvider{
    "elevenLabsServiceProvider", [](ProviderContainer &providers) {
        // The service receives the factory and not a finished client, so nothing is connected
        // here.
        return std::make_shared<ElevenLabsService>(providers.read(voiceAgentConfigProvider).conversationClient);
    }};

} // namespace halvo_ai_kavra_app
