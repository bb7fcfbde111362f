#pragma once

#include <QDialog>

#include <coroutine>
#include <optional>

namespace halvo_pluggable_ui {

// co_await DialogFinished{dialog}: resumes on the event loop once an opened
// dialog has finished, with its result code, or with nothing when it went
// without finishing (deleted with its window). Never blocks.
struct DialogFinished
{
    QDialog *dialog = nullptr;

    bool await_ready() const noexcept { return dialog == nullptr; }
    void await_suspend(std::coroutine_handle<> waiting);
    std::optional<int> await_resume() const noexcept { return result; }

    // Set while the awaiting coroutine is suspended, so the awaiter is alive.
    std::optional<int> result = std::nullopt;
};

} // namespace halvo_pluggable_ui
