#pragma once

#include "halvo_ai_kavra_app/map/state/nav_map_state.h"

#include <QWidget>

#include <functional>
#include <memory>

class QComboBox;
class QLabel;
class QStackedWidget;
class QToolButton;
class QLineEdit;

namespace kavra_admin {
class KavraApiClient;
}
namespace platform {
class UrlOpener;
}
namespace halvo_pluggable_ui {
class LazyColumn;
class LoadStateView;
}

namespace halvo_ai_kavra_app::map {

class NavMapCanvas;
class MapPaintCache;

// The search page over the artifacts: a text field and the matching list.
class ArtifactSearchOverlay final : public QWidget
{
    Q_OBJECT
public:
    ArtifactSearchOverlay(QList<MapArtifact> artifacts, QWidget *parent);
    // Trimmed, lower-case query against title, slug and tenant.
    static QList<MapArtifact> filtered(const QList<MapArtifact> &artifacts, const QString &query);
    QLineEdit *field() const { return m_field; }
    halvo_pluggable_ui::LazyColumn *results() const { return m_list; }

Q_SIGNALS:
    void chosen(const halvo_ai_kavra_app::map::MapArtifact &artifact);
    void dismissed();

private:
    void refresh();
    QList<MapArtifact> m_artifacts;
    QList<MapArtifact> m_matches;
    QLineEdit *m_field;
    QToolButton *m_clear;
    halvo_pluggable_ui::LazyColumn *m_list;
    QLabel *m_empty;
};

// The navigation map: toolbar, info bar of the view and the map itself.
class NavMapView final : public QWidget
{
    Q_OBJECT
public:
    NavMapView(std::shared_ptr<const kavra_admin::KavraApiClient> client, QString machine,
               std::shared_ptr<platform::UrlOpener> urlOpener, QWidget *parent = nullptr,
               QString snapshotPath = u":/assets/nav/snapshot.json"_qs);
    ~NavMapView() override;

    NavMapState &state() { return *m_state; }
    NavMapCanvas *canvas() const { return m_canvas; }
    // Where a tap without an entity goes (the shell's router by default).
    void setNavigator(std::function<void(const QString &)> navigate) { m_navigate = std::move(navigate); }
    void openSearch();
    void resetZoom();
    void tapAt(QPointF canvasPos);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuild();
    void scheduleFit();
    void fit();
    void onTransform(const QTransform &transform);
    void openEntity(const QString &accent, const QString &slug, const QString &tenant, const QString &label,
                    const QString &type);
    void navigate(const QString &location);
    void updateInfoBar();

    std::shared_ptr<const kavra_admin::KavraApiClient> m_client;
    QString m_machine;
    std::shared_ptr<platform::UrlOpener> m_urlOpener;
    NavMapState *m_state;
    std::shared_ptr<MapPaintCache> m_cache;
    std::shared_ptr<const NavMapLayout> m_layout;
    std::function<void(const QString &)> m_navigate;
    halvo_pluggable_ui::LoadStateView *m_failures = nullptr;
    QStackedWidget *m_stack;
    QLabel *m_message;
    QComboBox *m_viewSelector;
    QLabel *m_zoomChip;
    QWidget *m_infoBar;
    QLabel *m_infoIcon;
    QLabel *m_infoText;
    QLabel *m_infoTrail;
    QWidget *m_infoSpinner;
    NavMapCanvas *m_canvas;
    ArtifactSearchOverlay *m_search = nullptr;
    bool m_fitScheduled = false;
    // The view shows the fit and nothing the user did since: a new size fits anew.
    bool m_showsFit = false;
};

} // namespace halvo_ai_kavra_app::map
