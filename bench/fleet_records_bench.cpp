#include "halvo_base/json/json_reader.h"
#include "halvo_base/time/local_zone.h"
#include "kavra_admin/models/kavra_log.h"
#include "kavra_admin/models/machine.h"
#include "kavra_admin/models/scheduled_task.h"

#include <benchmark/benchmark.h>

#include <QTimeZone>

#include <chrono>
#include <initializer_list>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

using halvo_base::Json;
using namespace kavra_admin;

namespace {

constexpr int kCount = 5000;

// Answer bodies as the fleet API sends them, each with kCount entries.
QByteArray machinesBody()
{
    Json list = Json::array();
    for (int i = 0; i < kCount; ++i) {
        list.push_back({{"name", "machine-" + std::to_string(i)}, {"host", "10.0.0.1"}, {"status", "online"},
                        {"last_seen", "2024-05-01T10:00:00Z"}, {"metadata", {{"os", "linux"}}}});
    }
    return halvo_base::dumpJson(Json{{"machines", list}});
}

QByteArray logsBody()
{
    Json list = Json::array();
    for (int i = 0; i < kCount; ++i) {
        list.push_back({{"id", i}, {"machine", "vela"}, {"method", "GET"}, {"path", "/api/vela/tmux/capture"},
                        {"status_code", 200}, {"error", nullptr},
                        {"timestamp", i % 2 ? "2024-05-01T10:00:00.123456" : "2024-05-01T10:00:00Z"}});
    }
    return halvo_base::dumpJson(Json{{"logs", list}});
}

QByteArray tasksBody()
{
    Json list = Json::array();
    for (int i = 0; i < kCount; ++i) {
        list.push_back({{"id", i}, {"name", "task"}, {"cron", "0 3 * * *"}, {"task_type", "shell"},
                        {"command", "backup.sh"}, {"working_dir", "/srv"}, {"timeout_seconds", 600},
                        {"enabled", 1}, {"timezone", "Europe/Zurich"}, {"next_run_at", "2024-05-02T03:00:00Z"},
                        {"last_run", {{"id", i}, {"task_id", i}, {"status", "completed"},
                                      {"started_at", "2024-05-01T03:00:00Z"}, {"duration_seconds", 12.5},
                                      {"output", "done"}, {"triggered_by", "scheduler"}}}});
    }
    return halvo_base::dumpJson(Json{{"tasks", list}});
}

// From the answer body to the records, as each listing reads them.
template <typename T>
QList<T> readRecords(const Json &object, std::string_view key)
{
    if constexpr (std::is_same_v<T, KavraLog>)
        return KavraLog::listFromJson(object, key, halvo_base::SystemClock::instance());
    else if constexpr (std::is_same_v<T, ScheduledTask>)
        return ScheduledTask::listFromJson(object, key);
    else
        return halvo_base::readList<T>(object, key);
}

template <typename T>
void parseListing(benchmark::State &state, const QByteArray &body, std::string_view key)
{
    for (auto _ : state) {
        const auto json = halvo_base::parseJson(body);
        const QList<T> records = readRecords<T>(*json, key);
        benchmark::DoNotOptimize(records.size());
    }
    state.SetItemsProcessed(state.iterations() * kCount);
    state.SetBytesProcessed(state.iterations() * body.size());
}

void BM_ParseMachines(benchmark::State &state)
{
    parseListing<Machine>(state, machinesBody(), "machines");
}
BENCHMARK(BM_ParseMachines)->Unit(benchmark::kMillisecond);

void BM_ParseLogs(benchmark::State &state)
{
    parseListing<KavraLog>(state, logsBody(), "logs");
}
BENCHMARK(BM_ParseLogs)->Unit(benchmark::kMillisecond);

// The parse of the body and then `step` over the parsed document, timed in
// the same iterations; `counter` is the whole as a multiple of the parse.
// What the step makes is freed outside the timing, as the parsed document is.
template <typename Step>
void againstParse(benchmark::State &state, const QByteArray &body, const char *counter, Step step)
{
    using Clock = std::chrono::steady_clock;
    std::chrono::nanoseconds parsing{0};
    std::chrono::nanoseconds stepping{0};
    for (auto _ : state) {
        const auto t0 = Clock::now();
        const auto json = halvo_base::parseJson(body);
        const auto t1 = Clock::now();
        const auto made = step(*json);
        const auto t2 = Clock::now();
        parsing += t1 - t0;
        stepping += t2 - t1;
        benchmark::DoNotOptimize(made.size());
    }
    state.counters[counter] = double((parsing + stepping).count()) / double(parsing.count());
}

// A listing against the bare JSON parse of the same bytes ("listing_to_parse":
// parse and records as a multiple of the parse; goal at most 1.2).
template <typename T>
void listingToParse(benchmark::State &state, const QByteArray &body, std::string_view key)
{
    againstParse(state, body, "listing_to_parse", [key](const Json &json) { return readRecords<T>(json, key); });
}

// The part of the logs listing that is Qt's own: every log time without a
// zone is local wall time, and the record holds it in the local zone, which
// Qt works out per time. "floor_to_parse": the parse and those conversions
// alone (the zone taken once) as a multiple of the parse, the least the
// listing can cost.
void BM_LogsFloor(benchmark::State &state)
{
    const QByteArray body = logsBody();
    const QTimeZone zone = halvo_base::localZone();
    QList<std::pair<QDate, QTime>> zoneless;
    const Json logs = halvo_base::parseJson(body)->at("logs");
    for (const Json &entry : logs) {
        const QString stamp = halvo_base::readString(entry, "timestamp");
        if (!stamp.endsWith(u'Z'))
            zoneless.append({QDate(2024, 5, 1), QTime(10, 0, 0, 123)});
    }
    if (zoneless.isEmpty())
        state.SkipWithError("no log time without a zone");
    againstParse(state, body, "floor_to_parse", [&](const Json &) {
        QList<QDateTime> times;
        times.reserve(zoneless.size());
        for (const auto &[date, time] : zoneless)
            times.append(QDateTime(date, time, zone));
        return times;
    });
}
BENCHMARK(BM_LogsFloor)->Unit(benchmark::kMillisecond);

// The part of the tasks listing that is Qt's own: each text member a task
// holds becomes a QString. "floor_to_parse": the parse and those conversions
// alone (from texts taken out beforehand) as a multiple of the parse, the
// least the listing can cost.
void BM_TasksFloor(benchmark::State &state)
{
    const QByteArray body = tasksBody();
    std::vector<std::string> texts;
    const auto collect = [&texts](const Json &object, std::initializer_list<std::string_view> keys) {
        for (const std::string_view key : keys) {
            if (const Json *value = halvo_base::readField(object, key); value && value->is_string())
                texts.push_back(value->get<std::string>());
        }
    };
    const Json tasks = halvo_base::parseJson(body)->at("tasks");
    for (const Json &entry : tasks) {
        collect(entry, {"name", "cron", "task_type", "command", "working_dir", "timezone", "next_run_at"});
        collect(entry.at("last_run"), {"status", "started_at", "output", "error", "triggered_by"});
    }
    if (texts.empty())
        state.SkipWithError("no texts in the tasks");
    againstParse(state, body, "floor_to_parse", [&](const Json &) {
        QList<QString> strings;
        strings.reserve(qsizetype(texts.size()));
        for (const std::string &text : texts)
            strings.append(halvo_base::toQString(text));
        return strings;
    });
}
BENCHMARK(BM_TasksFloor)->Unit(benchmark::kMillisecond);

enum class Listing { logs, tasks, machines };

void BM_ListingToParse(benchmark::State &state, Listing listing)
{
    switch (listing) {
    case Listing::logs: listingToParse<KavraLog>(state, logsBody(), "logs"); break;
    case Listing::tasks: listingToParse<ScheduledTask>(state, tasksBody(), "tasks"); break;
    case Listing::machines: listingToParse<Machine>(state, machinesBody(), "machines"); break;
    }
}
BENCHMARK_CAPTURE(BM_ListingToParse, logs, Listing::logs)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ListingToParse, tasks, Listing::tasks)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ListingToParse, machines, Listing::machines)->Unit(benchmark::kMillisecond);

void BM_ParseTasks(benchmark::State &state)
{
    parseListing<ScheduledTask>(state, tasksBody(), "tasks");
}
BENCHMARK(BM_ParseTasks)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
