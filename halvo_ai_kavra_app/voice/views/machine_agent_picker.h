#pragma once

#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <optional>

class QLabel;
class QVBoxLayout;

namespace halvo_ai_kavra_app {

class KavraNotifier;
struct MachineWithAgents;

// The target picked in the machine and agent picker.
struct MachineAgentSelection
{
    QString machine;
    QString agent;
    QString session; // may be empty

    bool operator==(const MachineAgentSelection &) const = default;
};

// The content of the machine and agent sheet: "Select Machine" (healthy
// machines with agents can be tapped; one with a single agent is picked at
// once), then "Select Agent on <machine>" with the agents grouped by
// session in expandable sections. Redraws whenever the fleet state changes.
class MachineAgentPicker final : public QWidget
{
    Q_OBJECT
public:
    explicit MachineAgentPicker(KavraNotifier &fleet, QWidget *parent = nullptr);

    const std::optional<MachineAgentSelection> &selection() const { return m_selection; }
    // The machine whose agents are shown; none for the machine list.
    const std::optional<QString> &chosenMachine() const { return m_machine; }
    void chooseMachine(std::optional<QString> name);
    QString titleText() const;

signals:
    void picked(const MachineAgentSelection &selection);

private:
    void redraw();
    void buildMachineList();
    void buildAgentList(const MachineWithAgents &machine);
    // "Retry": the fleet is read again.
    void addRetry();
    void pick(MachineAgentSelection selection);

    KavraNotifier &m_fleet;
    QLabel *m_title = nullptr;
    QVBoxLayout *m_rows = nullptr;
    std::optional<QString> m_machine;
    std::optional<MachineAgentSelection> m_selection;
};

// The session groups of the agent list: the agent's session, "(default)"
// for none; sorted by plain code-unit order, agents in the machine's order.
struct AgentSessionGroup
{
    QString key;
    QList<int> agentIndexes;
};
QList<AgentSessionGroup> groupAgentsBySession(const MachineWithAgents &machine);

// Opens the picker as a bottom sheet over the window of `parent` (half the
// window, draggable between 30 % and 80 %), configures the fleet with the
// operator key when one is given and refreshes it without waiting; gives
// the pick, or none when the sheet is dismissed.
QCoro::Task<std::optional<MachineAgentSelection>> showMachineAgentPicker(QWidget *parent, KavraNotifier &fleet,
                                                                          QString operatorKey);

} // namespace halvo_ai_kavra_app
