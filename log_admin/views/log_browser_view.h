#pragma once

#include "kavra_admin/views/fleet_widgets.h"
#include "halvo_pluggable_ui/core/latest_load.h"
#include "log_admin/models/log_entry.h"
#include "log_admin/views/log_view_widgets.h"

#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QToolButton;

namespace log_admin {

// One entry in full: level badge and time, chips (app, source, event,
// session), the message and the extra data.
QWidget *makeLogEntryDetail(const LogEntry &entry, QWidget *parent);

// The active server's log, 50 entries a page, filtered by application,
// level and search text, with the selected entry beside the list (or on its
// page over the list when the view is narrow). An answer whose load a newer
// one replaced is dropped.
class LogBrowserView final : public LogServerView
{
    Q_OBJECT
public:
    static const QStringList &levels();

    LogBrowserView(std::shared_ptr<LogApiClient> client, QWidget *parent = nullptr);

    QCoro::Task<void> load();
    void setLevel(const QString &level);
    void previousPage();
    void nextPage();
    void select(const LogEntry &entry);

    qint64 offset() const { return m_offset; }
    qint64 total() const { return m_total; }
    bool isLoading() const { return m_loading; }
    const QList<LogEntry> &entries() const { return m_entries; }
    const std::optional<LogEntry> &selected() const { return m_selected; }

signals:
    // After every change of what the view shows.
    void stateChanged();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void refresh();
    void refreshRows();
    void refreshDetail();

    QString m_level = u"all"_qs;
    QList<LogEntry> m_entries;
    bool m_loading = true;
    std::optional<QString> m_error;
    std::optional<LogEntry> m_selected;
    qint64 m_offset = 0;
    qint64 m_total = 0;
    halvo_pluggable_ui::LatestLoad m_loads;

    QLineEdit *m_app = nullptr;
    QLineEdit *m_search = nullptr;
    QList<QPushButton *> m_chips;
    QToolButton *m_previous = nullptr;
    QToolButton *m_next = nullptr;
    QLabel *m_range = nullptr;
    kavra_admin::FleetRowList *m_list = nullptr;
    kavra_admin::FleetLoadState *m_state = nullptr;
    kavra_admin::FleetSplitBody *m_body = nullptr;
    QScrollArea *m_detail = nullptr;
};

} // namespace log_admin
