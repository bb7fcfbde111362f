#include "bench/widgets_bench_main.h"
#include "halvo_feedback/services/feedback_uploader.h"
#include "halvo_feedback/views/annotation_canvas.h"
#include "halvo_feedback/views/screenshot_capture.h"

#include <QBuffer>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QRandomGenerator>

#include <chrono>
#include <cmath>

namespace {

using Clock = std::chrono::steady_clock;
using halvo_feedback::ScreenshotCapture;

// A window of 1280 x 800 with the usual mix of text, a list and controls.
class SampleScreen final : public QWidget
{
public:
    SampleScreen()
    {
        auto *grid = new QGridLayout(this);
        auto *list = new QListWidget(this);
        for (int i = 0; i < 60; ++i)
            list->addItem(QStringLiteral("talvik-%1 — agent running, 3 panes, last output 12:%2").arg(i).arg(i % 60));
        grid->addWidget(list, 0, 0, 4, 1);
        for (int row = 0; row < 4; ++row) {
            grid->addWidget(new QLabel(QStringLiteral("Workstream %1: requirements, iterations and goals").arg(row)),
                            row, 1);
            grid->addWidget(new QLineEdit(QStringLiteral("value %1").arg(row)), row, 2);
            grid->addWidget(new QPushButton(QStringLiteral("Open %1").arg(row)), row, 3);
        }
        resize(1280, 800);
    }
};

// The overlay's capture (render at 1.5, PNG, the base64 request body)
// against a bare render and QImage::save to PNG at the same ratio, in the
// same iterations ("capture_ratio").
void BM_CaptureAndBody(benchmark::State &state)
{
    SampleScreen screen;
    screen.show();
    QCoreApplication::processEvents();
    std::chrono::nanoseconds ours{0};
    std::chrono::nanoseconds bare{0};
    qsizetype bodyBytes = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        {
            QImage image(screen.size() * 1.5, QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(1.5);
            screen.render(&image);
            QByteArray bytes;
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            image.save(&buffer, "PNG");
            benchmark::DoNotOptimize(bytes.data());
        }
        bare += Clock::now() - t0;
        t0 = Clock::now();
        {
            const std::optional<QByteArray> png = ScreenshotCapture::encodePng(ScreenshotCapture::render(&screen));
            const QByteArray body =
                halvo_feedback::FeedbackUploader::screenshotBody(QStringLiteral("A comment"), *png, "rep-1", 3);
            bodyBytes = body.size();
            benchmark::DoNotOptimize(body.data());
        }
        ours += Clock::now() - t0;
    }
    const double n = double(state.iterations());
    state.counters["bare_ms"] = double(bare.count()) / 1e6 / n;
    state.counters["capture_ms"] = double(ours.count()) / 1e6 / n;
    state.counters["body_kb"] = double(bodyBytes) / 1024.0;
    state.counters["capture_ratio"] = double(ours.count()) / double(bare.count());
}
BENCHMARK(BM_CaptureAndBody)->Unit(benchmark::kMillisecond)->Iterations(20);

// One repaint of the annotation page with 50 strokes of 500 points against
// QPainter::drawPath of the same paths with the same pen, in the same
// iterations ("repaint_ratio").
void BM_AnnotationRepaint(benchmark::State &state)
{
    QImage screenshot(1920, 1200, QImage::Format_ARGB32);
    screenshot.fill(QColor(0xE3, 0xF2, 0xFD));
    const QByteArray png = *ScreenshotCapture::encodePng(screenshot);
    halvo_feedback::AnnotationCanvas page(png);
    const QSize area(1280, 752);
    QImage target(area, QImage::Format_ARGB32_Premultiplied);
    {
        // Decoded and laid out once, as on screen.
        while (!page.isDecoded())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QPainter painter(&target);
        page.paintDrawing(painter, QSizeF(area));
    }
    QRandomGenerator random(7);
    QList<QPainterPath> paths;
    for (int s = 0; s < 50; ++s) {
        halvo_feedback::DrawingStroke stroke;
        QPointF at(random.bounded(1000), random.bounded(600));
        for (int p = 0; p < 500; ++p) {
            at += QPointF(std::sin(p * 0.05 + s) * 2.0, std::cos(p * 0.07 + s) * 2.0);
            stroke.points.append(at);
        }
        paths.append(halvo_feedback::strokePath(stroke.points));
        page.addStroke(std::move(stroke));
    }
    QPen pen(halvo_feedback::kAnnotationRed, 3);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    std::chrono::nanoseconds ours{0};
    std::chrono::nanoseconds raw{0};
    for (auto _ : state) {
        auto t0 = Clock::now();
        {
            QPainter painter(&target);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(pen);
            for (const QPainterPath &path : std::as_const(paths))
                painter.drawPath(path);
        }
        raw += Clock::now() - t0;
        t0 = Clock::now();
        {
            QPainter painter(&target);
            painter.fillRect(target.rect(), Qt::black);
            page.paintDrawing(painter, QSizeF(area));
        }
        ours += Clock::now() - t0;
    }
    const double n = double(state.iterations());
    state.counters["raw_ms"] = double(raw.count()) / 1e6 / n;
    state.counters["repaint_ms"] = double(ours.count()) / 1e6 / n;
    state.counters["repaint_ratio"] = double(ours.count()) / double(raw.count());
}
BENCHMARK(BM_AnnotationRepaint)->Unit(benchmark::kMillisecond)->Iterations(30);

} // namespace

int main(int argc, char **argv)
{
    return runWidgetBenchmarks(argc, argv);
}
