#pragma once

#include "halvo_ai_kavra_app/startup/halvo_app.h"
#include "halvo_pluggable_ui/core/provider_container.h"

#include <QPointer>

#include <functional>
#include <memory>
#include <vector>

namespace halvo_pluggable_ui {
class PluggableApp;
}

namespace halvo_ai_kavra_app {

class ChatHistoryService;
class KavraApiService;
class ThreadNotifier;

// Where the chat meets the coordinator: the message handler that turns every
// message of the chat panel into a submission, the coordinator send function
// of the terminal screens and the note dialog, and the chat's history hooks.
struct CoordinatorWiring
{
    // The override of the chat's message handler.
    std::vector<halvo_pluggable_ui::ProviderOverride> overrides;
    SendToCoordinator sendToCoordinator;
    // Binds the chat of a built shell to its history and answer hooks.
    std::function<void(halvo_pluggable_ui::PluggableApp &)> installHooks;
};

// `shell` is filled once the root has built the shell; the functions read
// the shell's state (screen context, active chat session) through it at the
// moment of each call.
CoordinatorWiring wireCoordinator(ThreadNotifier &threads, KavraApiService &api, ChatHistoryService &history,
                                  std::shared_ptr<QPointer<halvo_pluggable_ui::PluggableApp>> shell);

} // namespace halvo_ai_kavra_app
