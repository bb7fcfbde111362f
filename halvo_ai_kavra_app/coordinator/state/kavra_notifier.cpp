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
    setState(KavraState{m_state.machines, true, std::nullopt});
    QList<Machine> machines;
    try {
        machines = co_await m_api.listMachines();
    } catch (...) {
        const QString failure = halvo_log::reportedFailure(u"kavra_app.machines"_qs);
        if (self)
            setState(KavraState{m_state.machines, false, failure});
        co_return;
    }
    if (!self)
        co_return;
    QList<MachineWithAgents> rebuilt;
    for (Machine machine : machines) {
        machine.online = co_await m_api.checkHealth(machine.name);
        if (!self)
            co_return;
        QList<TmuxAgent> agents;
        if (machine.online) {
            try {
                agents = co_await m_api.listAllAgents(machine.name);
            } catch (const std::exception &) {
                // An online machine whose agents cannot be listed shows none.
            }
            if (!self)
                co_return;
        }
        rebuilt.append(MachineWithAgents{machine, agents});
    }
    setState(KavraState{rebuilt, false, std::nullopt});
}

} // namespace halvo_ai_kavra_app
