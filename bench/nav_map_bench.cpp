// The navigation map: one 1280 x 800 frame with 2 000 cards through the map
// painter at zoom levels 1, 2 and 3 (warm caches), next to a bare QPainter
// pass drawing the same 2 000 rounded rectangles with one line of text each
// ("ratio"; aim at level 2: at most 1.5). Also the tenant projection of
// 50 tenants x 40 artifacts and 10 000 hit tests, each against a naive loop
// computing the same result.
#include "bench/widgets_bench_main.h"
#include "halvo_ai_kavra_app/map/services/nav_map_projections.h"
#include "halvo_ai_kavra_app/map/views/nav_map_painter.h"

#include <QHash>
#include <QImage>
#include <QPainter>
#include <QPolygonF>
#include <QRandomGenerator>
#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

using namespace halvo_ai_kavra_app::map;
using BenchClock = std::chrono::steady_clock;

namespace {

// Sets three map operations, painting a frame, projecting tenants and hit testing, against plain
// loops over the same input. Each iteration runs the map's code and then the plain version, with a
// separate sum for each, so both see the same machine conditions and their ratio needs no division
// by the iteration count. The frame benchmark draws a synthetic grid of cards, while the other two
// start from one generated tenant snapshot. Data that the plain versions need is unpacked from
// JSON beforehand, except in the projection, where reading the JSON is part of the work.
constexpr int kColumns = 50;
constexpr int kRows = 40;
constexpr QSize kFrame(1280, 800);

// 2 000 cards of the default size in a grid, as a layout of point features.
std::shared_ptr<NavMapLayout> cardGrid()
{
    auto layout = std::make_shared<NavMapLayout>();
    Json &points = layout->points["features"];
    static const char *const accents[] = {"#1565C0", "#6A1B9A", "#2E7D32", "#EF6C00", "#00838F"};
    static const char *const icons[] = {"widgets", "description", "flag", "bolt", "unknown_icon"};
    for (int i = 0; i < kColumns * kRows; ++i) {
        // Columns lie 30 degrees apart and rows 24 degrees, which leaves gaps around cards of 26 x
        // 20. For i = 53, column 3 and row 1, this gives lon -90 and lat 66. The last row reaches
        // lat -846: these are plane coordinates, not places on a globe.
        const double lon = -180.0 + (i % kColumns) * 30.0;
        const double lat = 90.0 - (i / kColumns) * 24.0;
        // Forty consecutive cards share a tenant while the artifact number runs on, so i = 85
        // becomes "tenant-2.artifact-85". Icon and accent repeat every five cards, and since 50
        // columns divide by five, each column has one look.
        Json properties{{"kind", "artefact"},
                        {"id", "tenant-" + std::to_string(i / 40) + ".artifact-" + std::to_string(i)},
                        {"label", "Artifact " + std::to_string(i) + " of the fleet"},
                        {"level", 3},
                        {"parentId", "tenant-" + std::to_string(i / 40)},
                        {"slug", "artifact-" + std::to_string(i)},
                        {"icon", icons[i % 5]},
                        {"accent", accents[i % 5]},
                        {"summary", "Requirements, iterations and goals of artifact " + std::to_string(i)},
                        {"cardW", 26.0},
                        {"cardH", 20.0}};
        points.push_back(Json{{"type", "Feature"},
                              {"geometry", Json{{"type", "Point"}, {"coordinates", Json::array({lon, lat})}}},
                              {"properties", properties}});
    }
    return layout;
}

// Canvas -> frame: the whole grid in the 1280 x 800 frame.
QTransform frameTransform()
{
    // Half a cell, 15 and 12 degrees, is added around the outer card centres, so no border card is
    // cut. The area runs from lon -195 to 1305 and from lat 102 to -858.
    const QPointF topLeft = worldToCanvas(-180.0 - 15.0, 90.0 + 12.0);
    const QPointF bottomRight = worldToCanvas(-180.0 + kColumns * 30.0 - 15.0, 90.0 - kRows * 24.0 + 12.0);
    const double sx = kFrame.width() / (bottomRight.x() - topLeft.x());
    const double sy = kFrame.height() / (bottomRight.y() - topLeft.y());
    // The smaller scale fits the grid in both directions without distorting it; space left over
    // stays empty at the right or the bottom.
    const double s = std::min(sx, sy);
    // Qt applies the left factor first: the grid's corner moves to the origin and is then scaled.
    // In the other order the offset would be scaled wrongly.
    return QTransform::fromTranslate(-topLeft.x(), -topLeft.y()) * QTransform::fromScale(s, s);
}

// A card with its JSON already read, so that the plain pass spends its time on drawing alone.
struct BareCard
{
    QRectF rect;
    QString label;
    QColor accent;
};

// Unpacks the layout once, before timing. The size of 26 x 20 degrees repeats cardW and cardH from
// cardGrid() and has to change with them, or the two passes would draw different areas.
std::vector<BareCard> bareCards(const NavMapLayout &layout)
{
    std::vector<BareCard> cards;
    for (const Json &feature : layout.pointFeatures()) {
        const Json &coords = feature["geometry"]["coordinates"];
        const QPointF centre = worldToCanvas(coords[0].get<double>(), coords[1].get<double>());
        const double w = 26.0 * kPixelsPerDegree;
        const double h = 20.0 * kPixelsPerDegree;
        cards.push_back({QRectF(centre.x() - w / 2, centre.y() - h / 2, w, h),
                         QString::fromStdString(feature["properties"]["label"].get<std::string>()),
                         QColor(QString::fromStdString(feature["properties"]["accent"].get<std::string>()))});
    }
    return cards;
}

// The same 2 000 rounded rectangles with one line of text, through the same
// transform, with a bare QPainter.
void bareFrame(QImage &image, const std::vector<BareCard> &cards, const QTransform &transform)
{
    // Both passes draw into the same image and begin with the same fill, which removes the other's
    // picture and costs both alike.
    image.fill(QColor::fromRgba(0xFFEFF2F6u));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setTransform(transform);
    QFont font;
    // 0.155 * 160 is 24.8, cut to 24. The size is in canvas units, so the transform shrinks the
    // text along with the card.
    font.setPixelSize(int(0.155 * 160));
    font.setWeight(QFont::Bold);
    painter.setFont(font);
    for (const BareCard &card : cards) {
        // Set again for every card, because the text pen below replaces it.
        painter.setPen(QPen(QColor::fromRgba(0xFFD3DAE2u), 1));
        painter.setBrush(Qt::white);
        painter.drawRoundedRect(card.rect, 12.8, 12.8);
        painter.setPen(QColor::fromRgba(0xFF1A2733u));
        painter.drawText(card.rect.adjusted(20, 30, -8, -8), Qt::AlignLeft | Qt::AlignTop, card.label);
    }
}

void mapFrame(QImage &image, const NavMapPainter &mapPainter, const QTransform &transform)
{
    image.fill(QColor::fromRgba(0xFFEFF2F6u));
    QPainter painter(&image);
    painter.setTransform(transform);
    // The painter takes the visible area in canvas coordinates, so the frame's rectangle goes back
    // through the inverse transform.
    mapPainter.paint(painter, transform.inverted().mapRect(QRectF(QPointF(0, 0), QSizeF(kFrame))));
}

void BM_MapFrame(benchmark::State &state)
{
    const int level = int(state.range(0));
    const auto layout = cardGrid();
    const QTransform transform = frameTransform();
    const std::vector<BareCard> cards = bareCards(*layout);
    NavMapPainter mapPainter(layout, level, {});
    QImage image(kFrame, QImage::Format_ARGB32_Premultiplied);
    mapFrame(image, mapPainter, transform); // warms the text and shadow caches
    // The plain pass also runs once untimed, so neither side pays for its first use inside the
    // loop.
    bareFrame(image, cards, transform);
    std::chrono::nanoseconds ours{0};
    std::chrono::nanoseconds bare{0};
    for (auto _ : state) {
        auto t0 = BenchClock::now();
        mapFrame(image, mapPainter, transform);
        ours += BenchClock::now() - t0;
        benchmark::DoNotOptimize(image.constBits());
        t0 = BenchClock::now();
        bareFrame(image, cards, transform);
        bare += BenchClock::now() - t0;
        benchmark::DoNotOptimize(image.constBits());
    }
    const double n = double(state.iterations());
    // Nanoseconds to milliseconds per frame: a sum of 100,000,000 over 20 iterations gives 5.
    state.counters["map_ms"] = double(ours.count()) / 1e6 / n;
    state.counters["bare_ms"] = double(bare.count()) / 1e6 / n;
    state.counters["ratio"] = double(ours.count()) / double(bare.count());
}
BENCHMARK(BM_MapFrame)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond)->Iterations(20);

