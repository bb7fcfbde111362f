#include "halvo_ai_kavra_app/map/state/nav_map_state.h"

#include "halvo_log/models/caught_error.h"
#include "halvo_log/services/detached_task.h"
#include "halvo_log/services/error_reporter.h"
#include "kavra_admin/services/kavra_api_client.h"

#include <QFile>
#include <QPointer>

#include <qcoro/qcorotask.h>

namespace halvo_ai_kavra_app::map {

const QList<ViewOption> &viewOptions()
{
    static const QList<ViewOption> options{
        {u"tenants-as-continents"_qs, u"Tenant-First"_qs, true}, {u"domain-split"_qs, u"Domain-Split"_qs, true},
        {u"artifacts-first"_qs, u"Artifacts-First"_qs, true},    {u"active-workstream"_qs, u"Active-Workstream"_qs, true},
        {u"goal-cluster"_qs, u"Goal-Cluster"_qs, true},          {u"risk-hotspots"_qs, u"Risk-Hotspots"_qs, true},
    };
    return options;
}

NavMapState::NavMapState(std::shared_ptr<const kavra_admin::KavraApiClient> client, QString snapshotPath,
                         QObject *parent)
    : QObject(parent)
    , m_client(std::move(client))
    , m_snapshotPath(std::move(snapshotPath))
{
}

NavMapState::~NavMapState() = default;

void NavMapState::start()
{
    halvo_log::runDetached(loadSnapshot());
    halvo_log::runDetached(loadWorkstreams());
    halvo_log::runDetached(loadIndex());
}

QCoro::Task<void> NavMapState::loadSnapshot()
{
    // The asset is small and lives in the program's resources.
    // What went wrong goes to the log; the map says it in words.
    QFile file(m_snapshotPath);
    QString detail;
    if (!file.open(QIODevice::ReadOnly)) {
        detail = m_snapshotPath + u": "_qs + file.errorString();
    } else {
        const auto json = halvo_base::parseJson(file.readAll());
        if (!json)
            detail = m_snapshotPath + u": not valid JSON"_qs;
        else if (!json->is_object())
            detail = m_snapshotPath + u": the snapshot is not a JSON object"_qs;
        else
            m_assetSnapshot = *json;
    }
    if (!detail.isEmpty()) {
        halvo_log::ErrorReporter::warn(u"nav_map.snapshot"_qs, u"snapshot_unreadable"_qs, detail);
        m_loadError = u"Die Karte konnte nicht geladen werden: Ihre Daten sind nicht lesbar."_qs;
    }
    if (m_assetSnapshot)
        m_data.assetSnapshot = *m_assetSnapshot;
    Q_EMIT changed();
    co_return;
}

QCoro::Task<void> NavMapState::loadIndex()
{
    const auto client = m_client;
    if (!client)
        co_return;
    const halvo_pluggable_ui::LoadTicket load = m_indexLoads.start(this);
    ArtifactsIndex index;
    std::optional<QString> failure;
    try {
        index = parseArtifactsIndex(co_await client->getArtifactsIndex());
    } catch (...) {
        failure = halvo_log::reportedFailure(u"nav_map.index"_qs, u"Die Artifacts konnten nicht geladen werden."_qs);
    }
    if (!load)
        co_return;
    m_indexError = failure;
    if (!failure) {
        m_data.artifacts = std::move(index.artifacts);
        m_data.goals = std::move(index.goals);
        m_indexRead = true;
    }
    Q_EMIT changed();
}

QCoro::Task<void> NavMapState::loadWorkstreams()
{
    const auto client = m_client;
    if (!client)
        co_return;
    const halvo_pluggable_ui::LoadTicket load = m_workstreamLoads.start(this);
    ActiveWorkstreams workstreams;
    std::optional<QString> failure;
    try {
        workstreams = parseActiveWorkstreams(co_await client->getActiveWorkstreams(50));
    } catch (...) {
        failure = halvo_log::reportedFailure(u"nav_map.workstreams"_qs,
                                             u"Die aktiven Workstreams konnten nicht geladen werden."_qs);
    }
    if (!load)
        co_return;
    m_workstreamsError = failure;
    if (!failure) {
        m_data.wsInfo = std::move(workstreams.info);
        m_data.workstreams = std::move(workstreams.entries);
        m_workstreamsRead = true;
    }
    Q_EMIT changed();
}

void NavMapState::reloadFailed()
{
    if (m_workstreamsError)
        halvo_log::runDetached(loadWorkstreams());
    if (m_indexError)
        halvo_log::runDetached(loadIndex());
}

QCoro::Task<void> NavMapState::loadRelationships(MapArtifact artifact)
{
    const auto client = m_client;
    if (!client)
        co_return;
    halvo_pluggable_ui::LoadTicket load = m_relationshipLoads.start(this);
    Q_EMIT changed();
    const QString key = u"artifact/"_qs + artifact.tenant + u'/' + artifact.slug;
    // Both directions at once; each is awaited, so neither outlives the other.
    auto sourceSide = client->listRelationships(key, std::nullopt);
    auto targetSide = client->listRelationships(std::nullopt, key);
    bool failed = false;
    QList<Json> relationships;
    QList<Json> targetList;
    try {
        relationships = co_await std::move(sourceSide);
    } catch (...) {
        failed = true;
    }
    try {
        targetList = co_await std::move(targetSide);
    } catch (...) {
        failed = true;
    }
    std::optional<QList<Json>> combined;
    if (!failed) {
        relationships.append(targetList);
        combined = std::move(relationships);
    }
    // An answer for a former centre is dropped: it would draw the wrong ring.
    if (!load)
        co_return;
    load.finish();
    if (combined && m_data.centre == artifact)
        m_data.relationships = std::move(*combined);
    Q_EMIT changed();
}

Json NavMapState::tenantSnapshot() const
{
    const Json asset = m_assetSnapshot.value_or(Json::object());
    return m_data.artifacts.isEmpty() ? asset : synthSnapshotFromIndex(asset, m_data.artifacts);
}

NavMapLayout NavMapState::currentLayout()
{
    if (m_viewId == u"artifacts-first" && !m_data.centre && !m_data.artifacts.isEmpty()) {
        m_data.centre = m_data.artifacts.first();
        const MapArtifact centre = *m_data.centre;
        QPointer self(this);
        QMetaObject::invokeMethod(
            this, [self, centre] {
                if (self)
                    halvo_log::runDetached(self->loadRelationships(centre));
            },
            Qt::QueuedConnection);
    }
    if (m_viewId == u"artifacts-first")
        return buildArtifactsFirstLayout(m_data);
    if (m_viewId == u"active-workstream")
        return buildActiveWorkstreamLayout(m_data);
    if (m_viewId == u"goal-cluster")
        return buildGoalClusterLayout(m_data);
    if (m_viewId == u"risk-hotspots")
        return buildRiskLayout(m_data);
    if (m_viewId == u"domain-split")
        return projDomainSplit(tenantSnapshot());
    return projTenantsAsContinents(tenantSnapshot());
}

void NavMapState::selectView(const QString &id)
{
    if (id.isEmpty())
        return;
    const auto &options = viewOptions();
    const auto option = std::find_if(options.begin(), options.end(), [&](const ViewOption &o) { return o.id == id; });
    if (option == options.end() || !option->enabled)
        return;
    m_viewId = id;
    m_fitted = false;
    Q_EMIT changed();
    if (id == u"artifacts-first" && m_data.centre)
        halvo_log::runDetached(loadRelationships(*m_data.centre));
    if ((id == u"active-workstream" || id == u"risk-hotspots") && m_data.workstreams.isEmpty())
        halvo_log::runDetached(loadWorkstreams());
    if (id == u"goal-cluster" && m_data.goals.isEmpty())
        halvo_log::runDetached(loadIndex());
}

void NavMapState::selectCentre(const MapArtifact &artifact)
{
    m_data.centre = artifact;
    m_data.relationships.clear();
    m_viewId = u"artifacts-first"_qs;
    m_fitted = false;
    Q_EMIT changed();
    halvo_log::runDetached(loadRelationships(artifact));
}

void NavMapState::setZoomLevel(int level)
{
    if (level == m_zoomLevel)
        return;
    m_zoomLevel = level;
    Q_EMIT changed();
}

void NavMapState::setFitted(bool fitted)
{
    m_fitted = fitted;
}

} // namespace halvo_ai_kavra_app::map
