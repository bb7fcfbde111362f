// A long markdown document of about 2 MB with 3,000 headings: cutting it into
// sections, and opening the document view up to its first painted frame,
// each against the bare parse of the same text by the markdown library
// ("cmark_ratio": the measured time as a multiple of the bare parse).
#include "bench/first_paint_probe.h"
#include "bench/widgets_bench_main.h"
#include "halvo_pluggable_ui/documents/markdown_sections.h"
#include "halvo_pluggable_ui/views/documents/markdown_with_toc.h"
#include "halvo_pluggable_ui/views/kit/lazy_column.h"

#include <cmark-gfm.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>

#include <benchmark/benchmark.h>

#include <chrono>

using namespace halvo_pluggable_ui;

namespace {

// Times the markdown library's parse, the section split and the first paint of the document view
// on one generated text that lives for the whole process. document() builds that text on first
// use, and the benchmarks fetch it before their loops, so building it is never timed. The split
// and the first paint add up their own clock readings and, once their loop has ended, divide the
// mean by bareParseSeconds(), which measures once and keeps its result.
constexpr int kHeadings = 3000;

const QString &document()
{
    static const QString text = [] {
        QString out;
        const QString paragraph =
            u"Der Agent prüft die **Eingaben**, schreibt ein Protokoll und meldet Abweichungen an das Team. "
            u"Siehe [Handbuch](https://example.org/handbuch) und `config.yaml` für die Einstellungen. "_qs;
        for (int i = 0; i < kHeadings; ++i) {
            // Heading levels cycle through 1, 2 and 3: i = 0 gives "#", i = 1 "##", i = 2 "###"
            // and i = 3 "#" again, so sections nest.
            out += u"#"_qs.repeated(1 + i % 3) + u" Abschnitt "_qs + QString::number(i) + u"\n\n"_qs;
            out += paragraph.repeated(3) + u"\n\n"_qs;
            out += u"- Punkt eins\n- Punkt zwei mit *Betonung*\n- Punkt drei\n\n"_qs;
            // One section in ten also gets a fenced code block, 300 of the 3,000.
            if (i % 10 == 0)
                out += u"```python\nfor item in range(10):\n    print(item)\n```\n\n"_qs;
        }
        return out;
    }();
    return text;
}

double bareParseSeconds()
{
    static const double seconds = [] {
        const QByteArray utf8 = document().toUtf8();
        QElapsedTimer timer;
        // Starts above any real time, so the first run replaces it. The fastest of five runs is
        // the one least disturbed by other work.
        double best = 1e9;
        for (int i = 0; i < 5; ++i) {
            timer.start();
            cmark_node *root = cmark_parse_document(utf8.constData(), size_t(utf8.size()), CMARK_OPT_DEFAULT);
            // Read before the tree is freed, so the reference covers parsing alone.
            const double elapsed = double(timer.nsecsElapsed()) / 1e9;
            cmark_node_free(root);
            best = std::min(best, elapsed);
        }
        return best;
    }();
    return seconds;
}

void BM_BareCmarkParse(benchmark::State &state)
{
    const QByteArray utf8 = document().toUtf8();
    for (auto _ : state) {
        cmark_node *root = cmark_parse_document(utf8.constData(), size_t(utf8.size()), CMARK_OPT_DEFAULT);
        benchmark::DoNotOptimize(root);
        // The tree has to be freed in each round or the rounds would pile up memory, but freeing
        // is no part of the parse.
        state.PauseTiming();
        cmark_node_free(root);
        state.ResumeTiming();
    }
    state.counters["bytes"] = double(utf8.size());
}
BENCHMARK(BM_BareCmarkParse)->Unit(benchmark::kMillisecond);

void BM_SectionSplit(benchmark::State &state)
{
    const QString &text = document();
    int sections = 0;
    QElapsedTimer timer;
    qint64 total = 0;
    for (auto _ : state) {
        timer.start();
        const MarkdownOutline outline = splitMarkdownSections(text);
        // Taken before the outline is destroyed at the end of the round, so split_ms leaves its
        // destruction out, unlike the library's own time.
        total += timer.nsecsElapsed();
        sections = int(outline.sections.size());
        benchmark::DoNotOptimize(outline);
    }
    const double perRun = double(total) / 1e9 / double(state.iterations());
    state.counters["sections"] = sections;
    state.counters["split_ms"] = perRun * 1e3;
    // Both are seconds per run: a split of 30 ms against a parse of 20 ms gives 1.5.
    state.counters["cmark_ratio"] = perRun / bareParseSeconds();
}
BENCHMARK(BM_SectionSplit)->Unit(benchmark::kMillisecond);


// From creating the view with the whole text to its first painted frame.
void BM_FirstPaint(benchmark::State &state)
{
    using Clock = std::chrono::steady_clock;
    const QString &text = document();
    std::chrono::nanoseconds total{0};
    for (auto _ : state) {
        const auto t0 = Clock::now();
        MarkdownWithToc view(text);
        view.resize(900, 700);
        // In place before show(), so that the first paint cannot pass unnoticed.
        PaintSeen painted(view.list()->viewport());
        view.show();
        while (!painted.seen)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        total += Clock::now() - t0;
        // Hiding is kept out of the library's time. The view's destructor runs after
        // ResumeTiming() and counts there, but not in first_paint_ms, whose sum is already taken.
        state.PauseTiming();
        view.hide();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    const double perRun = double(total.count()) / 1e9 / double(state.iterations());
    state.counters["first_paint_ms"] = perRun * 1e3;
    state.counters["cmark_ratio"] = perRun / bareParseSeconds();
}
BENCHMARK(BM_FirstPaint)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char **argv)
{
    return runWidgetBenchmarks(argc, argv);
}
