/*
 * Keeps strategy records in memory and answers reads and writes on them. Requests enter through
 * one dispatcher, which matches the route, checks the bearer key and then answers in place or
 * through a helper for files, roll-ups or writes; nullopt means the request is left to someone
 * else. An entity lives twice, as a record under "type/tenant/slug" and as a YAML file under the
 * tenant's directory, and adding one through the setter or the write route updates both. Titles in
 * relationships, sweeps and roll-ups are looked up in the records when the answer is built, so a
 * later change of an entity shows there at once.
 */
#include "testing/fake_strategy_service.h"

#include <QSet>
#include <QStringList>
#include <QUrlQuery>

namespace testing {

namespace {

using Json = FakeStrategyService::Json;

ScriptedReply strategyReply(const Json &body, int status = 200)
{
    return ScriptedReply::json(QByteArray::fromStdString(body.dump()), status);
}

std::string strategyText(const QString &text)
{
    return text.toStdString();
}

// Maps an entity type to its directory and file name. The file name may hold the placeholder
// "<slug>", which entityFilePath fills in.
struct StrategyLayer
{
    const char *type;
    const char *dir;
    const char *file;
};

const StrategyLayer kStrategyLayers[] = {
    {"strategic-theme", "strategic-themes", "theme.yaml"},
    {"goal", "goals", "goal.yaml"},
    {"capability", "capabilities", "capability.yaml"},
    {"initiative", "initiatives", "initiative.yaml"},
    {"artifact", "artifacts", "manifest.yaml"},
    {"feature", "features", "feature.yaml"},
    {"requirement", "requirements", "requirement.yaml"},
    {"concept", "concepts", "concept.yaml"},
    {"plan", "plans", "plan.yaml"},
    {"work-item", "work-items", "work-item.yaml"},
    {"iteration", "iterations", "iteration.yaml"},
    {"output", "knowledge-base/outputs", "<slug>.yaml"},
    {"business-problem", "knowledge-base/domain/business-problems", "<slug>.yaml"},
};

// Decodes percent escapes fully, so a key sent as "goal%2Facme%2Fgrow" compares equal to the
// stored "goal/acme/grow".
QString strategyQueryValue(const QUrlQuery &query, const QString &name)
{
    return query.queryItemValue(name, QUrl::FullyDecoded);
}

} // namespace

// For "goal" and "grow" this gives "goals/grow/goal.yaml"; for "output" and "q1" the placeholder
// is filled too, giving "knowledge-base/outputs/q1/q1.yaml". Callers take the empty result as the
// sign of an unknown type.
QString FakeStrategyService::entityFilePath(const QString &type, const QString &slug)
{
    for (const StrategyLayer &layer : kStrategyLayers) {
        if (type == QLatin1String(layer.type)) {
            QString file = QString::fromLatin1(layer.file);
            file.replace(u"<slug>"_qs, slug);
            return QString::fromLatin1(layer.dir) + u'/' + slug + u'/' + file;
        }
    }
    return {};
}

QString FakeStrategyService::yamlOf(const Json &data)
{
    QString text;
    // Dumping the key as JSON quotes and escapes it, and a dump without indent stays on one line
    // even for nested values or text with line breaks: a title "Grow" becomes "title": "Grow" with
    // both parts quoted. Entries keep their insertion order, as the JSON type is the ordered one.
    for (auto it = data.begin(); it != data.end(); ++it)
        text += QString::fromStdString(Json(it.key()).dump() + ": " + it.value().dump()) + u'\n';
    return text;
}

void FakeStrategyService::addEntity(const QString &type, const QString &tenant, const QString &slug, const Json &data)
{
    const QString path = entityFilePath(type, slug);
    // An unknown type is dropped silently, before either the file or the record is stored, so the
    // two stay in step.
    if (path.isEmpty())
        return;
    putFile(tenant + u'/' + path, yamlOf(data));
    // Inserting under an existing key replaces the record, as putFile does with the file.
    m_entities.insert(type + u'/' + tenant + u'/' + slug, data);
}

void FakeStrategyService::putFile(const QString &path, const QString &text)
{
    m_files.insert(path, text);
}

void FakeStrategyService::addRelationship(const QString &source, const QString &target, const QString &type)
{
    m_relationships.append(Json{{"source", strategyText(source)}, {"target", strategyText(target)}, {"type", strategyText(type)}});
}

void FakeStrategyService::addFeedback(const Json &unit)
{
    m_feedback.append(unit);
}

void FakeStrategyService::addOperatorActivity(const QString &slug, const Json &record)
{
    m_activity[slug].append(record);
}

void FakeStrategyService::addDashboardArtifact(const Json &artifact)
{
    m_dashboard.push_back(artifact);
}

void FakeStrategyService::setFormSchema(const QString &slug, const Json &schema)
{
    m_schemas.insert(slug, schema);
}

// Falls back to the slug when the entity is unknown or has no title in text form: "goal/acme/grow"
// then gives "grow". Relationships and feedback may therefore name entities that were never added.
QString FakeStrategyService::titleOf(const QString &key) const
{
    const auto it = m_entities.constFind(key);
    if (it != m_entities.constEnd() && it->contains("title") && (*it)["title"].is_string())
        return QString::fromStdString((*it)["title"].get<std::string>());
    return key.section(u'/', 2);
}

std::optional<ScriptedReply> FakeStrategyService::handle(const RecordedRequest &request)
{
    const QString prefix = u"/api/talvik/"_qs;
    if (!request.path.startsWith(prefix))
        return std::nullopt;
    const QString route = request.path.mid(prefix.size());
    const bool get = request.method == u"GET";
    const QUrlQuery query = request.query();
    // With no key set, requests pass without a header; otherwise the header must match "Bearer "
    // plus the key exactly.
    const auto authorised = [&] {
        return m_apiKey.isEmpty() || request.header("Authorization") == "Bearer " + m_apiKey.toUtf8();
    };
    const auto unauthorised = [] { return strategyReply(Json{{"detail", "unauthorized"}}, 401); };

    // The key is checked before the lookup here, so a files request with a wrong key gets 401 even
    // for a path this store does not hold.
    if (get && (route == u"files" || route.startsWith(u"files/"))) {
        if (!authorised())
            return unauthorised();
        // Six characters cover "files/"; for the bare "files" the position lies past the end,
        // which yields an empty path and so the top listing.
        return serveFiles(route.mid(6));
    }
    if (get && route == u"artifacts/entity") {
        const QString key = strategyQueryValue(query, u"key"_qs);
        // An unknown key is passed on before the bearer check, so that another store can still
        // answer for it.
        if (!m_entities.contains(key))
            return std::nullopt;
        if (!authorised())
            return unauthorised();
        return strategyReply(Json{{"key", strategyText(key)}, {"data", m_entities.value(key)}});
    }
    if (get && route == u"artifacts/relationships") {
        const QString source = strategyQueryValue(query, u"source"_qs);
        const QString target = strategyQueryValue(query, u"target"_qs);
        const bool enrich = query.queryItemValue(u"enrich"_qs) == u"true";
        Json list = Json::array();
        // Iterates over copies, because enriching adds title fields that belong in the answer and
        // not in the stored relationship.
        for (Json relationship : m_relationships) {
            const QString s = QString::fromStdString(relationship["source"].get<std::string>());
            const QString t = QString::fromStdString(relationship["target"].get<std::string>());
            // An empty filter matches everything, and with both given a relationship has to
            // satisfy both.
            if ((!source.isEmpty() && s != source) || (!target.isEmpty() && t != target))
                continue;
            if (enrich) {
                relationship["source_title"] = strategyText(titleOf(s));
                relationship["target_title"] = strategyText(titleOf(t));
            }
            list.push_back(relationship);
        }
        // An entity only this store knows has no relationships elsewhere.
        const QString asked = source.isEmpty() ? target : source;
        // With no match, a known entity still gets an empty list, while an unknown one is passed
        // on. When both filters are given, the source decides.
        if (list.empty() && !m_entities.contains(asked))
            return std::nullopt;
        if (!authorised())
            return unauthorised();
        return strategyReply(Json{{"relationships", list}});
    }
    const QStringList ours{u"artifacts/rollup"_qs, u"artifacts/feedback"_qs, u"artifacts/feedback-sweep"_qs,
                           u"artifacts/dashboard"_qs, u"artifacts/entity-write"_qs};
    const bool activity = get && route.startsWith(u"operator-activity/artifact/");
    const bool form = get && route.startsWith(u"forms/") && route.endsWith(u"/schema");
    // Routes not recognised by now are passed on before the key check, so a wrong key does not
    // block what other stores serve.
    if (!ours.contains(route) && !activity && !form)
        return std::nullopt;
    if (form) {
        const QString slug = route.section(u'/', 1, 1);
        if (!m_schemas.contains(slug))
            return std::nullopt;
        return strategyReply(m_schemas.value(slug));
    }
    if (!authorised())
        return unauthorised();
    if (activity) {
        Json records = Json::array();
        // Takes the rest of the route after the second slash as the slug; an unknown slug yields
        // an empty list, not a 404.
        for (const Json &record : m_activity.value(route.section(u'/', 2)))
            records.push_back(record);
        return strategyReply(Json{{"records", records}});
    }
    if (route == u"artifacts/entity-write") {
        if (request.method != u"POST")
            return std::nullopt;
        return serveWrite(request);
    }
    if (!get)
        return std::nullopt;
    if (route == u"artifacts/rollup")
        return serveRollup(request);
    if (route == u"artifacts/dashboard")
        return strategyReply(Json{{"artifacts", m_dashboard}});
    // Collects the distinct authors and statuses in the order they first appear. A record without
    // a status counts as "open", the same default the sweep's status filter uses.
    const auto aggregate = [](const QList<Json> &records) {
        QStringList authors;
        QStringList statuses;
        for (const Json &record : records) {
            const QString author = QString::fromStdString(record.value("author", ""));
            const QString status = QString::fromStdString(record.value("status", "open"));
            if (!authors.contains(author))
                authors << author;
            if (!statuses.contains(status))
                statuses << status;
        }
        Json a = Json::array();
        Json s = Json::array();
        for (const QString &author : authors)
            a.push_back(strategyText(author));
        for (const QString &status : statuses)
            s.push_back(strategyText(status));
        return Json{{"authors", a}, {"statuses", s}};
    };
    if (route == u"artifacts/feedback") {
        const std::string key = strategyText(strategyQueryValue(query, u"key"_qs));
        QList<Json> records;
        // Only an exact key matches, and a key without feedback gets empty records and
        // aggregations instead of being passed on.
        for (const Json &unit : m_feedback) {
            if (unit.value("entity_key", "") == key)
                records.append(unit);
        }
        Json list = Json::array();
        for (const Json &record : records)
            list.push_back(record);
        return strategyReply(Json{{"records", list}, {"aggregations", aggregate(records)}});
    }
    // The sweep: the tenant's units, narrowed by author and status.
    const std::string tenant = strategyText(strategyQueryValue(query, u"tenant"_qs));
    const QString author = strategyQueryValue(query, u"author"_qs);
    const QString status = strategyQueryValue(query, u"status"_qs);
    QList<Json> all;
    QList<Json> matching;
    for (const Json &unit : m_feedback) {
        const QString key = QString::fromStdString(unit.value("entity_key", ""));
        // The tenant is the middle part of the entity key: "goal/acme/grow" belongs to "acme".
        if (strategyText(key.section(u'/', 1, 1)) != tenant)
            continue;
        // The title goes into a copy, so the stored unit stays as it was added.
        Json record = unit;
        record["entity_title"] = strategyText(titleOf(key));
        all.append(record);
        if (!author.isEmpty() && QString::fromStdString(unit.value("author", "")) != author)
            continue;
        if (!status.isEmpty() && QString::fromStdString(unit.value("status", "open")) != status)
            continue;
        matching.append(record);
    }
    Json list = Json::array();
    // Lists an entity once in per_entity however many of its units match: three units on two
    // entities give a count of 3 and two entries.
    QSet<std::string> entities;
    Json perEntity = Json::array();
    for (const Json &record : matching) {
        list.push_back(record);
        const std::string key = record.value("entity_key", "");
        if (!entities.contains(key)) {
            entities.insert(key);
            perEntity.push_back(Json{{"entity_key", key}});
        }
    }
    return strategyReply(Json{{"records", list},
                              {"aggregations", aggregate(matching)},
                              {"count", list.size()},
                              {"per_entity", perEntity}});
}

// An exact file wins; otherwise the path is read as a directory and its listing is derived from
// the file keys. Directories have no record of their own, so one exists just as long as some file
// lies below it.
std::optional<ScriptedReply> FakeStrategyService::serveFiles(const QString &path) const
{
    QString trimmed = path;
    while (trimmed.endsWith(u'/'))
        trimmed.chop(1);
    if (m_files.contains(trimmed))
        return ScriptedReply::text(m_files.value(trimmed).toUtf8());
    const QString prefix = trimmed.isEmpty() ? QString() : trimmed + u'/';
    Json listing = Json::array();
    QSet<QString> seen;
    for (auto it = m_files.constBegin(); it != m_files.constEnd(); ++it) {
        if (!it.key().startsWith(prefix))
            continue;
        const QString rest = it.key().mid(prefix.size());
        const QString name = rest.section(u'/', 0, 0);
        // Several files below one directory share their first path part, so
        // "acme/goals/x/goal.yaml" and "acme/plans/y/plan.yaml" yield a single "acme" at the top.
        if (seen.contains(name))
            continue;
        seen.insert(name);
        const bool dir = rest.contains(u'/');
        // A file's size is counted in UTF-8 bytes, matching the body that serving the file sends;
        // directories report 0.
        listing.push_back(Json{{"name", strategyText(name)},
                               {"type", dir ? "dir" : "file"},
                               {"size", dir ? 0 : it.value().toUtf8().size()},
                               {"modified", "2026-05-25T10:00:00Z"}});
    }
    // Not one of the strategy store's files: another store of the
    // coordinator may hold it (else the coordinator answers 404).
    if (listing.empty())
        return std::nullopt;
    return strategyReply(listing);
}

ScriptedReply FakeStrategyService::serveRollup(const RecordedRequest &request) const
{
    const QUrlQuery query = request.query();
    const QString key = strategyQueryValue(query, u"key"_qs);
    const QString tenant = strategyQueryValue(query, u"tenant"_qs);
    const QString type = strategyQueryValue(query, u"type"_qs);
    bool ok = false;
    const int depth = query.queryItemValue(u"depth"_qs).toInt(&ok);
    // A missing depth fails the conversion and is refused like zero or a negative number.
    if (!ok || depth < 1)
        return strategyReply(Json{{"detail", "depth must be a positive integer"}}, 400);
    // A key takes precedence over tenant and type. Tenant "acme" with type "goal" gives the scope
    // "acme/goal", the form in which setEmptyRollup expects it.
    const QString scope = !key.isEmpty() ? key : (type.isEmpty() ? tenant : tenant + u'/' + type);
    if (scope.isEmpty())
        return strategyReply(Json{{"detail", "key or tenant required"}}, 400);
    // The answer is whitespace rather than zero bytes, still with the default status, so a client
    // has to trim it to see that it is empty.
    if (m_emptyRollups.value(scope))
        return ScriptedReply::text("  \n\n");
    // One heading per level down to the depth, so the depth shows.
    QString text = u"# Rollup "_qs + scope + u"\n\nTiefe "_qs + QString::number(depth) + u", erzeugt vom Coordinator.\n"_qs;
    QStringList entities;
    for (auto it = m_entities.constBegin(); it != m_entities.constEnd(); ++it) {
        const QString entityKey = it.key();
        // With a key, just that entity is in scope; otherwise the tenant part has to match, and
        // the type part too if a type was asked for.
        const bool inScope = !key.isEmpty() ? entityKey == key
                                            : (entityKey.section(u'/', 1, 1) == tenant
                                               && (type.isEmpty() || entityKey.section(u'/', 0, 0) == type));
        if (inScope)
            entities << entityKey;
    }
    // The records sit in a hash without a stable order; sorting by key makes the text the same
    // from one request to the next.
    entities.sort();
    for (const QString &entityKey : entities) {
        text += u"\n## "_qs + titleOf(entityKey) + u"\n\n`"_qs + entityKey + u"`\n"_qs;
        // Depth 3 adds a "###" heading for level 2 and a "####" heading for level 3 under each
        // entity, while depth 1 adds none. The number of signs is capped at 6, the deepest heading
        // Markdown has, so levels from 5 on share it.
        for (int level = 2; level <= depth; ++level)
            text += u"\n"_qs + QString(qMin(level + 1, 6), u'#') + u" Ebene "_qs + QString::number(level) + u"\n\n- Stand der Kinder auf Ebene "_qs
                    + QString::number(level) + u"\n"_qs;
    }
    return ScriptedReply::text(text.toUtf8());
}

// Checks run from the form of the body to its meaning: 400 for text that is not JSON, 422 for
// missing or mistyped fields or an unknown type, 409 for an existing entity without "overwrite".
// Nothing is stored until they have passed.
ScriptedReply FakeStrategyService::serveWrite(const RecordedRequest &request)
{
    Json body;
    try {
        body = Json::parse(request.body.toStdString());
    } catch (const Json::exception &) {
        return strategyReply(Json{{"detail", "body is not JSON"}}, 400);
    }
    // The object check has to come first, since value() throws on anything else; the type checks
    // make the string conversions below valid.
    if (!body.is_object() || !body.value("entity_type", Json()).is_string() || !body.value("tenant", Json()).is_string()
        || !body.value("slug", Json()).is_string() || !body.value("body", Json()).is_object())
        return strategyReply(Json{{"detail", "entity_type, tenant, slug and body are required"}}, 422);
    const QString type = QString::fromStdString(body["entity_type"].get<std::string>());
    const QString tenant = QString::fromStdString(body["tenant"].get<std::string>());
    const QString slug = QString::fromStdString(body["slug"].get<std::string>());
    const QString path = entityFilePath(type, slug);
    if (path.isEmpty())
        return strategyReply(Json{{"detail", "unknown entity type"}}, 422);
    const QString key = type + u'/' + tenant + u'/' + slug;
    if (m_entities.contains(key) && !body.value("overwrite", false))
        return strategyReply(Json{{"detail", "entity exists: " + strategyText(key)}}, 409);
    Json data = body["body"];
    // The slug from the request replaces any slug inside the body, so the record agrees with its
    // key and file path.
    data["slug"] = strategyText(slug);
    addEntity(type, tenant, slug, data);
    return strategyReply(Json{{"ok", true}, {"key", strategyText(key)}, {"path", strategyText(tenant + u'/' + path)}});
}

} // namespace testing
