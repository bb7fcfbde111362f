#pragma once

#include "platform/interfaces/platform_services.h"

class QMainWindow;

namespace halvo_ai_kavra_app {

// The application's entry point: the program hands it the main window and
// the platform services, and the application fills the window.
void startApp(QMainWindow &window, const platform::PlatformServices &services);

} // namespace halvo_ai_kavra_app
