#pragma once

#include "halvo_log/models/caught_error.h"

#include <qcoro/qcorotask.h>

#include <optional>
#include <utility>

namespace kavra_admin {

// What a request of a screen came to: its value, or the error it failed with.
template <typename T>
struct FleetOutcome
{
    std::optional<T> value;
    std::optional<halvo_log::CaughtError> failure;
};

// Awaits `task` and catches whatever it throws; the screen decides what to
// show once it knows it is still there.
template <typename T>
QCoro::Task<FleetOutcome<T>> outcomeOf(QCoro::Task<T> task)
{
    FleetOutcome<T> outcome;
    try {
        outcome.value = co_await std::move(task);
    } catch (...) {
        outcome.failure = halvo_log::CaughtError::current();
    }
    co_return outcome;
}

} // namespace kavra_admin
