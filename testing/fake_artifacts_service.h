#pragma once

#include "testing/fake_http_service.h"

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
// Only requests with the bearer key are served when one is set.
class FakeArtifactsService
{
public:
    using Json = nlohmann::ordered_json;

    std::optional<ScriptedReply> handle(const RecordedRequest &request);
    void requireApiKey(const QString &key) { m_apiKey = key; }

    void addArtifact(const QString &tenant, const QString &slug, const QString &title);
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
    QString m_apiKey;
    Json m_artifacts = Json::array();
    Json m_goals = Json::array();
    Json m_workstreams = Json::array();
    QList<Json> m_relationships;
    QHash<QString, QString> m_titles;
    QHash<QString, Json> m_entities;
};

} // namespace testing
