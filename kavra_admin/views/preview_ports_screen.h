#pragma once

#include "kavra_admin/views/fleet_widgets.h"

#include "kavra_admin/models/machine.h"
#include "kavra_admin/models/preview_ports_snapshot.h"
#include "kavra_admin/views/preview_services.h"

#include <QList>
#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <optional>

class QComboBox;
class QDialog;
class QLabel;
class QToolButton;

namespace halvo_pluggable_ui {
class LazyColumn;
}

namespace kavra_admin {

class FleetHeader;

// A machine's preview-port pool slot by slot: which process holds a slot,
// which are free, and the host name each is published under; a held slot
// is freed by SIGTERM to its process after a confirmation. Starts on the
// given machine, offers the fleet's machines when there are two or more, and
// loads when opened, on a change of machine, after a kill and on "Refresh".
class PreviewPortsScreen : public QWidget
{
    Q_OBJECT
public:
    PreviewPortsScreen(PreviewScreenServices services, QString machine, QWidget *parent = nullptr);

    QCoro::Task<void> refresh();

    const QString &selectedMachine() const { return m_selected; }
    const QList<Machine> &machines() const { return m_machines; }
    const std::optional<PreviewPortsSnapshot> &snapshot() const { return m_snapshot; }
    bool isLoading() const { return m_loading; }
    bool isKilling() const { return m_killing; }
    const std::optional<QString> &error() const { return m_error; }
    int cardColumns() const { return m_columns; }
    halvo_pluggable_ui::LazyColumn *grid() const { return m_grid; }

signals:
    void stateChanged();
    // The confirmation asking to free a slot is open.
    void confirmationShown(QDialog *dialog);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QCoro::Task<void> bootstrap();
    QCoro::Task<void> kill(PreviewPortListener listener);
    void update();
    void fillGrid();
    QWidget *makeCard(int slot, QWidget *parent);

    PreviewScreenServices m_services;
    QString m_selected;
    QList<Machine> m_machines;
    std::optional<PreviewPortsSnapshot> m_snapshot;
    bool m_loading = true;
    bool m_killing = false;
    std::optional<QString> m_error;
    int m_columns = 0;

    FleetHeader *m_header = nullptr;
    QLabel *m_machineTitle = nullptr;
    QComboBox *m_machinePicker = nullptr;
    QToolButton *m_refresh = nullptr;
    FleetLoadState *m_state = nullptr;
    halvo_pluggable_ui::LazyColumn *m_grid = nullptr;
};

} // namespace kavra_admin
