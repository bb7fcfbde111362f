#pragma once

#include "gateway_admin/models/gateway_records.h"
#include "gateway_admin/state/async_value.h"

#include <QString>

#include <memory>

namespace halvo_pluggable_ui {
template <typename T>
class Provider;
}

namespace gateway_admin {

// The key of the pending-agents poll: one machine and one terminal session.
struct PendingAgentsContext
{
    QString machine;
    QString session;

    bool operator==(const PendingAgentsContext &) const = default;
};
size_t qHash(const PendingAgentsContext &context, size_t seed = 0);

// The gateway lists the screens watch. Every fetch takes its contract from
// getIt() when it runs. Screens hold the watches they use (the Watch of the
// family) and invalidate a list they made stale.
//
// - pendingRequestsStreamProvider: pending access requests, at once and then
//   5 s after each poll ended (a poll that hangs is given up after the
//   poll's bound); kept alive for the life of this object once watched; a
//   failed poll keeps the last list beside its failure.
// - pendingRequestCount(): the size of that list; 0 while it has none.
// - accessRequestsProvider (by RequestFilter), servicesProvider,
//   agentsProvider, activeGrantsProvider, grantsProvider (by GrantFilter),
//   usageLogsProvider and usageSummaryProvider (by UsageFilter): fetched
//   when first watched and when invalidated; dropped with their last watch.
// - pendingAgentsStreamProvider (by machine and session): at once and then
//   30 s after each poll ended, while watched.
class GatewayProviders
{
public:
    template <typename Key, typename T>
    using Family = AsyncFamily<Key, T>;

    static constexpr std::chrono::milliseconds kPendingRequestsInterval{5000};
    static constexpr std::chrono::milliseconds kPendingAgentsInterval{30000};

    // Tests pass shorter intervals and bounds (0: the poll's default).
    explicit GatewayProviders(std::chrono::milliseconds pendingRequestsInterval = kPendingRequestsInterval,
                              std::chrono::milliseconds pendingAgentsInterval = kPendingAgentsInterval,
                              std::chrono::milliseconds pollBound = std::chrono::milliseconds(0));
    ~GatewayProviders();

    Family<Unit, QList<AccessRequest>> pendingRequestsStreamProvider;
    Family<RequestFilter, QList<AccessRequest>> accessRequestsProvider;
    Family<Unit, QList<Service>> servicesProvider;
    Family<Unit, QList<Agent>> agentsProvider;
    Family<Unit, QList<Grant>> activeGrantsProvider;
    Family<GrantFilter, QList<Grant>> grantsProvider;
    Family<UsageFilter, QList<UsageEntry>> usageLogsProvider;
    Family<UsageFilter, QList<UsageSummary>> usageSummaryProvider;
    Family<PendingAgentsContext, QList<PendingAgent>> pendingAgentsStreamProvider;

    // Watches the pending list (starting its poll, which then runs for the
    // life of this object) and calls `onChange` on every change.
    std::unique_ptr<Family<Unit, QList<AccessRequest>>::Watch> watchPendingRequests(std::function<void()> onChange);
    // The pending count: the size of the last pending list, 0 before one.
    int pendingRequestCount() const;
    // Whether the latest poll of the pending list failed: the count is then
    // not known (not 0, nor the last one).
    bool pendingRequestsFailed() const;

private:
    std::unique_ptr<Family<Unit, QList<AccessRequest>>::Watch> m_keepPending;
};

// The providers of the application's container (the shell's state).
extern const halvo_pluggable_ui::Provider<GatewayProviders> gatewayProvidersProvider;

} // namespace gateway_admin
