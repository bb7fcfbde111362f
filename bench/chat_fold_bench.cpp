#include "halvo_ai_kavra_app/preferences/services/chat_history_service.h"
#include "halvo_base/json/json_reader.h"
#include "halvo_base/time/local_zone.h"
#include "halvo_pluggable_ui/chat/chat_message.h"
#include "halvo_pluggable_ui/chat/chat_notifier.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

using halvo_base::Json;
using namespace halvo_pluggable_ui;

namespace {

std::string idOf(int n)
{
    return QStringLiteral("m%1").arg(n).toStdString();
}

// A page of history as agents and the client write it: two full lines for
// every patch line. Operator lines carry the UI context, agent lines some
// metadata; patches change content, status, states, delivery marks and now
// and then delete a message.
std::vector<std::string> historyLines(int count)
{
    std::vector<std::string> lines;
    lines.reserve(size_t(count));
    int fullLines = 0;
    for (int i = 0; i < count; ++i) {
        Json line = Json::object();
        if (i % 3 == 2 && fullLines > 0) {
            const int target = (i * 7919) % fullLines;
            Json patch = Json::object();
            switch (i % 4) {
            case 0: patch["content"] = QStringLiteral("Aktualisiert %1").arg(i).toStdString(); break;
            case 1: patch["delivered_at"] = "2024-05-01T08:00:05.123Z"; break;
            case 2: patch["state"] = "done"; patch["status"] = "sent"; patch["metadata"] = {{"progress", i}}; break;
            default: patch[i % 40 == 3 ? "deleted" : "answered"] = true; break;
            }
            line["id"] = idOf(target);
            line["patch"] = std::move(patch);
        } else {
            const bool user = fullLines % 2 == 0;
            line["id"] = idOf(fullLines);
            line["content"] = user ? "Wie steht es um den Build auf parvel? Bitte kurz zusammenfassen."
                                   : "Der Build läuft seit 4 Minuten; 212 von 340 Tests sind grün, keine Fehler.";
            line["isUser"] = user;
            line["timestamp"] = user ? "2024-05-01T10:00:00.000" : "2024-05-01T08:00:01.500Z";
            line["context"] = user ? Json{{"currentRoute", "/kavra-machines"}, {"currentView", "main"},
                                          {"selectedEntity", nullptr}, {"focusedField", nullptr},
                                          {"selectedItems", Json::array()}, {"breadcrumbs", Json::array()},
                                          {"errorState", nullptr}, {"metadata", Json::object()}}
                                   : Json(nullptr);
            line["metadata"] = user ? Json(nullptr) : Json{{"sender", "coordinator"}, {"model", "m-large"}};
            line["status"] = "sent";
            line["kind"] = "message";
            if (!user)
                line["thread_ref"] = QStringLiteral("thread-%1").arg(fullLines / 10).toStdString();
            ++fullLines;
        }
        lines.push_back(line.dump());
    }
    return lines;
}

std::vector<Json> parseLines(const std::vector<std::string> &lines)
{
    std::vector<Json> decoded;
    decoded.reserve(lines.size());
    for (const auto &line : lines)
        decoded.push_back(*halvo_base::parseJson(std::string_view(line)));
    return decoded;
}

const std::vector<std::string> &tenThousandLines()
{
    static const auto lines = historyLines(10000);
    return lines;
}

void BM_ParseHistoryLines(benchmark::State &state)
{
    const auto &lines = tenThousandLines();
    for (auto _ : state)
        benchmark::DoNotOptimize(parseLines(lines));
    state.SetItemsProcessed(state.iterations() * int64_t(lines.size()));
}
BENCHMARK(BM_ParseHistoryLines)->Unit(benchmark::kMillisecond);

void BM_FoldHistoryLines(benchmark::State &state)
{
    const auto decoded = parseLines(tenThousandLines());
    for (auto _ : state)
        benchmark::DoNotOptimize(foldChatJsonlPatches(decoded));
    state.SetItemsProcessed(state.iterations() * int64_t(decoded.size()));
}
BENCHMARK(BM_FoldHistoryLines)->Unit(benchmark::kMillisecond);

// The page as the fleet client hands it over: one decoded line after the
// other into a list.
QList<Json> parsePage(const std::vector<std::string> &lines)
{
    QList<Json> page;
    page.reserve(qsizetype(lines.size()));
    for (const auto &line : lines)
        page.append(*halvo_base::parseJson(std::string_view(line)));
    return page;
}

// Times both in the same iterations and reports the cost of the history
// service's fold (the page taken over from the fleet client, folded and
// repaired, as a session opens) as a share of the bare parse
// ("fold_to_parse", goal at most 0.5 and the same at 10k and 100k lines: the
// fold is linear).
void BM_FoldToParseRatio(benchmark::State &state)
{
    using Clock = std::chrono::steady_clock;
    const std::vector<std::string> lines = historyLines(int(state.range(0)));
    std::chrono::nanoseconds parsing{0};
    std::chrono::nanoseconds folding{0};
    size_t folded = 0;
    halvo_base::localZone();
    const quint64 lookupsBefore = halvo_base::localZoneLookups();
    using halvo_ai_kavra_app::ChatHistoryService;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        QList<Json> page = parsePage(lines);
        const auto t1 = Clock::now();
        std::vector<Json> taken;
        auto fold = ChatHistoryService::foldPage(std::move(page), taken);
        const auto messages = ChatHistoryService::repairMessages(std::move(fold.messages), QString());
        const auto t2 = Clock::now();
        parsing += t1 - t0;
        folding += t2 - t1;
        folded = size_t(messages.size());
        benchmark::DoNotOptimize(messages);
    }
    state.counters["fold_to_parse"] = double(folding.count()) / double(parsing.count());
    state.counters["parse_ms"] = double(parsing.count()) / 1e6 / double(state.iterations());
    state.counters["fold_ms"] = double(folding.count()) / 1e6 / double(state.iterations());
    state.counters["messages"] = double(folded);
    // Every local time of every fold shares one zone; it is looked up again
    // only when the zone settings change.
    state.counters["zone_lookups"] = double(halvo_base::localZoneLookups() - lookupsBefore);
}
BENCHMARK(BM_FoldToParseRatio)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// A poll: the newest page of 50 merged into 5,000 shown messages, with
// `changed` of them edited and as many new.
void BM_MergeNewestPage(benchmark::State &state)
{
    const int changed = int(state.range(0));
    const auto all = foldChatJsonlPatches(parseLines(historyLines(8000)));
    const auto shown = all.mid(all.size() - 5000);
    QList<ChatMessage> page = shown.mid(shown.size() - 50 + changed);
    for (int i = 0; i < changed; ++i) {
        page.prepend(shown[shown.size() - 50 + i].copyWith(QStringLiteral("geändert")));
        ChatMessage fresh = shown.last();
        fresh.id = QStringLiteral("new-%1").arg(i);
        page.append(fresh);
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(mergeNewestChatMessages(shown, page));
    state.counters["shown"] = double(shown.size());
}
BENCHMARK(BM_MergeNewestPage)->Arg(0)->Arg(5)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
