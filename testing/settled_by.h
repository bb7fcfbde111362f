#pragma once

#include "testing/run_task.h"

namespace testing {

// Runs `later`, a request through the same client as the press a test
// checks, to its answer, then the event loop until it rests; returns whether
// both came within their bounds. Whatever that client sent before `later`
// went out ahead of it, so the server has recorded it by then: a count at
// the server afterwards says what the press sent, where a wait for the
// press's own end (a dialog that hides at once) says nothing.
template <typename T>
[[nodiscard]] bool settledBy(QCoro::Task<T> later)
{
    try {
        runTask(std::move(later));
    } catch (const TaskTimeout &) {
        return false;
    } catch (...) {
        // A failed answer is an answer: it came after what went before it.
    }
    return drainEvents();
}

} // namespace testing
