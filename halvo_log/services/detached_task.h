#pragma once

#include <qcoro/qcorotask.h>

namespace halvo_log {

// Starts a task that nobody awaits. An exception escaping it would vanish
// with the task; instead it is reported as an uncaught platform error
// (reportUncaughtException).
void runDetached(QCoro::Task<void> task);

} // namespace halvo_log
