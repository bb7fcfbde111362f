#include "halvo_ai_kavra_app/map/services/nav_map_projections.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace halvo_ai_kavra_app::map;

namespace {

QPointF pointAt(const NavMapLayout &layout, int index)
{
    const Json &c = layout.pointFeatures()[index]["geometry"]["coordinates"];
    return {c[0].get<double>(), c[1].get<double>()};
}

QString prop(const NavMapLayout &layout, int index, const char *key)
{
    return textProperty(layout.pointFeatures()[index]["properties"], key).value_or(u"<none>"_qs);
}

void expectNear(QPointF actual, QPointF expected)
{
    EXPECT_NEAR(actual.x(), expected.x(), 1e-9);
    EXPECT_NEAR(actual.y(), expected.y(), 1e-9);
}

Json node(const char *id, const char *kind, const char *label, const char *parent = nullptr)
{
    Json n{{"id", id}, {"kind", kind}, {"label", label}};
    if (parent)
        n["parentId"] = parent;
    return n;
}

// Tenant acme with four artefacts (one inside a plain grouping node), one
// artefact under a repo and one nested in an artefact; tenant empty-co with
// none.
Json tenantSnapshotFixture()
{
    Json nodes = Json::array();
    nodes.push_back(node("tenant:acme", "tenant", "Acme"));
    nodes.push_back(node("artefact:acme.one", "artefact", "One", "tenant:acme"));
    nodes.push_back(node("domain:acme.ops", "domain", "Ops", "tenant:acme"));
    nodes.push_back(node("artefact:acme.ops.two", "artefact", "Two", "domain:acme.ops"));
    nodes.push_back(node("repo:acme.r", "repo", "Repo", "tenant:acme"));
    nodes.push_back(node("artefact:acme.hidden", "artefact", "Hidden", "repo:acme.r"));
    Json three = node("artefact:acme.three", "artefact", "Three", "tenant:acme");
    three["ui"] = Json{{"tile", Json{{"icon", "dns"}, {"accent", "#1E88E5"}, {"summary", "S"}}}};
    nodes.push_back(three);
    nodes.push_back(node("artefact:acme.three.inner", "artefact", "Inner", "artefact:acme.three"));
    nodes.push_back(node("artefact:acme.four", "artefact", "Four", "tenant:acme"));
    nodes.push_back(node("tenant:empty-co", "tenant", "Empty Co"));
    return Json{{"scope", "all"}, {"data", Json{{"nodes", nodes}}}};
}

} // namespace

TEST(NavMapColours, ParseAndWriteHex)
{
    struct Case
    {
        std::optional<QString> text;
        Argb expected;
    } cases[] = {
        {u"#7b1fa2"_qs, 0xFF7B1FA2u}, {u"80FF0000"_qs, 0x80FF0000u}, {u" #00ff00 "_qs, 0xFF00FF00u},
        {u"zz"_qs, 0xFF010203u},      {std::nullopt, 0xFF010203u},   {u"12345"_qs, 0x00012345u},
    };
    for (const Case &c : cases)
        EXPECT_EQ(parseHex(c.text, 0xFF010203u), c.expected) << c.text.value_or(u"<none>"_qs).toStdString();
    EXPECT_EQ(hexColor(0xFF0D4577u), u"#0d4577"_qs);
    EXPECT_EQ(hexColor(0x80000001u), u"#000001"_qs);
    EXPECT_EQ(entityAccent(u"unknown-type"_qs), 0xFF5B6B7Bu);
    EXPECT_EQ(entityIconName(u"unknown-type"_qs), u"widgets"_qs);
    EXPECT_EQ(entityAccent(u"work-item"_qs), 0xFF00838Fu);
    EXPECT_EQ(priorityColor(u"p1"_qs), 0xFFD32F2Fu);
    EXPECT_EQ(priorityColor(u"P9"_qs), 0xFF757575u);
    EXPECT_EQ(iconFor(u"widgets"_qs), (CardIcon{u"now_widgets"_qs, false}));
    EXPECT_EQ(iconFor(u"dns"_qs), (CardIcon{u"dns"_qs, false}));
    EXPECT_EQ(iconFor(u"computer"_qs), (CardIcon{u"now_widgets"_qs, true}));
    EXPECT_EQ(iconFor(std::nullopt), (CardIcon{u"now_widgets"_qs, true}));
}

