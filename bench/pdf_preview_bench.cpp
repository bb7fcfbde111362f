// A 20 MB PDF from a loopback coordinator to its first page on screen: the
// documents tab's preview (download through the coordinator service, the
// private copy, the page view up to its first frame with the page drawn)
// against the bare work over the same loopback: one GET read whole, the
// bytes written to a file of the user's own, and the first page loaded and
// rendered at the same width by QPdfDocument.
#include "bench/widgets_bench_main.h"
#include "halvo_ai_kavra_app/agents/views/pdf_preview.h"
#include "halvo_ai_kavra_app/coordinator/services/kavra_api_service.h"
#include "testing/fake_http_service.h"
#include "testing/stand_in/stand_in_agents.h"

#include <QAbstractScrollArea>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPdfDocument>
#include <QPdfPageRenderer>
#include <QPointer>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>

using namespace halvo_ai_kavra_app;

namespace {

using Clock = std::chrono::steady_clock;

const QString kPdfRoute = QStringLiteral("/api/talvik/chat-sessions/pdf");
const QString kDocument = QStringLiteral("/opt/projects/chat-sessions/s/large.pdf");

// Runs the event loop, sleeping between events, until `done` holds: a busy
// loop would take the core from the renderer's and the writer's threads.
void waitFor(const std::function<bool()> &done)
{
    while (!done())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

// Sets `painted` at the first paint of the page view after its renderer
// delivered a page.
class FirstPageSeen : public QObject
{
public:
    bool rendered = false;
    bool painted = false;
    int pageWidth = 0;

    // Called with the page view as soon as the preview shows it.
    bool watch(QWidget *view)
    {
        auto *area = qobject_cast<QAbstractScrollArea *>(view);
        auto *renderer = view->findChild<QPdfPageRenderer *>();
        if (!area || !renderer)
            return false;
        area->viewport()->installEventFilter(this);
        connect(renderer, &QPdfPageRenderer::pageRendered, this,
                [this](int page, QSize size) {
                    if (page == 0) {
                        rendered = true;
                        pageWidth = size.width();
                    }
                });
        return true;
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && rendered)
            painted = true;
        return false;
    }
};

class PdfFixture
{
public:
    PdfFixture()
        : m_pdf(testing::standInPdf(18, 1024)) // pictures of noise: about 20 MB
    {
        qputenv("TMPDIR", m_temp.path().toLocal8Bit());
        testing::ScriptedReply reply;
        reply.headers.append({QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/pdf")});
        reply.body = m_pdf;
        m_server.on(u"GET"_qs, kPdfRoute, reply);
        KavraApiServiceSettings settings;
        settings.baseUrl = m_server.baseUrl().toString();
        m_api = std::make_unique<KavraApiService>(settings);
        m_api->configure(u"operator-key"_qs);
        m_window.resize(820, 1000);
        new QVBoxLayout(&m_window);
        m_window.layout()->setContentsMargins(0, 0, 0, 0);
        m_window.show();
    }
    ~PdfFixture() { qunsetenv("TMPDIR"); }

    qsizetype size() const { return m_pdf.size(); }
    int pageWidth() const { return m_pageWidth; }

    // The preview, from its creation to the first frame with the first page.
    std::chrono::nanoseconds preview()
    {
        FirstPageSeen seen;
        bool watched = false;
        PdfPreview::ViewHooks hooks;
        hooks.created = [&](QWidget *view) { watched = seen.watch(view); };
        KavraApiService *api = m_api.get();
        PdfPreview::Loader loader = [api]() -> QCoro::Task<QByteArray> {
            co_return co_await api->downloadChatSessionPdf(kDocument);
        };
        const auto t0 = Clock::now();
        QPointer<PdfPreview> preview = new PdfPreview(kDocument, std::move(loader), nullptr, hooks, &m_window);
        m_window.layout()->addWidget(preview);
        preview->show();
        waitFor([&] { return seen.painted || (preview && !preview->isLoading() && !watched); });
        const auto elapsed = Clock::now() - t0;
        if (!seen.painted)
            throw std::runtime_error("the preview showed no page");
        m_pageWidth = seen.pageWidth;
        delete preview;
        QCoreApplication::processEvents();
        return elapsed;
    }

    // The bare work: GET, a private file, the first page at the same width.
    std::chrono::nanoseconds bare()
    {
        const auto t0 = Clock::now();
        QNetworkRequest request(QUrl(m_server.baseUrl().toString() + kPdfRoute + u"?path=large.pdf"_qs));
        std::unique_ptr<QNetworkReply> reply(m_network.get(request));
        waitFor([&] { return reply->isFinished(); });
        const QByteArray bytes = reply->readAll();
        const QString path = m_temp.path() + u"/bare.pdf"_qs;
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)
            || !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) || file.write(bytes) != bytes.size())
            throw std::runtime_error("the bare copy was not written");
        file.close();
        QPdfDocument document;
        document.load(path);
        const QSizeF points = document.pagePointSize(0);
        const QImage page = document.render(0, QSize(m_pageWidth, qRound(points.height() * m_pageWidth / points.width())));
        const auto elapsed = Clock::now() - t0;
        if (bytes.size() != m_pdf.size() || page.isNull())
            throw std::runtime_error("the bare download or render failed");
        return elapsed;
    }

private:
    QTemporaryDir m_temp;
    QByteArray m_pdf;
    testing::FakeHttpService m_server;
    std::unique_ptr<KavraApiService> m_api;
    QNetworkAccessManager m_network;
    QWidget m_window;
    int m_pageWidth = 800;
};

// "first_page_ratio": the preview's time as a multiple of the bare work's,
// both in the same iterations; goal at most 1.5.
void BM_PdfFirstPage(benchmark::State &state)
{
    PdfFixture fixture;
    std::chrono::nanoseconds bare{0};
    std::chrono::nanoseconds ours{0};
    try {
        fixture.preview(); // once untimed: the renderer's thread, fonts, the width the view draws at
        fixture.bare();
        for (auto _ : state) {
            bare += fixture.bare();
            ours += fixture.preview();
        }
    } catch (const std::exception &failure) {
        state.SkipWithError(failure.what());
        return;
    }
    const double n = double(state.iterations());
    state.counters["megabytes"] = double(fixture.size()) / 1e6;
    state.counters["page_width"] = fixture.pageWidth();
    state.counters["bare_ms"] = double(bare.count()) / 1e6 / n;
    state.counters["preview_ms"] = double(ours.count()) / 1e6 / n;
    state.counters["first_page_ratio"] = double(ours.count()) / double(bare.count());
}
BENCHMARK(BM_PdfFirstPage)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char **argv)
{
    return runWidgetBenchmarks(argc, argv);
}
