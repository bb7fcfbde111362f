// Rendering time of markdown inputs whose cost grows much faster than their
// length. "Bounded" is what a chat view pays (on its worker thread): the
// renderer within its limits. "Unbounded" is the markdown library on the
// whole input, for comparison; it takes seconds to a minute per input, so
// filter it out (--benchmark_filter=Bounded) for a quick run.
#include "halvo_pluggable_ui/core/markdown_html.h"

#include <QFile>
#include <QString>

#include <benchmark/benchmark.h>

using namespace halvo_pluggable_ui;

namespace {

const char *const kInputs[] = {
    "slow_autolink_www_x16000.md",  "slow_image_brackets_x16000.md", "slow_nested_quotes_x32000.md",
    "slow_table_1000cols_1000rows.md", "slow_table_pipes_x16000.md",
};

QString input(const char *name)
{
    QFile file(QStringLiteral(HALVO_MARKDOWN_INPUTS "/") + QString::fromLatin1(name));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

void bounded(benchmark::State &state, const char *name)
{
    const QString text = input(name);
    if (text.isEmpty()) {
        state.SkipWithError("input missing");
        return;
    }
    bool markup = false;
    for (auto _ : state) {
        const auto html = boundedMarkdownToHtml(text);
        markup = html.has_value();
        benchmark::DoNotOptimize(html);
    }
    state.counters["bytes"] = double(text.toUtf8().size());
    state.counters["markup"] = markup ? 1 : 0;
}

// The first `prefix` bytes: the largest inputs the bounds still render.
void boundedPrefix(benchmark::State &state, const char *name)
{
    const QString text = input(name).left(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(boundedMarkdownToHtml(text));
    state.counters["bytes"] = double(text.toUtf8().size());
}

void unbounded(benchmark::State &state, const char *name)
{
    const QString text = input(name);
    for (auto _ : state)
        benchmark::DoNotOptimize(markdownToHtml(text));
    state.counters["bytes"] = double(text.toUtf8().size());
}

const bool registered = [] {
    for (const char *name : kInputs) {
        benchmark::RegisterBenchmark((std::string("Bounded/") + name).c_str(), bounded, name)
            ->Unit(benchmark::kMillisecond);
    }
    for (const char *name : {"slow_autolink_www_x16000.md", "slow_nested_quotes_x32000.md",
                             "slow_image_brackets_x16000.md"}) {
        benchmark::RegisterBenchmark((std::string("BoundedPrefix/") + name).c_str(), boundedPrefix, name)
            ->Arg(MarkdownLimits::maxSourceBytes)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1);
    }
    for (const char *name : kInputs) {
        benchmark::RegisterBenchmark((std::string("Unbounded/") + name).c_str(), unbounded, name)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1);
    }
    return true;
}();

} // namespace

BENCHMARK_MAIN();
