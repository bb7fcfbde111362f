#pragma once

#include "halvo_ai_kavra_app/map/models/nav_map_data.h"
#include "halvo_ai_kavra_app/map/models/nav_map_layout.h"

#include <QPointF>
#include <QSizeF>

#include <optional>

namespace halvo_ai_kavra_app::map {

// Tenants as continents of cards, rows of three, side by side from -160.
NavMapLayout projTenantsAsContinents(const Json &snapshot);
// The tenant-first layout with an "Operate (future)" placeholder continent.
NavMapLayout projDomainSplit(const Json &snapshot);

// What the four data-driven views are computed from.
struct NavMapData
{
    Json assetSnapshot;
    QList<MapArtifact> artifacts;
    QList<GoalNode> goals;
    QList<WorkstreamEntry> workstreams;
    WsInfoMap wsInfo;
    std::optional<MapArtifact> centre;
    QList<Json> relationships;
};

NavMapLayout buildArtifactsFirstLayout(const NavMapData &data);
NavMapLayout buildActiveWorkstreamLayout(const NavMapData &data);
QList<GoalNode> goalClusterGoals(const QList<GoalNode> &goals);
NavMapLayout buildGoalClusterLayout(const NavMapData &data);
int riskScore(const WsInfo *info);
QString riskHeat(const WsInfo *info);
NavMapLayout buildRiskLayout(const NavMapData &data);

// Zoom level of a scale: 1 below 0.6, 2 below 1.6, else 3.
int zoomLevelForScale(double scale);

// The transformation that fits a layout into a viewport, and the zoom level
// to show it at; nothing when the layout has no content to fit.
struct FitResult
{
    // canvas -> viewport: p * scale + (dx, dy)
    double scale = 1.0;
    double dx = 0.0;
    double dy = 0.0;
    int zoomLevel = 2;
};
std::optional<FitResult> fitToContent(QSizeF viewport, const NavMapLayout &layout);

bool pointInPolygon(QPointF p, const Json &ring);

// The feature under a canvas position: points first (first match wins),
// then continents. Nothing when empty canvas was hit.
struct MapHit
{
    bool isPoint = false;
    int index = -1;
    const Json *properties = nullptr;
};
std::optional<MapHit> hitTest(QPointF canvasPos, const NavMapLayout &layout);

// A drag shorter than this (canvas pixels) still counts as a tap.
inline constexpr double kTapTolerance = 12.0;
bool isTap(QPointF down, QPointF up);

} // namespace halvo_ai_kavra_app::map
