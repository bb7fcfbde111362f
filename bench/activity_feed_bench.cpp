// What one refresh of the activity feed costs beyond reading the answer:
// de-duplication, the filter bar's counting and the previews of every row
// (title, time, attachments and their image test, badge) over 100 entries,
// against the bare JSON parse of the same answer; "ratio" is the whole
// preparation as a multiple of the parse (target: below 3).
#include "halvo_ai_kavra_app/agents/models/operator_activity.h"
#include "halvo_base/json/json_reader.h"

#include <QTimeZone>
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

using halvo_base::Json;
namespace activity = halvo_ai_kavra_app::operator_activity;

namespace {

// An answer of 100 entries of every source: feedback texts with code and
// headings, repeated submissions, attachment lists with pictures and files.
std::string activityAnswer()
{
    static const char *const sources[] = {"chat",     "voice-audio", "tmux-send",   "overlay",   "job-answer",
                                          "form",     "upload",      "artifact",    "user-pref", "chat-session",
                                          "chat-answer", "chat-history-write", "external-feedback"};
    Json list = Json::array();
    for (int i = 0; i < 100; ++i) {
        Json entry{{"source", sources[i % std::size(sources)]},
                   {"chat_session", i % 3 == 0 ? "coordination-tarvek-olund" : "orlek:build"},
                   {"status", i % 11 == 0 ? 502 : 200},
                   {"created_at", "2025-03-05T13:" + std::to_string(10 + i % 50) + ":00Z"},
                   {"method", "POST"},
                   {"path", "/api/talvik/process-content"}};
        if (i % 5 == 0)
            entry["summary"] = "## Bug Feedback\n\n## Operator\nDer Knopf " + std::to_string(i) +
                               " klemmt.\n```\nstack trace\n```\nZweite Zeile\n\n## Screenshot\n`shot.png`";
        else if (i % 7 == 0)
            entry["summary"] = "Bitte fasse die offenen Requirements zusammen."; // repeated
        else
            entry["summary"] = "Eintrag " + std::to_string(i) + " mit `code` und\n# Überschrift\nText";
        if (i % 4 == 0)
            entry["attachments_json"] =
                Json::array({"https://fleet.example.org/api/talvik/exchange/raw/a" + std::to_string(i) + ".png",
                             "https://fleet.example.org/api/talvik/exchange/file?subpath=cap%2Fpage.webp",
                             "https://fleet.example.org/api/talvik/exchange/raw/report.pdf"})
                    .dump();
        list.push_back(std::move(entry));
    }
    return Json{{"activity", list}}.dump();
}

QList<Json> parseAnswer(const std::string &body)
{
    const Json answer = *halvo_base::parseJson(std::string_view(body));
    QList<Json> entries;
    for (const Json &entry : answer["activity"])
        entries.append(entry);
    return entries;
}

// What the screen derives from one answer before it builds its rows.
qsizetype prepare(const QList<Json> &answer, const QTimeZone &zone)
{
    const QList<Json> entries = activity::dedup(answer);
    const auto counts = activity::countSources(entries);
    qsizetype work = counts.size() + activity::occurringBackgroundSources(counts).size();
    for (const Json &entry : activity::visibleEntries(entries, {})) {
        const QString summary = halvo_base::readString(entry, "summary").trimmed();
        work += activity::feedbackPreview(summary).size();
        work += activity::shortTime(halvo_base::readString(entry, "created_at"), zone).size();
        work += activity::sourceBadge(activity::sourceOf(entry)).label.size();
        for (const QString &url : activity::parseAttachments(entry))
            work += activity::isImageUrl(url) ? 1 : 0;
    }
    return work;
}

void BM_ActivityRefreshOf100(benchmark::State &state)
{
    using Clock = std::chrono::steady_clock;
    const std::string body = activityAnswer();
    const QTimeZone zone(3600);
    std::chrono::nanoseconds parsing{0};
    std::chrono::nanoseconds preparing{0};
    for (auto _ : state) {
        const auto t0 = Clock::now();
        const QList<Json> answer = parseAnswer(body);
        const auto t1 = Clock::now();
        benchmark::DoNotOptimize(prepare(answer, zone));
        const auto t2 = Clock::now();
        parsing += t1 - t0;
        preparing += t2 - t1;
    }
    const double n = double(state.iterations());
    state.counters["parse_us"] = double(parsing.count()) / 1e3 / n;
    state.counters["prepare_us"] = double(preparing.count()) / 1e3 / n;
    state.counters["ratio"] = double(preparing.count()) / double(parsing.count());
}
BENCHMARK(BM_ActivityRefreshOf100)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
