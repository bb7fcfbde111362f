/*
 * Builds the bundle that connects a shell's chat to the coordinator before that shell exists. The
 * overrides are plain values for the shell's provider container, while the two functions are kept
 * for later. installHooks needs a built shell, because it reads the chat and the pending queue
 * from that shell's container. The send function finds the shell through the shared pointer at
 * each call, so the caller may fill it after wiring.
 */
#include "halvo_ai_kavra_app/startup/coordinator_wiring.h"

#include "halvo_ai_kavra_app/preferences/services/chat_history_service.h"
#include "halvo_ai_kavra_app/coordinator/services/kavra_api_service.h"
#include "halvo_ai_kavra_app/coordinator/state/coordinator_hooks.h"
#include "halvo_ai_kavra_app/coordinator/services/pending_text_submit_queue_service.h"
#include "halvo_ai_kavra_app/coordinator/state/core_providers.h"
#include "halvo_log/services/detached_task.h"
#include "halvo_pluggable_ui/chat/chat_providers.h"
#include "halvo_pluggable_ui/views/shell/pluggable_app.h"
#include "platform/interfaces/platform_services.h"

#include <stdexcept>

namespace halvo_ai_kavra_app {

using namespace halvo_pluggable_ui;

CoordinatorWiring wireCoordinator(const platform::PlatformServices &services, std::function<QString()> currentUserId,
                                  std::shared_ptr<KavraApiService> api, ChatHistoryService &history,
                                  std::shared_ptr<QPointer<PluggableApp>> shell)
{
    CoordinatorWiring wiring;
    // The struct is copied, so later changes to the caller's members do not show through this
    // provider.
    wiring.overrides.push_back(
        platformServicesProvider.overrideWithValue(std::make_shared<platform::PlatformServices>(services)));
    wiring.overrides.push_back(
        currentUserIdProvider.overrideWithValue(std::make_shared<std::function<QString()>>(std::move(currentUserId))));
    wiring.overrides.push_back(kavraApiServiceProvider.overrideWithValue(api));
    wiring.overrides.push_back(coordinatorMessageHandlerOverride());

    wiring.sendToCoordinator = [shell](QString text, QString machine, QString session,
                                       QString window) -> QCoro::Task<void> {
        // The QPointer turns null when the shell is destroyed, so a late call ends in the error
        // below instead of using a dead object. Thrown inside a coroutine, that error reaches the
        // caller when it awaits the task.
        QPointer<PluggableApp> app = *shell;
        if (!app)
            throw std::runtime_error("the application is not running");
        const SendToCoordinator send = makeSendToCoordinator(app->providers());
        co_await send(std::move(text), std::move(machine), std::move(session), std::move(window));
    };

    // Only a bare pointer is kept: the history service must still be alive whenever installHooks
    // runs, whereas the API client is shared.
    ChatHistoryService *store = &history;
    wiring.installHooks = [store, api](PluggableApp &app) {
        installCoordinatorChatHooks(app.providers().read(chatProvider), *store, api,
                                    app.providers().readShared(pendingTextSubmitQueueProvider),
                                    ChatHistoryService::kDefaultPageSize);
        // Texts queued before a restart whose send may have arrived are
        // looked up by themselves.
        halvo_log::runDetached(lookUpQueuedTexts(app.providers()));
    };
    return wiring;
}

} // namespace halvo_ai_kavra_app