TEST(NavMapProjections, TenantFirstRingsAndCards)
{
    const NavMapLayout layout = projTenantsAsContinents(tenantSnapshotFixture());
    ASSERT_EQ(layout.continentFeatures().size(), 2u);
    EXPECT_TRUE(layout.edges.empty());

    // Four artefacts: three columns, two rows, 96 inner / 120 outer wide.
    const Json &acme = layout.continentFeatures()[0];
    const Json expectedRing = Json::parse(
        "[[-151,49.5],[-49,49.5],[-40,40.5],[-40,-28.5],[-49,-37.5],[-151,-37.5],[-160,-28.5],[-160,40.5],[-151,49.5]]");
    EXPECT_EQ(acme["geometry"]["coordinates"][0], expectedRing);
    EXPECT_EQ(acme["properties"]["titleLat"].get<double>(), 43.5);
    EXPECT_EQ(acme["properties"]["label"], "Acme");
    EXPECT_EQ(acme["properties"]["level"], 1);

    // The grouping node's artefact comes at its position; repo content and
    // nested artefacts are left out.
    ASSERT_EQ(layout.pointFeatures().size(), 4u);
    EXPECT_EQ(prop(layout, 0, "label"), u"One"_qs);
    EXPECT_EQ(prop(layout, 1, "label"), u"Two"_qs);
    EXPECT_EQ(prop(layout, 2, "label"), u"Three"_qs);
    EXPECT_EQ(prop(layout, 3, "label"), u"Four"_qs);
    expectNear(pointAt(layout, 0), {-135, 15.5});
    expectNear(pointAt(layout, 2), {-65, 15.5});
    expectNear(pointAt(layout, 3), {-135, -15.5});
    EXPECT_EQ(prop(layout, 2, "slug"), u"three"_qs);
    EXPECT_EQ(prop(layout, 2, "icon"), u"dns"_qs);
    EXPECT_EQ(prop(layout, 2, "summary"), u"S"_qs);
    EXPECT_EQ(prop(layout, 0, "icon"), u"<none>"_qs);
    EXPECT_EQ(prop(layout, 1, "parentId"), u"tenant:acme"_qs);
    EXPECT_EQ(layout.pointFeatures()[0]["properties"]["cardW"].get<double>(), 26.0);

    // An empty tenant: one card wide (50 degrees), 40 to the right.
    const Json &empty = layout.continentFeatures()[1]["geometry"]["coordinates"][0];
    EXPECT_EQ(empty[7], Json::parse("[0, 25]"));
    EXPECT_EQ(empty[2], Json::parse("[50, 25]"));
}

TEST(NavMapProjections, DomainSplitPlaceholder)
{
    for (const Json &snapshot : {Json::object(), tenantSnapshotFixture()}) {
        const NavMapLayout layout = projDomainSplit(snapshot);
        const Json &placeholder = layout.continentFeatures().back();
        EXPECT_EQ(placeholder["properties"]["id"], "tenant:placeholder.operate");
        EXPECT_EQ(placeholder["properties"]["label"], "Operate (future)");
        EXPECT_EQ(placeholder["properties"]["placeholder"], true);
        EXPECT_EQ(placeholder["properties"]["titleLat"].get<double>(), 44.0);
        // The content stops left of 80, so the placeholder centres on 170.
        EXPECT_EQ(placeholder["geometry"]["coordinates"][0][0], Json::parse("[120, 50]"));
    }
    // Wider content pushes it right: three 4-card tenants end at 280.
    Json nodes = Json::array();
    for (const char *t : {"a", "b", "c"}) {
        const std::string tenant = std::string("tenant:") + t;
        nodes.push_back(Json{{"id", tenant}, {"kind", "tenant"}, {"label", t}});
        for (int i = 0; i < 4; ++i)
            nodes.push_back(Json{{"id", tenant + ".x" + std::to_string(i)}, {"kind", "artefact"}, {"label", "x"}, {"parentId", tenant}});
    }
    const NavMapLayout wide = projDomainSplit(Json{{"data", Json{{"nodes", nodes}}}});
    EXPECT_EQ(wide.continentFeatures().back()["geometry"]["coordinates"][0][0], Json::parse("[320, 50]"));
}

