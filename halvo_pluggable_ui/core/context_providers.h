#pragma once

#include "halvo_pluggable_ui/core/current_context.h"
#include "halvo_pluggable_ui/core/provider_container.h"
#include "halvo_pluggable_ui/core/ui_context.h"

namespace halvo_pluggable_ui {

// The application's one UIContextNotifier and CurrentContextNotifier.
extern const Provider<UIContextNotifier> uiContextProvider;
extern const Provider<CurrentContextNotifier> currentContextProvider;

} // namespace halvo_pluggable_ui
