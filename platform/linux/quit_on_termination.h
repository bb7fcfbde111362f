#pragma once

class QCoreApplication;

namespace platform {

// Ends the application's event loop when the process is asked to end
// (SIGTERM, as a session's end or a service manager sends it, and SIGINT),
// so that it ends as after its last window is closed: its objects are
// destroyed and its exit code is its own. It ends also where a window refuses
// to close (a dialog waiting for its save), since no one is asked. A second signal ends it at once,
// as without this. Call once, after the application is made.
void quitOnTerminationSignal(QCoreApplication &app);

} // namespace platform
