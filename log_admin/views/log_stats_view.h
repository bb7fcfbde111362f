#pragma once

#include "kavra_admin/views/fleet_widgets.h"
#include "halvo_pluggable_ui/core/latest_load.h"
#include "halvo_base/json/json_reader.h"
#include "log_admin/views/log_view_widgets.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>

class QScrollArea;

namespace log_admin {

// The active server's span statistics: per measured event its count and its
// average and 95th-percentile durations, loaded on opening and on request.
class LogStatsView final : public LogServerView
{
    Q_OBJECT
public:
    LogStatsView(std::shared_ptr<LogApiClient> client, QWidget *parent = nullptr);

    QCoro::Task<void> load();
    bool isLoading() const { return m_loading; }

signals:
    void stateChanged();

private:
    void refresh();

    std::optional<halvo_base::Json> m_stats;
    bool m_loading = true;
    std::optional<QString> m_error;
    halvo_pluggable_ui::LatestLoad m_loads;

    kavra_admin::FleetLoadState *m_state = nullptr;
    QScrollArea *m_scroll = nullptr;
};

} // namespace log_admin
