/*
 * Reads the JSON answers behind the map into plain structures and links artifacts to the nodes of
 * a snapshot. The two parse functions are strict: a field of the wrong type throws a
 * std::runtime_error and no partial result comes back. The snapshot functions are lenient and
 * treat a malformed snapshot as one without nodes. Artifacts and nodes are linked by
 * normaliseSlug(), so case and punctuation do not matter. synthSnapshotFromIndex() writes the same
 * data.nodes shape and dotted ids that matchSnapshotTile() reads.
 */
#include "halvo_ai_kavra_app/map/models/nav_map_data.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace halvo_ai_kavra_app::map {

namespace {

// The value of a key: absent or null gives nothing; another type than the
// expected one ends the load.
std::optional<QString> strictText(const Json &object, const char *key)
{
    // Null counts as absent, so callers give their default with value_or(). An empty string is a
    // value and does not bring in the default.
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return std::nullopt;
    if (!it->is_string())
        throw std::runtime_error(std::string("wrong type for ") + key);
    return QString::fromStdString(it->get<std::string>());
}

const Json &strictList(const Json &object, const char *key)
{
    // The result is a reference, either into the caller's object or to this shared empty array, so
    // the object must outlive its use. A missing list simply makes the caller's loop run zero
    // times.
    static const Json empty = Json::array();
    if (!object.is_object())
        throw std::runtime_error("answer is not an object");
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return empty;
    if (!it->is_array())
        throw std::runtime_error(std::string("wrong type for ") + key);
    return *it;
}

// A count: any number, truncated; absent, null or beyond the range of an
// int gives 0 (the shared reader's reading of integers); another type ends
// the load.
int strictCount(const Json &object, const char *key)
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return 0;
    if (!it->is_number())
        throw std::runtime_error(std::string("wrong type for ") + key);
    const std::optional<qint64> value = halvo_base::readOptionalInt(object, key);
    // Compared while still 64 bits wide, before the cast: 3000000000 does not fit an int and gives
    // 0 instead of a wrapped negative number.
    if (!value || *value < std::numeric_limits<int>::min() || *value > std::numeric_limits<int>::max())
        return 0;
    return int(*value);
}

QString textForm(const Json &value)
{
    // A string is taken as it is, since dump() would put it in quotes. The number 1 becomes "1"
    // and null becomes the word "null", so a caller that wants a default for null must test for it
    // first.
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    if (value.is_null())
        return u"null"_qs;
    return QString::fromStdString(value.dump());
}

const Json &snapshotNodes(const Json &snapshot)
{
    // Any step missing on the way to data.nodes leads to this empty array, where strictList()
    // would throw for a wrong type.
    static const Json empty = Json::array();
    if (!snapshot.is_object())
        return empty;
    const auto data = snapshot.find("data");
    if (data == snapshot.end() || !data->is_object())
        return empty;
    const auto nodes = data->find("nodes");
    return (nodes == data->end() || !nodes->is_array()) ? empty : *nodes;
}

QString afterLastDot(const QString &id)
{
    // Gives "billing" for "artefact:acme.billing"; an id without a dot comes back whole.
    const qsizetype dot = id.lastIndexOf(u'.');
    return dot < 0 ? id : id.mid(dot + 1);
}

} // namespace

