#pragma once

#include "platform/interfaces/platform_services.h"

#include <QString>

#include <functional>

class QMainWindow;

namespace halvo_ai_kavra_app {

// What the program's `main` hands the start: the web view module's file name
// and, for a harness that starts the program as it is (the start-up
// benchmark), a word on the platform's services and the shown window.
struct ProgramOptions
{
    // The web view module's file name (beside the application library).
    QString webViewModule;
    // Called with the platform's services before start-up takes them.
    std::function<void(platform::PlatformServices &)> adjustServices = {};
    // Called once the window is shown, before the event loop runs.
    std::function<void(QMainWindow &)> windowShown = {};
};

// The whole program: the application object, its identity and theme, the
// platform's services, the window and the start-up; returns the exit code.
int runProgram(int argc, char **argv, const ProgramOptions &options);

} // namespace halvo_ai_kavra_app
