#pragma once

#include "halvo_log/models/caught_error.h"
#include "halvo_log/services/error_reporter.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>
#include <type_traits>

namespace chat_test_admin {

// What a call gave: its value, or the text of what it threw.
template <typename T>
struct CapturedOutcome
{
    std::optional<T> value;
    std::optional<QString> error;
};

template <>
struct CapturedOutcome<void>
{
    std::optional<QString> error;
};

// Awaits the call and keeps its failure as text instead of throwing, so that
// a screen can show it in place.
template <typename T>
QCoro::Task<CapturedOutcome<T>> captureOutcome(QCoro::Task<T> call)
{
    CapturedOutcome<T> outcome;
    try {
        if constexpr (std::is_void_v<T>)
            co_await std::move(call);
        else
            outcome.value = co_await std::move(call);
    } catch (...) {
        outcome.error = halvo_log::reportedFailure(u"chat_test_admin"_qs, {}, platform::Language::english);
    }
    co_return outcome;
}

} // namespace chat_test_admin
