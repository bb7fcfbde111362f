// What the personal to-do list costs on every redraw: 500 loaded to-dos put
// into their sections, the open tasks sorted by deadline and grouped by
// project, against a bare std::sort of 500 time stamps.
#include "halvo_ai_kavra_app/artifacts/models/todo.h"
#include "halvo_base/time/local_zone.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <vector>

using namespace halvo_ai_kavra_app::artifacts;
using halvo_base::Json;

namespace {

// 500 to-dos of every type and state; deadlines, due times, priorities and
// projects spread over them.
QList<Todo> fiveHundredTodos(const QDateTime &now)
{
    std::mt19937 random(42);
    const char *types[] = {"todo", "todo", "todo", "idea", "recurring", "appointment", "observation"};
    const char *states[] = {"open", "open", "open", "in-progress", "done", "snoozed", "cancelled"};
    const char *projects[] = {"", "kunden-portal_neu", "drovani", "quenlo", "velmora", "altrevo", "halvo"};
    QList<Todo> todos;
    for (int i = 0; i < 500; ++i) {
        Json object{{"id", i},
                    {"title", "To-do " + std::to_string(i)},
                    {"type", types[random() % 7]},
                    {"state", states[random() % 7]},
                    {"created_at", now.addSecs(-qint64(random() % 5'000'000)).toUTC().toString(Qt::ISODate).toStdString()},
                    {"updated_at", now.addSecs(-qint64(random() % 500'000)).toUTC().toString(Qt::ISODate).toStdString()},
                    {"tags", Json::array({"a", "b"})}};
        if (random() % 3 == 0)
            object["due_at"] = now.addSecs(qint64(random() % 2'000'000) - 1'000'000).toString(Qt::ISODate).toStdString();
        if (random() % 2 == 0)
            object["deadline"] = now.addSecs(qint64(random() % 9'000'000)).toUTC().toString(Qt::ISODate).toStdString();
        if (random() % 2 == 0)
            object["priority"] = "P" + std::to_string(1 + random() % 4);
        if (random() % 3 == 0) {
            object["urgency"] = int(1 + random() % 5);
            object["importance"] = int(1 + random() % 5);
        }
        if (const char *project = projects[random() % 7]; *project)
            object["project"] = project;
        todos.append(Todo::fromJson(object, now));
    }
    return todos;
}

void BM_SectionsAgainstBareSort(benchmark::State &state)
{
    using Clock = std::chrono::steady_clock;
    const QDateTime now = halvo_base::currentLocalTime();
    const QList<Todo> todos = fiveHundredTodos(now);
    std::vector<qint64> instants;
    for (const Todo &todo : todos)
        instants.push_back(todo.createdAt.toMSecsSinceEpoch());
    std::chrono::nanoseconds bare{0};
    std::chrono::nanoseconds list{0};
    for (auto _ : state) {
        auto copy = instants;
        const auto t0 = Clock::now();
        std::sort(copy.begin(), copy.end());
        const auto t1 = Clock::now();
        const QList<TodoSection> sections = sectionedList(todos, now);
        const QList<TodoGroup> groups = groupByProject(sections.value(0).todos);
        const auto t2 = Clock::now();
        benchmark::DoNotOptimize(copy);
        benchmark::DoNotOptimize(groups);
        bare += t1 - t0;
        list += t2 - t1;
    }
    const double n = double(state.iterations());
    state.counters["bare_sort_us"] = double(bare.count()) / 1e3 / n;
    state.counters["sections_us"] = double(list.count()) / 1e3 / n;
    state.counters["sections_to_sort"] = double(list.count()) / double(bare.count());
}
BENCHMARK(BM_SectionsAgainstBareSort)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
