#pragma once

#include "halvo_ai_kavra_app/map/models/nav_map_layout.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

namespace halvo_ai_kavra_app::map {

struct MapArtifact
{
    QString tenant;
    QString slug;
    QString title;
    bool operator==(const MapArtifact &) const = default;
};

struct GoalNode
{
    QString tenant;
    QString slug;
    QString title;
    QString priority;
    QStringList pursuedBy;
};

enum class WsStatus { Met, InProgress, Open };

struct WsInfo
{
    WsStatus status = WsStatus::Open;
    int openCount = 0;
    int metCount = 0;
    QList<std::pair<QString, QString>> topOpen; // (priority, statement)
};

struct WorkstreamEntry
{
    QString slug;
    QString tenant;
    QString title;
};

using WsInfoMap = QHash<QString, WsInfo>;

// The artifacts index, read: artifacts sorted by lower-case title, goals in
// service order. A value of the wrong type throws (the whole load fails).
struct ArtifactsIndex
{
    QList<MapArtifact> artifacts;
    QList<GoalNode> goals;
};
ArtifactsIndex parseArtifactsIndex(const Json &answer);

struct ActiveWorkstreams
{
    WsInfoMap info;
    QList<WorkstreamEntry> entries;
};
ActiveWorkstreams parseActiveWorkstreams(const Json &answer);

// Lower case, only a-z and 0-9 kept.
QString normaliseSlug(const QString &text);
// "north-west_hub" -> "North West Hub".
QString prettyTenant(const QString &slug);

// The artifact a slug or title denotes (exact slug first, then normalised).
std::optional<MapArtifact> matchEntity(const QList<MapArtifact> &artifacts, const std::optional<QString> &slug,
                                       const std::optional<QString> &title);

struct SnapshotTile
{
    std::optional<QString> icon;
    std::optional<QString> accent;
};
std::optional<SnapshotTile> matchSnapshotTile(const Json &snapshot, const MapArtifact &artifact);

// A tenant snapshot made from the index, with tiles from the asset snapshot.
Json synthSnapshotFromIndex(const Json &assetSnapshot, const QList<MapArtifact> &artifacts);

} // namespace halvo_ai_kavra_app::map
