#include "halvo_pluggable_ui/core/latest_load.h"
#include "halvo_pluggable_ui/core/unfinished_loads.h"

#include <QSet>

namespace halvo_pluggable_ui {

struct LoadTicket::State
{
    // The number of the latest ticket (or cancel), and the latest number
    // whose load finished.
    quint64 latest = 0;
    quint64 finished = 0;
};

namespace {
// Tickets handed out since the count began anew and neither finished nor
// gone (a ticket moved is counted where it went); those of an earlier count
// are no longer counted.
QSet<const LoadTicket *> &unfinished()
{
    // Never destroyed: a ticket may go as static objects go at the exit.
    static auto *tickets = new QSet<const LoadTicket *>;
    return *tickets;
}
} // namespace

LoadTicket::LoadTicket(std::shared_ptr<State> state, quint64 number, const QObject *owner)
    : m_state(std::move(state))
    , m_number(number)
    , m_owner(owner)
    , m_owned(owner != nullptr)
    , m_finished(false)
{
    unfinished().insert(this);
}

int unfinishedLoads()
{
    return int(unfinished().size());
}

void countLoadsAnew()
{
    unfinished().clear();
}

LoadTicket::LoadTicket(LoadTicket &&other) noexcept
    : m_state(std::move(other.m_state))
    , m_number(other.m_number)
    , m_owner(std::move(other.m_owner))
    , m_owned(other.m_owned)
    , m_finished(std::exchange(other.m_finished, true))
{
    if (unfinished().remove(&other))
        unfinished().insert(this);
}

LoadTicket &LoadTicket::operator=(LoadTicket &&other) noexcept
{
    if (this != &other) {
        finish();
        m_state = std::move(other.m_state);
        m_number = other.m_number;
        m_owner = std::move(other.m_owner);
        m_owned = other.m_owned;
        m_finished = std::exchange(other.m_finished, true);
        if (unfinished().remove(&other))
            unfinished().insert(this);
    }
    return *this;
}

LoadTicket::~LoadTicket()
{
    finish();
}

bool LoadTicket::current() const
{
    return m_state && m_state->latest == m_number && !(m_owned && m_owner.isNull());
}

void LoadTicket::finish()
{
    if (m_finished)
        return;
    m_finished = true;
    unfinished().remove(this);
    if (m_state && m_state->latest == m_number)
        m_state->finished = m_number;
}

LatestLoad::LatestLoad()
    : m_state(std::make_shared<LoadTicket::State>())
{
}

LatestLoad::~LatestLoad()
{
    // Loads still waiting hold the state; none of them may apply any more.
    cancel();
}

LoadTicket LatestLoad::start(const QObject *owner)
{
    return LoadTicket(m_state, ++m_state->latest, owner);
}

LoadTicket LatestLoad::follow(const QObject *owner) const
{
    LoadTicket ticket(m_state, m_state->latest, owner);
    // Work that follows the latest load is no load of its own: it neither
    // ends that load nor counts as unfinished.
    ticket.m_finished = true;
    unfinished().remove(&ticket);
    return ticket;
}

void LatestLoad::cancel()
{
    m_state->finished = ++m_state->latest;
}

bool LatestLoad::isRunning() const
{
    return m_state->finished != m_state->latest;
}

} // namespace halvo_pluggable_ui
