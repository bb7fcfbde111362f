#pragma once

#include "halvo_ai_kavra_app/studio/models/artifact_dashboard_model.h"
#include "halvo_ai_kavra_app/studio/views/studio_style.h"
#include "halvo_base/time/clock.h"

#include <QWidget>

#include <optional>

class QToolButton;
class QVBoxLayout;

namespace halvo_pluggable_ui {
class PageBar;
class ProgressRing;
} // namespace halvo_pluggable_ui

namespace halvo_ai_kavra_app::studio {

// A tenant's artifacts from the fleet's dashboard: a summary and one tile
// per artifact type, then, for a chosen type, filterable and sortable cards
// that open the artifact's detail. A reload keeps the records shown until
// it succeeds; type, filter and sort survive reloads.
class ArtifactTypeOverviewScreen final : public QWidget
{
    Q_OBJECT
public:
    ArtifactTypeOverviewScreen(StudioServices services, StudioTenantRef tenant,
                               const halvo_base::Clock &clock = halvo_base::SystemClock::instance(),
                               QWidget *parent = nullptr);

    const std::optional<QList<DashNode>> &records() const { return m_records; }
    const std::optional<QString> &errorText() const { return m_error; }
    bool isLoading() const { return m_loading; }
    const std::optional<QString> &selectedType() const { return m_type; }
    DashStatusFilter filter() const { return m_filter; }
    DashSortBy sort() const { return m_sort; }
    int columns() const { return m_columns; }

    void reload();
    void selectType(std::optional<QString> type);
    void setFilter(DashStatusFilter filter);
    void setSort(DashSortBy sort);
    QWidget *openDetail(const DashNode &node);

signals:
    void settled();
    void pageOpened(QWidget *page);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QCoro::Task<void> load();
    void showState();
    QWidget *buildTiles(QWidget *parent);
    QWidget *buildList(QWidget *parent);
    QWidget *buildCard(const DashNode &node, QWidget *parent);

    StudioServices m_services;
    StudioTenantRef m_tenant;
    const halvo_base::Clock &m_clock;
    std::optional<QList<DashNode>> m_records;
    std::optional<QString> m_error;
    bool m_loading = false;
    std::optional<QString> m_type;
    DashSortBy m_sort = DashSortBy::lastTouched;
    DashStatusFilter m_filter = DashStatusFilter::all;
    int m_columns = 0;
    halvo_pluggable_ui::PageBar *m_bar = nullptr;
    QToolButton *m_refresh = nullptr;
    halvo_pluggable_ui::ProgressRing *m_refreshSpinner = nullptr;
    QVBoxLayout *m_bodyColumn = nullptr;
};

} // namespace halvo_ai_kavra_app::studio
