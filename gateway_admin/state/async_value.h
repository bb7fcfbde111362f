#pragma once

#include "halvo_log/services/detached_task.h"
#include "halvo_pluggable_ui/core/latest_load.h"
#include "halvo_pluggable_ui/core/poll.h"

#include <QHash>
#include <QString>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace gateway_admin {

// What a fetched list looks like to a screen: loading until the first
// answer; then a value or an error. A refetch keeps the last value or error
// on display while `loading` is set again. A polled value whose latest poll
// failed has both: the last value that came, no longer current, and the
// failure, which a screen says.
template <typename T>
struct AsyncValue
{
    bool loading = true;
    std::optional<T> value;
    std::optional<QString> error;
};

// The exception being handled in words for error states; its text goes to
// the log.
QString currentErrorText();

// One fetched value and the screens watching it. A future cell fetches when
// first watched and again when refreshed (the fetch started last wins); a
// polling cell runs the kit's poll: at once and then `interval` after each
// fetch ended (so polls never overlap, and a hung fetch is given up after the
// poll's bound), keeping its last value beside the failure when a poll
// fails. Listeners run on
// every change.
template <typename T>
class AsyncCell : public std::enable_shared_from_this<AsyncCell<T>>
{
public:
    using Fetch = std::function<QCoro::Task<T>()>;

    struct Polling
    {
        std::chrono::milliseconds interval{0};
        // How long a fetch may take before the poll gives it up; 0 is the
        // poll's default.
        std::chrono::milliseconds bound{0};
    };

    AsyncCell(Fetch fetch, std::optional<Polling> polling)
        : m_fetch(std::move(fetch))
    {
        if (polling) {
            m_poll = std::make_unique<halvo_pluggable_ui::Poll>(
                polling->interval, [this](const halvo_pluggable_ui::LoadTicket &ticket) { return run(ticket); });
            m_poll->setBound(polling->bound);
        }
    }

    const AsyncValue<T> &state() const { return m_state; }
    bool isFetching() const { return m_poll ? m_poll->isRunning() : m_loads.isRunning(); }
    halvo_pluggable_ui::Poll *poll() const { return m_poll.get(); }

    int addListener(std::function<void()> listener)
    {
        const int id = m_nextListener++;
        m_listeners.emplace(id, std::move(listener));
        return id;
    }
    void removeListener(int id) { m_listeners.erase(id); }
    std::size_t listenerCount() const { return m_listeners.size(); }

    // Starts the first fetch (or the poll) unless it runs already.
    void start()
    {
        if (m_started)
            return;
        m_started = true;
        if (m_poll)
            m_poll->start();
        else
            launch();
    }

    // Drops what runs and fetches anew at once.
    void refresh()
    {
        m_started = true;
        m_state.loading = true;
        notify();
        if (m_poll) {
            halvo_log::runDetached(m_poll->refresh());
            m_poll->start();
        } else {
            launch();
        }
    }

    // Ends what runs; nothing more is published.
    void stop()
    {
        if (m_poll) {
            m_poll->stop();
            m_poll->cancel();
        }
        m_loads.cancel();
    }

private:
    void launch() { halvo_log::runDetached(runFuture(this->weak_from_this(), m_loads.start(nullptr))); }

    static QCoro::Task<void> runFuture(std::weak_ptr<AsyncCell> weak, halvo_pluggable_ui::LoadTicket ticket)
    {
        auto cell = weak.lock();
        if (!cell)
            co_return;
        std::optional<T> value;
        std::optional<QString> error;
        try {
            QCoro::Task<T> fetching = cell->m_fetch();
            cell.reset();
            value = co_await std::move(fetching);
        } catch (...) {
            error = currentErrorText();
        }
        cell = weak.lock();
        if (!cell || !ticket)
            co_return;
        ticket.finish();
        cell->publish(std::move(value), std::move(error));
    }

    QCoro::Task<void> run(const halvo_pluggable_ui::LoadTicket &ticket)
    {
        // The cell owns its poll: a current ticket means the cell lives.
        const std::weak_ptr<AsyncCell> weak = this->weak_from_this();
        std::optional<T> value;
        std::optional<QString> error;
        try {
            value = co_await m_fetch();
        } catch (...) {
            error = currentErrorText();
        }
        const auto cell = weak.lock();
        if (!cell || !ticket)
            co_return;
        publish(std::move(value), std::move(error));
    }

    void publish(std::optional<T> value, std::optional<QString> error)
    {
        if (value) {
            m_state.value = std::move(value);
            m_state.error.reset();
            m_state.loading = false;
        } else if (!m_poll) {
            m_state.error = std::move(error);
            m_state.value.reset();
            m_state.loading = false;
        } else {
            // A failed poll keeps the last value, no longer current, beside
            // its failure, which screens say until a poll brings a value: a
            // load ends in its result or in words.
            m_state.error = std::move(error);
            m_state.loading = false;
        }
        notify();
    }

    void notify()
    {
        // A listener may drop watches (and with them listeners) while this runs.
        const auto keep = this->shared_from_this();
        std::vector<std::function<void()>> listeners;
        for (const auto &[id, listener] : m_listeners)
            listeners.push_back(listener);
        for (const auto &listener : listeners)
            listener();
    }

