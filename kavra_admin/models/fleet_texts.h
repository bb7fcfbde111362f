#pragma once

#include "halvo_base/json/json_reader.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace kavra_admin {

struct KavraLog;
struct ScheduledTask;
struct TaskRun;

// The session name under which the machines tree lists a machine's
// coordinator, and the pane that stands for it.
inline const QString kCoordinatorSession = QStringLiteral("__coordinator__");

// How a window map of the fleet API names its window: "name", else
// "window_name", else (when `usePaneId`) "pane_id"; nothing when none is there.
std::optional<QString> tmuxWindowName(const halvo_base::Json &window, bool usePaneId = true);
// The same with "?" for a window without a name.
QString tmuxWindowLabel(const halvo_base::Json &window, bool usePaneId = true);

// What a session map says: its name (empty when missing), its number of
// windows and whether a client is attached (0 and false when missing).
struct TmuxSessionInfo
{
    QString name;
    qint64 windows = 0;
    bool attached = false;

    static TmuxSessionInfo fromJson(const halvo_base::Json &session);
};

// A scheduler time as "Mar 5, 14:07": the time a zone-less text names, or the
// UTC time of one with a zone; text that does not parse comes back as it is.
QString formatSchedulerTime(const QString &iso);
// A log entry's time as "Mar 5, 14:07:09", without changing its zone.
QString formatLogTime(const QDateTime &time);

// A run card's title ("completed (12.5s)", or the status and a blank) and
// subtitle (start time, " · ", what triggered it).
QString taskRunTitle(const TaskRun &run);
QString taskRunSubtitle(const TaskRun &run);
// A run's output as shown: at most 2000 characters, then "...".
QString taskRunOutputShown(const QString &output);

// A log row: "<method> <path>" ("?" for no method), "<machine> · <status>"
// (both empty when missing), and whether it counts as failed (a status of
// 400 or more; no status counts as 200).
QString logTitle(const KavraLog &log);
QString logSubtitle(const KavraLog &log);
bool logFailed(const KavraLog &log);

// What the task dialog holds, as typed.
struct TaskFormValues
{
    QString name;
    QString cron;
    QString taskType = QStringLiteral("shell");
    QString command;
    QString workingDir;
    QString timeout = QStringLiteral("3600");
    QString timezone = QStringLiteral("Europe/Zurich");

    // What the dialog starts with for an existing task.
    static TaskFormValues fromTask(const ScheduledTask &task);

    bool operator==(const TaskFormValues &) const = default;
};

// The body that saves a task: text as typed, an empty working directory as
// null, a time-out that does not read as an integer as 3600; without "name"
// when an existing task is edited (its name cannot change).
halvo_base::Json taskSaveBody(const TaskFormValues &values, bool editing);

} // namespace kavra_admin
