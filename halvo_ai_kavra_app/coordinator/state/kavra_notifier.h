#pragma once

#include "halvo_ai_kavra_app/coordinator/models/machine.h"

#include <QList>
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
    std::optional<QString> error;
};

// The fleet's machines with their health and terminal agents, rebuilt on
// request (nothing polls). Only a failure to list the machines sets the
// error; the previous list then stays.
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
