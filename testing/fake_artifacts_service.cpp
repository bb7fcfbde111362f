#include "testing/fake_artifacts_service.h"

namespace testing {

namespace {

ScriptedReply artifactsReply(const nlohmann::ordered_json &body, int status = 200)
{
    return ScriptedReply::json(QByteArray::fromStdString(body.dump()), status);
}

} // namespace

void FakeArtifactsService::addArtifact(const QString &tenant, const QString &slug, const QString &title)
{
    m_artifacts.push_back(Json{{"tenant", tenant.toStdString()}, {"slug", slug.toStdString()}, {"title", title.toStdString()}});
    m_titles.insert(u"artifact/"_qs + tenant + u'/' + slug, title);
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

void FakeArtifactsService::addRelationship(const QString &source, const QString &target, const QString &type)
{
    m_relationships.append(Json{{"source", source.toStdString()}, {"target", target.toStdString()}, {"type", type.toStdString()}});
}

std::optional<ScriptedReply> FakeArtifactsService::handle(const RecordedRequest &request)
{
    const bool ours = request.path.startsWith(u"/api/talvik/artifacts/") || request.path == u"/api/talvik/workstreams/active";
    const QStringList known{u"/api/talvik/artifacts/index"_qs, u"/api/talvik/artifacts/relationships"_qs,
                            u"/api/talvik/artifacts/entity"_qs, u"/api/talvik/workstreams/active"_qs};
    if (!ours || request.method != u"GET" || !known.contains(request.path))
        return std::nullopt;
    // The coordinator's own workstreams answer unless the map's were seeded here.
    if (request.path.endsWith(u"/active") && m_workstreams.empty())
        return std::nullopt;
    if (!m_apiKey.isEmpty() && request.header("Authorization") != "Bearer " + m_apiKey.toUtf8())
        return artifactsReply(Json{{"detail", "unauthorized"}}, 401);
    const QUrlQuery query = request.query();
    if (request.path.endsWith(u"/index"))
        return artifactsReply(Json{{"artifacts", m_artifacts}, {"goals", m_goals}});
    if (request.path.endsWith(u"/active")) {
        bool ok = false;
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
        const QString source = query.queryItemValue(u"source"_qs, QUrl::FullyDecoded);
        const QString target = query.queryItemValue(u"target"_qs, QUrl::FullyDecoded);
        const bool enrich = query.queryItemValue(u"enrich"_qs) == u"true";
        Json list = Json::array();
        for (Json rel : m_relationships) {
            const QString s = QString::fromStdString(rel["source"].get<std::string>());
            const QString t = QString::fromStdString(rel["target"].get<std::string>());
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
    const auto entity = m_entities.constFind(key);
    if (entity != m_entities.constEnd())
        return artifactsReply(Json{{"key", key.toStdString()}, {"data", *entity}});
    if (m_titles.contains(key))
        return artifactsReply(Json{{"key", key.toStdString()},
                                   {"data", Json{{"one_liner", m_titles.value(key).toStdString()}}}});
    return artifactsReply(Json{{"detail", "no such entity"}}, 404);
}

} // namespace testing
