// Every poll of the client against the interval it is meant to keep: the
// tests of each screen run their polls faster, so this is where a changed
// interval shows. Each row reads the interval of the poll its object runs
// (made as the client makes it), not a constant of its class: an interval
// passed where the object is made, or set on its poll later, shows too.

#include "gateway_admin/state/gateway_locator.h"
#include "gateway_admin/state/gateway_state.h"
#include "gateway_admin/views/usage_screen.h"
#include "grants_admin/services/credential_grants_provider.h"
#include "halvo_ai_kavra_app/agents/views/activation_inbox_screen.h"
#include "halvo_ai_kavra_app/coordinator/services/transcript_history_service.h"
#include "halvo_ai_kavra_app/coordinator/state/activation_pending_count.h"
#include "halvo_ai_kavra_app/coordinator/state/thread_notifier.h"
#include "halvo_ai_kavra_app/coordinator/tests/core_test_support.h"
#include "halvo_ai_kavra_app/notifications/app_update_notifier.h"
#include "halvo_ai_kavra_app/notifications/attention_inbox_service.h"
#include "halvo_ai_kavra_app/notifications/notification_service.h"
#include "halvo_ai_kavra_app/preferences/services/storage_service.h"
#include "halvo_ai_kavra_app/preferences/state/settings_notifier.h"
#include "halvo_ai_kavra_app/startup/kavra_app_plugins.h"
#include "halvo_ai_kavra_app/vault/grants_polling_service.h"
#include "halvo_pluggable_ui/chat/chat_notifier.h"
#include "halvo_pluggable_ui/core/current_context.h"
#include "halvo_pluggable_ui/core/poll.h"
#include "halvo_pluggable_ui/core/provider_container.h"
#include "halvo_pluggable_ui/core/ui_context.h"
#include "halvo_pluggable_ui/plugins/build_context.h"
#include "kavra_admin/services/kavra_api_client.h"
#include "kavra_admin/services/preview_host_client.h"
#include "kavra_admin/services/tmux_overlay_poller.h"
#include "kavra_admin/state/tmux_overlay_store.h"
#include "kavra_admin/views/previews_screen.h"
#include "kavra_admin/views/tmux_pane_view.h"
#include "platform/fakes/fake_platform.h"
#include "pwd_admin/views/agent_vault_body.h"
#include "testing/run_task.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <chrono>

using namespace std::chrono_literals;
using std::chrono::milliseconds;

namespace {

// The interval of the poll an object runs: the one poll among its children.
milliseconds runningInterval(const QObject *owner)
{
    if (!owner)
        return milliseconds(-1);
    const auto polls = owner->findChildren<halvo_pluggable_ui::Poll *>(QString(), Qt::FindDirectChildrenOnly);
    EXPECT_EQ(polls.size(), 1) << owner->metaObject()->className();
    return polls.size() == 1 ? polls.first()->interval() : milliseconds(-1);
}

milliseconds runningInterval(const halvo_pluggable_ui::Poll *poll)
{
    return poll ? poll->interval() : milliseconds(-1);
}

// The grants of no vault: the polling service only needs someone to ask.
class NoGrants final : public grants_admin::CredentialGrantsProvider
{
public:
    QCoro::Task<grants_admin::PendingGrantListing> listPending() override { co_return {}; }
    bool hasUnlockedVault() const override { return false; }
    QCoro::Task<void> approve(grants_admin::PendingCredentialGrant) override { co_return; }
    QCoro::Task<void> deny(QString, std::optional<QString>) override { co_return; }
    QCoro::Task<QList<grants_admin::DebugGrantCandidate>> debugListCandidates() override { co_return {}; }
    QCoro::Task<QString> debugCreateTestGrant(grants_admin::DebugGrantCandidate) override { co_return QString(); }
};

} // namespace