TEST(NavMapProjections, ArtifactsFirstRing)
{
    NavMapData data;
    data.centre = MapArtifact{u"acme"_qs, u"core"_qs, u"Core"_qs};
    EXPECT_TRUE(buildArtifactsFirstLayout(NavMapData{}).pointFeatures().empty());
    data.relationships = {
        Json{{"source", "artifact/acme/core"}, {"target", "goal/acme"}, {"target_title", "Grow"}},
        Json{{"source", "concept/acme/a/b"}, {"target", "artifact/acme/core"}},
        Json{{"source", "artifact/acme/core"}, {"target", "goal/acme"}, {"target_title", "Again"}},
        Json{{"source", "artifact/acme/core"}, {"target", "artifact/acme/core"}},
    };
    const NavMapLayout layout = buildArtifactsFirstLayout(data);
    ASSERT_EQ(layout.pointFeatures().size(), 3u);
    expectNear(pointAt(layout, 0), {0, 0});
    EXPECT_NEAR(layout.pointFeatures()[0]["properties"]["cardW"].get<double>(), 35.1, 1e-9);
    EXPECT_EQ(prop(layout, 0, "accent"), u"#7b1fa2"_qs);
    // Two others on a ring of 48, starting at the top (-pi/2).
    expectNear(pointAt(layout, 1), {0, -48});
    expectNear(pointAt(layout, 2), {0, 48});
    EXPECT_EQ(prop(layout, 1, "entityType"), u"goal"_qs);
    EXPECT_EQ(prop(layout, 1, "tenant"), u"acme"_qs);
    EXPECT_EQ(prop(layout, 1, "slug"), u""_qs);
    EXPECT_EQ(prop(layout, 1, "label"), u"Grow"_qs);
    EXPECT_EQ(prop(layout, 1, "icon"), u"flag"_qs);
    EXPECT_EQ(prop(layout, 1, "accent"), u"#388e3c"_qs);
    EXPECT_EQ(prop(layout, 2, "slug"), u"a/b"_qs);
    EXPECT_EQ(prop(layout, 2, "label"), u"a/b"_qs);
    ASSERT_EQ(layout.edges.size(), 2u);
    EXPECT_NEAR(layout.edges[0][3], -48, 1e-9);

    // More than fourteen related: capped, radius clamped to 78.
    data.relationships.clear();
    for (int i = 0; i < 20; ++i)
        data.relationships.append(Json{{"source", "artifact/acme/core"}, {"target", "feature/acme/f" + std::to_string(i)}});
    const NavMapLayout many = buildArtifactsFirstLayout(data);
    EXPECT_EQ(many.pointFeatures().size(), 15u);
    expectNear(pointAt(many, 1), {0, -78});
}

TEST(NavMapProjections, ActiveWorkstreamHub)
{
    NavMapData data;
    data.artifacts = {MapArtifact{u"acme"_qs, u"x_ray"_qs, u"X-Ray"_qs}};
    for (int i = 0; i < 13; ++i)
        data.workstreams.append({u"ws"_qs + QString::number(i), u"t"_qs, u"W"_qs + QString::number(i)});
    data.workstreams[0] = {u"X-Ray"_qs, u"other"_qs, u"X-Ray"_qs};
    const NavMapLayout layout = buildActiveWorkstreamLayout(data);
    ASSERT_EQ(layout.pointFeatures().size(), 13u);
    EXPECT_EQ(prop(layout, 0, "kind"), u"hub"_qs);
    EXPECT_EQ(prop(layout, 0, "label"), u"Aktiv jetzt"_qs);
    EXPECT_EQ(layout.pointFeatures()[0]["properties"]["cardW"].get<double>(), 31.2);
    // Twelve on a ring of 74.
    expectNear(pointAt(layout, 1), {0, -74});
    expectNear(pointAt(layout, 4), {74, 0});
    EXPECT_EQ(prop(layout, 1, "slug"), u"x_ray"_qs);
    EXPECT_EQ(prop(layout, 1, "tenant"), u"acme"_qs);
    EXPECT_EQ(prop(layout, 1, "wsSlug"), u"X-Ray"_qs);
    EXPECT_EQ(prop(layout, 2, "tenant"), u"t"_qs);
    EXPECT_EQ(layout.edges.size(), 12u);
}

