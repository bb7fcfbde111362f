#pragma once

#include "halvo_pluggable_ui/core/provider_container.h"

namespace halvo_ai_kavra_app {

class KavraNotifier;
class RecordingService;

// The one recording service: notes in "recordings" of the application's
// data folder, the speech-to-text address of the voice configuration and
// the fleet API of the coordinator client. It lives as long as the container.
extern const halvo_pluggable_ui::Provider<RecordingService> recordingServiceProvider;
// The fleet's machines and agents over the coordinator client.
extern const halvo_pluggable_ui::Provider<KavraNotifier> kavraProvider;

} // namespace halvo_ai_kavra_app
