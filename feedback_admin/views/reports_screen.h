#pragma once

#include "kavra_admin/views/fleet_widgets.h"
#include "feedback_admin/models/report.h"
#include "halvo_pluggable_ui/core/latest_load.h"

#include <QFrame>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class QButtonGroup;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace halvo_pluggable_ui {
class UIContextNotifier;
class LoadStateView;
}

namespace feedback_admin {

class FeedbackApiClient;
class ReportDetail;

// One report in the list: status icon, e-mail (bold when selected), app id
// and route, and the submission time (the creation time of a draft).
class ReportTile : public QFrame
{
    Q_OBJECT
public:
    ReportTile(const Report &report, bool selected, QWidget *parent = nullptr);
    const QString &reportId() const { return m_id; }
    bool isSelected() const { return m_selected; }
    QString emailText() const;
    QString subtitleText() const;
    QString timeText() const;

    // "Mar 5, 14:07", without converting the time.
    static QString listTime(const QDateTime &time);

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_id;
    bool m_selected;
    kavra_admin::FleetElidedLabel *m_email = nullptr;
    kavra_admin::FleetElidedLabel *m_subtitle = nullptr;
    QLabel *m_time = nullptr;
};

// The administrator's working screen: the service's reports filtered by
// application, reporter, submission and review state; on a body of 600
// pixels or more the selected report's detail beside the list, below that
// a tap opens the detail page. The toolbar follows the window's width.
class FeedbackReportsScreen : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kSplitBreakpoint = 600;
    static constexpr int kListWidth = 400;
    // From this screen width on the wide toolbar holds the submitted chips
    // in its first row.
    static constexpr int kRoomyToolbarWidth = 780;
    // Below this screen width (beside the chat panel) the wide toolbar's
    // first row does not fit: the narrow one stands in.
    static constexpr int kWideToolbarWidth = 520;

    // `uiContext` learns the selected report (may be null).
    FeedbackReportsScreen(std::shared_ptr<const FeedbackApiClient> client,
                          halvo_pluggable_ui::UIContextNotifier *uiContext, QWidget *parent = nullptr);
    ~FeedbackReportsScreen() override;

    QCoro::Task<void> loadReports();
    QCoro::Task<void> selectReport(Report report);
    QCoro::Task<void> deleteSelected();
    // Deletes on the service; the list and the selection lose the report.
    QCoro::Task<void> deleteReport(QString id);
    void applyStatusChange(const Report &updated);
    void tapReport(const Report &report);

    const QList<Report> &reports() const { return m_reports; }
    const std::optional<Report> &selected() const { return m_selected; }
    const std::optional<QList<Screenshot>> &screenshots() const { return m_screenshots; }
    bool isLoading() const { return m_loading; }
    bool isDetailLoading() const { return m_detailLoading; }
    const std::optional<QString> &detailFailure() const { return m_detailFailure; }
    const std::optional<QString> &error() const { return m_error; }
    const QString &submittedFilter() const { return m_submittedFilter; }
    const QString &statusFilter() const { return m_statusFilter; }
    bool isBodyWide() const;
    bool isToolbarWide() const { return m_toolbarWide; }
    ReportDetail *detail() const { return m_detail; }

signals:
    void stateChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void buildToolbar();
    void placeToolbar(bool wide);
    QToolButton *makeChip(const QString &name, const QString &text, const QString &key,
                          std::optional<halvo_pluggable_ui::MaterialIcon> icon, QWidget *parent);
    void setSubmittedFilter(const QString &key);
    void setStatusFilter(const QString &key);
    void refreshChips();
    void refreshList();
    void refreshCount();
    void refreshDetail();
    void followWindowWidth();

    std::shared_ptr<const FeedbackApiClient> m_client;
    QPointer<halvo_pluggable_ui::UIContextNotifier> m_uiContext;

    QList<Report> m_reports;
    bool m_loading = true;
    std::optional<QString> m_error;
    QString m_submittedFilter = QStringLiteral("all");
    QString m_statusFilter = QStringLiteral("all");
    std::optional<Report> m_selected;
    std::optional<QList<Screenshot>> m_screenshots;
    bool m_detailLoading = false;
    // Why the selected report's detail could not be loaded, while shown.
    std::optional<QString> m_detailFailure;
    // Which request an answer belongs to: an answer that a later load or
    // selection superseded is dropped.
    halvo_pluggable_ui::LatestLoad m_listLoads;
    halvo_pluggable_ui::LatestLoad m_detailLoads;
    bool m_toolbarWide = true;
    bool m_toolbarPlaced = false;
    bool m_toolbarRoomy = true;
    QPointer<QWidget> m_watchedWindow;

    QWidget *m_toolbar = nullptr;
    QVBoxLayout *m_toolbarColumn = nullptr;
    QLineEdit *m_appId = nullptr;
    QLineEdit *m_email = nullptr;
    QWidget *m_submittedChips = nullptr;
    QWidget *m_statusChips = nullptr;
    QList<QToolButton *> m_submittedButtons;
    QList<QToolButton *> m_statusButtons;
    QLabel *m_count = nullptr;
    QToolButton *m_refresh = nullptr;

    kavra_admin::FleetSplitBody *m_body = nullptr;
    kavra_admin::FleetLoadState *m_listState = nullptr;
    kavra_admin::FleetRowList *m_list = nullptr;
    QStackedWidget *m_detailArea = nullptr;
    QWidget *m_placeholder = nullptr;
    QWidget *m_detailProgress = nullptr;
    halvo_pluggable_ui::LoadStateView *m_detailFailed = nullptr;
    ReportDetail *m_detail = nullptr;
};

} // namespace feedback_admin
