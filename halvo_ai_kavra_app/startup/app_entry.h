#pragma once

#include "halvo_pluggable_ui/views/shell/pluggable_app.h"
#include "platform/interfaces/platform_services.h"

class QMainWindow;

namespace halvo_ai_kavra_app {

// The shell's configuration: title, start and sign-in routes, app bar,
// adaptive navigation and the chat panel's split.
halvo_pluggable_ui::PluggableAppConfig appConfig();

// The application's entry point: the program hands it the main window and
// the platform services, and the application fills the window with the
// pluggable shell. Returns the shell's root, owned by the window.
halvo_pluggable_ui::PluggableApp &startApp(QMainWindow &window, const platform::PlatformServices &services);

} // namespace halvo_ai_kavra_app
