/*
 * Declares one class per contract, each a thin layer that holds nothing but a shared pointer to
 * the gateway client. A call builds its request, awaits the client and reads the answer, so no
 * result is cached and calls on one service may overlap.
 */
#pragma once

#include "gateway_admin/services/gateway_contracts.h"
#include "gateway_admin/services/gateway_http_client.h"

#include <memory>

namespace gateway_admin {

// The HTTP implementations of the contracts, each over the one shared
// GatewayHttpClient. Answers are read strictly: a missing wrapper, a wrapper
// that is not a list, or one element the record rejects fails the whole call.

class HttpAgentsService final : public AgentsContract
{
public:
    explicit HttpAgentsService(std::shared_ptr<const GatewayHttpClient> client);
    QCoro::Task<QList<Agent>> getAll() override;
    QCoro::Task<QList<PendingAgent>> getPending(QString machine, QString session) override;
    QCoro::Task<AgentApprovalResult> approve(QString id) override;
    QCoro::Task<AgentRejectionResult> reject(QString id) override;
    // Arguments are taken by value so that the coroutine owns them: a reference could dangle once
    // the caller's statement has ended while the request still waits.
    QCoro::Task<AgentRegistration> registerAgent(Json values) override;
    QCoro::Task<Agent> toggleActive(QString id, bool isActive) override;
    QCoro::Task<void> deleteAgent(QString id) override;

private:
    // Shared so that a running call can copy it and keep the client alive after the service is
    // gone; const is enough because the client's request methods are const.
    std::shared_ptr<const GatewayHttpClient> m_client;
};

class HttpGrantsService final : public GrantsContract
{
public:
    explicit HttpGrantsService(std::shared_ptr<const GatewayHttpClient> client);
    QCoro::Task<QList<Grant>> getAll(bool activeOnly) override;
    // Default arguments follow the static type of the call: these serve calls on HttpGrantsService
    // itself, while a call through GrantsContract uses the ones declared there. Keep both in step.
    QCoro::Task<Grant> create(QString agentId, QString serviceId, std::optional<QString> reason = {},
                              std::optional<qint64> ttlSeconds = {}, std::optional<qint64> maxUses = {},
                              std::optional<double> budgetAmount = {}) override;
    QCoro::Task<void> revoke(QString id) override;

private:
    std::shared_ptr<const GatewayHttpClient> m_client;
};

class HttpRequestsService final : public RequestsContract
{
public:
    explicit HttpRequestsService(std::shared_ptr<const GatewayHttpClient> client);
    // The defaults ask for the first 50 requests without a status filter. Only the list comes
    // back, with no total beside it.
    QCoro::Task<QList<AccessRequest>> getAll(std::optional<RequestStatus> status = {}, int limit = 50,
                                             int offset = 0) override;
    QCoro::Task<Grant> approve(QString id, std::optional<qint64> grantMaxUses = {},
                               std::optional<double> grantBudgetAmount = {}) override;
    QCoro::Task<AccessRequest> deny(QString id) override;

private:
    std::shared_ptr<const GatewayHttpClient> m_client;
};

class HttpServicesService final : public ServicesContract
{
public:
    explicit HttpServicesService(std::shared_ptr<const GatewayHttpClient> client);
    QCoro::Task<QList<Service>> getAll() override;
    QCoro::Task<Service> create(Json values) override;
    QCoro::Task<Service> update(QString id, Json values) override;
    QCoro::Task<void> deleteService(QString id) override;

private:
    std::shared_ptr<const GatewayHttpClient> m_client;
};

class HttpUsageService final : public UsageContract
{
public:
    explicit HttpUsageService(std::shared_ptr<const GatewayHttpClient> client);
    QCoro::Task<QList<UsageSummary>> getSummary(std::optional<QString> agentId = {},
                                                std::optional<QString> serviceId = {}) override;
    QCoro::Task<QList<UsageEntry>> getLogs(UsageFilter filter = {}) override;

private:
    std::shared_ptr<const GatewayHttpClient> m_client;
};

} // namespace gateway_admin
