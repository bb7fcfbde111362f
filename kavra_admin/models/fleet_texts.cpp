/*
 * Turns fleet records into the texts shown for them, and a scheduled task into the strings its
 * dialog edits and back into a JSON body. Times go through one fixed US English locale, so month
 * names do not follow the system language. TaskFormValues::fromTask() and taskSaveBody() are the
 * two ends of an edit: the time-out is text in between and becomes a number again only on saving.
 */
#include "kavra_admin/models/fleet_texts.h"

#include "halvo_base/time/timestamps.h"
#include "kavra_admin/models/kavra_log.h"
#include "kavra_admin/models/scheduled_task.h"

#include <QLocale>

namespace kavra_admin {

using halvo_base::Json;

namespace {

const QLocale &englishUs()
{
    static const QLocale locale(QLocale::English, QLocale::UnitedStates);
    return locale;
}

} // namespace

std::optional<QString> tmuxWindowName(const Json &window, bool usePaneId)
{
    // The order of the keys is their precedence, and "pane_id" has to stay last because the loop
    // stops there when pane ids are not wanted.
    for (const char *key : {"name", "window_name", "pane_id"}) {
        if (!usePaneId && std::string_view(key) == "pane_id")
            break;
        if (auto name = halvo_base::readOptionalString(window, key))
            return name;
    }
    return std::nullopt;
}

QString tmuxWindowLabel(const Json &window, bool usePaneId)
{
    return tmuxWindowName(window, usePaneId).value_or(u"?"_qs);
}

TmuxSessionInfo TmuxSessionInfo::fromJson(const Json &session)
{
    return {halvo_base::readString(session, "name"), halvo_base::readInt(session, "windows"),
            halvo_base::readBool(session, "attached")};
}

// 14:07 with the offset +02:00 is shown as 12:07, while 14:07 without a zone stays 14:07.
QString formatSchedulerTime(const QString &iso)
{
    // A zone-less time is read as UTC only to keep its wall time unchanged.
    const auto time = halvo_base::parseTimestamp(iso, halvo_base::ZonelessAs::Utc);
    if (!time)
        return iso;
    return englishUs().toString(time->toUTC(), u"MMM d, HH:mm"_qs);
}

QString formatLogTime(const QDateTime &time)
{
    return englishUs().toString(time, u"MMM d, HH:mm:ss"_qs);
}

QString taskRunTitle(const TaskRun &run)
{
    QString title = run.status + u' ';
    // One decimal is kept: 3.26 seconds give "(3.3s)". Without a duration the title ends in the
    // blank.
    if (run.durationSeconds)
        title += u"(%1s)"_qs.arg(QString::number(*run.durationSeconds, 'f', 1));
    return title;
}

QString taskRunSubtitle(const TaskRun &run)
{
    return formatSchedulerTime(run.startedAt) + u" · "_qs + run.triggeredBy;
}

QString taskRunOutputShown(const QString &output)
{
    // The limit counts UTF-16 units and leaves out the dots: 2000 units come back uncut, 2001
    // become 2000 plus "...".
    constexpr qsizetype kLimit = 2000;
    return output.size() > kLimit ? output.left(kLimit) + u"..."_qs : output;
}

QString logTitle(const KavraLog &log)
{
    return log.method.value_or(u"?"_qs) + u' ' + log.path.value_or(QString());
}

QString logSubtitle(const KavraLog &log)
{
    return log.machine.value_or(QString()) + u" · "_qs
           + (log.statusCode ? QString::number(*log.statusCode) : QString());
}

bool logFailed(const KavraLog &log)
{
    return log.statusCode.value_or(200) >= 400;
}

TaskFormValues TaskFormValues::fromTask(const ScheduledTask &task)
{
    // The values are matched by position, so their order must follow the members of
    // TaskFormValues; two swapped strings would still compile.
    return {task.name,
            task.cron,
            task.taskType,
            task.command,
            task.workingDir.value_or(QString()),
            QString::number(task.timeoutSeconds),
            task.timezone};
}

Json taskSaveBody(const TaskFormValues &values, bool editing)
{
    using halvo_base::toStdString;
    Json body = Json::object();
    if (!editing)
        body["name"] = toStdString(values.name);
    body["cron"] = toStdString(values.cron);
    body["task_type"] = toStdString(values.taskType);
    body["command"] = toStdString(values.command);
    body["working_dir"] = values.workingDir.isEmpty() ? Json(nullptr) : Json(toStdString(values.workingDir));
    bool ok = false;
    // "90" gives 90, while an empty text, "1.5" or a number too large for 64 bits clears ok and
    // leads to 3600.
    const qint64 timeout = values.timeout.toLongLong(&ok);
    body["timeout_seconds"] = ok ? timeout : 3600;
    body["timezone"] = toStdString(values.timezone);
    return body;
}

} // namespace kavra_admin
