#pragma once

#include "halvo_pluggable_ui/core/provider_container.h"
#include "platform/interfaces/conversation_client.h"

#include <QString>

namespace halvo_ai_kavra_app {

class ElevenLabsService;
class NativeVoiceService;

// What the voice screen's two assistants are configured with. Start-up
// overrides the addresses with the installation's; by default neither
// service is configured and conversations cannot start (this system has no
// client of the voice agent's vendor).
struct VoiceAgentConfig
{
    QString languageModelUrl;
    QString fleetUrl;
    platform::ConversationClientFactory conversationClient;

    static VoiceAgentConfig defaults();
};

extern const halvo_pluggable_ui::Provider<VoiceAgentConfig> voiceAgentConfigProvider;
// The one command-mode assistant; it recognises speech through the
// installation's speech-to-text service (voiceConfigProvider) and speaks
// through the platform's speech output.
extern const halvo_pluggable_ui::Provider<NativeVoiceService> nativeVoiceServiceProvider;
// The one live conversation with the voice agent.
extern const halvo_pluggable_ui::Provider<ElevenLabsService> elevenLabsServiceProvider;

} // namespace halvo_ai_kavra_app
