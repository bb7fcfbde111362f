#pragma once

#include <chrono>
#include <functional>
#include <memory>

namespace gateway_admin {

// Schedules the waits between polls, so that tests can run them on a fake
// clock. `after` calls the callback once, on the event loop, when the delay
// has passed, unless the handle it answers is dropped first.
class PollTimer
{
public:
    virtual ~PollTimer() = default;
    virtual std::shared_ptr<void> after(std::chrono::milliseconds delay, std::function<void()> callback) = 0;
};

// The real waits, on QTimer.
class QtPollTimer final : public PollTimer
{
public:
    std::shared_ptr<void> after(std::chrono::milliseconds delay, std::function<void()> callback) override;
};

} // namespace gateway_admin
