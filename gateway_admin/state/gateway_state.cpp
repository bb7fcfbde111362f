/*
 * Turns the gateway contracts into the lists the screens watch. A small coroutine for each kind of
 * list looks up its contract in getIt() and awaits one call; the GatewayProviders constructor
 * hands these coroutines to its families, which run them for a key (a filter, a context or Unit)
 * and keep the result. The pending requests and the pending agents are also given an interval and
 * a bound, so they repeat. Since the lookup happens inside the coroutine, configureDependencies
 * must have run before the first watch, not before this object is made.
 */
#include "gateway_admin/state/gateway_state.h"
#include "halvo_log/models/caught_error.h"
#include "halvo_log/services/error_reporter.h"

#include "gateway_admin/services/gateway_contracts.h"
#include "gateway_admin/state/gateway_locator.h"
#include "halvo_pluggable_ui/core/provider_container.h"

namespace gateway_admin {

QString currentErrorText()
{
    return halvo_log::reportedFailure(u"gateway_admin"_qs, {}, platform::Language::english);
}

size_t qHash(const PendingAgentsContext &context, size_t seed)
{
    // Mixes in the same two members that operator== compares, so equal contexts land in the same
    // bucket.
    return qHashMulti(seed, context.machine, context.session);
}

namespace {

template <typename Contract>
std::shared_ptr<Contract> gatewayContract()
{
    // Throws LocatorError while nothing is registered. The callers are coroutines, so the
    // exception ends up in their task and becomes a failed fetch.
    return getIt().get<Contract>();
}

QCoro::Task<QList<AccessRequest>> fetchPendingRequests()
{
    auto contract = gatewayContract<RequestsContract>();
    // Asks for the first 50 from offset 0. The local shared_ptr keeps the contract alive during
    // the wait, also when getIt() is reset meanwhile.
    co_return co_await contract->getAll(RequestStatus::pending, 50, 0);
}

// The filter comes by value: the coroutine's frame then owns it after the calling lambda's
// reference is gone.
QCoro::Task<QList<AccessRequest>> fetchAccessRequests(RequestFilter filter)
{
    auto contract = gatewayContract<RequestsContract>();
    co_return co_await contract->getAll(filter.status, filter.limit, filter.offset);
}

QCoro::Task<QList<Service>> fetchServices()
{
    auto contract = gatewayContract<ServicesContract>();
    co_return co_await contract->getAll();
}

QCoro::Task<QList<Agent>> fetchAgents()
{
    auto contract = gatewayContract<AgentsContract>();
    co_return co_await contract->getAll();
}

QCoro::Task<QList<Grant>> fetchGrants(bool activeOnly)
{
    auto contract = gatewayContract<GrantsContract>();
    co_return co_await contract->getAll(activeOnly);
}

QCoro::Task<QList<UsageEntry>> fetchUsageLogs(UsageFilter filter)
{
    auto contract = gatewayContract<UsageContract>();
    co_return co_await contract->getLogs(filter);
}

QCoro::Task<QList<UsageSummary>> fetchUsageSummary(UsageFilter filter)
{
    auto contract = gatewayContract<UsageContract>();
    // Only the agent and the service reach the summary; filters that differ in other fields ask
    // the same question.
    co_return co_await contract->getSummary(filter.agentId, filter.serviceId);
}

QCoro::Task<QList<PendingAgent>> fetchPendingAgents(PendingAgentsContext context)
{
    auto contract = gatewayContract<AgentsContract>();
    co_return co_await contract->getPending(context.machine, context.session);
}

} // namespace

GatewayProviders::GatewayProviders(std::chrono::milliseconds pendingRequestsInterval,
                                   std::chrono::milliseconds pendingAgentsInterval, std::chrono::milliseconds pollBound)
    : pendingRequestsStreamProvider([](const Unit &) { return fetchPendingRequests(); }, false,
                                    AsyncCell<QList<AccessRequest>>::Polling{pendingRequestsInterval, pollBound})
    , accessRequestsProvider([](const RequestFilter &filter) { return fetchAccessRequests(filter); }, true)
    , servicesProvider([](const Unit &) { return fetchServices(); }, true)
    , agentsProvider([](const Unit &) { return fetchAgents(); }, true)
    , activeGrantsProvider([](const Unit &) { return fetchGrants(true); }, true)
    , grantsProvider([](const GrantFilter &filter) { return fetchGrants(filter.activeOnly); }, true)
    , usageLogsProvider([](const UsageFilter &filter) { return fetchUsageLogs(filter); }, true)
    , usageSummaryProvider([](const UsageFilter &filter) { return fetchUsageSummary(filter); }, true)
    , pendingAgentsStreamProvider([](const PendingAgentsContext &context) { return fetchPendingAgents(context); },
                                  true, AsyncCell<QList<PendingAgent>>::Polling{pendingAgentsInterval, pollBound})
{
}

GatewayProviders::~GatewayProviders()
{
    m_keepPending.reset();
}

std::unique_ptr<GatewayProviders::Family<Unit, QList<AccessRequest>>::Watch>
GatewayProviders::watchPendingRequests(std::function<void()> onChange)
{
    // Taken once, without a callback: it keeps the poll running after the caller drops the watch
    // returned below.
    if (!m_keepPending)
        m_keepPending = pendingRequestsStreamProvider.watch(Unit{});
    return pendingRequestsStreamProvider.watch(Unit{}, std::move(onChange));
}

int GatewayProviders::pendingRequestCount() const
{
    const AsyncValue<QList<AccessRequest>> pending = pendingRequestsStreamProvider.read(Unit{});
    // After three requests and then a failed poll this still answers 3, so ask
    // pendingRequestsFailed() first.
    return pending.value ? int(pending.value->size()) : 0;
}

bool GatewayProviders::pendingRequestsFailed() const
{
    const AsyncValue<QList<AccessRequest>> pending = pendingRequestsStreamProvider.read(Unit{});
    return pending.error.has_value();
}

const halvo_pluggable_ui::Provider<GatewayProviders> gatewayProvidersProvider{
    "gatewayProvidersProvider",
    [](halvo_pluggable_ui::ProviderContainer &) { return std::make_shared<GatewayProviders>(); }};

} // namespace gateway_admin
