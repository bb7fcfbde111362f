/*
 * Plays an artifact catalogue from lists held in memory, so a test can seed entries, send requests
 * and look at what was created. A GET is answered in handle(); a POST passes from there to
 * create() and, for goal paths, on to changeGoals(). Created sub-artifacts and goals go through
 * the same add functions a test seeds with, so a later GET shows them and their titles. An empty
 * optional means the request is not this service's to answer, while a refused one gets a reply
 * with an error status.
 */
#include "testing/fake_artifacts_service.h"

#include <algorithm>

namespace testing {

namespace {

// The ordered JSON type keeps members in the order they were inserted, so the body's text is the
// same on each run.
ScriptedReply artifactsReply(const nlohmann::ordered_json &body, int status = 200)
{
    return ScriptedReply::json(QByteArray::fromStdString(body.dump()), status);
}

} // namespace

// The title is stored a second time under the key "artifact/<tenant>/<slug>", which entity
// requests and enriched relationships look up. Adding the same tenant and slug again gives the
// index a second entry but replaces the title.
void FakeArtifactsService::addArtifact(const QString &tenant, const QString &slug, const QString &title)
{
    m_artifacts.push_back(Json{{"tenant", tenant.toStdString()}, {"slug", slug.toStdString()}, {"title", title.toStdString()}});
    m_titles.insert(u"artifact/"_qs + tenant + u'/' + slug, title);
}

// `entry` has to be a JSON object, as value() throws on anything else. A missing tenant or slug
// leaves an empty part in the title's key.
void FakeArtifactsService::addArtifactEntry(const Json &entry)
{
    m_artifacts.push_back(entry);
    m_titles.insert(u"artifact/"_qs + QString::fromStdString(entry.value("tenant", "")) + u'/'
                        + QString::fromStdString(entry.value("slug", "")),
                    QString::fromStdString(entry.value("title", "")));
}

void FakeArtifactsService::addGoal(const Json &goal)
{
    m_goals.push_back(goal);
    const QString key = u"goal/"_qs + QString::fromStdString(goal.value("tenant", "")) + u'/'
                        + QString::fromStdString(goal.value("slug", ""));
    m_titles.insert(key, QString::fromStdString(goal.value("title", "")));
}

void FakeArtifactsService::addWorkstream(const Json &workstream)
{
    m_workstreams.push_back(workstream);
}

// Neither end has to be known; an end without a stored title gets an empty one when a request asks
// for titles.
void FakeArtifactsService::addRelationship(const QString &source, const QString &target, const QString &type)
{
    m_relationships.append(Json{{"source", source.toStdString()}, {"target", target.toStdString()}, {"type", type.toStdString()}});
}

std::optional<ScriptedReply> FakeArtifactsService::handle(const RecordedRequest &request)
{
    const bool ours = request.path.startsWith(u"/api/talvik/artifacts/") || request.path == u"/api/talvik/workstreams/active";
    // Taken before the list of known paths is looked at, as that list holds the GET paths only;
    // create() sorts out the POST paths itself.
    if (ours && request.method == u"POST")
        return create(request);
    const QStringList known{u"/api/talvik/artifacts/index"_qs, u"/api/talvik/artifacts/relationships"_qs,
                            u"/api/talvik/artifacts/entity"_qs, u"/api/talvik/workstreams/active"_qs};
    if (!ours || request.method != u"GET" || !known.contains(request.path))
        return std::nullopt;
    // The coordinator's own workstreams answer unless the map's were seeded here.
    if (request.path.endsWith(u"/active") && m_workstreams.empty())
        return std::nullopt;
    // Checked after the path, so a request for some other service yields no answer here instead of
    // a 401.
    if (!m_apiKey.isEmpty() && request.header("Authorization") != "Bearer " + m_apiKey.toUtf8())
        return artifactsReply(Json{{"detail", "unauthorized"}}, 401);
    const QUrlQuery query = request.query();
    if (request.path.endsWith(u"/index"))
        return artifactsReply(Json{{"artifacts", m_artifacts}, {"goals", m_goals}});
    if (request.path.endsWith(u"/active")) {
        bool ok = false;
        // Without a readable number `ok` stays false and the whole list is sent. With limit=2 and
        // three workstreams the loop stops before the third; limit=0 gives an empty list.
        const int limit = query.queryItemValue(u"limit"_qs).toInt(&ok);
        Json list = Json::array();
        for (const Json &entry : m_workstreams) {
            if (ok && int(list.size()) >= limit)
                break;
            list.push_back(entry);
        }
        return artifactsReply(Json{{"workstreams", list}});
    }
    if (request.path.endsWith(u"/relationships")) {
        // Keys contain slashes, which may arrive percent-encoded; fully decoded they compare equal
        // to the plain stored keys.
        const QString source = query.queryItemValue(u"source"_qs, QUrl::FullyDecoded);
        const QString target = query.queryItemValue(u"target"_qs, QUrl::FullyDecoded);
        const bool enrich = query.queryItemValue(u"enrich"_qs) == u"true";
        Json list = Json::array();
        // Copied on purpose: the titles added below go into the reply only, not into the stored
        // relationship.
        for (Json rel : m_relationships) {
            const QString s = QString::fromStdString(rel["source"].get<std::string>());
            const QString t = QString::fromStdString(rel["target"].get<std::string>());
            // An end the query leaves out matches everything. When both are given, both have to
            // match.
            if ((!source.isEmpty() && s != source) || (!target.isEmpty() && t != target))
                continue;
            if (enrich) {
                rel["source_title"] = m_titles.value(s).toStdString();
                rel["target_title"] = m_titles.value(t).toStdString();
            }
            list.push_back(rel);
        }
        return artifactsReply(Json{{"relationships", list}});
    }
    const QString key = query.queryItemValue(u"key"_qs, QUrl::FullyDecoded);
    // A document set for the key goes before the one built from its title below.
    const auto entity = m_entities.constFind(key);
    if (entity != m_entities.constEnd())
        return artifactsReply(Json{{"key", key.toStdString()}, {"data", *entity}});
    if (m_titles.contains(key))
        return artifactsReply(Json{{"key", key.toStdString()},
                                   {"data", Json{{"one_liner", m_titles.value(key).toStdString()}}}});
    return artifactsReply(Json{{"detail", "no such entity"}}, 404);
}

std::optional<ScriptedReply> FakeArtifactsService::create(const RecordedRequest &request)
{
    if (!m_apiKey.isEmpty() && request.header("Authorization") != "Bearer " + m_apiKey.toUtf8())
        return artifactsReply(Json{{"detail", "unauthorized"}}, 401);
    // With exceptions turned off, malformed text gives a discarded value, which is no object and
    // so ends in the 422 below.
    const Json body = Json::parse(request.body.toStdString(), nullptr, false);
    if (!body.is_object())
        return artifactsReply(Json{{"detail", "object required"}}, 422);
    // A missing member and one that is no string both read as empty, so the checks for required
    // fields cover both. contains() has to come first, as operator[] on a const object must not be
    // given an absent key.
    const auto text = [&body](const char *key) {
        return body.contains(key) && body[key].is_string() ? body[key].get<std::string>() : std::string();
    };
    if (request.path == u"/api/talvik/artifacts/sub-artifact") {
        if (text("tenant").empty() || text("slug").empty() || text("title").empty() || text("parent").empty())
            return artifactsReply(Json{{"detail", "tenant, parent, slug and title required"}}, 422);
        // The slug alone is compared here, across all tenants, whereas goals are compared by
        // tenant and slug together.
        for (const Json &entry : m_artifacts) {
            if (entry.value("slug", "") == text("slug"))
                return artifactsReply(Json{{"detail", "slug exists"}}, 409);
        }
        // Recorded only once the checks have passed, so refused requests don't show up in
        // created().
        m_created.append(body);
        Json entry{{"tenant", text("tenant")}, {"slug", text("slug")}, {"title", text("title")},
                   {"state", "active"}, {"parent_of", text("parent")}};
        if (!text("description").empty())
            entry["description"] = text("description");
        addArtifactEntry(entry);
        return artifactsReply(Json{{"ok", true}, {"slug", text("slug")}}, 201);
    }
    if (request.path == u"/api/talvik/artifacts/requirement") {
        if (text("artifact").empty() || text("statement").empty())
            return artifactsReply(Json{{"detail", "artifact and statement required"}}, 422);
        std::string tenant;
        // The request names no tenant, so it is taken from the index; if several entries share the
        // slug, the last one decides.
        for (const Json &entry : m_artifacts) {
            if (entry.value("slug", "") == text("artifact"))
                tenant = entry.value("tenant", "");
        }
        if (tenant.empty())
            return artifactsReply(Json{{"detail", "no such artifact"}}, 404);
        m_created.append(body);
        const QString folder = QString::fromStdString(tenant) + u"/artifacts/"_qs
                               + QString::fromStdString(text("artifact")) + u"/requirements"_qs;
        // One above the highest number in use, so gaps are not filled: with R1.yaml and R7.yaml
        // the next is 8. The 6 is the length of "R" plus ".yaml"; "R12.yaml" has 8 characters,
        // which leaves the two of "12". A name without a number counts as 0. With no project files
        // set the id is R1 each time.
        int next = 1;
        if (m_files) {
            for (const QString &name : m_files->fileNames(folder)) {
                if (name.startsWith(u'R') && name.endsWith(u".yaml"))
                    next = std::max(next, name.mid(1, name.size() - 6).toInt() + 1);
            }
        }
        const std::string id = "R" + std::to_string(next);
        // Dumping the statement as a JSON string quotes and escapes it, so a colon or line break
        // in it cannot break up the YAML. The priority is written as it comes.
        std::string yaml = "id: " + id + "\nstatement: " + Json(text("statement")).dump() + "\npriority: "
                           + (text("priority").empty() ? std::string("P2") : text("priority")) + "\nstatus: open\n";
        if (!text("rationale").empty())
            yaml += "rationale: " + Json(text("rationale")).dump() + "\n";
        // Without project files the request still succeeds and is recorded, but nothing is
        // written.
        if (m_files)
            m_files->addFile(folder + u'/' + QString::fromStdString(id) + u".yaml"_qs, QByteArray::fromStdString(yaml));
        return artifactsReply(Json{{"id", id}}, 201);
    }
    return changeGoals(request.path, body);
}

// Relies on create() having checked the key and that the body is an object. A path that is neither
// of the two goal paths gives an empty optional.
std::optional<ScriptedReply> FakeArtifactsService::changeGoals(const QString &path, const Json &body)
{
    const auto text = [&body](const char *key) {
        return body.contains(key) && body[key].is_string() ? body[key].get<std::string>() : std::string();
    };
    if (path == u"/api/talvik/artifacts/goal") {
        if (text("tenant").empty() || text("slug").empty() || text("title").empty() || text("priority").empty())
            return artifactsReply(Json{{"detail", "tenant, slug, title and priority required"}}, 422);
        for (const Json &goal : m_goals) {
            if (goal.value("tenant", "") == text("tenant") && goal.value("slug", "") == text("slug"))
                return artifactsReply(Json{{"detail", "goal exists"}}, 409);
        }
        m_created.append(body);
        // Starts with an empty list of artifacts, which goal-link requests then fill. The
        // request's "parent" is stored as "parent_goal", and optional fields left empty are
        // omitted altogether.
        Json goal{{"tenant", text("tenant")}, {"slug", text("slug")}, {"title", text("title")},
                  {"status", "proposed"}, {"priority", text("priority")}, {"pursued_by_artifacts", Json::array()}};
        if (!text("parent").empty())
            goal["parent_goal"] = text("parent");
        for (const char *key : {"target_date", "success_criteria", "why", "description"}) {
            if (!text(key).empty())
                goal[key] = text(key);
        }
        addGoal(goal);
        return artifactsReply(Json{{"ok", true}, {"slug", text("slug")}}, 201);
    }
    if (path == u"/api/talvik/artifacts/goal-link") {
        if (text("goal_slug").empty() || text("artifact_slug").empty())
            return artifactsReply(Json{{"detail", "goal_slug and artifact_slug required"}}, 422);
        // Iterates by reference so that the link lands in the stored goal. The first goal with the
        // slug is taken, whatever its tenant.
        for (Json &goal : m_goals) {
            if (goal.value("slug", "") != text("goal_slug"))
                continue;
            m_created.append(body);
            // A seeded goal may lack the list or hold something else there, and push_back() throws
            // on a value that is neither an array nor null.
            if (!goal.contains("pursued_by_artifacts") || !goal["pursued_by_artifacts"].is_array())
                goal["pursued_by_artifacts"] = Json::array();
            goal["pursued_by_artifacts"].push_back(text("artifact_slug"));
            return artifactsReply(Json{{"ok", true}});
        }
        return artifactsReply(Json{{"detail", "no such goal"}}, 404);
    }
    return std::nullopt;
}

} // namespace testing