// The snapshot of 50 tenants with 40 artifacts each.
Json tenantSnapshot()
{
    Json nodes = Json::array();
    for (int t = 0; t < 50; ++t) {
        // Each tenant is followed by its artifacts, 2,050 nodes in all. Artifacts name the
        // tenant's id as parentId, the key by which naiveProjection() groups them.
        const std::string tenant = "tenant-" + std::to_string(t);
        nodes.push_back(Json{{"kind", "tenant"}, {"id", tenant}, {"label", "Tenant " + std::to_string(t)}});
        for (int a = 0; a < 40; ++a) {
            nodes.push_back(Json{{"kind", "artefact"},
                                 {"id", tenant + ".artifact-" + std::to_string(a)},
                                 {"label", "Artifact " + std::to_string(a)},
                                 {"parentId", tenant},
                                 {"ui", Json{{"tile", Json{{"icon", "widgets"}, {"accent", "#1565C0"}}}}}});
        }
    }
    return Json{{"data", Json{{"nodes", nodes}}}};
}

// Points into the snapshot instead of copying, so the snapshot must outlive the card and stay
// unchanged.
struct NaiveCard
{
    QPointF centre;
    const Json *node;
};

// The same placement as a plain loop: artifacts grouped under their tenant,
// rows of three, tenants side by side.
std::vector<NaiveCard> naiveProjection(const Json &snapshot)
{
    const Json &nodes = snapshot["data"]["nodes"];
    QHash<QString, std::vector<const Json *>> children;
    std::vector<const Json *> tenants;
    // Grouping comes first, so an artifact may stand before its tenant in the list. Tenants keep
    // the order of the snapshot, which decides their place from left to right.
    for (const Json &node : nodes) {
        if (node["kind"] == "tenant")
            tenants.push_back(&node);
        else
            children[QString::fromStdString(node["parentId"].get<std::string>())].push_back(&node);
    }
    std::vector<NaiveCard> cards;
    double left = -160.0;
    for (const Json *tenant : tenants) {
        const auto &artifacts = children[QString::fromStdString((*tenant)["id"].get<std::string>())];
        // A tenant without artifacts still takes the width of one card, so its neighbours keep
        // their distance.
        const int n = std::max<int>(1, int(artifacts.size()));
        // Rounds up to full rows of three: 40 artifacts give 42 / 3 = 14 rows.
        const int rows = (n + 2) / 3;
        // A step of 35 is a card of 26 plus a gap of 9, and the last gap is taken off: three
        // columns are 3 * 35 - 9 = 96 wide.
        const double innerW = std::min(n, 3) * 35.0 - 9.0;
        // The 24 is a margin of 12 on either side; the first tenant, at left = -160, is centred on
        // -160 + 120 / 2 = -100.
        const double cx = left + (innerW + 24.0) / 2.0;
        // Rows step by 31, a card of 20 plus a gap of 11: 14 rows give (434 - 11) / 2 = 211.5.
        const double halfH = (rows * 31.0 - 11.0) / 2.0;
        // Fills row by row from the top, latitude falling. In the first tenant j = 4 is column 1,
        // row 1: x = -100 - 48 + 13 + 35 = -100 and y = 211.5 - 10 - 31 = 170.5.
        for (int j = 0; j < int(artifacts.size()); ++j)
            cards.push_back({QPointF(cx - innerW / 2 + 13.0 + (j % 3) * 35.0, halfH - 10.0 - (j / 3) * 31.0), artifacts[j]});
        // Leaves 40 between neighbours: the second tenant starts at -160 + 96 + 24 + 40 = 0.
        left += innerW + 24.0 + 40.0;
    }
    return cards;
}

