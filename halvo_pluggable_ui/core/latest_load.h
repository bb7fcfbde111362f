#pragma once

#include "halvo_log/models/caught_error.h"
#include "halvo_log/services/detached_task.h"

#include <QObject>
#include <QPointer>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

namespace halvo_pluggable_ui {

class LatestLoad;

// The right of one load to show its answer. It stays current while no later
// load of the same LatestLoad started, the loads were not cancelled, and the
// owner the load was started for still lives. A load checks it after every
// co_await before it touches its owner. Move-only; a default ticket is never
// current.
class LoadTicket
{
public:
    LoadTicket() = default;
    LoadTicket(LoadTicket &&other) noexcept;
    LoadTicket &operator=(LoadTicket &&other) noexcept;
    LoadTicket(const LoadTicket &) = delete;
    LoadTicket &operator=(const LoadTicket &) = delete;
    ~LoadTicket();

    bool current() const;
    explicit operator bool() const { return current(); }
    // Ends the load early: isRunning() of its LatestLoad turns false when it
    // was the latest. The ticket stays current.
    void finish();

private:
    friend class LatestLoad;
    struct State;
    LoadTicket(std::shared_ptr<State> state, quint64 number, const QObject *owner);

    std::shared_ptr<State> m_state;
    quint64 m_number = 0;
    QPointer<const QObject> m_owner;
    bool m_owned = false;
    bool m_finished = true;
};

// Orders the loads of one thing a screen shows: the load started last wins.
// start() hands out a ticket and makes every earlier one stale, so an answer
// that arrives after a newer load started (or after the screen went) is
// dropped, whichever answer comes first.
//
//     const LoadTicket load = m_loads.start(this);
//     auto items = co_await client.list();
//     if (!load)
//         co_return;
//
// run() does the same for a task and calls `apply` with its value, or
// `failed` with its error, only while the load is current.
class LatestLoad
{
public:
    LatestLoad();
    ~LatestLoad();
    LatestLoad(const LatestLoad &) = delete;
    LatestLoad &operator=(const LatestLoad &) = delete;

    // `owner` is what the load shows its answer on; null where the
    // LatestLoad is a member of what the load touches (it cancels its loads
    // when it goes).
    [[nodiscard]] LoadTicket start(const QObject *owner);
    // A ticket of work that belongs to the latest load (a detail of what it
    // listed, say): current until the next start or cancel; it does not count
    // as a running load.
    [[nodiscard]] LoadTicket follow(const QObject *owner) const;
    // Every ticket handed out so far stops being current.
    void cancel();
    // Whether the latest load still runs (its ticket is alive and current).
    bool isRunning() const;

    // Starts `fetch()` detached on a new ticket.
    template <typename Fetch, typename Apply>
    void run(const QObject *owner, Fetch fetch, Apply apply,
             std::function<void(const halvo_log::CaughtError &)> failed = {})
    {
        halvo_log::runDetached(runTask(start(owner), std::move(fetch), std::move(apply), std::move(failed)));
    }

private:
    template <typename Fetch, typename Apply>
    static QCoro::Task<void> runTask(LoadTicket ticket, Fetch fetch, Apply apply,
                                     std::function<void(const halvo_log::CaughtError &)> failed)
    {
        using T = typename std::invoke_result_t<Fetch>::value_type;
        std::optional<halvo_log::CaughtError> error;
        if constexpr (std::is_void_v<T>) {
            try {
                co_await fetch();
            } catch (...) {
                error = halvo_log::CaughtError::current();
            }
            if (!ticket)
                co_return;
            ticket.finish();
            if (!error)
                apply();
        } else {
            std::optional<T> value;
            try {
                value.emplace(co_await fetch());
            } catch (...) {
                error = halvo_log::CaughtError::current();
            }
            if (!ticket)
                co_return;
            ticket.finish();
            if (value)
                apply(std::move(*value));
        }
        if (error && failed)
            failed(*error);
    }

    std::shared_ptr<LoadTicket::State> m_state;
};

// The outcome of the latest load of one value, for screens that draw
// "loading", the value or the failure: start() forgets what was shown and
// runs the fetch; `shown` runs once the outcome of the latest load is in.
template <typename T>
class LatestValue
{
public:
    using Outcome = std::variant<T, halvo_log::CaughtError>;

    template <typename Fetch>
    void start(const QObject *owner, Fetch fetch, std::function<void()> shown = {})
    {
        m_outcome.reset();
        m_loads.run(
            owner, std::move(fetch),
            [this, shown](T value) {
                m_outcome.emplace(std::in_place_index<0>, std::move(value));
                if (shown)
                    shown();
            },
            [this, shown](const halvo_log::CaughtError &error) {
                m_outcome.emplace(std::in_place_index<1>, error);
                if (shown)
                    shown();
            });
    }
    // Also before the first start: there is nothing to show yet.
    bool isRunning() const { return !m_outcome.has_value(); }
    const std::optional<Outcome> &outcome() const { return m_outcome; }
    // The value of a completed load; null while running or after a failure.
    const T *value() const { return m_outcome ? std::get_if<T>(&*m_outcome) : nullptr; }
    const halvo_log::CaughtError *failure() const
    {
        return m_outcome ? std::get_if<halvo_log::CaughtError>(&*m_outcome) : nullptr;
    }

private:
    LatestLoad m_loads;
    std::optional<Outcome> m_outcome;
};

} // namespace halvo_pluggable_ui
