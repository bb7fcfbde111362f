#pragma once

#include "kavra_admin/views/fleet_widgets.h"
#include "halvo_pluggable_ui/core/latest_load.h"
#include "halvo_base/json/json_reader.h"
#include "log_admin/models/log_entry.h"
#include "log_admin/views/log_view_widgets.h"

#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>

class QLabel;
class QLineEdit;
class QScrollArea;

namespace log_admin {

// A session's detail: its id, chips (app, entries, errors, first seen), the
// performance spans and the timeline. Fails with LogFormatException for a
// detail of another shape.
QWidget *makeLogSessionDetail(const LogSession &session, const halvo_base::Json &detail, QWidget *parent);

// The active server's latest 50 sessions, optionally of one application,
// with the selected session's detail beside the list (or on its page over
// the list when the view is narrow). Answers that a newer load or a newer
// selection replaced are dropped.
class LogSessionsView final : public LogServerView
{
    Q_OBJECT
public:
    LogSessionsView(std::shared_ptr<LogApiClient> client, QWidget *parent = nullptr);

    QCoro::Task<void> load();
    // As a tap on the session's row.
    void open(const LogSession &session);
    QCoro::Task<void> fetchDetail(LogSession session);

    const QList<LogSession> &sessions() const { return m_sessions; }
    bool isLoading() const { return m_loading; }
    bool isDetailLoading() const { return m_detailLoading; }

signals:
    void stateChanged();

private:
    void refresh();
    void refreshRows();
    void refreshDetail();

    QList<LogSession> m_sessions;
    bool m_loading = true;
    std::optional<QString> m_error;
    std::optional<LogSession> m_selected;
    std::optional<halvo_base::Json> m_detailJson;
    // What the user reads of a failed detail load.
    std::optional<QString> m_detailError;
    bool m_detailLoading = false;
    halvo_pluggable_ui::LatestLoad m_loads;
    halvo_pluggable_ui::LatestLoad m_detailLoads;

    QLineEdit *m_app = nullptr;
    QLabel *m_count = nullptr;
    kavra_admin::FleetRowList *m_list = nullptr;
    kavra_admin::FleetLoadState *m_state = nullptr;
    kavra_admin::FleetSplitBody *m_body = nullptr;
    QScrollArea *m_detail = nullptr;
};

} // namespace log_admin
