#pragma once

#include "halvo_ai_kavra_app/map/services/nav_map_projections.h"
#include "halvo_pluggable_ui/core/latest_load.h"

#include <QObject>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace kavra_admin {
class KavraApiClient;
}

namespace halvo_ai_kavra_app::map {

struct ViewOption
{
    QString id;
    QString label;
    bool enabled = true;
};
const QList<ViewOption> &viewOptions();

// The map screen's data: the navigation snapshot asset, the artifacts index,
// the active workstreams and the relationships of the centre artifact, and
// which view is shown. A failed index or workstream load keeps its words
// until a load of it succeeds. Every change emits changed().
class NavMapState final : public QObject
{
    Q_OBJECT
public:
    NavMapState(std::shared_ptr<const kavra_admin::KavraApiClient> client,
                QString snapshotPath = u":/assets/nav/snapshot.json"_qs, QObject *parent = nullptr);
    ~NavMapState() override;

    // Starts the snapshot, workstream and index loads, without waiting.
    void start();

    QString viewId() const { return m_viewId; }
    const std::optional<Json> &assetSnapshot() const { return m_assetSnapshot; }
    const std::optional<QString> &loadError() const { return m_loadError; }
    // The words of the latest index or workstream load, where it failed.
    const std::optional<QString> &indexError() const { return m_indexError; }
    const std::optional<QString> &workstreamsError() const { return m_workstreamsError; }
    // Whether a load of the index or of the workstreams has read them: none
    // of them read is "still loading", not "none".
    bool indexRead() const { return m_indexRead; }
    bool workstreamsRead() const { return m_workstreamsRead; }
    // Loads again what failed of the index and the workstreams.
    void reloadFailed();
    const NavMapData &data() const { return m_data; }
    bool relationshipsLoading() const { return m_relationshipLoads.isRunning(); }
    int zoomLevel() const { return m_zoomLevel; }
    bool fitted() const { return m_fitted; }

    // The layout of the current view; picks the first artifact as the centre
    // when the artifacts-first view has none yet.
    NavMapLayout currentLayout();
    Json tenantSnapshot() const;

    // A selector choice: unknown or disabled ids change nothing.
    void selectView(const QString &id);
    void selectCentre(const MapArtifact &artifact);
    void setZoomLevel(int level);
    void setFitted(bool fitted);

    QCoro::Task<void> loadSnapshot();
    QCoro::Task<void> loadIndex();
    QCoro::Task<void> loadWorkstreams();
    QCoro::Task<void> loadRelationships(MapArtifact artifact);

Q_SIGNALS:
    void changed();

private:
    std::shared_ptr<const kavra_admin::KavraApiClient> m_client;
    QString m_snapshotPath;
    QString m_viewId = u"tenants-as-continents"_qs;
    std::optional<Json> m_assetSnapshot;
    std::optional<QString> m_loadError;
    std::optional<QString> m_indexError;
    std::optional<QString> m_workstreamsError;
    bool m_indexRead = false;
    bool m_workstreamsRead = false;
    NavMapData m_data;
    // Each of the three loads: the one started last wins.
    halvo_pluggable_ui::LatestLoad m_indexLoads;
    halvo_pluggable_ui::LatestLoad m_workstreamLoads;
    halvo_pluggable_ui::LatestLoad m_relationshipLoads;
    int m_zoomLevel = 2;
    bool m_fitted = false;
};

} // namespace halvo_ai_kavra_app::map