TEST(NavMapProjections, GoalClusterRings)
{
    NavMapData data;
    data.goals = {GoalNode{u"acme"_qs, u"g1"_qs, u"Goal 1"_qs, u"p1"_qs, {u"a1"_qs}}};
    const NavMapLayout single = buildGoalClusterLayout(data);
    ASSERT_EQ(single.pointFeatures().size(), 2u);
    expectNear(pointAt(single, 0), {0, 0});
    EXPECT_EQ(prop(single, 0, "accent"), u"#d32f2f"_qs);
    EXPECT_NEAR(single.pointFeatures()[0]["properties"]["cardH"].get<double>(), 27.0, 1e-9);
    expectNear(pointAt(single, 1), {0, -19.5});
    EXPECT_EQ(prop(single, 1, "tenant"), u"acme"_qs);

    data.goals = {GoalNode{u"t"_qs, u"a"_qs, u"A"_qs, u"P2"_qs, {u"x"_qs, u"y"_qs}},
                  GoalNode{u"t"_qs, u"b"_qs, u"B"_qs, u"P3"_qs, {u"z"_qs}},
                  GoalNode{u"t"_qs, u"c"_qs, u"C"_qs, u"P2"_qs, {u"w"_qs}}};
    const NavMapLayout three = buildGoalClusterLayout(data);
    // Radius 46; the first goal's two artifacts at angles 0 and pi, 21 away.
    expectNear(pointAt(three, 0), {0, -46});
    expectNear(pointAt(three, 1), {21, -46});
    expectNear(pointAt(three, 2), {-21, -46});

    QList<GoalNode> goals;
    for (int i = 0; i < 20; ++i)
        goals.append(GoalNode{u"t"_qs, QString::number(i), u"G"_qs, u"P2"_qs, i % 4 == 0 ? QStringList{u"a"_qs} : QStringList{}});
    EXPECT_EQ(goalClusterGoals(goals).size(), 5);
    for (GoalNode &goal : goals)
        goal.pursuedBy.clear();
    EXPECT_EQ(goalClusterGoals(goals).size(), 8);
}

TEST(NavMapProjections, RiskHotspotsGridAndOrder)
{
    NavMapData data;
    data.workstreams = {{u"quiet"_qs, u"t"_qs, u"Quiet"_qs},
                        {u"none"_qs, u"t"_qs, u"None"_qs},
                        {u"busy1"_qs, u"t"_qs, u"Busy 1"_qs},
                        {u"hot"_qs, u"t"_qs, u"Hot"_qs},
                        {u"busy2"_qs, u"t"_qs, u"Busy 2"_qs}};
    data.wsInfo.insert(u"quiet"_qs, WsInfo{WsStatus::Met, 0, 3, {}});
    data.wsInfo.insert(u"busy1"_qs, WsInfo{WsStatus::Open, 8, 0, {{u"P2"_qs, u"s"_qs}}});
    data.wsInfo.insert(u"busy2"_qs, WsInfo{WsStatus::Open, 8, 0, {}});
    data.wsInfo.insert(u"hot"_qs, WsInfo{WsStatus::InProgress, 5, 0, {{u"p1"_qs, u"a"_qs}, {u"P1"_qs, u"b"_qs}}});
    EXPECT_EQ(riskScore(&data.wsInfo[u"hot"_qs]), 2005);
    EXPECT_EQ(riskScore(nullptr), -1);

    const NavMapLayout layout = buildRiskLayout(data);
    ASSERT_EQ(layout.pointFeatures().size(), 5u);
    // Equal scores keep list order: busy1 before busy2.
    const QStringList order{prop(layout, 0, "wsSlug"), prop(layout, 1, "wsSlug"), prop(layout, 2, "wsSlug"),
                            prop(layout, 3, "wsSlug"), prop(layout, 4, "wsSlug")};
    EXPECT_EQ(order, (QStringList{u"hot"_qs, u"busy1"_qs, u"busy2"_qs, u"quiet"_qs, u"none"_qs}));
    expectNear(pointAt(layout, 0), {-34, 50});
    expectNear(pointAt(layout, 2), {34, 50});
    expectNear(pointAt(layout, 3), {-34, 21});
    EXPECT_EQ(prop(layout, 0, "bandColor"), u"#D32F2F"_qs);
    EXPECT_EQ(prop(layout, 1, "bandColor"), u"#F57C00"_qs);
    EXPECT_EQ(prop(layout, 3, "bandColor"), u"#2E7D32"_qs);
    EXPECT_EQ(prop(layout, 4, "bandColor"), u"#9E9E9E"_qs);
    WsInfo mid{WsStatus::Open, 3, 0, {}};
    EXPECT_EQ(riskHeat(&mid), u"#FFB300"_qs);
    EXPECT_TRUE(layout.edges.empty());
}

