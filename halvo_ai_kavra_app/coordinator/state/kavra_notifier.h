#pragma once

#include "halvo_ai_kavra_app/coordinator/models/machine.h"
#include "halvo_log/models/caught_error.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>

namespace halvo_ai_kavra_app {

class KavraApiService;

struct KavraState
{
    QList<MachineWithAgents> machines;
    bool loading = false;
    // The failure to list the machines; a screen words it in its language.
    std::optional<halvo_log::CaughtError> error;
    // By machine name: the online machines whose agents could not be listed
    // (listed with none).
    QMap<QString, halvo_log::CaughtError> agentFailures;
};

// The fleet's machines with their health and terminal agents, rebuilt on
// request (nothing polls). A failure to list the machines sets the error;
// the previous list then stays. A machine whose agents cannot be listed
// stays listed, its failure kept beside it.
class KavraNotifier final : public QObject
{
    Q_OBJECT
public:
    explicit KavraNotifier(KavraApiService &api, QObject *parent = nullptr);

    const KavraState &state() const { return m_state; }
    void configure(const QString &operatorKey);
    // Never throws.
    QCoro::Task<void> refresh();

signals:
    void changed();

private:
    void setState(KavraState state);

    KavraApiService &m_api;
    KavraState m_state;
};

} // namespace halvo_ai_kavra_app
