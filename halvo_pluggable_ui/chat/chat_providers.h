#pragma once

#include "halvo_pluggable_ui/chat/chat_notifier.h"
#include "halvo_pluggable_ui/core/provider_container.h"

namespace halvo_pluggable_ui {

// The handler that submits an operator message; empty (no handler) unless the
// application overrides it with its own submitter.
extern const Provider<ChatMessageHandler> messageHandlerProvider;

// The application's one ChatNotifier, bound to uiContextProvider's notifier
// and handed messageHandlerProvider's handler when it is made.
extern const Provider<ChatNotifier> chatProvider;

} // namespace halvo_pluggable_ui
