#pragma once

#include "gateway_admin/models/gateway_records.h"

#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>

namespace gateway_admin {

// The five ways the gateway screens talk to the gateway. Screens take the
// implementation registered in getIt() (gateway_locator.h) and never build
// requests themselves. Operations named after keywords elsewhere are spelled
// `registerAgent`, `deleteAgent` and `deleteService` here.

struct AgentApprovalResult
{
    Agent agent;
    // The grant the gateway made for the agent's pending request.
    std::optional<QString> grantId;
};

struct AgentRejectionResult
{
    Agent agent;
    // How many pending requests of the agent were denied with it.
    qint64 deniedRequestCount = 0;
};

class AgentsContract
{
public:
    virtual ~AgentsContract() = default;
    virtual QCoro::Task<QList<Agent>> getAll() = 0;
    virtual QCoro::Task<QList<PendingAgent>> getPending(QString machine, QString session) = 0;
    virtual QCoro::Task<AgentApprovalResult> approve(QString id) = 0;
    virtual QCoro::Task<AgentRejectionResult> reject(QString id) = 0;
    // The form's values, sent as they are.
    virtual QCoro::Task<AgentRegistration> registerAgent(Json values) = 0;
    virtual QCoro::Task<Agent> toggleActive(QString id, bool isActive) = 0;
    virtual QCoro::Task<void> deleteAgent(QString id) = 0;
};

class GrantsContract
{
public:
    virtual ~GrantsContract() = default;
    virtual QCoro::Task<QList<Grant>> getAll(bool activeOnly) = 0;
    virtual QCoro::Task<Grant> create(QString agentId, QString serviceId, std::optional<QString> reason = {},
                                      std::optional<qint64> ttlSeconds = {}, std::optional<qint64> maxUses = {},
                                      std::optional<double> budgetAmount = {}) = 0;
    virtual QCoro::Task<void> revoke(QString id) = 0;
};

class RequestsContract
{
public:
    virtual ~RequestsContract() = default;
    // No status: every status.
    virtual QCoro::Task<QList<AccessRequest>> getAll(std::optional<RequestStatus> status = {}, int limit = 50,
                                                     int offset = 0) = 0;
    // Neither quota nor budget: the approval carries no body at all.
    virtual QCoro::Task<Grant> approve(QString id, std::optional<qint64> grantMaxUses = {},
                                       std::optional<double> grantBudgetAmount = {}) = 0;
    virtual QCoro::Task<AccessRequest> deny(QString id) = 0;
};

class ServicesContract
{
public:
    virtual ~ServicesContract() = default;
    virtual QCoro::Task<QList<Service>> getAll() = 0;
    virtual QCoro::Task<Service> create(Json values) = 0;
    virtual QCoro::Task<Service> update(QString id, Json values) = 0;
    virtual QCoro::Task<void> deleteService(QString id) = 0;
};

class UsageContract
{
public:
    virtual ~UsageContract() = default;
    virtual QCoro::Task<QList<UsageSummary>> getSummary(std::optional<QString> agentId = {},
                                                        std::optional<QString> serviceId = {}) = 0;
    // Every field of the filter, its limit and offset included.
    virtual QCoro::Task<QList<UsageEntry>> getLogs(UsageFilter filter = {}) = 0;
};

} // namespace gateway_admin
