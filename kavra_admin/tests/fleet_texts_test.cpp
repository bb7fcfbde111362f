/*
 * Pins down the exact texts and JSON built from form input and server records. Records start as
 * JSON, mostly become models through fromJson, and free functions turn those into titles,
 * subtitles and times; the task form goes the other way, from typed strings to a request body.
 * Many cases leave fields out, since the fallbacks are part of the expected text.
 */
#include "kavra_admin/models/fleet_texts.h"
#include "kavra_admin/models/kavra_log.h"
#include "kavra_admin/models/scheduled_task.h"

#include <gtest/gtest.h>

using halvo_base::Json;
using namespace kavra_admin;

namespace {

TEST(FleetTexts, SaveBodyAsTyped)
{
    TaskFormValues typed;
    typed.name = u"nightly"_qs;
    typed.cron = u" 0 6 * * * "_qs;
    typed.command = u"bash run.sh"_qs;
    typed.workingDir = QString();
    typed.timeout = u"12x"_qs;

    // With false the body is for a new task and carries the name. The blanks around the cron text
    // survive, the null directory becomes JSON null, and "12x" is not read as 12 but falls back to
    // 3600.
    const Json created = taskSaveBody(typed, false);
    EXPECT_EQ(created.dump(), R"({"name":"nightly","cron":" 0 6 * * * ","task_type":"shell","command":"bash run.sh",)"
                              R"("working_dir":null,"timeout_seconds":3600,"timezone":"Europe/Zurich"})");

    // Editing never sends a name; a readable time-out and a directory go as typed.
    typed.timeout = u"90"_qs;
    typed.workingDir = u"/opt/projects"_qs;
    const Json edited = taskSaveBody(typed, true);
    EXPECT_FALSE(edited.contains("name"));
    EXPECT_EQ(edited["timeout_seconds"], 90);
    EXPECT_EQ(edited["working_dir"], "/opt/projects");

    // A null string, plain text and a fraction give the same 3600; "1.5" must not be cut to 1.
    for (const QString &unreadable : {QString(), u"abc"_qs, u"1.5"_qs}) {
        typed.timeout = unreadable;
        EXPECT_EQ(taskSaveBody(typed, true)["timeout_seconds"], 3600) << unreadable.toStdString();
    }
}

TEST(FleetTexts, RunCardTexts)
{
    struct Case
    {
        Json run;
        QString title;
        QString subtitle;
    };
    // 12.46 seconds is rounded to one decimal, 12.5. A missing trigger reads as scheduler, a
    // missing start leaves the separator with nothing before it, and a missing duration leaves the
    // blank after the status.
    const QList<Case> cases = {
        {Json{{"id", 1}, {"task_id", 1}, {"status", "completed"}, {"duration_seconds", 12.46},
              {"started_at", "2026-03-05T14:07:00Z"}, {"triggered_by", "manual"}},
         u"completed (12.5s)"_qs, u"Mar 5, 14:07 · manual"_qs},
        {Json{{"id", 1}, {"task_id", 1}, {"status", "running"}, {"duration_seconds", 3}}, u"running (3.0s)"_qs,
         u" · scheduler"_qs},
        {Json{{"id", 1}, {"task_id", 1}, {"status", "failed"}, {"started_at", "yesterday"}}, u"failed "_qs,
         u"yesterday · scheduler"_qs},
    };
    for (const Case &c : cases) {
        const TaskRun run = TaskRun::fromJson(c.run);
        EXPECT_EQ(taskRunTitle(run), c.title);
        EXPECT_EQ(taskRunSubtitle(run), c.subtitle);
    }
}

TEST(FleetTexts, SchedulerTimesKeepTheirWallTimeOrShowUtc)
{
    EXPECT_EQ(formatSchedulerTime(u"2026-03-05T14:07:00"_qs), u"Mar 5, 14:07"_qs);
    // The offset is taken off to reach UTC, so 14:07 becomes 12:07, whereas a time with no offset
    // keeps its digits.
    EXPECT_EQ(formatSchedulerTime(u"2026-03-05T14:07:00+02:00"_qs), u"Mar 5, 12:07"_qs);
    EXPECT_EQ(formatSchedulerTime(u"2026-12-31T23:59:59.123Z"_qs), u"Dec 31, 23:59"_qs);
    EXPECT_EQ(formatSchedulerTime(u"soon"_qs), u"soon"_qs);
    EXPECT_EQ(formatSchedulerTime(QString()), QString());
}

TEST(FleetTexts, RunOutputIsCutAfter2000Characters)
{
    EXPECT_EQ(taskRunOutputShown(QString(2000, u'x')), QString(2000, u'x'));
    // The dots come on top of the limit, so 2001 characters show as 2003.
    EXPECT_EQ(taskRunOutputShown(QString(2001, u'x')), QString(2000, u'x') + u"..."_qs);
}

TEST(FleetTexts, LogRows)
{
    struct Case
    {
        Json entry;
        QString title;
        QString subtitle;
        bool failed;
    };
    // Status 399 and 400 mark the edge where a row counts as failed; an entry with no status has
    // not failed. A missing method shows as a question mark.
    const QList<Case> cases = {
        {Json{{"path", "/api/machines"}, {"machine", "talvik"}}, u"? /api/machines"_qs, u"talvik · "_qs, false},
        {Json{{"method", "GET"}, {"status_code", 399}}, u"GET "_qs, u" · 399"_qs, false},
        {Json{{"method", "POST"}, {"path", "/x"}, {"status_code", 400}}, u"POST /x"_qs, u" · 400"_qs, true},
    };
    for (const Case &c : cases) {
        const KavraLog log = KavraLog::fromJson(c.entry);
        EXPECT_EQ(logTitle(log), c.title);
        EXPECT_EQ(logSubtitle(log), c.subtitle);
        EXPECT_EQ(logFailed(log), c.failed) << c.title.toStdString();
    }
    // The time is shown as the entry names it: UTC for "Z", else local.
    EXPECT_EQ(formatLogTime(KavraLog::fromJson(Json{{"timestamp", "2026-03-05T14:07:09Z"}}).timestamp),
              u"Mar 5, 14:07:09"_qs);
    EXPECT_EQ(formatLogTime(KavraLog::fromJson(Json{{"timestamp", "2026-03-05T09:01:02"}}).timestamp),
              u"Mar 5, 09:01:02"_qs);
}

TEST(FleetTexts, WindowAndSessionMaps)
{
    const Json paneOnly{{"pane_id", "%3"}};
    EXPECT_EQ(tmuxWindowLabel(paneOnly), u"%3"_qs);
    // False turns off the fallback to the pane id and leaves the question mark.
    EXPECT_EQ(tmuxWindowLabel(paneOnly, false), u"?"_qs);
    EXPECT_EQ(tmuxWindowName(Json{{"window_name", "w"}, {"pane_id", "%1"}}), u"w"_qs);
    EXPECT_FALSE(tmuxWindowName(Json::object()).has_value());
    const TmuxSessionInfo bare = TmuxSessionInfo::fromJson(Json::object());
    EXPECT_EQ(bare.name, QString());
    EXPECT_EQ(bare.windows, 0);
    EXPECT_FALSE(bare.attached);
}

} // namespace