ArtifactsIndex parseArtifactsIndex(const Json &answer)
{
    ArtifactsIndex index;
    for (const Json &item : strictList(answer, "artifacts")) {
        // An element that is not an object is passed over, while a wrong type inside an object
        // ends the whole parse.
        if (!item.is_object())
            continue;
        MapArtifact artifact;
        artifact.tenant = strictText(item, "tenant").value_or(QString());
        artifact.slug = strictText(item, "slug").value_or(QString());
        // The slug stands in for an absent or null title, which is why it is read first.
        artifact.title = strictText(item, "title").value_or(artifact.slug);
        if (!artifact.slug.isEmpty())
            index.artifacts.append(artifact);
    }
    // Sorted by title without regard to case. The sort is not stable, so equal titles may come in
    // any order; the goals below keep the order of the answer.
    std::sort(index.artifacts.begin(), index.artifacts.end(), [](const MapArtifact &a, const MapArtifact &b) {
        return a.title.toLower() < b.title.toLower();
    });
    for (const Json &item : strictList(answer, "goals")) {
        if (!item.is_object())
            continue;
        GoalNode goal;
        goal.tenant = strictText(item, "tenant").value_or(QString());
        goal.slug = strictText(item, "slug").value_or(QString());
        goal.title = strictText(item, "title").value_or(goal.slug);
        goal.priority = strictText(item, "priority").value_or(u"P2"_qs);
        for (const Json &slug : strictList(item, "pursued_by_artifacts")) {
            // Entries are taken in text form whatever their type, so a number here does not end
            // the load.
            const QString text = textForm(slug);
            if (!text.isEmpty())
                goal.pursuedBy.append(text);
        }
        if (!goal.slug.isEmpty())
            index.goals.append(goal);
    }
    return index;
}

ActiveWorkstreams parseActiveWorkstreams(const Json &answer)
{
    ActiveWorkstreams result;
    for (const Json &item : strictList(answer, "workstreams")) {
        if (!item.is_object())
            continue;
        const QString slug = strictText(item, "artifact_slug").value_or(QString());
        if (slug.isEmpty())
            continue;
        WsInfo info;
        info.openCount = strictCount(item, "open_count");
        info.metCount = strictCount(item, "met_count");
        bool worker = false;
        if (const auto it = item.find("worker_active"); it != item.end() && !it->is_null()) {
            if (!it->is_boolean())
                throw std::runtime_error("wrong type for worker_active");
            worker = it->get<bool>();
        }
        // Met wins over a running worker: 0 open and 2 met is Met even with a worker. 3 open with
        // a worker is InProgress. 0 open and 0 met without a worker is Open, because nothing has
        // been met yet.
        info.status = (info.openCount == 0 && info.metCount >= 1) ? WsStatus::Met
                      : worker                                    ? WsStatus::InProgress
                                                                  : WsStatus::Open;
        for (const Json &req : strictList(item, "top_3_open")) {
            if (!req.is_object())
                continue;
            const auto priority = req.find("priority");
            const auto statement = req.find("statement");
            // Null is tested before textForm() is called, so it gives "P4" or an empty statement
            // and not the word "null".
            info.topOpen.append({priority == req.end() || priority->is_null() ? u"P4"_qs : textForm(*priority),
                                 statement == req.end() || statement->is_null() ? QString() : textForm(*statement)});
        }
        result.info.insert(slug, info);
        // The first of title, artifact_title and slug that is there. Both fields are read in any
        // case, so a wrong type in artifact_title throws even when title is present.
        const QString title = strictText(item, "title").value_or(strictText(item, "artifact_title").value_or(slug));
        result.entries.append({slug, strictText(item, "tenant").value_or(QString()), title});
    }
    return result;
}

