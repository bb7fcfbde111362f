/*
 * Runs chat messages from the notifier to a fake coordinator and back inside one test process. The
 * constructor prepares the settings and the history, and start() builds the client, the provider
 * container and the chat on top; restart() drops those three and builds them anew. Tests drive it
 * through send() or the chat itself, then compare what the coordinator received with what the
 * chat, the queue and the threads hold.
 */
#pragma once

#include "halvo_ai_kavra_app/preferences/services/chat_history_service.h"
#include "halvo_ai_kavra_app/coordinator/services/pending_text_submit_queue_service.h"
#include "halvo_ai_kavra_app/coordinator/state/coordinator_hooks.h"
#include "halvo_ai_kavra_app/coordinator/state/core_providers.h"
#include "halvo_ai_kavra_app/coordinator/state/thread_notifier.h"
#include "halvo_ai_kavra_app/coordinator/tests/core_test_support.h"
#include "halvo_pluggable_ui/chat/chat_input_bridge.h"
#include "halvo_pluggable_ui/chat/chat_providers.h"
#include "halvo_pluggable_ui/core/context_providers.h"
#include "kavra_admin/services/kavra_api_client.h"
#include "testing/fake_coordinator_service.h"
#include "testing/run_task.h"

namespace kavra_app_tests {

using namespace halvo_ai_kavra_app;

// The whole road of a chat message over one loopback fleet: the chat
// notifier of a provider container with the coordinator's message handler,
// the chat history service, the thread pipeline and the coordinator client.
struct ChatRoad
{
    // A short timeout lets a test produce an unknown outcome: with 1000 ms, an answer delayed by
    // 3000 ms comes too late although the submission was taken.
    explicit ChatRoad(std::chrono::milliseconds receiveTimeout = std::chrono::seconds(30))
    {
        halvo_pluggable_ui::ChatInputBridge::instance().consumeNextSubmitIsVoice(); // no mark left by another test
        rig.userId = QStringLiteral("u-anna");
        rig.settings.receiveTimeout = receiveTimeout;
        // The history keeps the address of a member and a lambda over this, so a ChatRoad must
        // stay where it was built. The user id is read anew at each call.
        history.configure(&client, [this] { return rig.userId; });
        coordinator.answerInChat(u"Erledigt."_qs, &ChatHistoryService::topicFor);
        start();
    }

    // A new client over the same stored state (the preferences) and the
    // same fleet: what the last one kept in memory is gone.
    void restart()
    {
        // The chat belongs to the container, so the pointer is cleared before the container goes.
        chat = nullptr;
        providers.reset();
        api.reset();
        start();
    }

    PendingTextSubmitQueueService &queue() { return providers->read(pendingTextSubmitQueueProvider); }
    ThreadNotifier &threads() { return providers->read(threadProvider); }
    halvo_pluggable_ui::CurrentContextNotifier &screen()
    {
        return providers->read(halvo_pluggable_ui::currentContextProvider);
    }
    void send(const QString &text, std::optional<halvo_base::Json> metadata = std::nullopt)
    {
        testing::runTask(chat->sendUserMessage(text, std::move(metadata)));
    }
    QList<testing::RecordedRequest> posts(const QString &path) { return coordinator.http().requestsTo(u"POST"_qs, path); }
    // The pointer leads into the chat's current message list; use it at once, before the state
    // changes. An unknown id gives null.
    const halvo_pluggable_ui::ChatMessage *shown(const QString &id) const
    {
        for (const auto &message : chat->state().messages) {
            if (message.id == id)
                return &message;
        }
        return nullptr;
    }

    // The order of the members matters: rig and client take their address from the coordinator,
    // and destruction in reverse takes the providers down before the services they work with.
    testing::FakeCoordinatorService coordinator;
    kavra_app_tests::ServiceRig rig{coordinator.baseUrl()};
    platform::FakePlatform platform;
    std::shared_ptr<KavraApiService> api;
    kavra_admin::KavraApiClient client{coordinator.baseUrl().toString() + u"/"_qs, u"fleet-key"_qs};
    ChatHistoryService history;
    std::unique_ptr<halvo_pluggable_ui::ProviderContainer> providers;
    halvo_pluggable_ui::ChatNotifier *chat = nullptr;

private:
    void start()
    {
        api = std::make_shared<KavraApiService>(rig.settings);
        std::vector<halvo_pluggable_ui::ProviderOverride> overrides =
            kavra_app_tests::coordinatorOverrides(platform, rig, api);
        overrides.push_back(coordinatorMessageHandlerOverride());
        providers = std::make_unique<halvo_pluggable_ui::ProviderContainer>(std::move(overrides));
        chat = &providers->read(halvo_pluggable_ui::chatProvider);
        // The hooks belong to one chat and its container, so each start installs them again.
        installCoordinatorChatHooks(*chat, history, api, providers->readShared(pendingTextSubmitQueueProvider));
        // Short intervals in place of the usual ones, such as 20 ms for 3000 ms, let tests see
        // polled changes quickly.
        providers->read(threadProvider).setPollInterval(std::chrono::milliseconds(20));
        chat->setPollInterval(std::chrono::milliseconds(30));
    }
};

} // namespace kavra_app_tests
