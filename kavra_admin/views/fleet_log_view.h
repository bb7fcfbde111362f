#pragma once

#include "kavra_admin/views/fleet_widgets.h"
#include "halvo_pluggable_ui/core/latest_load.h"

#include "kavra_admin/models/kavra_log.h"

#include <QList>
#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class QLabel;

namespace kavra_admin {

class KavraApiClient;

// The newest requests the fleet's main API logged, as the server lists
// them: method and path, machine and status, and the time; a count and a
// refresh above. Loads when opened and on request; never polls.
class FleetLogView : public QWidget
{
    Q_OBJECT
public:
    explicit FleetLogView(std::shared_ptr<const KavraApiClient> client, QWidget *parent = nullptr);

    QCoro::Task<void> load();

    bool isLoading() const { return m_loading; }
    const QList<KavraLog> &entries() const { return m_entries; }
    const std::optional<QString> &error() const { return m_error; }

signals:
    void stateChanged();

private:
    void refresh();

    std::shared_ptr<const KavraApiClient> m_client;
    QList<KavraLog> m_entries;
    bool m_loading = true;
    std::optional<QString> m_error;
    // Loads may overlap; the one that ends last sets the list.
    halvo_pluggable_ui::LatestLoad m_loads;

    QLabel *m_count = nullptr;
    FleetLoadState *m_state = nullptr;
    FleetRowList *m_list = nullptr;
};

} // namespace kavra_admin
