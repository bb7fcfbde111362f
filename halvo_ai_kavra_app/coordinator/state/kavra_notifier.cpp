/*
 * Asks the coordinator client for the machines, then for each one's health and agents, and
 * publishes the outcome as one new state. A refresh publishes first with the old list marked as
 * loading, then with the rebuilt list or the failure. The object may be destroyed during a wait,
 * so its members are touched again only after the guard pointer has been checked.
 */
#include "halvo_ai_kavra_app/coordinator/state/kavra_notifier.h"

#include "halvo_log/services/error_reporter.h"
#include "halvo_ai_kavra_app/coordinator/services/kavra_api_service.h"

#include <QPointer>

namespace halvo_ai_kavra_app {

KavraNotifier::KavraNotifier(KavraApiService &api, QObject *parent)
    : QObject(parent)
    , m_api(api)
{
}

void KavraNotifier::setState(KavraState state)
{
    m_state = std::move(state);
    emit changed();
}

void KavraNotifier::configure(const QString &operatorKey)
{
    m_api.configure(operatorKey);
}

QCoro::Task<void> KavraNotifier::refresh()
{
    QPointer<KavraNotifier> self(this);
    // Keeps the old machines and agent failures on screen while loading, and clears the previous
    // listing error.
    setState(KavraState{m_state.machines, true, std::nullopt, m_state.agentFailures});
    QList<Machine> machines;
    try {
        machines = co_await m_api.listMachines();
    } catch (...) {
        const halvo_log::CaughtError failure = halvo_log::CaughtError::current();
        halvo_log::reportedFailure(failure, u"kavra_app.machines"_qs);
        if (self)
            setState(KavraState{m_state.machines, false, failure, m_state.agentFailures});
        co_return;
    }
    if (!self)
        co_return;
    QList<MachineWithAgents> rebuilt;
    QMap<QString, halvo_log::CaughtError> agentFailures;
    for (Machine machine : machines) {
        // Machines are asked one after the other, and nothing of the new list shows until the last
        // has answered.
        machine.online = co_await m_api.checkHealth(machine.name);
        if (!self)
            co_return;
        QList<TmuxAgent> agents;
        if (machine.online) {
            try {
                agents = co_await m_api.listAllAgents(machine.name);
            } catch (...) {
                // Listed with no agents, its failure beside it.
                const halvo_log::CaughtError failure = halvo_log::CaughtError::current();
                halvo_log::reportedFailure(failure, u"kavra_app.agents"_qs);
                // With three machines, one offline and one whose agents fail to list, all three
                // are in the new list and this map has one entry: an offline machine has no agents
                // and no failure.
                agentFailures.insert(machine.name, failure);
            }
            if (!self)
                co_return;
        }
        rebuilt.append(MachineWithAgents{machine, agents});
    }
    setState(KavraState{rebuilt, false, std::nullopt, agentFailures});
}

} // namespace halvo_ai_kavra_app