void BM_Projection(benchmark::State &state)
{
    const Json snapshot = tenantSnapshot();
    std::chrono::nanoseconds ours{0};
    std::chrono::nanoseconds naive{0};
    for (auto _ : state) {
        auto t0 = BenchClock::now();
        NavMapLayout layout = projTenantsAsContinents(snapshot);
        // Read before the layout is destroyed at the end of the round; the same holds for the
        // plain cards.
        ours += BenchClock::now() - t0;
        benchmark::DoNotOptimize(layout.points);
        t0 = BenchClock::now();
        std::vector<NaiveCard> cards = naiveProjection(snapshot);
        naive += BenchClock::now() - t0;
        benchmark::DoNotOptimize(cards.data());
    }
    const double n = double(state.iterations());
    state.counters["projection_ms"] = double(ours.count()) / 1e6 / n;
    state.counters["naive_ms"] = double(naive.count()) / 1e6 / n;
    state.counters["ratio"] = double(ours.count()) / double(naive.count());
}
BENCHMARK(BM_Projection)->Unit(benchmark::kMillisecond)->Iterations(20);

// 10 000 hit tests on the projection against a loop over prepared card
// rectangles and continent polygons (first card wins, then continents).
void BM_HitTests(benchmark::State &state)
{
    const NavMapLayout layout = projTenantsAsContinents(tenantSnapshot());
    std::vector<QRectF> rects;
    for (const Json &feature : layout.pointFeatures()) {
        const Json &coords = feature["geometry"]["coordinates"];
        const QPointF centre = worldToCanvas(coords[0].get<double>(), coords[1].get<double>());
        rects.emplace_back(centre.x() - 13 * kPixelsPerDegree, centre.y() - 10 * kPixelsPerDegree,
                           26 * kPixelsPerDegree, 20 * kPixelsPerDegree);
    }
    std::vector<QPolygonF> continents;
    QRectF extent;
    for (const Json &feature : layout.continentFeatures()) {
        QPolygonF polygon;
        for (const Json &vertex : feature["geometry"]["coordinates"][0])
            polygon << worldToCanvas(vertex[0].get<double>(), vertex[1].get<double>());
        // Starts as a null rectangle, which united() ignores, and grows to enclose all continents.
        // Probes spread over it can also fall into the gaps between them.
        extent = extent.united(polygon.boundingRect());
        continents.push_back(polygon);
    }
    std::vector<QPointF> probes;
    // The fixed seed gives the same probes in each run, so results stay comparable.
    QRandomGenerator random(42);
    for (int i = 0; i < 10000; ++i)
        probes.emplace_back(extent.left() + random.generateDouble() * extent.width(),
                            extent.top() + random.generateDouble() * extent.height());
    std::chrono::nanoseconds ours{0};
    std::chrono::nanoseconds naive{0};
    int agree = 0;
    for (auto _ : state) {
        // -1 stands for no hit, on both sides. The vector is made anew outside the clock.
        std::vector<int> found(probes.size(), -1);
        auto t0 = BenchClock::now();
        for (size_t p = 0; p < probes.size(); ++p) {
            // Cards keep their index and continents are moved up by 100000, so card 7 and
            // continent 7 (100007) stay distinct in one number. This holds while there are fewer
            // than 100000 cards.
            if (const auto hit = hitTest(probes[p], layout))
                found[p] = hit->isPoint ? hit->index : 100000 + hit->index;
        }
        ours += BenchClock::now() - t0;
        t0 = BenchClock::now();
        // Reset in each iteration, so the counter shows the last pass alone, at most 10,000.
        agree = 0;
        for (size_t p = 0; p < probes.size(); ++p) {
            int result = -1;
            // The test on result ends the search at the first card, and the same test below skips
            // the continents once a card was found.
            for (size_t i = 0; i < rects.size() && result < 0; ++i) {
                if (rects[i].contains(probes[p]))
                    result = int(i);
            }
            for (size_t i = 0; i < continents.size() && result < 0; ++i) {
                if (continents[i].containsPoint(probes[p], Qt::OddEvenFill))
                    result = 100000 + int(i);
            }
            agree += result == found[p];
        }
        naive += BenchClock::now() - t0;
    }
    const double n = double(state.iterations());
    state.counters["hit_tests_ms"] = double(ours.count()) / 1e6 / n;
    state.counters["naive_ms"] = double(naive.count()) / 1e6 / n;
    state.counters["ratio"] = double(ours.count()) / double(naive.count());
    state.counters["agreeing"] = agree;
}
BENCHMARK(BM_HitTests)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char **argv)
{
    return runWidgetBenchmarks(argc, argv);
}
