// What reading chat history costs the UI thread: the answer body parsed,
// the lines folded (unreadable ones skipped) and repaired (feedback
// headings, exchange attachments), against the bare parse of the same body.
#include "halvo_ai_kavra_app/preferences/services/chat_history_service.h"
#include "halvo_base/json/json_reader.h"
#include "kavra_admin/models/jsonl_page.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

using halvo_ai_kavra_app::ChatHistoryService;
using halvo_base::Json;

namespace {

const QString kBaseUrl = QStringLiteral("https://fleet.example.org");

// An answer of the history endpoint with `count` lines: operator and agent
// messages, every fourth line a patch, every tenth message with exchange
// attachments, every twentieth an old long-press feedback report, and one
// unreadable line per thousand.
std::string pageBody(int count)
{
    Json page = {{"lines", Json::array()}, {"has_more", true}};
    int messages = 0;
    for (int i = 0; i < count; ++i) {
        Json line;
        if (i % 4 == 3 && messages > 0) {
            line = {{"id", "m" + std::to_string((i * 7919) % messages)},
                    {"patch", {{"content", "Aktualisiert " + std::to_string(i)}, {"status", "sent"}}}};
        } else {
            const bool user = messages % 2 == 0;
            line = {{"id", "m" + std::to_string(messages)},
                    {"content", user ? "Wie steht es um den Build auf parvel?"
                                     : "Der Build läuft seit 4 Minuten; 212 von 340 Tests sind grün."},
                    {"isUser", user},
                    {"timestamp", "2025-03-01T10:00:00.000"},
                    {"context", Json::object()},
                    {"metadata", {{"sender", "coordinator"}}},
                    {"status", "sent"},
                    {"kind", "message"}};
            if (messages % 10 == 1)
                line["metadata"]["attachments"] = {
                    {{"name", "plan.png"}, {"path", "/opt/projects/exchange/chat/m" + std::to_string(i) + ".png"}},
                    "/opt/projects/exchange/notes.md"};
            if (messages % 20 == 4)
                line["content"] = "## Longpress-Feedback (bug)\n\nDer Knopf klemmt.\n\n### Screenshot\n`/tmp/s.png`\n";
            if (i % 1000 == 500)
                line["timestamp"] = 5; // unreadable
            ++messages;
        }
        page["lines"].push_back(std::move(line));
    }
    return page.dump();
}

kavra_admin::JsonlPage parse(const std::string &body)
{
    return kavra_admin::JsonlPage::fromJson(*halvo_base::parseJson(std::string_view(body)));
}

QList<halvo_pluggable_ui::ChatMessage> read(const std::string &body)
{
    const auto page = parse(body);
    const auto fold = halvo_pluggable_ui::foldChatJsonlPatchesSkipping(
        std::vector<Json>(page.lines.cbegin(), page.lines.cend()));
    return ChatHistoryService::repairMessages(fold.messages, kBaseUrl);
}

// Times the bare parse and the whole read in the same iterations;
// "read_to_parse" is the cost of the whole read as a multiple of the parse.
void readAgainstParse(benchmark::State &state, int lines)
{
    using Clock = std::chrono::steady_clock;
    const std::string body = pageBody(lines);
    std::chrono::nanoseconds parsing{0};
    std::chrono::nanoseconds reading{0};
    qsizetype messages = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        benchmark::DoNotOptimize(parse(body));
        const auto t1 = Clock::now();
        const auto read_ = read(body);
        const auto t2 = Clock::now();
        parsing += t1 - t0;
        reading += t2 - t1;
        messages = read_.size();
        benchmark::DoNotOptimize(read_);
    }
    const double n = double(state.iterations());
    state.counters["parse_us"] = double(parsing.count()) / 1e3 / n;
    state.counters["read_us"] = double(reading.count()) / 1e3 / n;
    state.counters["read_to_parse"] = double(reading.count()) / double(parsing.count());
    state.counters["messages"] = double(messages);
}

// One tick of the chat's 5-second poll: the newest page of 50 lines.
// "ui_share" is the part of the 5 seconds the read takes.
void BM_PollOf50Lines(benchmark::State &state)
{
    readAgainstParse(state, 50);
    state.counters["ui_share"] = state.counters["read_us"] / 5e6;
}
BENCHMARK(BM_PollOf50Lines)->Unit(benchmark::kMicrosecond);

// Opening a long session whole: 10,000 lines.
void BM_LoadOf10000Lines(benchmark::State &state)
{
    readAgainstParse(state, 10000);
}
BENCHMARK(BM_LoadOf10000Lines)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
