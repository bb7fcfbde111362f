// One web-page capture: the PNG of a 1280 x 2000 page and its two uploads
// (the shot and the post's manifest) to a loopback coordinator, against a
// bare QImage::save of the same page to PNG, in the same iterations
// ("capture_ratio", target below 2).
#include "bench/widgets_bench_main.h"
#include "halvo_ai_kavra_app/coordinator/tests/core_test_support.h"
#include "halvo_ai_kavra_app/settings/views/webview_capture_screen.h"
#include "testing/fake_coordinator_service.h"
#include "testing/run_task.h"

#include <QBuffer>
#include <QPainter>

#include <chrono>

using namespace halvo_ai_kavra_app;

namespace {

using SteadyClock = std::chrono::steady_clock;

// A page of 1280 x 2000 with text, blocks and a gradient, as a web page's
// grab would give it.
QImage samplePage()
{
    // The cards fill the page evenly: each is 148 high and starts 164 below the last, leaving gaps
    // of 16. The twelfth starts at 24 + 11 * 164 = 1828 and ends at 1976, so the margin of 24
    // holds at the bottom as at the top and sides.
    QImage image(1280, 2000, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels, so the background must be filled before anything is
    // painted.
    image.fill(QColor(0xf3, 0xf4, 0xf6));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < 12; ++i) {
        const QRect card(24, 24 + i * 164, 1232, 148);
        QLinearGradient gradient(card.topLeft(), card.bottomRight());
        gradient.setColorAt(0, Qt::white);
        gradient.setColorAt(1, QColor(0xe0, 0xe7, 0xff));
        painter.setBrush(gradient);
        painter.setPen(Qt::NoPen);
        painter.drawRoundedRect(card, 12, 12);
        painter.setPen(Qt::black);
        painter.drawText(card.adjusted(16, 12, -16, -12), Qt::TextWordWrap,
                         QStringLiteral("Post %1 — the coordinator distributes tasks to the workers; every tenant "
                                        "is in sync and the build machines restart tonight.")
                             .arg(i + 1));
    }
    return image;
}

// A web view without a web engine: navigation does nothing, and a screenshot encodes the fixed
// page. The capture is thus timed without any page loading or rendering.
class PageView final : public CaptureWebView
{
public:
    explicit PageView(QImage page)
        : m_page(std::move(page))
    {
    }
    void load(const QUrl &) override {}
    void reload() override {}
    bool canGoBack() const override { return false; }
    void goBack() override {}
    // The coroutine reads m_page, so the view has to stay alive until the encoding has finished.
    QCoro::Task<QByteArray> screenshotPng() override { co_return co_await encodePngOffThread(m_page); }

private:
    QImage m_page;
};

// Times a plain PNG save and then a full capture in each iteration, summing both separately.
// Services, screen and sample page are built once before the loop, so their cost is in neither
// sum.
void BM_WebCapture(benchmark::State &state)
{
    // Declared before the screen because the view factory below captures it by reference; locals
    // are destroyed in reverse order, so the page outlives the screen.
    const QImage page = samplePage();
    testing::FakeCoordinatorService coordinator;
    kavra_app_tests::ServiceRig fleetApi(coordinator.baseUrl());
    WebCaptureServices services;
    services.api = &fleetApi.service();
    services.startUrl = QStringLiteral("https://social.example/");
    services.webView = [&page](const QUrl &, QWidget *parent) -> CaptureWebView * {
        auto *view = new PageView(page);
        // The parent widget owns the view from here on and deletes it; nothing in this function
        // does.
        view->setParent(parent);
        return view;
    };
    WebviewCaptureScreen screen(std::move(services));
    std::chrono::nanoseconds ours{0};
    std::chrono::nanoseconds bare{0};
    for (auto _ : state) {
        auto t0 = SteadyClock::now();
        {
            // A fresh buffer for each iteration, so the growth of the byte array is part of the
            // bare time too.
            QByteArray bytes;
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            page.save(&buffer, "PNG");
            benchmark::DoNotOptimize(bytes.data());
        }
        bare += SteadyClock::now() - t0;
        t0 = SteadyClock::now();
        testing::runTask(screen.capture(0));
        ours += SteadyClock::now() - t0;
    }
    const double n = double(state.iterations());
    state.counters["bare_ms"] = double(bare.count()) / 1e6 / n;
    state.counters["capture_ms"] = double(ours.count()) / 1e6 / n;
    // A total over the whole run, not divided by the iterations as the two times are.
    state.counters["uploads"] = double(coordinator.exchangeUploads().size());
    // A ratio of sums, so long iterations weigh more than short ones: 1500 ms against 1000 ms over
    // ten iterations gives 1.5.
    state.counters["capture_ratio"] = double(ours.count()) / double(bare.count());
}
BENCHMARK(BM_WebCapture)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char **argv)
{
    return runWidgetBenchmarks(argc, argv);
}
