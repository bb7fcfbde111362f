#include "halvo_log/services/detached_task.h"

#include "halvo_log/services/global_error_handlers.h"

namespace halvo_log {
namespace {

QCoro::Task<void> awaitReporting(QCoro::Task<void> task)
{
    try {
        co_await std::move(task);
    } catch (...) {
        reportUncaughtException(std::current_exception());
    }
}

} // namespace

void runDetached(QCoro::Task<void> task)
{
    // The wrapper keeps running after its Task handle goes.
    awaitReporting(std::move(task));
}

} // namespace halvo_log
