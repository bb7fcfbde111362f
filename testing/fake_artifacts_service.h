#pragma once

#include "testing/fake_http_service.h"
#include "testing/fake_project_files_service.h"

#include <QHash>
#include <QList>
#include <QString>
#include <nlohmann/json.hpp>

#include <optional>

namespace testing {

// The fleet's artifact catalogue on the coordinator, as the navigation map
// reads it. Serves:
//
//   GET /api/talvik/artifacts/index          {"artifacts": [...], "goals": [...]}
//   GET /api/talvik/workstreams/active       {"workstreams": [...]}, the first `limit`
//   GET /api/talvik/artifacts/relationships  {"relationships": [...]} whose "source"
//                                            (query "source") or "target" (query
//                                            "target") is the key, with titles
//   GET /api/talvik/artifacts/entity         {"key": ..., "data": {...}}, 404 unknown
//
//   POST /api/talvik/artifacts/sub-artifact   adds {"tenant", "parent", "slug", "title",
//                                            "description"?} to the index ("parent_of")
//   POST /api/talvik/artifacts/requirement    writes the artifact's next "R<n>.yaml" into
//                                            the project files; answers {"id"}
//   POST /api/talvik/artifacts/goal           adds {"tenant", "slug", "title", "priority",
//                                            "parent"?, ...} to the goals ("parent" is a
//                                            slug of the same tenant); 409 for a known key
//   POST /api/talvik/artifacts/goal-link      appends "artifact_slug" to the
//                                            "pursued_by_artifacts" of the goal "goal_slug"
//
// Only requests with the bearer key are served when one is set.
class FakeArtifactsService
{
public:
    using Json = nlohmann::ordered_json;

    std::optional<ScriptedReply> handle(const RecordedRequest &request);
    void requireApiKey(const QString &key) { m_apiKey = key; }

    void addArtifact(const QString &tenant, const QString &slug, const QString &title);
    // An index entry as it stands ("tenant", "slug", "title", "parent_of", ...).
    void addArtifactEntry(const Json &entry);
    const Json &artifacts() const { return m_artifacts; }
    const Json &goals() const { return m_goals; }
    // Where added requirements are written.
    void setProjectFiles(FakeProjectFilesService *files) { m_files = files; }
    // The bodies of the sub-artifact, requirement, goal and goal-link requests,
    // in order.
    const QList<Json> &created() const { return m_created; }
    // An object with "tenant", "slug", "title", "priority", "pursued_by_artifacts".
    void addGoal(const Json &goal);
    // An object with "artifact_slug", "tenant", "title", "open_count", ...
    void addWorkstream(const Json &workstream);
    // Keys are "<type>/<tenant>/<slug>"; titles of known entities are added.
    void addRelationship(const QString &source, const QString &target, const QString &type);
    void setTitle(const QString &key, const QString &title) { m_titles.insert(key, title); }
    // The entity document ("data") served for a key.
    void setEntity(const QString &key, const Json &data) { m_entities.insert(key, data); }

private:
    std::optional<ScriptedReply> create(const RecordedRequest &request);
    std::optional<ScriptedReply> changeGoals(const QString &path, const Json &body);

    QString m_apiKey;
    Json m_artifacts = Json::array();
    Json m_goals = Json::array();
    Json m_workstreams = Json::array();
    QList<Json> m_relationships;
    QHash<QString, QString> m_titles;
    QHash<QString, Json> m_entities;
    FakeProjectFilesService *m_files = nullptr;
    QList<Json> m_created;
};

} // namespace testing
