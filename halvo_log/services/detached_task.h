#pragma once

#include <qcoro/qcorotask.h>

#include <utility>

namespace halvo_log {

// Starts a task that nobody awaits. An exception escaping it would vanish
// with the task; instead it is reported as an uncaught platform error
// (reportUncaughtException).
void runDetached(QCoro::Task<void> task);

// The task without its result, for code that awaits tasks of any result
// alike.
template <typename T>
QCoro::Task<void> discardResult(QCoro::Task<T> task)
{
    co_await std::move(task);
}

} // namespace halvo_log
