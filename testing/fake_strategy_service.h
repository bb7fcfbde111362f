#pragma once

#include "testing/fake_http_service.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <nlohmann/json.hpp>

#include <optional>

namespace testing {

// The strategy records of the coordinator as the studio reads them, one
// stateful store: per tenant the layer directories of the project files
// with one YAML file per entity, the entity records, typed relationships
// (served from both ends), roll-ups whose text depends on the depth,
// feedback units with their aggregations and the tenant sweep, the
// operator activity per slug, the artifact dashboard, the form schemas
// "<type>-edit", and the entity write, which adds the entity's file.
// Serves under /api/talvik/:
//
//   GET  files[/<path>]                  a directory listing ([{"name","type","size","modified"}]),
//                                        a file's text, 404 for neither
//   GET  artifacts/entity?key=           {"key", "data"}; nothing for an unknown key
//   GET  artifacts/relationships         {"relationships"} with titles; nothing when none match
//   GET  artifacts/rollup?key|tenant&depth[&type]   markdown
//   GET  artifacts/feedback?key=         {"records", "aggregations": {"authors", "statuses"}}
//   GET  artifacts/feedback-sweep?tenant=[&author][&status]
//                                        {"records", "aggregations", "count", "per_entity"}
//   GET  artifacts/dashboard             {"artifacts": [...]}
//   POST artifacts/entity-write          {"entity_type","tenant","slug","body","overwrite"};
//                                        409 when the entity exists
//   GET  operator-activity/artifact/<slug>  {"records"}
//   GET  forms/<slug>/schema             the schema; nothing when none is set
//
// "Nothing" lets the other stores of the same server answer. Only requests
// with the bearer key are served when one is set.
class FakeStrategyService
{
public:
    using Json = nlohmann::ordered_json;

    std::optional<ScriptedReply> handle(const RecordedRequest &request);
    void requireApiKey(const QString &key) { m_apiKey = key; }

    // The entity's file in its layer directory (written as YAML from
    // `data`) and its record. Known types only.
    void addEntity(const QString &type, const QString &tenant, const QString &slug, const Json &data);
    // Any file of the project files, as text.
    void putFile(const QString &path, const QString &text);
    QString file(const QString &path) const { return m_files.value(path); }
    bool hasFile(const QString &path) const { return m_files.contains(path); }
    // Keys are "<type>/<tenant>/<slug>".
    void addRelationship(const QString &source, const QString &target, const QString &type);
    // A unit with at least "author" and "status"; "entity_key" names its entity.
    void addFeedback(const Json &unit);
    void addOperatorActivity(const QString &slug, const Json &record);
    void addDashboardArtifact(const Json &artifact);
    void setFormSchema(const QString &slug, const Json &schema);
    // Answers of the roll-up with this scope ("<key>", "<tenant>" or
    // "<tenant>/<type>") are empty.
    void setEmptyRollup(const QString &scope) { m_emptyRollups.insert(scope, true); }

    // The YAML text the store writes for a record: one "key: <JSON>" line per
    // entry (JSON is YAML).
    static QString yamlOf(const Json &data);
    // "<dir>/<slug>/<file>" of a type, relative to the tenant; empty for an
    // unknown type.
    static QString entityFilePath(const QString &type, const QString &slug);

private:
    std::optional<ScriptedReply> serveFiles(const QString &path) const;
    ScriptedReply serveRollup(const RecordedRequest &request) const;
    ScriptedReply serveWrite(const RecordedRequest &request);
    QString titleOf(const QString &key) const;

    QString m_apiKey;
    QMap<QString, QString> m_files;
    QHash<QString, Json> m_entities;
    QList<Json> m_relationships;
    QList<Json> m_feedback;
    QHash<QString, QList<Json>> m_activity;
    Json m_dashboard = Json::array();
    QHash<QString, Json> m_schemas;
    QHash<QString, bool> m_emptyRollups;
};

} // namespace testing
