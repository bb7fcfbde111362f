/*
 * Defines two shared providers whose factories ignore the container and build a parentless or
 * default-constructed notifier, owned through the returned shared pointer.
 */
#include "halvo_pluggable_ui/core/context_providers.h"

namespace halvo_pluggable_ui {

const Provider<UIContextNotifier> uiContextProvider{
    "uiContextProvider", [](ProviderContainer &) { return std::make_shared<UIContextNotifier>(); }};

const Provider<CurrentContextNotifier> currentContextProvider{
    "currentContextProvider", [](ProviderContainer &) { return std::make_shared<CurrentContextNotifier>(); }};

} // namespace halvo_pluggable_ui
