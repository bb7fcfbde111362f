#pragma once

#include "feedback_admin/models/report.h"

#include <QList>
#include <QScrollArea>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

class QToolButton;
class QVBoxLayout;

namespace halvo_pluggable_ui {
class SubmitGuard;
}

namespace feedback_admin {

class FeedbackApiClient;

// Everything the service holds about one report: its state with the means to
// change it, the reporter's data and environment, the comments, the context
// and the screenshots. It keeps no report of its own: the owner passes the
// report again after a status change (through `onStatusChanged`) and
// deletes it (`onDelete`, after the confirmation dialog): the delete button
// waits from the press until that delete has ended.
class ReportDetail : public QScrollArea
{
    Q_OBJECT
public:
    struct Callbacks
    {
        std::function<QCoro::Task<void>()> onDelete;
        std::function<void(const Report &)> onStatusChanged;
    };

    ReportDetail(std::shared_ptr<const FeedbackApiClient> client, Callbacks callbacks, QWidget *parent = nullptr);

    // Shows this report; screenshot cards whose keys stay the same are kept
    // (their images are not fetched again).
    void setReport(const Report &report, const QList<Screenshot> &screenshots);
    const Report &report() const { return m_report; }
    bool isUpdating() const { return m_updating; }

    // A status chosen in the menu: asks for the reason of a rejection, then
    // sends the change.
    QCoro::Task<void> changeStatus(ReportStatus status);
    // The delete button: asks, then awaits onDelete.
    QCoro::Task<void> confirmDelete();
    // The full-size view of one screenshot.
    void openFullSize(const Screenshot &screenshot);

    static QString chipTime(const QDateTime &time);

private:
    void rebuildHeader();
    void rebuildScreenshots();
    QWidget *makeStatusMenu(QWidget *parent);
    QWidget *makeScreenshotCard(const Screenshot &screenshot, QWidget *parent);

    std::shared_ptr<const FeedbackApiClient> m_client;
    Callbacks m_callbacks;
    Report m_report;
    QList<Screenshot> m_screenshots;
    QStringList m_shownKeys;
    bool m_updating = false;
    // The delete: its question and its request, once per press.
    halvo_pluggable_ui::SubmitGuard *m_deletes = nullptr;

    QVBoxLayout *m_column = nullptr;
    QWidget *m_header = nullptr;
    QWidget *m_shots = nullptr;
};

} // namespace feedback_admin
