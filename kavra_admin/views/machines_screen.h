#pragma once

#include "kavra_admin/views/fleet_widgets.h"
#include "halvo_pluggable_ui/core/latest_load.h"

#include "halvo_base/json/json_reader.h"
#include "kavra_admin/models/machine.h"
#include "kavra_admin/views/fleet_host.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <optional>

class QLabel;
class QStackedWidget;

namespace kavra_admin {

class TmuxPaneView;

// The fleet browser: a tree of machines, their tmux sessions (with the
// machine's coordinator) and a session's windows. At 900 pixels and more the
// chosen window's live pane stands beside the tree; below, the pane of the
// window the user picks (a session's only window, or one of its windows)
// shows on its page over the tree.
class MachinesScreen : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kWideBreakpoint = 900;
    static constexpr int kTreeWidth = 280;

    explicit MachinesScreen(FleetScreenServices services, QWidget *parent = nullptr);
    ~MachinesScreen() override;

    QCoro::Task<void> loadMachines();
    QCoro::Task<void> selectMachine(Machine machine);
    QCoro::Task<void> selectSession(QString name);
    void selectWindow(const QString &name);

    bool isWide() const { return m_body->isWide(); }
    bool isLoading() const { return m_loading; }
    const QList<Machine> &machines() const { return m_machines; }
    const std::optional<QString> &error() const { return m_error; }
    const std::optional<Machine> &selectedMachine() const { return m_selectedMachine; }
    const std::optional<QList<halvo_base::Json>> &sessions() const { return m_sessions; }
    const std::optional<QString> &selectedSession() const { return m_selectedSession; }
    const std::optional<QList<halvo_base::Json>> &windows() const { return m_windows; }
    const std::optional<QString> &selectedWindow() const { return m_selectedWindow; }
    // The pane beside the tree, when one is shown.
    TmuxPaneView *paneView() const { return m_pane; }

signals:
    // After any change of what the screen shows.
    void stateChanged();

private:
    void refresh();
    void rebuildTree();
    void refreshPaneArea();
    void addMachineTile(const Machine &machine);
    void addSessionRows(const Machine &machine);
    void onSessionTapped(const Machine &machine, const QString &session);
    void addWorkingRow(int indent);

    FleetScreenServices m_services;
    QList<Machine> m_machines;
    bool m_loading = true;
    std::optional<QString> m_error;
    std::optional<Machine> m_selectedMachine;
    std::optional<QList<halvo_base::Json>> m_sessions;
    // Why the selected machine's sessions could not be loaded, in words.
    std::optional<QString> m_sessionsError;
    std::optional<QString> m_selectedSession;
    std::optional<QList<halvo_base::Json>> m_windows;
    std::optional<QString> m_selectedWindow;
    // Which selection an answer belongs to: a late answer for an earlier
    // machine or session is dropped.
    halvo_pluggable_ui::LatestLoad m_machineLoads;
    halvo_pluggable_ui::LatestLoad m_sessionLoads;
    // The user tapped what completes the target: its pane opens.
    bool m_openTapped = false;

    QLabel *m_count = nullptr;
    FleetSplitBody *m_body = nullptr;
    FleetLoadState *m_treeState = nullptr;
    FleetRowList *m_tree = nullptr;
    QStackedWidget *m_paneArea = nullptr;
    QWidget *m_paneHost = nullptr;
    QPointer<TmuxPaneView> m_pane;
    QString m_paneKey;
};

} // namespace kavra_admin
