/*
 * A clock for polls that stands still until a test moves it. The handle given to the caller owns
 * the wait and the list here only observes it, so dropping the handle cancels the callback.
 */
#pragma once

#include "gateway_admin/state/poll_timer.h"

#include <memory>
#include <vector>

namespace gateway_admin {

// Waits that pass only when the test moves the clock on.
class FakePollTimer final : public PollTimer
{
public:
    std::shared_ptr<void> after(std::chrono::milliseconds delay, std::function<void()> callback) override
    {
        auto entry = std::make_shared<Entry>(Entry{m_now + delay.count(), std::move(callback)});
        m_entries.push_back(entry);
        return entry;
    }

    // Moves the clock on and runs what fell due.
    void advance(std::chrono::milliseconds by)
    {
        m_now += by.count();
        // Runs over a copy, since a callback may schedule its next wait and grow m_entries; that
        // wait is left to a later advance.
        auto entries = m_entries;
        for (const auto &weak : entries) {
            auto entry = weak.lock();
            if (entry && entry->due <= m_now && entry->callback) {
                auto callback = std::move(entry->callback);
                // Emptied before the call, so a wait runs once.
                entry->callback = nullptr;
                callback();
            }
        }
    }
    int waiting() const
    {
        int count = 0;
        for (const auto &weak : m_entries) {
            auto entry = weak.lock();
            count += entry && entry->callback ? 1 : 0;
        }
        return count;
    }

private:
    struct Entry
    {
        qint64 due;
        std::function<void()> callback;
    };
    qint64 m_now = 0;
    std::vector<std::weak_ptr<Entry>> m_entries;
};

} // namespace gateway_admin
