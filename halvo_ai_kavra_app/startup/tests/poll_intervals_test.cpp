// Every poll of the client against the interval it is meant to keep: the
// tests of each screen run their polls faster, so this is where a changed
// interval shows.

#include "gateway_admin/state/gateway_locator.h"
#include "gateway_admin/state/gateway_state.h"
#include "gateway_admin/views/usage_screen.h"
#include "halvo_ai_kavra_app/agents/views/activation_inbox_screen.h"
#include "halvo_ai_kavra_app/agents/views/last_interactions_screen.h"
#include "halvo_ai_kavra_app/agents/views/worker_queue_screen.h"
#include "halvo_ai_kavra_app/coordinator/state/activation_pending_count.h"
#include "halvo_ai_kavra_app/coordinator/state/thread_notifier.h"
#include "halvo_ai_kavra_app/home/views/active_workstreams_screen.h"
#include "halvo_ai_kavra_app/notifications/app_update_notifier.h"
#include "halvo_ai_kavra_app/notifications/attention_inbox_service.h"
#include "halvo_ai_kavra_app/vault/grants_polling_service.h"
#include "halvo_pluggable_ui/chat/chat_notifier.h"
#include "halvo_pluggable_ui/core/poll.h"
#include "halvo_pluggable_ui/core/provider_container.h"
#include "kavra_admin/services/tmux_overlay_poller.h"
#include "kavra_admin/views/previews_screen.h"
#include "kavra_admin/views/tmux_pane_view.h"
#include "pwd_admin/views/agent_vault_body.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace std::chrono_literals;
using std::chrono::milliseconds;

TEST(PollIntervals, EveryPollKeepsItsInterval)
{
    // The gateway's lists as the application's container makes them.
    halvo_pluggable_ui::ProviderContainer container;
    gateway_admin::GatewayProviders &gateway = container.read(gateway_admin::gatewayProvidersProvider);
    // The usage screen as its plug-in makes it, against a gateway that
    // refuses at once.
    gateway_admin::configureDependencies({u"http://127.0.0.1:1"_qs, u"key"_qs});
    auto usage = std::make_unique<gateway_admin::UsageScreen>(container.readShared(gateway_admin::gatewayProvidersProvider));

    const struct
    {
        const char *poll;
        milliseconds interval;
        milliseconds meant;
    } polls[] = {
        {"gateway: pending agents of a shown banner", gateway.pendingAgentsStreamProvider.polling()->interval, 30s},
        {"gateway: pending access requests", gateway.pendingRequestsStreamProvider.polling()->interval, 5s},
        {"gateway: usage auto-refresh", usage->autoRefreshPoll().interval(), 10s},
        {"chat of a shown chat view", milliseconds(halvo_pluggable_ui::ChatNotifier::kPollIntervalMs), 5s},
        {"jobs of submitted threads", halvo_ai_kavra_app::ThreadNotifier::kPollInterval, 3s},
        {"attention inbox", halvo_ai_kavra_app::AttentionInboxService::kPollInterval, 8s},
        {"credential grants", halvo_ai_kavra_app::GrantsPollingService::kInterval, 10s},
        {"update check", halvo_ai_kavra_app::AppUpdateNotifier::kRefreshInterval, 300s},
        {"terminal pane auto-reload", kavra_admin::TmuxPaneView::kAutoReloadInterval, 1s},
        {"question overlays of an open pane", kavra_admin::TmuxOverlayPoller::kInterval, 5s},
        {"previews", kavra_admin::PreviewsScreen::kRefreshInterval, 10s},
        {"last interactions", halvo_ai_kavra_app::LastInteractionsScreen::kRefreshInterval, 5s},
        {"worker queue", halvo_ai_kavra_app::WorkerQueueScreen::kRefreshInterval, 5s},
        {"agent activation inbox", halvo_ai_kavra_app::ActivationInboxScreen::kRefreshInterval, 8s},
        {"pending activation count", halvo_ai_kavra_app::ActivationPendingCount::kInterval, 15s},
        {"active workstreams", milliseconds(halvo_ai_kavra_app::ActiveWorkstreamsScreen::kRefreshMs), 12s},
        {"agent vault", pwd_admin::AgentVaultBody::kRefreshInterval, 5s},
    };
    for (const auto &p : polls)
        EXPECT_EQ(p.interval, p.meant) << p.poll;
    usage.reset();
    gateway_admin::getIt().reset();
}
