#include "halvo_ai_kavra_app/startup/coordinator_wiring.h"

#include "halvo_ai_kavra_app/services/chat_history_service.h"
#include "halvo_ai_kavra_app/services/kavra_api_service.h"
#include "halvo_ai_kavra_app/state/thread_notifier.h"
#include "halvo_pluggable_ui/chat/chat_providers.h"
#include "halvo_pluggable_ui/core/context_providers.h"
#include "halvo_pluggable_ui/views/shell/pluggable_app.h"

#include <stdexcept>

namespace halvo_ai_kavra_app {

using halvo_base::Json;
using namespace halvo_pluggable_ui;

namespace {

const char *const kCoordinatorTarget = "coordination:main";

Json screenContext(ProviderContainer &providers)
{
    return providers.read(currentContextProvider).state().toJson();
}

} // namespace

CoordinatorWiring wireCoordinator(ThreadNotifier &threads, KavraApiService &, ChatHistoryService &history,
                                  std::shared_ptr<QPointer<PluggableApp>> shell)
{
    CoordinatorWiring wiring;
    ThreadNotifier *pipeline = &threads;

    wiring.overrides.push_back(messageHandlerProvider.overrideWith([pipeline](ProviderContainer &providers) {
        ProviderContainer *container = &providers;
        return std::make_shared<ChatMessageHandler>(
            [pipeline, container](ChatMessage message, UIContext) -> QCoro::Task<std::optional<ChatMessage>> {
                const QString sessionKey = container->read(chatProvider).state().sessionKey;
                Json context = screenContext(*container);
                Json extra = context.contains("extra") && context["extra"].is_object() ? context["extra"] : Json::object();
                extra["chat_session_key"] = sessionKey.toStdString();
                extra["user_bubble_id"] = message.id.toStdString();
                context["extra"] = extra;
                const auto thread = co_await pipeline->submitTranscript(
                    QString::fromLatin1(KavraApiService::kCoordinator), QString::fromLatin1(kCoordinatorTarget),
                    message.content, context, u"text"_qs);
                if (!thread)
                    throw std::runtime_error("submitTranscript returned null");
                co_return std::nullopt;
            });
    }));

    wiring.sendToCoordinator = [pipeline, shell](QString text, QString machine, QString session,
                                                 QString window) -> QCoro::Task<void> {
        Json context = Json::object();
        if (QPointer<PluggableApp> app = *shell)
            context = screenContext(app->providers());
        context["tmux_session"] = session.toStdString();
        context["tmux_window"] = window.toStdString();
        const auto thread = co_await pipeline->submitTranscript(machine, session + u':' + window, text, context,
                                                                u"text"_qs);
        if (!thread)
            throw std::runtime_error("submitTranscript returned null");
    };

    ChatHistoryService *store = &history;
    wiring.installHooks = [store](PluggableApp &app) {
        ChatNotifier &chat = app.providers().read(chatProvider);
        ChatHooks hooks = chat.hooks();
        store->installHooks(hooks, ChatHistoryService::kDefaultPageSize);
        chat.setHooks(std::move(hooks));
    };
    return wiring;
}

} // namespace halvo_ai_kavra_app