QString normaliseSlug(const QString &text)
{
    // Keeps just a-z and 0-9 after lowering the case: "Work-Item 2" becomes "workitem2". Other
    // letters are dropped, not transcribed, so "Über" becomes "ber", and a text without any of
    // these characters becomes empty.
    QString out;
    out.reserve(text.size());
    for (const QChar c : text.toLower()) {
        if ((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9'))
            out.append(c);
    }
    return out;
}

QString prettyTenant(const QString &slug)
{
    QStringList words;
    // "acme-north_eu" becomes "Acme North Eu". Skipping empty parts, as in "acme--north",
    // guarantees that piece[0] exists.
    for (QString piece : slug.split(QRegularExpression(u"[-_]"_qs), Qt::SkipEmptyParts)) {
        piece[0] = piece[0].toUpper();
        words.append(piece);
    }
    return words.join(u' ');
}

std::optional<MapArtifact> matchEntity(const QList<MapArtifact> &artifacts, const std::optional<QString> &slug,
                                       const std::optional<QString> &title)
{
    // An exact slug is looked for through the whole list first. With "pay-roll" before "payroll",
    // a search for "payroll" finds the second one, though the loose comparison below would stop at
    // the first.
    if (slug && !slug->isEmpty()) {
        for (const MapArtifact &artifact : artifacts) {
            if (artifact.slug == *slug)
                return artifact;
        }
    }
    const QString wantSlug = normaliseSlug(slug.value_or(QString()));
    const QString wantTitle = normaliseSlug(title.value_or(QString()));
    // Here either the slug or the title is enough, and the first artifact in list order wins.
    for (const MapArtifact &artifact : artifacts) {
        if (normaliseSlug(artifact.slug) == wantSlug || normaliseSlug(artifact.title) == wantTitle)
            return artifact;
    }
    return std::nullopt;
}

std::optional<SnapshotTile> matchSnapshotTile(const Json &snapshot, const MapArtifact &artifact)
{
    const QString slug = normaliseSlug(artifact.slug);
    const QString title = normaliseSlug(artifact.title);
    for (const Json &node : snapshotNodes(snapshot)) {
        if (!node.is_object() || textProperty(node, "kind") != u"artefact"_qs)
            continue;
        const QString id = afterLastDot(textProperty(node, "id").value_or(QString()));
        // Passed over only if both differ: a node whose id has changed is still found by its
        // label.
        if (normaliseSlug(id) != slug && normaliseSlug(textProperty(node, "label").value_or(QString())) != title)
            continue;
        SnapshotTile tile;
        const auto ui = node.find("ui");
        if (ui != node.end() && ui->is_object()) {
            const auto t = ui->find("tile");
            if (t != ui->end() && t->is_object()) {
                tile.icon = textProperty(*t, "icon");
                tile.accent = textProperty(*t, "accent");
            }
        }
        // A matching node without a tile gives a SnapshotTile with nothing set, which differs from
        // the nullopt for no matching node. The search ends here either way.
        return tile;
    }
    return std::nullopt;
}

Json synthSnapshotFromIndex(const Json &assetSnapshot, const QList<MapArtifact> &artifacts)
{
    // First pass: the tile objects of the snapshot by normalised slug. If two nodes share a slug,
    // the later tile replaces the earlier one.
    QHash<QString, Json> tiles;
    for (const Json &node : snapshotNodes(assetSnapshot)) {
        if (!node.is_object() || textProperty(node, "kind") != u"artefact"_qs)
            continue;
        const QString id = afterLastDot(textProperty(node, "id").value_or(QString()));
        const auto ui = node.find("ui");
        if (ui == node.end() || !ui->is_object())
            continue;
        const auto tile = ui->find("tile");
        if (tile != ui->end() && tile->is_object())
            tiles.insert(normaliseSlug(id), *tile);
    }
    Json nodes = Json::array();
    QSet<QString> seen;
    for (const MapArtifact &artifact : artifacts) {
        if (artifact.tenant.isEmpty())
            continue;
        const std::string tenantId = ("tenant:" + artifact.tenant).toStdString();
        // The tenant's node is added once, ahead of its first artifact, so that each parentId
        // names a node already in the list.
        if (!seen.contains(artifact.tenant)) {
            seen.insert(artifact.tenant);
            nodes.push_back(Json{{"id", tenantId}, {"kind", "tenant"}, {"label", prettyTenant(artifact.tenant).toStdString()}});
        }
        // Tenant "acme" and slug "billing" give the id "artefact:acme.billing", from which
        // afterLastDot() gets "billing" back.
        Json node{{"id", ("artefact:" + artifact.tenant + u'.' + artifact.slug).toStdString()},
                  {"kind", "artefact"},
                  {"label", artifact.title.toStdString()},
                  {"parentId", tenantId}};
        const auto tile = tiles.constFind(normaliseSlug(artifact.slug));
        // The tile is copied whole, with whatever fields it has. Without one the node gets no "ui"
        // key, which matchSnapshotTile() accepts.
        if (tile != tiles.constEnd())
            node["ui"] = Json{{"tile", *tile}};
        nodes.push_back(std::move(node));
    }
    return Json{{"scope", "all-tenants"}, {"data", Json{{"nodes", nodes}}}};
}

} // namespace halvo_ai_kavra_app::map
