#pragma once

#include "halvo_pluggable_ui/views/kit/create_once.h"
#include "halvo_pluggable_ui/views/kit/dialog_save.h"
#include "halvo_pluggable_ui/views/kit/submit_guard.h"

#include "kavra_admin/views/fleet_widgets.h"
#include "halvo_pluggable_ui/core/latest_load.h"

#include "kavra_admin/models/fleet_texts.h"
#include "kavra_admin/models/scheduled_task.h"
#include "kavra_admin/models/scheduler_status.h"

#include <QDialog>
#include <QFrame>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace platform {
class Clipboard;
}

namespace kavra_admin {

class KavraApiClient;
class TmuxStatusLine;

// Creates or edits a scheduled task. Saving sends what was typed while the
// dialog stays, its form disabled and its button saying so; saved, it
// closes, and a save that fails says why in the dialog with what was typed.
class TaskDialog : public QDialog
{
    Q_OBJECT
public:
    // Sends the typed values; throws what failed.
    using Save = std::function<QCoro::Task<void>(TaskFormValues)>;
    // The words a failed save shows.
    using FailureText = std::function<QString(std::exception_ptr)>;

    TaskDialog(bool editing, const TaskFormValues &values, const QString &error, QWidget *parent = nullptr);

    void setSave(Save save, FailureText failureText);
    void showError(const QString &text);
    bool isSaving() const;

    TaskFormValues values() const;
    bool isEditing() const { return m_editing; }

private:
    void followType();

    bool m_editing;
    halvo_pluggable_ui::DialogSave *m_save = nullptr;
    QFrame *m_errorBox = nullptr;
    QLabel *m_errorText = nullptr;
    QPushButton *m_saveButton = nullptr;
    Save m_sends;
    FailureText m_failureText;
    QLineEdit *m_name = nullptr;
    QLineEdit *m_cron = nullptr;
    QComboBox *m_type = nullptr;
    QLabel *m_commandLabel = nullptr;
    QPlainTextEdit *m_command = nullptr;
    QLineEdit *m_workingDir = nullptr;
    QLineEdit *m_timeout = nullptr;
    QComboBox *m_timezone = nullptr;
};

// One run of a task: status icon, "<status> (<seconds>s)", start and trigger;
// opens to show the error and the output.
class TaskRunCard : public QFrame
{
    Q_OBJECT
public:
    explicit TaskRunCard(const TaskRun &run, QWidget *parent = nullptr);
    void setExpanded(bool expanded);
    bool isExpanded() const;
    FleetTile *header() const { return m_header; }

private:
    FleetTile *m_header = nullptr;
    QWidget *m_body = nullptr;
    QLabel *m_chevron = nullptr;
};

// The scheduler: its state, the tasks with their last run and an on/off
// switch, the chosen task's details and runs beside the list from 600 pixels
// (else on their page over the list), and the dialogs to create, edit and delete.
class SchedulerView : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kWideBreakpoint = 600;
    static constexpr int kListWidth = 350;

    SchedulerView(std::shared_ptr<const KavraApiClient> client, std::shared_ptr<platform::Clipboard> clipboard,
                  QString machine, QWidget *parent = nullptr);
    ~SchedulerView() override;

    QCoro::Task<void> load();
    QCoro::Task<void> selectTask(ScheduledTask task);
    // Opens the task dialog without blocking: for a new task without `task`;
    // `values` and `error` fill it.
    TaskDialog *showTaskDialog(std::optional<ScheduledTask> task, std::optional<TaskFormValues> values = {},
                               const QString &error = {});
    // Throws what failed; saved, the list loads again.
    QCoro::Task<void> saveTask(std::optional<ScheduledTask> task, TaskFormValues values);
    // The words a failed save shows in its dialog; the failure is reported.
    QString saveFailureText(const std::exception_ptr &failure) const;
    QCoro::Task<void> toggleTask(ScheduledTask task);
    QCoro::Task<void> triggerTask(ScheduledTask task);
    // Asks first; completes when the question and any request are done.
    QCoro::Task<void> deleteTask(ScheduledTask task);

    bool isWide() const { return m_body->isWide(); }
    bool isLoading() const { return m_loading; }
    const QList<ScheduledTask> &tasks() const { return m_tasks; }
    const std::optional<SchedulerStatus> &status() const { return m_status; }
    const std::optional<QString> &error() const { return m_error; }
    const std::optional<ScheduledTask> &selectedTask() const { return m_selected; }
    const QList<TaskRun> &runs() const { return m_runs; }
    bool runsLoading() const { return m_runsLoading; }
    TmuxStatusLine *snackBar() const { return m_snackBar; }

    // The body of a task's details (type line, next run, command, working
    // directory, run history; in its place the words of its failure where
    // `runsFailure` holds them, never "No runs yet").
    static void addTaskDetails(QVBoxLayout *column, const ScheduledTask &task, const QList<TaskRun> &runs,
                               bool runsLoading, QWidget *parent, const QString &runsFailure = {});

signals:
    void stateChanged();

private:
    // Runs one request on a task; a failure is shown with `message` and
    // logged under `tag`, and answers false. The caller keeps the arguments
    // alive until it completes.
    QCoro::Task<bool> requestForTask(const ScheduledTask &task, const QString &message, const QString &tag,
                                     const std::function<QCoro::Task<void>()> &request);
    void refresh();
    void refreshHeader();
    void rebuildList();
    void rebuildDetail();
    void onRowTapped(const ScheduledTask &task);

    std::shared_ptr<const KavraApiClient> m_client;
    // The creates of the task dialog.
    halvo_pluggable_ui::CreateOnce m_creates{this, u"scheduler/tasks"_qs};
    std::shared_ptr<platform::Clipboard> m_clipboard;
    QString m_machine;
    QList<ScheduledTask> m_tasks;
    std::optional<SchedulerStatus> m_status;
    bool m_loading = true;
    std::optional<QString> m_error;
    std::optional<ScheduledTask> m_selected;
    QList<TaskRun> m_runs;
    bool m_runsLoading = false;
    // The words of the last run history's failure to load.
    QString m_runsFailure;
    // Which selection a runs answer belongs to.
    halvo_pluggable_ui::LatestLoad m_runsLoads;
    // The tasks' switches, "Trigger Now" and "Delete": one action at a time
    // (a delete's question included), each sent once.
    halvo_pluggable_ui::SubmitGuard *m_taskActions = nullptr;
    // The task whose switch's change is on its way.
    std::optional<qint64> m_switching;

    QLabel *m_statusIcon = nullptr;
    QLabel *m_slots = nullptr;
    QLabel *m_taskCount = nullptr;
    FleetSplitBody *m_body = nullptr;
    FleetLoadState *m_listState = nullptr;
    FleetRowList *m_list = nullptr;
    QScrollArea *m_detail = nullptr;
    TmuxStatusLine *m_snackBar = nullptr;
};

} // namespace kavra_admin
