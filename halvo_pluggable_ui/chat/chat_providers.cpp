/*
 * Builds the chat notifier from the container's own providers, so the UI context and the message
 * handler are both resolved at that moment.
 */
#include "halvo_pluggable_ui/chat/chat_providers.h"

#include "halvo_pluggable_ui/core/context_providers.h"

namespace halvo_pluggable_ui {

const Provider<ChatMessageHandler> messageHandlerProvider{
    "messageHandlerProvider", [](ProviderContainer &) { return std::make_shared<ChatMessageHandler>(); }};

const Provider<ChatNotifier> chatProvider{"chatProvider", [](ProviderContainer &providers) {
                                              std::shared_ptr<ChatNotifier> chat =
                                                  makeChatNotifier(&providers.read(uiContextProvider));
                                              // Without an override this is a non-null pointer to
                                              // an empty handler, so a null check alone does not
                                              // tell whether one exists.
                                              chat->setMessageHandler(providers.read(messageHandlerProvider));
                                              return chat;
                                          }};

} // namespace halvo_pluggable_ui