TEST(NavMapGeometry, ZoomLevelsAndFit)
{
    struct Case
    {
        double scale;
        int level;
    } cases[] = {{0.25, 1}, {0.5999, 1}, {0.6, 2}, {1.0, 2}, {1.5999, 2}, {1.6, 3}, {6.0, 3}};
    for (const Case &c : cases)
        EXPECT_EQ(zoomLevelForScale(c.scale), c.level) << c.scale;

    Json nodes = tenantSnapshotFixture();
    nodes["data"]["nodes"].erase(nodes["data"]["nodes"].size() - 1); // only acme
    const NavMapLayout tenants = projTenantsAsContinents(nodes);
    for (QSizeF viewport : {QSizeF(800, 600), QSizeF(1920, 300)}) {
        const auto fit = fitToContent(viewport, tenants);
        ASSERT_TRUE(fit);
        EXPECT_EQ(fit->scale, 0.75);
        EXPECT_EQ(fit->zoomLevel, 2);
        // Continent from canvas x 160 to 1120, top y 324.
        EXPECT_DOUBLE_EQ(fit->dx, viewport.width() / 2 - 640 * 0.75);
        EXPECT_DOUBLE_EQ(fit->dy, 12 - 316 * 0.75);
    }
    // Narrower than the continent (beside the expanded rail at 800 x 600):
    // its left edge, the first column, opens in view.
    for (QSizeF viewport : {QSizeF(544, 540), QSizeF(437, 540)}) {
        const auto fit = fitToContent(viewport, tenants);
        ASSERT_TRUE(fit);
        EXPECT_DOUBLE_EQ(160 * fit->scale + fit->dx, 12) << viewport.width();
    }
    EXPECT_FALSE(fitToContent(QSizeF(800, 600), NavMapLayout{}));
    EXPECT_FALSE(fitToContent(QSizeF(0, 600), tenants));

    NavMapData data;
    data.centre = MapArtifact{u"acme"_qs, u"core"_qs, u"Core"_qs};
    data.relationships = {Json{{"source", "artifact/acme/core"}, {"target", "goal/acme/g"}},
                          Json{{"source", "artifact/acme/core"}, {"target", "goal/acme/h"}}};
    const auto fit = fitToContent(QSizeF(800, 600), buildArtifactsFirstLayout(data));
    ASSERT_TRUE(fit);
    // Bounds 280.8 x 928 canvas pixels centred on (1440, 720).
    const double s = 600.0 / 988.0;
    EXPECT_NEAR(fit->scale, s, 1e-9);
    EXPECT_NEAR(fit->dx, 400 - 1440 * s, 1e-9);
    EXPECT_NEAR(fit->dy, 300 - 720 * s, 1e-9);
    EXPECT_EQ(fit->zoomLevel, 2);
    // A tiny viewport never fits below 0.55.
    EXPECT_EQ(fitToContent(QSizeF(100, 100), buildArtifactsFirstLayout(data))->scale, 0.55);
    data.relationships.removeLast();
    EXPECT_EQ(fitToContent(QSizeF(4000, 4000), buildArtifactsFirstLayout(data))->scale, 1.4);
}

TEST(NavMapGeometry, HitTestAndTap)
{
    const NavMapLayout layout = projTenantsAsContinents(tenantSnapshotFixture());
    // Card One at (-135, 15.5), 26 x 20: its edges still hit.
    struct Case
    {
        double lon, lat;
        int pointIndex;    // -1: no card
        int continent;     // -1: no continent
    } cases[] = {
        {-135, 15.5, 0, -1}, {-148, 25.5, 0, -1}, {-122, 5.5, 0, -1}, {-148.01, 15.5, -1, 0},
        {-150, 45, -1, 0},   {-159.5, 49, -1, -1}, {25, 0, -1, 1},    {-20, 0, -1, -1},
    };
    for (const Case &c : cases) {
        const auto hit = hitTest(worldToCanvas(c.lon, c.lat), layout);
        if (c.pointIndex < 0 && c.continent < 0) {
            EXPECT_FALSE(hit) << c.lon << "," << c.lat;
            continue;
        }
        ASSERT_TRUE(hit) << c.lon << "," << c.lat;
        EXPECT_EQ(hit->isPoint, c.pointIndex >= 0);
        EXPECT_EQ(hit->index, c.pointIndex >= 0 ? c.pointIndex : c.continent) << c.lon << "," << c.lat;
    }
    // Overlapping cards: the first in the collection wins.
    NavMapLayout overlap;
    for (const char *label : {"first", "second"})
        overlap.points["features"].push_back(Json{{"type", "Feature"},
                                                  {"geometry", Json{{"type", "Point"}, {"coordinates", {0, 0}}}},
                                                  {"properties", Json{{"label", label}, {"level", 3}}}});
    EXPECT_EQ(hitTest(worldToCanvas(5, 5), overlap)->index, 0);

    EXPECT_TRUE(isTap({100, 100}, {111, 100}));
    EXPECT_FALSE(isTap({100, 100}, {112, 100}));
    EXPECT_TRUE(pointInPolygon({0.5, 0.5}, Json::parse("[[0,0],[1,0],[1,1],[0,1],[0,0]]")));
    EXPECT_FALSE(pointInPolygon({1.5, 0.5}, Json::parse("[[0,0],[1,0],[1,1],[0,1],[0,0]]")));
}
