#pragma once

#include "halvo_log/models/caught_error.h"
#include "halvo_log/services/detached_task.h"

#include <QObject>
#include <QPointer>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <variant>

namespace halvo_ai_kavra_app::studio {

// One load of a screen of which only the newest counts: start() forgets the
// outcome shown so far and runs the fetch; an answer that arrives after a
// newer start, or after the owner went, is dropped. The outcome is the value
// or the caught failure.
template<typename T>
class StudioLatestLoad
{
public:
    using Outcome = std::variant<T, halvo_log::CaughtError>;

    // `shown` runs (on the owner) once the outcome is in place.
    void start(QObject *owner, std::function<QCoro::Task<T>()> fetch, std::function<void()> shown)
    {
        m_outcome.reset();
        halvo_log::runDetached(run(QPointer<QObject>(owner), ++*m_generation, m_generation, this, std::move(fetch),
                                   std::move(shown)));
    }
    bool isRunning() const { return !m_outcome.has_value(); }
    const std::optional<Outcome> &outcome() const { return m_outcome; }
    // The value of a completed load, null while running or after a failure.
    const T *value() const { return m_outcome ? std::get_if<T>(&*m_outcome) : nullptr; }
    const halvo_log::CaughtError *failure() const
    {
        return m_outcome ? std::get_if<halvo_log::CaughtError>(&*m_outcome) : nullptr;
    }

private:
    static QCoro::Task<void> run(QPointer<QObject> owner, int generation, std::shared_ptr<int> current,
                                 StudioLatestLoad *self, std::function<QCoro::Task<T>()> fetch,
                                 std::function<void()> shown)
    {
        std::optional<Outcome> outcome;
        try {
            auto task = fetch();
            outcome.emplace(std::in_place_index<0>, co_await std::move(task));
        } catch (...) {
            outcome.emplace(std::in_place_index<1>, halvo_log::CaughtError::current());
        }
        if (!owner || generation != *current)
            co_return;
        self->m_outcome = std::move(outcome);
        if (shown)
            shown();
    }

    std::shared_ptr<int> m_generation = std::make_shared<int>(0);
    std::optional<Outcome> m_outcome;
};

} // namespace halvo_ai_kavra_app::studio
