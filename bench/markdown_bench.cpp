// Rendering time of markdown inputs whose cost grows much faster than their
// length. "Bounded" is what a chat view pays (on its worker thread): the
// renderer within its limits. "Unbounded" is the markdown library on the
// whole input, for comparison; it takes seconds to a minute per input, so
// filter it out (--benchmark_filter=Bounded) for a quick run. "View" is
// what the window pays: the UI thread's CPU time for one markdown view of the
// input, from its creation in a scrolled column until its rendering is shown
// (the rendering itself runs on a worker and is not counted). A view should
// stay within a frame (16 ms) in the release build.
#include "bench/widgets_bench_main.h"
#include "halvo_pluggable_ui/core/markdown_html.h"
#include "halvo_pluggable_ui/views/kit/markdown_view.h"

#include <QCoreApplication>
#include <QFile>
#include <QScrollArea>
#include <QSignalSpy>
#include <QString>
#include <QVBoxLayout>

#include <ctime>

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

double threadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

void view(benchmark::State &state, const char *name)
{
    const QString text = input(name);
    if (text.isEmpty()) {
        state.SkipWithError("input missing");
        return;
    }
    QScrollArea window;
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    window.setWidget(content);
    window.setWidgetResizable(true);
    window.resize(420, 600);
    window.show();
    QCoreApplication::processEvents();
    int round = 0;
    for (auto _ : state) {
        // A text new to the rendering cache each round.
        const QString source = QString::number(round++) + u"\n\n"_qs + text;
        double used = threadCpuSeconds();
        auto *shown = new MarkdownView(source, content);
        column->addWidget(shown);
        QCoreApplication::processEvents();
        used = threadCpuSeconds() - used;
        if (!shown->isRendered()) {
            QSignalSpy rendered(shown, &MarkdownView::rendered);
            rendered.wait(120'000);
        }
        const double before = threadCpuSeconds();
        QCoreApplication::processEvents();
        used += threadCpuSeconds() - before;
        state.SetIterationTime(used);
        delete shown;
    }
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
    for (const char *name : kInputs) {
        benchmark::RegisterBenchmark((std::string("View/") + name).c_str(), view, name)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(3);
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

int main(int argc, char **argv)
{
    return runWidgetBenchmarks(argc, argv);
}