TEST(PollIntervals, EveryPollKeepsItsInterval)
{
    // Every service answers nothing: a refused connection at once.
    const QString nowhere = u"http://127.0.0.1:1"_qs;
    platform::FakePlatform platform;
    kavra_app_tests::ServiceRig rig{QUrl(nowhere)};
    halvo_ai_kavra_app::KavraApiService &api = rig.service();
    auto fleet = std::make_shared<kavra_admin::KavraApiClient>(nowhere, u"k"_qs);

    // The gateway's lists as the application's container makes them, each
    // watched as a screen watches it; the usage screen as its plug-in makes it.
    halvo_pluggable_ui::ProviderContainer container;
    gateway_admin::configureDependencies({nowhere, u"key"_qs});
    gateway_admin::GatewayProviders &gateway = container.read(gateway_admin::gatewayProvidersProvider);
    auto pendingRequests = gateway.watchPendingRequests({});
    auto pendingAgents = gateway.pendingAgentsStreamProvider.watch({u"talvik"_qs, u"main"_qs});
    auto usage = std::make_unique<gateway_admin::UsageScreen>(container.readShared(gateway_admin::gatewayProvidersProvider));

    // The application's services, made as its container and start-up make them.
    halvo_pluggable_ui::UIContextNotifier uiContext;
    halvo_pluggable_ui::ChatNotifier chat(&uiContext);
    halvo_ai_kavra_app::NotificationService notifications(platform.localNotifications);
    halvo_ai_kavra_app::ThreadNotifier threads(
        api, std::make_shared<halvo_ai_kavra_app::TranscriptHistoryService>(platform.preferences), notifications,
        halvo_base::SystemClock::instance());
    halvo_ai_kavra_app::AttentionInboxService inbox(api, notifications, platform.preferences,
                                                    halvo_base::SystemClock::instance());
    NoGrants grants;
    halvo_ai_kavra_app::AppLifecycleObserver lifecycle;
    halvo_ai_kavra_app::GrantsPollingService grantsPolling(grants, lifecycle);
    halvo_ai_kavra_app::AppUpdateNotifier updates(QString(), u"abc1234"_qs);
    halvo_ai_kavra_app::ActivationPendingCount pendingCount(api);

    // The roster's screens, made by their plug-ins.
    halvo_ai_kavra_app::SettingsNotifier settings{
        std::make_shared<halvo_ai_kavra_app::StorageService>(platform.preferences, platform.keyStore), {}, QString()};
    halvo_ai_kavra_app::KavraAppPluginServices rosterServices;
    rosterServices.fleetClient = fleet;
    rosterServices.settings = &settings;
    rosterServices.interactions.api = &api;
    const auto roster = halvo_ai_kavra_app::KavraAppPlugins::all(rosterServices);
    halvo_pluggable_ui::ProviderContainer screenProviders;
    QWidget host;
    const halvo_pluggable_ui::BuildContext context{screenProviders, &host};
    const auto screen = [&](const QString &id) -> QWidget * {
        for (const auto &plugin : roster) {
            if (plugin->id() == id)
                return plugin->build(context);
        }
        ADD_FAILURE() << "no plug-in " << id.toStdString();
        return nullptr;
    };
    QWidget *interactions = screen(u"last-interactions"_qs);
    QWidget *workers = screen(u"worker-queue"_qs);
    QWidget *workstreams = screen(u"active-workstreams"_qs);

    // The other screens, as their plug-ins or owners make them. The pane
    // makes its overlay poller once the event loop runs.
    kavra_admin::TmuxPaneServices paneServices{fleet, platform.preferences, platform.clipboard,
                                               std::make_shared<kavra_admin::TmuxOverlayStore>(),
                                               std::make_shared<halvo_pluggable_ui::CurrentContextNotifier>(), {}};
    kavra_admin::TmuxPaneView pane(paneServices, u"talvik"_qs, u"build"_qs, u"0"_qs);
    ASSERT_TRUE(testing::waitUntil([&] { return pane.findChild<kavra_admin::TmuxOverlayPoller *>() != nullptr; }));
    kavra_admin::PreviewScreenServices previewServices;
    previewServices.client = fleet;
    previewServices.hosts = std::make_shared<kavra_admin::PreviewHostClient>();
    previewServices.urlOpener = platform.urlOpener;
    previewServices.clipboard = platform.clipboard;
    kavra_admin::PreviewsScreen previews(previewServices, u"talvik"_qs);
    halvo_ai_kavra_app::ActivationInboxScreen activations(u"talvik"_qs, api, platform.clipboard);
    pwd_admin::AgentVaultBody vault(nullptr);

    const struct
    {
        const char *poll;
        milliseconds interval;
        milliseconds meant;
    } polls[] = {
        {"gateway: pending agents of a shown banner", runningInterval(pendingAgents->poll()), 30s},
        {"gateway: pending access requests", runningInterval(pendingRequests->poll()), 5s},
        {"gateway: usage auto-refresh", runningInterval(usage.get()), 10s},
        {"chat of a shown chat view", runningInterval(&chat), 5s},
        {"jobs of submitted threads", runningInterval(&threads), 3s},
        {"attention inbox", runningInterval(&inbox), 8s},
        {"credential grants", runningInterval(&grantsPolling), 10s},
        {"update check", runningInterval(&updates), 300s},
        {"terminal pane auto-reload", runningInterval(&pane), 1s},
        {"question overlays of an open pane", runningInterval(pane.findChild<kavra_admin::TmuxOverlayPoller *>()), 5s},
        {"previews", runningInterval(&previews), 10s},
        {"last interactions", runningInterval(interactions), 5s},
        {"worker queue", runningInterval(workers), 5s},
        {"agent activation inbox", runningInterval(&activations), 8s},
        {"pending activation count", runningInterval(&pendingCount), 15s},
        {"active workstreams", runningInterval(workstreams), 12s},
        {"agent vault", runningInterval(&vault), 5s},
    };
    for (const auto &p : polls)
        EXPECT_EQ(p.interval, p.meant) << p.poll;
    usage.reset();
    pendingAgents.reset();
    pendingRequests.reset();
    gateway_admin::getIt().reset();
}
