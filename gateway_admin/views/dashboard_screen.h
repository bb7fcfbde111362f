#pragma once

#include "gateway_admin/state/gateway_state.h"

#include <QScrollArea>

#include <memory>

class QLabel;
class QVBoxLayout;

namespace gateway_admin {

// The gateway at a glance: four summary cards (pending requests, services,
// agents, active grants), the pending requests and the services. The
// pending count and list follow the 5 s poll; services, agents and active
// grants are fetched each time the screen opens.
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
    QWidget *m_pendingList = nullptr;
    QWidget *m_servicesList = nullptr;
    std::unique_ptr<AsyncFamily<Unit, QList<AccessRequest>>::Watch> m_pending;
    std::unique_ptr<AsyncFamily<Unit, QList<Service>>::Watch> m_services;
    std::unique_ptr<AsyncFamily<Unit, QList<Agent>>::Watch> m_agents;
    std::unique_ptr<AsyncFamily<Unit, QList<Grant>>::Watch> m_grants;
};

} // namespace gateway_admin
