#include "halvo_ai_kavra_app/map/services/nav_map_projections.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

namespace halvo_ai_kavra_app::map {

namespace {

constexpr double kPi = std::numbers::pi;

std::string utf8(const QString &text) { return text.toStdString(); }

Json polygonFeature(const Json &ring, const Json &id, const Json &label, double titleLat, bool placeholder = false)
{
    Json properties{{"kind", "tenant"}, {"id", id}, {"label", label}, {"level", 1}, {"titleLat", titleLat}};
    if (placeholder)
        properties["placeholder"] = true;
    return Json{{"type", "Feature"},
                {"geometry", Json{{"type", "Polygon"}, {"coordinates", Json::array({ring})}}},
                {"properties", properties}};
}

Json pointFeature(double lon, double lat, Json properties)
{
    return Json{{"type", "Feature"},
                {"geometry", Json{{"type", "Point"}, {"coordinates", Json::array({lon, lat})}}},
                {"properties", std::move(properties)}};
}

struct AfOptions
{
    std::optional<QString> accentHex;
    std::optional<QString> bandHex;
    bool center = false;
    std::optional<QString> iconName;
    std::optional<QString> wsSlug;
};

Json afPoint(const QString &type, const QString &label, const QString &slug, const QString &tenant, double lon,
             double lat, const AfOptions &options = {})
{
    const double c = options.center ? 1.35 : 1.0;
    Json properties{{"kind", "entity"}, {"entityType", utf8(type)}, {"tenant", utf8(tenant)}, {"slug", utf8(slug)}};
    if (options.wsSlug)
        properties["wsSlug"] = utf8(*options.wsSlug);
    if (options.bandHex)
        properties["bandColor"] = utf8(*options.bandHex);
    properties["label"] = utf8(label);
    properties["level"] = 3;
    properties["icon"] = utf8(options.iconName.value_or(entityIconName(type)));
    properties["accent"] = utf8(options.accentHex.value_or(hexColor(entityAccent(type))));
    properties["cardW"] = 26.0 * c;
    properties["cardH"] = 20.0 * c;
    return pointFeature(lon, lat, std::move(properties));
}

const Json &requireText(const Json &node, const char *key)
{
    const auto it = node.find(key);
    if (it == node.end() || !it->is_string())
        throw std::runtime_error(std::string("snapshot node without a text ") + key);
    return *it;
}

bool isSkippedGroup(const QString &kind)
{
    return kind == u"repo" || kind == u"cr" || kind == u"repo-group" || kind == u"change-group";
}

void collectArtefacts(const QHash<QString, QList<const Json *>> &groups, const QString &id, QList<const Json *> &out,
                      QSet<QString> &visiting)
{
    if (visiting.contains(id))
        return; // a cycle in the parent links
    visiting.insert(id);
    for (const Json *node : groups.value(id)) {
        const QString kind = textProperty(*node, "kind").value_or(QString());
        if (kind == u"artefact")
            out.append(node);
        else if (!isSkippedGroup(kind))
            collectArtefacts(groups, textProperty(*node, "id").value_or(QString()), out, visiting);
    }
    visiting.remove(id);
}

double clampRadius(double r, double lo, double hi) { return std::clamp(r, lo, hi); }

} // namespace

NavMapLayout projTenantsAsContinents(const Json &snapshot)
{
    NavMapLayout layout;
    Json nodes = Json::array();
    if (snapshot.is_object()) {
        const auto data = snapshot.find("data");
        if (data != snapshot.end() && data->is_object()) {
            const auto list = data->find("nodes");
            if (list != data->end() && list->is_array())
                nodes = *list;
        }
    }
    // Nodes that are not objects, and tenants or artefacts without a text id
    // and label, are left out rather than failing the whole view.
    QHash<QString, QList<const Json *>> groups;
    const QString rootKey = u"\x01root"_qs;
    QList<const Json *> tenants;
    for (const Json &node : nodes) {
        if (!node.is_object())
            continue;
        const auto parent = textProperty(node, "parentId");
        groups[parent.value_or(rootKey)].append(&node);
        if (textProperty(node, "kind") == u"tenant"_qs)
            tenants.append(&node);
    }
    Json &continents = layout.continents["features"];
    Json &points = layout.points["features"];
    double left = -160.0;
    for (const Json *tenant : tenants) {
        if (!textProperty(*tenant, "id") || !textProperty(*tenant, "label"))
            continue;
        QList<const Json *> artefacts;
        QSet<QString> visiting;
        collectArtefacts(groups, *textProperty(*tenant, "id"), artefacts, visiting);
        artefacts.removeIf([](const Json *node) { return !textProperty(*node, "id") || !textProperty(*node, "label"); });
        const int n = std::max<int>(1, int(artefacts.size()));
        const int rows = (n + 2) / 3;
        const int cols = std::min(n, 3);
        const double innerW = cols * 35.0 - 9.0;
        const double outerW = innerW + 24.0;
        const double cx = left + outerW / 2.0;
        const double halfW = innerW / 2.0;
        const double halfH = (rows * 31.0 - 11.0) / 2.0;
        const double top = halfH + 24.0;
        const double bottom = -(halfH + 12.0);
        const double x1 = cx - halfW - 12.0;
        const double x2 = cx + halfW + 12.0;
        const Json ring = Json::array({Json::array({x1 + 9, top}), Json::array({x2 - 9, top}),
                                       Json::array({x2, top - 9}), Json::array({x2, bottom + 9}),
                                       Json::array({x2 - 9, bottom}), Json::array({x1 + 9, bottom}),
                                       Json::array({x1, bottom + 9}), Json::array({x1, top - 9}),
                                       Json::array({x1 + 9, top})});
        const Json &tenantId = requireText(*tenant, "id");
        continents.push_back(polygonFeature(ring, tenantId, requireText(*tenant, "label"), top - 6.0));
        for (int j = 0; j < artefacts.size(); ++j) {
            const Json &node = *artefacts.at(j);
            const double x = cx - halfW + 13.0 + (j % 3) * 35.0;
            const double y = halfH - 10.0 - (j / 3) * 31.0;
            Json tile = Json::object();
            if (const auto ui = node.find("ui"); ui != node.end() && ui->is_object()) {
                if (const auto t = ui->find("tile"); t != ui->end() && t->is_object())
                    tile = *t;
            }
            const QString id = *textProperty(node, "id");
            const qsizetype dot = id.lastIndexOf(u'.');
            Json properties{{"kind", "artefact"}, {"id", requireText(node, "id")}, {"label", requireText(node, "label")},
                            {"level", 3}, {"parentId", tenantId}};
            for (const char *key : {"icon", "accent", "summary"}) {
                if (const auto v = textProperty(tile, key))
                    properties[key] = utf8(*v);
            }
            properties["slug"] = utf8(dot < 0 ? id : id.mid(dot + 1));
            properties["cardW"] = 26.0;
            properties["cardH"] = 20.0;
            points.push_back(pointFeature(x, y, std::move(properties)));
        }
        left += outerW + 40.0;
    }
    return layout;
}

NavMapLayout projDomainSplit(const Json &snapshot)
{
    NavMapLayout layout = projTenantsAsContinents(snapshot);
    double maxLon = 80.0;
    for (const Json &feature : layout.continentFeatures()) {
        for (const Json &vertex : feature["geometry"]["coordinates"][0])
            maxLon = std::max(maxLon, vertex[0].get<double>());
    }
    const double cx = maxLon + 90.0;
    const Json ring = Json::array({Json::array({cx - 50, 50}), Json::array({cx + 50, 50}), Json::array({cx + 60, 40}),
                                   Json::array({cx + 60, -40}), Json::array({cx + 50, -50}), Json::array({cx - 50, -50}),
                                   Json::array({cx - 60, -40}), Json::array({cx - 60, 40}), Json::array({cx - 50, 50})});
    layout.continents["features"].push_back(
        polygonFeature(ring, "tenant:placeholder.operate", "Operate (future)", 44.0, true));
    return layout;
}

NavMapLayout buildArtifactsFirstLayout(const NavMapData &data)
{
    NavMapLayout layout;
    if (!data.centre)
        return layout;
    const MapArtifact &centre = *data.centre;
    const QString centreKey = u"artifact/"_qs + centre.tenant + u'/' + centre.slug;
    const auto tile = matchSnapshotTile(data.assetSnapshot, centre);
    Json &points = layout.points["features"];
    AfOptions centreOptions;
    centreOptions.accentHex = tile && tile->accent ? *tile->accent : hexColor(entityAccent(u"artifact"_qs));
    centreOptions.iconName = tile ? tile->icon : std::nullopt;
    centreOptions.center = true;
    points.push_back(afPoint(u"artifact"_qs, centre.title, centre.slug, centre.tenant, 0, 0, centreOptions));

    QSet<QString> seen{centreKey};
    QList<std::pair<QString, QString>> related;
    for (const Json &rel : data.relationships) {
        const QString source = textProperty(rel, "source").value_or(QString());
        QString other;
        QString title;
        if (source == centreKey) {
            other = textProperty(rel, "target").value_or(QString());
            title = textProperty(rel, "target_title").value_or(QString());
        } else {
            other = source;
            title = textProperty(rel, "source_title").value_or(QString());
        }
        if (other.isEmpty() || seen.contains(other))
            continue;
        seen.insert(other);
        related.append({other, title});
        if (related.size() == 14)
            break;
    }
    const int n = int(related.size());
    const double radius = clampRadius(n * 3.0 + 42.0, 42.0, 78.0);
    for (int i = 0; i < n; ++i) {
        const double angle = i * 2.0 * kPi / n - kPi / 2.0;
        const double x = std::cos(angle) * radius;
        const double y = std::sin(angle) * radius;
        layout.edges.push_back({0.0, 0.0, x, y});
        const QStringList pieces = related.at(i).first.split(u'/');
        const QString type = pieces.value(0);
        const QString tenant = pieces.value(1);
        const QString slug = pieces.size() > 2 ? pieces.mid(2).join(u'/') : QString();
        const QString label = related.at(i).second.isEmpty() ? slug : related.at(i).second;
        AfOptions options;
        options.accentHex = hexColor(entityAccent(type));
        options.iconName = entityIconName(type);
        points.push_back(afPoint(type, label, slug, tenant, x, y, options));
    }
    return layout;
}

NavMapLayout buildActiveWorkstreamLayout(const NavMapData &data)
{
    NavMapLayout layout;
    Json &points = layout.points["features"];
    points.push_back(pointFeature(0, 0,
                                  Json{{"kind", "hub"}, {"label", "Aktiv jetzt"}, {"level", 3}, {"icon", "whatshot"},
                                       {"accent", "#E8590C"}, {"cardW", 31.2}, {"cardH", 24.0}}));
    const int n = int(std::min<qsizetype>(12, data.workstreams.size()));
    const double radius = clampRadius(n * 2.5 + 44.0, 44.0, 80.0);
    for (int i = 0; i < n; ++i) {
        const WorkstreamEntry &entry = data.workstreams.at(i);
        const double angle = i * 2.0 * kPi / n - kPi / 2.0;
        const double x = std::cos(angle) * radius;
        const double y = std::sin(angle) * radius;
        layout.edges.push_back({0.0, 0.0, x, y});
        const auto match = matchEntity(data.artifacts, entry.slug, entry.title);
        AfOptions options;
        options.accentHex = hexColor(parseHex(u"#7B1FA2"_qs, 0xFF5B6B7Bu));
        options.wsSlug = entry.slug;
        points.push_back(afPoint(u"artifact"_qs, entry.title, match ? match->slug : entry.slug,
                                 match ? match->tenant : entry.tenant, x, y, options));
    }
    return layout;
}

QList<GoalNode> goalClusterGoals(const QList<GoalNode> &goals)
{
    QList<GoalNode> pursued;
    for (const GoalNode &goal : goals) {
        if (!goal.pursuedBy.isEmpty())
            pursued.append(goal);
    }
    const QList<GoalNode> &source = pursued.isEmpty() ? goals : pursued;
    return source.mid(0, 8);
}

NavMapLayout buildGoalClusterLayout(const NavMapData &data)
{
    NavMapLayout layout;
    Json &points = layout.points["features"];
    const QList<GoalNode> goals = goalClusterGoals(data.goals);
    const int n = int(goals.size());
    const double radius = n > 1 ? clampRadius(n * 4.0 + 34.0, 34.0, 70.0) : 0.0;
    for (int i = 0; i < n; ++i) {
        const GoalNode &goal = goals.at(i);
        const double angle = n > 1 ? i * 2.0 * kPi / n - kPi / 2.0 : 0.0;
        const double gx = std::cos(angle) * radius;
        const double gy = std::sin(angle) * radius;
        AfOptions goalOptions;
        goalOptions.accentHex = hexColor(priorityColor(goal.priority));
        goalOptions.iconName = u"flag"_qs;
        goalOptions.center = true;
        points.push_back(afPoint(u"goal"_qs, goal.title, goal.slug, goal.tenant, gx, gy, goalOptions));
        const QStringList slugs = goal.pursuedBy.mid(0, 6);
        const int m = int(slugs.size());
        const double r = m * 1.5 + 18.0;
        for (int j = 0; j < m; ++j) {
            const double a = m > 1 ? j * 2.0 * kPi / m : -kPi / 2.0;
            const double ax = gx + std::cos(a) * r;
            const double ay = gy + std::sin(a) * r;
            layout.edges.push_back({gx, gy, ax, ay});
            const QString &s = slugs.at(j);
            const auto match = matchEntity(data.artifacts, s, s);
            points.push_back(afPoint(u"artifact"_qs, match ? match->title : s, match ? match->slug : s,
                                     match ? match->tenant : goal.tenant, ax, ay));
        }
    }
    return layout;
}

int riskScore(const WsInfo *info)
{
    if (!info)
        return -1;
    int p1 = 0;
    for (const auto &[priority, statement] : info->topOpen) {
        if (priority.toUpper() == u"P1")
            ++p1;
    }
    return p1 * 1000 + info->openCount;
}

QString riskHeat(const WsInfo *info)
{
    if (!info)
        return u"#9E9E9E"_qs;
    for (const auto &[priority, statement] : info->topOpen) {
        if (priority.toUpper() == u"P1")
            return u"#D32F2F"_qs;
    }
    if (info->openCount > 7)
        return u"#F57C00"_qs;
    if (info->openCount < 1)
        return u"#2E7D32"_qs;
    return u"#FFB300"_qs;
}

NavMapLayout buildRiskLayout(const NavMapData &data)
{
    NavMapLayout layout;
    Json &points = layout.points["features"];
    QList<WorkstreamEntry> entries = data.workstreams;
    const auto infoOf = [&](const WorkstreamEntry &entry) {
        const auto it = data.wsInfo.constFind(entry.slug);
        return it == data.wsInfo.constEnd() ? nullptr : &*it;
    };
    // Stable: entries with equal scores keep their list order.
    std::stable_sort(entries.begin(), entries.end(), [&](const WorkstreamEntry &a, const WorkstreamEntry &b) {
        return riskScore(infoOf(a)) > riskScore(infoOf(b));
    });
    const int count = int(std::min<qsizetype>(18, entries.size()));
    for (int i = 0; i < count; ++i) {
        const WorkstreamEntry &entry = entries.at(i);
        const double x = (i % 3) * 34.0 - 34.0;
        const double y = 50.0 - (i / 3) * 29.0;
        const auto match = matchEntity(data.artifacts, entry.slug, entry.title);
        AfOptions options;
        options.wsSlug = entry.slug;
        options.bandHex = riskHeat(infoOf(entry));
        points.push_back(afPoint(u"artifact"_qs, entry.title, match ? match->slug : entry.slug,
                                 match ? match->tenant : entry.tenant, x, y, options));
    }
    return layout;
}

int zoomLevelForScale(double scale)
{
    if (scale < 0.6)
        return 1;
    if (scale < 1.6)
        return 2;
    return 3;
}

std::optional<FitResult> fitToContent(QSizeF viewport, const NavMapLayout &layout)
{
    if (viewport.width() <= 0 || viewport.height() <= 0)
        return std::nullopt;
    bool any = false;
    double minX = 0, minY = 0, maxX = 0, maxY = 0;
    const auto extend = [&](double lon, double lat) {
        const QPointF p = worldToCanvas(lon, lat);
        if (!any) {
            minX = maxX = p.x();
            minY = maxY = p.y();
            any = true;
            return;
        }
        minX = std::min(minX, p.x());
        maxX = std::max(maxX, p.x());
        minY = std::min(minY, p.y());
        maxY = std::max(maxY, p.y());
    };
    for (const Json &feature : layout.continentFeatures()) {
        for (const Json &vertex : feature["geometry"]["coordinates"][0])
            extend(vertex[0].get<double>(), vertex[1].get<double>());
    }
    for (const Json &feature : layout.pointFeatures()) {
        const Json &coords = feature["geometry"]["coordinates"];
        const double lon = coords[0].get<double>();
        const double lat = coords[1].get<double>();
        const double w = cardWidth(feature["properties"]);
        const double h = cardHeight(feature["properties"]);
        extend(lon - w / 2, lat + h / 2);
        extend(lon + w / 2, lat - h / 2);
    }
    if (!any)
        return std::nullopt;
    const double width = viewport.width();
    const double height = viewport.height();
    // Centred across; content wider than the viewport starts at its left
    // edge, so that the first column is in view rather than cut.
    const auto across = [&](double s) {
        constexpr double kMargin = 12;
        if ((maxX - minX) * s + 2 * kMargin > width)
            return kMargin - minX * s;
        return width / 2 - (minX + maxX) / 2 * s;
    };
    FitResult result;
    if (layout.edges.empty()) {
        const double s = 0.75;
        result = {s, across(s), 12 - (minY - 8) * s, 2};
        return result;
    }
    const double s = std::clamp(std::min(width / (maxX - minX + 60), height / (maxY - minY + 60)), 0.55, 1.4);
    result = {s, across(s), height / 2 - (minY + maxY) / 2 * s, zoomLevelForScale(s)};
    return result;
}

bool pointInPolygon(QPointF p, const Json &ring)
{
    bool inside = false;
    const int count = int(ring.size());
    for (int i = 0, j = count - 1; i < count; j = i++) {
        const double xi = ring[i][0].get<double>(), yi = ring[i][1].get<double>();
        const double xj = ring[j][0].get<double>(), yj = ring[j][1].get<double>();
        if ((yi > p.y()) != (yj > p.y()) && p.x() < (xj - xi) * (p.y() - yi) / (yj - yi) + xi)
            inside = !inside;
    }
    return inside;
}

std::optional<MapHit> hitTest(QPointF canvasPos, const NavMapLayout &layout)
{
    const QPointF world = canvasToWorld(canvasPos);
    const Json &points = layout.pointFeatures();
    for (int i = 0; i < int(points.size()); ++i) {
        const Json &coords = points[i]["geometry"]["coordinates"];
        const Json &properties = points[i]["properties"];
        if (std::abs(world.x() - coords[0].get<double>()) <= cardWidth(properties) / 2
            && std::abs(world.y() - coords[1].get<double>()) <= cardHeight(properties) / 2)
            return MapHit{true, i, &properties};
    }
    const Json &continents = layout.continentFeatures();
    for (int i = 0; i < int(continents.size()); ++i) {
        if (pointInPolygon(world, continents[i]["geometry"]["coordinates"][0]))
            return MapHit{false, i, &continents[i]["properties"]};
    }
    return std::nullopt;
}

bool isTap(QPointF down, QPointF up)
{
    return std::hypot(up.x() - down.x(), up.y() - down.y()) < kTapTolerance;
}

} // namespace halvo_ai_kavra_app::map
