// First paint of a home page of 60 tiles in 6 sections in a 1280 x 800
// window, against a bare QPainter painting what the page shows: a labelled
// rectangle where the page has each tile in view, into an image of the
// page's size. "ratio" is the home page's time as a multiple of the bare
// paint (target: below 4); "tiles_in_view" is what both painted.
#include "bench/widgets_bench_main.h"
#include "halvo_ai_kavra_app/home/views/plugin_nav_tiles.h"

#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>

#include <chrono>

using namespace halvo_ai_kavra_app;
using halvo_pluggable_ui::MaterialIcon;
using halvo_pluggable_ui::NavigationItem;
using halvo_pluggable_ui::UIPlugin;

namespace {

constexpr int kTiles = 60;
constexpr int kSections = 6;

class BenchTilePlugin final : public UIPlugin
{
public:
    explicit BenchTilePlugin(NavigationItem item)
        : m_item(std::move(item))
    {
    }
    QString id() const override { return m_item.id; }
    QString displayName() const override { return m_item.label; }
    QList<NavigationItem> navigationItems() const override { return {m_item}; }
    QWidget *build(const halvo_pluggable_ui::BuildContext &) const override { return nullptr; }

private:
    NavigationItem m_item;
};

QList<std::shared_ptr<UIPlugin>> benchPlugins()
{
    QList<std::shared_ptr<UIPlugin>> plugins;
    for (int i = 0; i < kTiles; ++i) {
        const QString id = QStringLiteral("plugin-%1").arg(i);
        NavigationItem item{id, QStringLiteral("Plug-in Nummer %1").arg(i), MaterialIcon("extension"),
                            MaterialIcon("extension"), u"/"_qs + id};
        item.group = QStringLiteral("Gruppe %1").arg(i % kSections);
        plugins.append(std::make_shared<BenchTilePlugin>(item));
    }
    return plugins;
}

constexpr int kWidth = 1280;
constexpr int kHeight = 800;

// The page's tiles in view, as rectangles of its viewport.
QList<QRect> tilesInView(PluginNavTiles &page)
{
    QList<QRect> rects;
    const QRect view = page.viewport()->rect();
    for (PluginTile *tile : page.tiles()) {
        const QRect where(tile->mapTo(page.viewport(), QPoint(0, 0)), tile->size());
        if (tile->isVisibleTo(&page) && where.intersects(view))
            rects.append(where);
    }
    return rects;
}

// A labelled rounded rectangle where the page has each tile in view, into an
// image of the page's size.
double bareSeconds(const QList<QRect> &tiles)
{
    QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    constexpr int rounds = 20;
    const auto begin = std::chrono::steady_clock::now();
    for (int r = 0; r < rounds; ++r) {
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        for (qsizetype i = 0; i < tiles.size(); ++i) {
            const QRect &rect = tiles[i];
            painter.setBrush(QColor(240, 240, 250));
            painter.drawRoundedRect(rect, 12, 12);
            painter.drawText(rect.adjusted(70, 14, -14, -14), Qt::TextWordWrap,
                             QStringLiteral("Plug-in Nummer %1").arg(i));
        }
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count() / rounds;
}

// Building the page and painting it once into an image.
void BM_HomeFirstPaint(benchmark::State &state)
{
    const auto plugins = benchPlugins();
    double total = 0;
    QList<QRect> inView;
    for (auto _ : state) {
        const auto begin = std::chrono::steady_clock::now();
        PluginNavTiles page(plugins, u"kavra-home"_qs, {}, [](const QString &) {});
        page.resize(kWidth, kHeight);
        QImage image(page.size(), QImage::Format_ARGB32_Premultiplied);
        page.render(&image);
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        benchmark::DoNotOptimize(image.bits());
        inView = tilesInView(page);
    }
    const double perRun = total / double(state.iterations());
    state.counters["ratio"] = perRun / bareSeconds(inView);
    state.counters["tiles_in_view"] = double(inView.size());
}
BENCHMARK(BM_HomeFirstPaint)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char **argv)
{
    return runWidgetBenchmarks(argc, argv);
}