    Fetch m_fetch;
    AsyncValue<T> m_state;
    std::map<int, std::function<void()>> m_listeners;
    int m_nextListener = 1;
    bool m_started = false;
    halvo_pluggable_ui::LatestLoad m_loads;
    std::unique_ptr<halvo_pluggable_ui::Poll> m_poll;
};

// A family of cells, one per key: equal keys share one cell and its fetch.
// A watch keeps its key's cell; with `autoDispose` the last watch going
// drops the cell (its value and its loop), otherwise the cell stays for the
// family's life once watched. Use `Unit` as the key of a single value.
template <typename Key, typename T>
class AsyncFamily
{
public:
    using Fetch = std::function<QCoro::Task<T>(const Key &)>;
    using Cell = AsyncCell<T>;

    // Keeps one key's cell and listener; released when it goes.
    class Watch
    {
    public:
        Watch(std::shared_ptr<Cell> cell, int listener, std::function<void()> release)
            : m_cell(std::move(cell))
            , m_listener(listener)
            , m_release(std::move(release))
        {
        }
        ~Watch()
        {
            m_cell->removeListener(m_listener);
            m_release();
        }
        Watch(const Watch &) = delete;
        Watch &operator=(const Watch &) = delete;

        const AsyncValue<T> &state() const { return m_cell->state(); }
        // The poll of the watched cell; none for fetched values.
        const halvo_pluggable_ui::Poll *poll() const { return m_cell->poll(); }

    private:
        std::shared_ptr<Cell> m_cell;
        int m_listener;
        std::function<void()> m_release;
    };

    AsyncFamily(Fetch fetch, bool autoDispose, std::optional<typename Cell::Polling> polling = std::nullopt)
        : m_fetch(std::move(fetch))
        , m_autoDispose(autoDispose)
        , m_polling(std::move(polling))
        , m_alive(std::make_shared<bool>(true))
    {
    }
    ~AsyncFamily()
    {
        *m_alive = false;
        for (auto &cell : m_cells)
            cell->stop();
    }
    AsyncFamily(const AsyncFamily &) = delete;
    AsyncFamily &operator=(const AsyncFamily &) = delete;

    // Watches the key's value: its cell is made and fetches when it is the
    // first watch; `onChange` runs on every change after the watch is
    // returned, never during this call (a fetch that ends at once, as one
    // without a configured gateway does, has changed the value before the
    // caller holds the watch it would read): the caller draws the state it
    // finds once it holds the watch.
    std::unique_ptr<Watch> watch(const Key &key, std::function<void()> onChange = {})
    {
        std::shared_ptr<Cell> cell = cellFor(key);
        cell->start();
        const int listener = cell->addListener(onChange ? std::move(onChange) : [] {});
        std::weak_ptr<bool> alive = m_alive;
        return std::make_unique<Watch>(cell, listener, [this, alive, key] {
            if (alive.lock())
                release(key);
        });
    }

    // The key's current value; loading when nobody watches it.
    AsyncValue<T> read(const Key &key) const
    {
        const auto it = m_cells.constFind(key);
        return it == m_cells.constEnd() ? AsyncValue<T>{} : (*it)->state();
    }
    bool isHeld(const Key &key) const { return m_cells.contains(key); }
    // How every cell of the family polls; none for fetched values.
    const std::optional<typename Cell::Polling> &polling() const { return m_polling; }
    bool isFetching(const Key &key) const
    {
        const auto it = m_cells.constFind(key);
        return it != m_cells.constEnd() && (*it)->isFetching();
    }

    // The key's list is stale: a watched cell fetches anew at once.
    void invalidate(const Key &key)
    {
        if (auto it = m_cells.find(key); it != m_cells.end())
            (*it)->refresh();
    }
    void invalidateAll()
    {
        const auto cells = m_cells.values();
        for (const auto &cell : cells)
            cell->refresh();
    }

private:
    std::shared_ptr<Cell> cellFor(const Key &key)
    {
        if (auto it = m_cells.find(key); it != m_cells.end())
            return *it;
        auto cell = std::make_shared<Cell>([fetch = m_fetch, key] { return fetch(key); }, m_polling);
        m_cells.insert(key, cell);
        return cell;
    }

    void release(const Key &key)
    {
        const auto it = m_cells.find(key);
        if (it == m_cells.end() || !m_autoDispose || (*it)->listenerCount() > 0)
            return;
        std::shared_ptr<Cell> cell = *it;
        m_cells.erase(it);
        cell->stop();
    }

    Fetch m_fetch;
    bool m_autoDispose;
    std::optional<typename Cell::Polling> m_polling;
    QHash<Key, std::shared_ptr<Cell>> m_cells;
    std::shared_ptr<bool> m_alive;
};

// The key of a family with one value.
struct Unit
{
    bool operator==(const Unit &) const { return true; }
};
inline size_t qHash(const Unit &, size_t seed = 0)
{
    return seed;
}

} // namespace gateway_admin
