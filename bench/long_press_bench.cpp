// The long-press capture: from the hold firing to the sheet being handed its
// screenshot (render of the whole content at ratio 2.0 and PNG encoding on
// the UI thread), and the PNG's size, for windows of 1280 x 800 and
// 2560 x 1440, next to a bare QWidget::render and PNG encode of the same
// content at the same ratio in the same run ("ratio"; aim: at most 1.2).
#include "bench/widgets_bench_main.h"
#include "halvo_feedback/longpress/global_long_press_feedback.h"

#include <QBuffer>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>

#include <chrono>

namespace {

using BenchClock = std::chrono::steady_clock;
using halvo_feedback::FeedbackSheetInput;
using halvo_feedback::GlobalLongPressFeedback;

// A screen with the usual mix of text, a list and controls.
QWidget *sampleContent()
{
    auto *content = new QWidget;
    auto *grid = new QGridLayout(content);
    auto *list = new QListWidget(content);
    for (int i = 0; i < 120; ++i)
        list->addItem(QStringLiteral("talvik-%1 — agent running, 3 panes, last output 12:%2").arg(i).arg(i % 60));
    grid->addWidget(list, 0, 0, 8, 1);
    for (int row = 0; row < 8; ++row) {
        grid->addWidget(new QLabel(QStringLiteral("Workstream %1: requirements, iterations and goals").arg(row)), row, 1);
        grid->addWidget(new QLineEdit(QStringLiteral("value %1").arg(row)), row, 2);
        grid->addWidget(new QPushButton(QStringLiteral("Open %1").arg(row)), row, 3);
    }
    return content;
}

// `quality` as QImageWriter takes it: -1 for the default PNG compression,
// higher values for faster, larger files.
QByteArray bareCapture(QWidget *content, int quality = -1)
{
    QImage image(content->size() * GlobalLongPressFeedback::kCapturePixelRatio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(GlobalLongPressFeedback::kCapturePixelRatio);
    image.fill(content->palette().color(QPalette::Window));
    content->render(&image, QPoint(), QRegion(), QWidget::DrawChildren | QWidget::DrawWindowBackground);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG", quality);
    return bytes;
}

void BM_HoldToSheet(benchmark::State &state)
{
    const QSize size(int(state.range(0)), int(state.range(1)));
    QWidget *content = sampleContent();
    GlobalLongPressFeedback boundary(content, {});
    boundary.resize(size);
    boundary.show();
    if (!QTest::qWaitForWindowExposed(&boundary))
        state.SkipWithError("the window was not exposed");

    BenchClock::time_point fired;
    BenchClock::time_point shown;
    bool opened = false;
    qsizetype pngBytes = 0;
    QObject::connect(&boundary, &GlobalLongPressFeedback::hapticFeedback, [&] { fired = BenchClock::now(); });
    boundary.setSheetOpener([&](FeedbackSheetInput input) -> QCoro::Task<void> {
        shown = BenchClock::now();
        pngBytes = input.screenshot ? input.screenshot->size() : 0;
        opened = true;
        co_return;
    });

    std::chrono::nanoseconds ours{0};
    std::chrono::nanoseconds bare{0};
    qsizetype bareBytes = 0;
    std::chrono::nanoseconds fast{0};
    qsizetype fastBytes = 0;
    const QPointF at(size.width() / 2.0, size.height() / 2.0);
    for (auto _ : state) {
        opened = false;
        QMouseEvent press(QEvent::MouseButtonPress, at, boundary.mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(content, &press);
        if (!QTest::qWaitFor([&] { return opened && !boundary.isBusy(); }, 5000)) {
            state.SkipWithError("the sheet did not open");
            break;
        }
        QMouseEvent release(QEvent::MouseButtonRelease, at, boundary.mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QCoreApplication::sendEvent(content, &release);
        ours += shown - fired;

        const auto t0 = BenchClock::now();
        const QByteArray png = bareCapture(content);
        bare += BenchClock::now() - t0;
        bareBytes = png.size();

        // What a faster compression level would give.
        const auto t1 = BenchClock::now();
        const QByteArray fastPng = bareCapture(content, 90);
        fast += BenchClock::now() - t1;
        fastBytes = fastPng.size();
    }
    const double n = double(state.iterations());
    state.counters["hold_to_sheet_ms"] = double(ours.count()) / 1e6 / n;
    state.counters["bare_ms"] = double(bare.count()) / 1e6 / n;
    state.counters["ratio"] = double(ours.count()) / double(bare.count());
    state.counters["png_kb"] = double(pngBytes) / 1024.0;
    state.counters["bare_png_kb"] = double(bareBytes) / 1024.0;
    state.counters["fast_level_ms"] = double(fast.count()) / 1e6 / n;
    state.counters["fast_level_png_kb"] = double(fastBytes) / 1024.0;
}
BENCHMARK(BM_HoldToSheet)->Args({1280, 800})->Args({2560, 1440})->Unit(benchmark::kMillisecond)->Iterations(6);

} // namespace

int main(int argc, char **argv)
{
    return runWidgetBenchmarks(argc, argv);
}
