#pragma once

#include "gateway_admin/state/gateway_state.h"

#include <QScrollArea>

#include <memory>

class QLabel;
class QVBoxLayout;

namespace halvo_pluggable_ui {
class LoadStateView;
}

namespace gateway_admin {

// The gateway at a glance: four summary cards (pending requests, services,
// agents, active grants), the pending requests and the services. The
// pending count and list follow the 5 s poll; services, agents and active
// grants are fetched each time the screen opens. A list that failed is said
// where it stands, with its retry (the agents and grants, which have no
// list, under the cards): a count or "All clear" shows only of a list that
// was read by its latest load.
class DashboardScreen final : public QScrollArea
{
    Q_OBJECT
public:
    DashboardScreen(std::shared_ptr<GatewayProviders> providers,
                    const halvo_base::Clock &clock = halvo_base::SystemClock::instance(), QWidget *parent = nullptr);
    ~DashboardScreen() override;

private:
    struct SummaryCard
    {
        QLabel *icon = nullptr;
        QLabel *value = nullptr;
        QLabel *subtitle = nullptr;
    };
    SummaryCard makeSummaryCard(const QString &name, const QString &title, QWidget *parent);
    void redraw();
    void redrawCards();
    void redrawPending();
    void redrawServices();

    std::shared_ptr<GatewayProviders> m_providers;
    const halvo_base::Clock &m_clock;
    SummaryCard m_pendingCard;
    SummaryCard m_servicesCard;
    SummaryCard m_agentsCard;
    SummaryCard m_grantsCard;
    halvo_pluggable_ui::LoadStateView *m_overviewState = nullptr;
    QWidget *m_pendingList = nullptr;
    halvo_pluggable_ui::LoadStateView *m_pendingState = nullptr;
    QWidget *m_servicesList = nullptr;
    halvo_pluggable_ui::LoadStateView *m_servicesState = nullptr;
    std::unique_ptr<AsyncFamily<Unit, QList<AccessRequest>>::Watch> m_pending;
    std::unique_ptr<AsyncFamily<Unit, QList<Service>>::Watch> m_services;
    std::unique_ptr<AsyncFamily<Unit, QList<Agent>>::Watch> m_agents;
    std::unique_ptr<AsyncFamily<Unit, QList<Grant>>::Watch> m_grants;
};

} // namespace gateway_admin
