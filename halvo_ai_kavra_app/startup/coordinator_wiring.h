#pragma once

#include "halvo_ai_kavra_app/startup/halvo_app.h"
#include "halvo_pluggable_ui/core/provider_container.h"

#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace halvo_pluggable_ui {
class PluggableApp;
}

namespace platform {
struct PlatformServices;
}

namespace halvo_ai_kavra_app {

class ChatHistoryService;
class KavraApiService;

// Where the application's chat meets the coordinator: the provider
// overrides of the core objects (platform services, the signed-in user, the
// coordinator client) and of the chat's message handler, the coordinator
// send function of the terminal screens and the note dialog, and the chat's
// history, answer and action hooks.
struct CoordinatorWiring
{
    std::vector<halvo_pluggable_ui::ProviderOverride> overrides;
    SendToCoordinator sendToCoordinator;
    // Binds the chat of a built shell to its hooks.
    std::function<void(halvo_pluggable_ui::PluggableApp &)> installHooks;
};

// `shell` is filled once the root has built the shell: the send function
// reads the shell's state (screen context, pipeline) through it at the
// moment of each call and fails while there is none.
CoordinatorWiring wireCoordinator(const platform::PlatformServices &services, std::function<QString()> currentUserId,
                                  std::shared_ptr<KavraApiService> api, ChatHistoryService &history,
                                  std::shared_ptr<QPointer<halvo_pluggable_ui::PluggableApp>> shell);

} // namespace halvo_ai_kavra_app
