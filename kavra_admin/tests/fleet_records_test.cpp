/*
 * Checks how the admin records are read from JSON and written back. Most tests feed small literal
 * objects to a record's fromJson() or listFromJson() and compare the result with expected members,
 * with stress on absent, null and mistyped values, which must lead to a default or an unset member
 * instead of a failure. Listings must drop entries that cannot be used and keep the rest in order.
 * The last test sends filled records through their own toJson() and back, so the reading and
 * writing sides must agree on keys and kinds.
 */
#include "halvo_base/time/clock.h"
#include "kavra_admin/models/jsonl_page.h"
#include "kavra_admin/models/kavra_log.h"
#include "kavra_admin/models/machine.h"
#include "kavra_admin/models/preview_ports_snapshot.h"
#include "kavra_admin/models/scheduled_task.h"
#include "kavra_admin/models/scheduler_status.h"

#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

using halvo_base::Json;
using namespace kavra_admin;

namespace {

Json parse(const char *text)
{
    return Json::parse(text);
}

// The name comes from "name" when that is text, else from "machine", else it is empty. A status
// that is not text stays unset.
TEST(FleetRecords, MachineNameFallsBack)
{
    struct Case
    {
        const char *json;
        QString name;
        std::optional<QString> status;
    };
    // Null and the number 7 both count as no name, so "machine" takes over. The status 3 is not
    // turned into text, and an unreadable "last_seen" does not spoil the rest of the record.
    const Case cases[] = {
        {R"({"name":"vela","machine":"other","status":"online","host":"h","metadata":{}})", u"vela"_qs, u"online"_qs},
        {R"({"machine":"vela"})", u"vela"_qs, std::nullopt},
        {R"({"name":null,"machine":"vela","status":null})", u"vela"_qs, std::nullopt},
        {R"({"name":7,"machine":"vela","status":3,"last_seen":"not a time"})", u"vela"_qs, std::nullopt},
        {R"({})", QString(), std::nullopt},
    };
    for (const auto &c : cases) {
        // Names the row in a failure message, as the expectations below are shared by the whole
        // table.
        SCOPED_TRACE(c.json);
        const Machine machine = Machine::fromJson(parse(c.json));
        EXPECT_EQ(machine.name, c.name);
        EXPECT_EQ(machine.status, c.status);
    }
}

TEST(FleetRecords, LogTimesAreLocalUnlessZoned)
{
    // A clock set by hand makes the fallback time predictable; with the real one, the expected
    // value and the one read would be taken at different moments.
    const halvo_base::ManualClock clock(QDateTime(QDate(2024, 5, 1), QTime(12, 0), Qt::UTC));
    struct Case
    {
        const char *json;
        QDateTime timestamp;
    };
    // An offset is applied, so 10:15 at +02:00 is 08:15 UTC, while a time without a zone is local.
    // Digits past the milliseconds are cut: .123456 gives 123. A missing, unreadable or non-text
    // time takes the clock's. In the rows beyond ASCII, a leading wide space is skipped but a
    // trailing letter makes the text unreadable.
    const Case cases[] = {
        {R"({"timestamp":"2024-03-02T10:15:00Z"})", QDateTime(QDate(2024, 3, 2), QTime(10, 15), Qt::UTC)},
        {R"({"timestamp":"2024-03-02T10:15:00+02:00"})", QDateTime(QDate(2024, 3, 2), QTime(8, 15), Qt::UTC)},
        {R"({"timestamp":"2024-03-02T10:15:00.123456"})",
         QDateTime(QDate(2024, 3, 2), QTime(10, 15, 0, 123), Qt::LocalTime)},
        {R"({})", clock.now()},
        {R"({"timestamp":"yesterday"})", clock.now()},
        {R"({"timestamp":5})", clock.now()},
        // Text beyond plain ASCII, and text longer than any time, read the same way.
        {"{\"timestamp\":\"\u20032024-03-02T10:15:00Z\"}", QDateTime(QDate(2024, 3, 2), QTime(10, 15), Qt::UTC)},
        {"{\"timestamp\":\"2024-03-02T10:15:00Z\u00e9\"}", clock.now()},
        {R"({"timestamp":"2024-03-02T10:15:00.1234567890123456789012345678901234567890123456789012345Z"})",
         QDateTime(QDate(2024, 3, 2), QTime(10, 15, 0, 123), Qt::UTC)},
    };
    // Two entries that are not objects go first. They must be dropped without leaving a gap, or
    // the index comparison below would be off by their number.
    Json listing = Json::array({"not an object", nullptr});
    for (const auto &c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(KavraLog::fromJson(parse(c.json), clock).timestamp, c.timestamp);
        listing.push_back(parse(c.json));
    }
    // A listing reads each object entry as a single entry is read.
    const QList<KavraLog> listed = KavraLog::listFromJson(Json{{"logs", listing}}, "logs", clock);
    // Stops the test on a wrong size, because the loop uses the index of `listed` to read `cases`.
    ASSERT_EQ(listed.size(), qsizetype(std::size(cases)));
    for (qsizetype i = 0; i < listed.size(); ++i) {
        SCOPED_TRACE(cases[i].json);
        EXPECT_EQ(listed[i].timestamp, cases[i].timestamp);
    }
    // An object where the array belongs gives an empty listing.
    EXPECT_TRUE(KavraLog::listFromJson(parse(R"({"logs":{}})"), "logs", clock).isEmpty());

    const KavraLog full = KavraLog::fromJson(
        parse(R"({"id":4,"machine":"vela","method":"POST","path":"/api/x","status_code":502,"error":null})"), clock);
    EXPECT_EQ(full.machine, u"vela"_qs);
    EXPECT_EQ(full.method, u"POST"_qs);
    EXPECT_EQ(full.path, u"/api/x"_qs);
    EXPECT_EQ(full.statusCode, 502);
    // Neither value is converted: the number 1 does not become a machine name, nor the text "502"
    // a status code.
    const KavraLog mistyped = KavraLog::fromJson(parse(R"({"machine":1,"status_code":"502"})"), clock);
    EXPECT_EQ(mistyped.machine, std::nullopt);
    EXPECT_EQ(mistyped.statusCode, std::nullopt);
}

TEST(FleetRecords, PreviewPortsReadWithDefaults)
{
    // Of the five entries two are kept. The bare text is dropped, and so are the entry for slot 3,
    // which has no port or url, and the one for slot 4, whose port is text and which lacks further
    // members.
    const auto snapshot = PreviewPortsSnapshot::fromJson(parse(R"({
        "pool_first": 8100, "pool_last": 8199, "hostname_template": "p{slot}.x", "free_slots": [2, 3],
        "listeners": [
            {"port": 8101, "slot": 1, "hostname": "p1.x", "url": "https://p1.x", "pid": 77,
             "command": "vite", "user": "ops", "title": "App", "source_path": "/srv/app/index.html",
             "mime": "text/html", "started_at": "2024-05-01T10:00:00Z", "expires_at": "2024-05-01T11:00:00Z",
             "renderer_hint": "web"},
            "not a listener",
            {"port": 8102, "slot": 2, "hostname": "p2.x", "url": "https://p2.x", "pid": 78, "command": null},
            {"slot": 3, "hostname": "p3.x", "pid": 79},
            {"port": "8104", "slot": 4}
        ]})"));
    EXPECT_EQ(snapshot.poolFirst, 8100);
    EXPECT_EQ(snapshot.poolLast, 8199);
    ASSERT_EQ(snapshot.listeners.size(), 2);
    const auto &full = snapshot.listeners.at(0);
    EXPECT_EQ(full.url, u"https://p1.x"_qs);
    EXPECT_EQ(full.pid, 77);
    EXPECT_EQ(full.sourceFilename(), u"index.html"_qs);
    EXPECT_EQ(full.rendererHint, u"web"_qs);
    // The defaults differ by member: a null command and an absent user read as empty text, while
    // an absent title stays unset.
    const auto &bare = snapshot.listeners.at(1);
    EXPECT_EQ(bare.command, QString());
    EXPECT_EQ(bare.user, QString());
    EXPECT_EQ(bare.title, std::nullopt);
    // A "listeners" value that is an object is not searched for entries; it counts as no
    // listeners.
    EXPECT_EQ(PreviewPortsSnapshot::fromJson(parse(R"({"listeners":{"a":1}})")).listeners.size(), 0);

    struct Case
    {
        std::optional<QString> sourcePath;
        std::optional<QString> filename;
    };
    // The file name is what follows the last slash, or the whole path when there is none. An empty
    // path gives no name, just like an absent one.
    const Case cases[] = {
        {u"/srv/a/b/report.pdf"_qs, u"report.pdf"_qs},
        {u"report.pdf"_qs, u"report.pdf"_qs},
        {u""_qs, std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const auto &c : cases) {
        PreviewPortListener listener;
        listener.sourcePath = c.sourcePath;
        // The path is added to the message by hand here, with a substitute for the row that has
        // none.
        EXPECT_EQ(listener.sourceFilename(), c.filename) << c.sourcePath.value_or(u"<none>"_qs).toStdString();
    }
}

TEST(FleetRecords, TaskEnabledOnlyByTrueOrOne)
{
    struct Case
    {
        const char *json;
        bool enabled;
    };
    // The number counts by value, so 1.0 enables as 1 does, but 2 does not. The text "true" is not
    // read as a boolean.
    const Case cases[] = {
        {R"({"enabled":true})", true},   {R"({"enabled":1})", true},        {R"({"enabled":1.0})", true},
        {R"({"enabled":"true"})", false}, {R"({"enabled":2})", false},       {R"({"enabled":false})", false},
        {R"({"enabled":null})", false},  {R"({})", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(ScheduledTask::fromJson(parse(c.json)).enabled, c.enabled);
    }
}

TEST(FleetRecords, TaskListingKeepsObjectsWithWholeIds)
{
    // Six entries go in and two come out. Dropped are the one without an id, the id given as text,
    // the bare 7 and the null id; 5.0 has no fraction and is read as 5.
    const QList<ScheduledTask> tasks = ScheduledTask::listFromJson(
        parse(R"({"tasks":[{"id":3,"name":"a"},{"name":"no id"},{"id":"4"},7,{"id":null},{"id":5.0,"name":"b"}]})"),
        "tasks");
    ASSERT_EQ(tasks.size(), 2);
    EXPECT_EQ(tasks[0].id, 3);
    EXPECT_EQ(tasks[0].name, u"a"_qs);
    EXPECT_EQ(tasks[1].id, 5);
    EXPECT_EQ(tasks[1].name, u"b"_qs);
    EXPECT_TRUE(ScheduledTask::listFromJson(parse(R"({"tasks":null})"), "tasks").isEmpty());
}

TEST(FleetRecords, SchedulerRecordsFillTheirDefaults)
{
    // A mistyped member falls back as an absent one does: "long" gives the 3600 seconds, and a
    // last run that is not an object leaves lastRun unset.
    const ScheduledTask bare = ScheduledTask::fromJson(parse(R"({"id":3,"timeout_seconds":"long","last_run":"x"})"));
    EXPECT_EQ(bare.id, 3);
    EXPECT_EQ(bare.timeoutSeconds, 3600);
    EXPECT_EQ(bare.timezone, u"Europe/Zurich"_qs);
    EXPECT_EQ(bare.taskType, u"shell"_qs);
    EXPECT_EQ(bare.workingDir, std::nullopt);
    EXPECT_EQ(bare.lastRun, std::nullopt);

    // The next run stays the text that was sent rather than a parsed time, and the whole number 12
    // is accepted for the duration, which is a real.
    const ScheduledTask full = ScheduledTask::fromJson(parse(R"({
        "id": 9, "name": "backup", "cron": "0 3 * * *", "task_type": "claude_code", "command": "run",
        "working_dir": "/srv", "timeout_seconds": 60, "enabled": true, "timezone": "UTC",
        "created_at": "2024-01-01", "next_run_at": "2024-05-02T03:00:00Z",
        "last_run": {"id": 1, "task_id": 9, "status": "failed", "started_at": "2024-05-01T03:00:00Z",
                     "duration_seconds": 12, "output": "out", "error": "err", "triggered_by": "manual"}})"));
    EXPECT_EQ(full.taskType, u"claude_code"_qs);
    EXPECT_EQ(full.timeoutSeconds, 60);
    EXPECT_EQ(full.nextRunAt, u"2024-05-02T03:00:00Z"_qs);
    ASSERT_TRUE(full.lastRun.has_value());
    EXPECT_EQ(full.lastRun->status, u"failed"_qs);
    EXPECT_EQ(full.lastRun->durationSeconds, 12.0);
    EXPECT_EQ(full.lastRun->triggeredBy, u"manual"_qs);

    // A null status becomes "unknown" and an absent trigger "scheduler", while the text "12" is
    // not converted and leaves the duration unset.
    const TaskRun run = TaskRun::fromJson(parse(R"({"id":1,"status":null,"duration_seconds":"12"})"));
    EXPECT_EQ(run.status, u"unknown"_qs);
    EXPECT_EQ(run.triggeredBy, u"scheduler"_qs);
    EXPECT_EQ(run.startedAt, QString());
    EXPECT_EQ(run.durationSeconds, std::nullopt);

    // The text "yes" does not count as running, and the unknown key "queued" is ignored. The
    // parentheses around the expected value keep the commas in its braces from splitting the
    // macro's arguments.
    const SchedulerStatus status = SchedulerStatus::fromJson(parse(R"({"running":"yes","queued":4})"));
    EXPECT_EQ(status, (SchedulerStatus{.running = false, .activeSlots = 0, .maxSlots = 2}));
    EXPECT_EQ(SchedulerStatus::fromJson(parse(R"({"running":true,"active_slots":1,"max_slots":4})")),
              (SchedulerStatus{.running = true, .activeSlots = 1, .maxSlots = 4}));
}

// Each member of a task and of its last run alone, as the right kind, null
// or another kind: only the right kind changes that member, and no other.
TEST(FleetRecords, TaskMembersReadEachFromItsOwnKey)
{
    using Set = std::function<void(ScheduledTask &)>;
    // Wraps a change to a run as a change to a task. It first gives the task a default run, so the
    // expected record has a last run even if `set` changes nothing, which is how {} differs from
    // [] in the table below.
    const auto run = [](std::function<void(TaskRun &)> set) -> Set {
        return [set](ScheduledTask &task) {
            task.lastRun = TaskRun{};
            set(*task.lastRun);
        };
    };
    struct Case
    {
        std::string member; // "key":value inside the task
        Set expected;       // applied to a task with id 1 and defaults
    };
    // For rows whose value must be ignored: the expected task keeps its defaults.
    const Set none = [](ScheduledTask &) {};
    // These rows cover values that are accepted, plus a few near misses. The timeout takes 60 and
    // 60.0 but not "60", and "soon" is kept for the next run because that text is not checked to
    // be a time.
    const Case cases[] = {
        {R"("name":"n")", [](ScheduledTask &t) { t.name = u"n"_qs; }},
        {R"("cron":"c")", [](ScheduledTask &t) { t.cron = u"c"_qs; }},
        {R"("task_type":"claude_code")", [](ScheduledTask &t) { t.taskType = u"claude_code"_qs; }},
        {R"("command":"cmd")", [](ScheduledTask &t) { t.command = u"cmd"_qs; }},
        {R"("working_dir":"/w")", [](ScheduledTask &t) { t.workingDir = u"/w"_qs; }},
        {R"("timeout_seconds":60)", [](ScheduledTask &t) { t.timeoutSeconds = 60; }},
        {R"("timeout_seconds":60.0)", [](ScheduledTask &t) { t.timeoutSeconds = 60; }},
        {R"("timeout_seconds":"60")", none},
        {R"("enabled":1)", [](ScheduledTask &t) { t.enabled = true; }},
        {R"("timezone":"UTC")", [](ScheduledTask &t) { t.timezone = u"UTC"_qs; }},
        {R"("next_run_at":"soon")", [](ScheduledTask &t) { t.nextRunAt = u"soon"_qs; }},
        {R"("last_run":{})", run([](TaskRun &) {})},
        {R"("last_run":{"status":"failed"})", run([](TaskRun &r) { r.status = u"failed"_qs; })},
        {R"("last_run":{"started_at":"then"})", run([](TaskRun &r) { r.startedAt = u"then"_qs; })},
        {R"("last_run":{"duration_seconds":2})", run([](TaskRun &r) { r.durationSeconds = 2.0; })},
        {R"("last_run":{"output":"o"})", run([](TaskRun &r) { r.output = u"o"_qs; })},
        {R"("last_run":{"error":"e"})", run([](TaskRun &r) { r.error = u"e"_qs; })},
        {R"("last_run":{"triggered_by":"manual"})", run([](TaskRun &r) { r.triggeredBy = u"manual"_qs; })},
        {R"("last_run":[])", none},
    };
    const char *taskKeys[] = {"name", "cron", "task_type", "command", "working_dir", "timeout_seconds",
                              "enabled", "timezone", "next_run_at", "last_run"};
    const char *runKeys[] = {"status", "started_at", "duration_seconds", "output", "error", "triggered_by"};
    std::vector<Case> all(std::begin(cases), std::end(cases));
    // Adds the wrong kinds by machine: four values for the ten task keys, less three for
    // "last_run", make 37 rows, and four values for the six run keys make 24. With the 19 written
    // out above, 80 rows are checked.
    for (const char *other : {"null", "true", "[\"x\"]", "{\"k\":\"v\"}"}) {
        for (const char *key : taskKeys) {
            // For "last_run" only null is added here: {"k":"v"} is an object and so the right
            // kind, which would give a default run instead of the unset one `none` expects.
            if (std::string_view(key) != "last_run" || std::string_view(other) == "null")
                all.push_back({std::string("\"") + key + "\":" + other, none});
        }
        // An unusable member inside the run must not discard the run itself, so a run with its
        // defaults is expected rather than none.
        for (const char *key : runKeys)
            all.push_back({std::string(R"("last_run":{")") + key + "\":" + other + "}", run([](TaskRun &) {})});
    }
    for (const auto &c : all) {
        // "enabled":true is the one other kind that counts.
        const bool enables = c.member == R"("enabled":true)";
        // The id is put in front of the member because a listing keeps only tasks with a whole id.
        const std::string json = R"({"id":1,)" + c.member + "}";
        SCOPED_TRACE(json);
        ScheduledTask expected;
        expected.id = 1;
        c.expected(expected);
        // The or keeps the true that the row "enabled":1 sets itself, while the generated row
        // "enabled":true carries `none` and gets its value here.
        expected.enabled = expected.enabled || enables;
        // Compares whole tasks, so a value that lands in a second member fails as surely as one
        // that is lost.
        EXPECT_EQ(ScheduledTask::fromJson(Json::parse(json)), expected);
        // The same object goes through the listing too, which must give an equal record.
        const QList<ScheduledTask> listed = ScheduledTask::listFromJson(Json::parse(R"({"tasks":[)" + json + "]}"), "tasks");
        ASSERT_EQ(listed.size(), 1);
        EXPECT_EQ(listed[0], expected);
    }
}

TEST(FleetRecords, JsonlPageKeepsObjectLinesInOrder)
{
    // The ids run "b" then "a" to show that lines keep the order they came in and are not sorted;
    // the bare text between them is dropped.
    const JsonlPage page = JsonlPage::fromJson(parse(R"({"lines":[{"id":"b"},"x",{"id":"a"}],"has_more":true})"));
    EXPECT_EQ(page.lines, (QList<Json>{Json{{"id", "b"}}, Json{{"id", "a"}}}));
    EXPECT_TRUE(page.hasMore);
    // Mistyped members give an empty last page: text is not taken as a list of lines, nor "yes" as
    // true.
    const JsonlPage empty = JsonlPage::fromJson(parse(R"({"lines":"x","has_more":"yes"})"));
    EXPECT_TRUE(empty.lines.isEmpty());
    EXPECT_FALSE(empty.hasMore);
}

// What a record writes, it reads back unchanged.
TEST(FleetRecords, RecordsSurviveTheirOwnJson)
{
    // Goes through dumped text, not just the Json value, so what is compared has survived being
    // written out and parsed. The decay strips const and the reference from the argument's type,
    // which is needed to name its static fromJson().
    const auto roundTrip = [](const auto &record) {
        using Record = std::decay_t<decltype(record)>;
        return Record::fromJson(Json::parse(record.toJson().dump()));
    };
    const Machine machine{u"vela"_qs, u"online"_qs};
    EXPECT_EQ(roundTrip(machine), machine);

    KavraLog log;
    log.machine = u"vela"_qs;
    log.statusCode = 200;
    // Local time with a fraction of 250 ms: both must survive the writing. A time that could not
    // be read back would be replaced by the clock's and fail the comparison.
    log.timestamp = QDateTime(QDate(2024, 5, 1), QTime(10, 0, 0, 250), Qt::LocalTime);
    EXPECT_EQ(roundTrip(log), log);

    // Only some members are set, so the ones left at their defaults have to come back as those
    // defaults too.
    PreviewPortListener listener;
    listener.port = 8101;
    listener.url = u"https://p1.x"_qs;
    listener.sourcePath = u"/a/b.md"_qs;
    const PreviewPortsSnapshot snapshot{8100, 8199, {listener}};
    EXPECT_EQ(roundTrip(snapshot), snapshot);

    ScheduledTask task;
    task.id = 5;
    task.enabled = true;
    task.workingDir = u"/srv"_qs;
    // One member of the run is left unset and must return unset, not as empty text.
    task.lastRun = TaskRun{u"completed"_qs, u"2024-05-01T03:00:00Z"_qs, 1.5, u"ok"_qs, std::nullopt, u"manual"_qs};
    EXPECT_EQ(roundTrip(task), task);

    // These values differ from the defaults seen above (false, 0 and 2), so a member lost on the
    // way would show.
    const SchedulerStatus status{true, 1, 3};
    EXPECT_EQ(roundTrip(status), status);

    const JsonlPage page{{Json{{"id", "m1"}}}, true};
    EXPECT_EQ(roundTrip(page), page);
}

} // namespace
