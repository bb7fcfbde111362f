#pragma once

#include <QEventLoop>
#include <QString>
#include <QTimer>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>

namespace testing {

class TaskTimeout : public std::runtime_error
{
public:
    TaskTimeout()
        : std::runtime_error("task did not finish within its time limit")
    {
    }
};

namespace detail {

template <typename T>
struct TaskState
{
    std::conditional_t<std::is_void_v<T>, bool, std::optional<T>> value{};
    std::exception_ptr error;
    bool done = false;
    QEventLoop *loop = nullptr;
};

template <typename T>
QCoro::Task<void> drive(QCoro::Task<T> task, std::shared_ptr<TaskState<T>> state)
{
    try {
        if constexpr (std::is_void_v<T>)
            co_await std::move(task);
        else
            state->value = co_await std::move(task);
    } catch (...) {
        state->error = std::current_exception();
    }
    state->done = true;
    if (state->loop)
        state->loop->quit();
}

} // namespace detail

// Runs a task to completion in a local event loop (QCoro's waitFor hangs with
// an in-process server). Throws TaskTimeout when the limit passes first and
// rethrows what the task threw. A task that times out is left suspended where
// it waits (destroying its frames there would leave whatever it waits on
// resuming freed frames): it ends and frees its frames when that arrives, so
// a test that expects a timeout lets the task end before it returns.
template <typename T>
T runTask(QCoro::Task<T> task, std::chrono::milliseconds limit = std::chrono::seconds(60))
{
    auto state = std::make_shared<detail::TaskState<T>>();
    auto driver = detail::drive<T>(std::move(task), state);
    if (!state->done) {
        QEventLoop loop;
        state->loop = &loop;
        QTimer::singleShot(limit, &loop, &QEventLoop::quit);
        loop.exec();
        state->loop = nullptr;
    }
    if (!state->done)
        throw TaskTimeout();
    if (state->error)
        std::rethrow_exception(state->error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*state->value);
}

// The waits below say whether what they waited for came within their bound;
// each caller checks it (they are [[nodiscard]], and test code is built with
// an ignored result as an error), so that no wait goes on silently past it.

// Processes events until `condition` holds or the limit passes; returns
// whether it held.
[[nodiscard]] bool waitUntil(const std::function<bool()> &condition,
               std::chrono::milliseconds limit = std::chrono::seconds(20));

// Processes events until the event loop has none left to deliver (posted
// events, deferred deletions, expired timers and window events), at most
// for the limit; returns whether it came to rest. What an event already
// sent sets off without a timer or a network reply has happened then, so a
// check that it set off nothing needs no time.
[[nodiscard]] bool drainEvents(std::chrono::milliseconds limit = std::chrono::seconds(5));

// Processes events for `time`, with nothing to wait for: only where time is
// the behaviour (a throttle, a debounce, a pace) or the input.
void letTimePass(std::chrono::milliseconds time);

class FakeHttpService;

// Waits until `server` has recorded at least `count` requests with this
// method and path. Two requests in flight go out on separate connections and
// may arrive in either order; a test that scripts answers by order waits for
// the first before it starts the second.
[[nodiscard]] bool waitForRequests(const FakeHttpService &server, const QString &method, const QString &path, qsizetype count,
                     std::chrono::milliseconds limit = std::chrono::seconds(20));

} // namespace testing
