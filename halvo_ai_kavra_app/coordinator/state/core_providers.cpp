/*
 * Defines the providers the application core is built from, each a name paired with a factory that
 * gets the container. A factory reads what it depends on from that same container, so the first
 * read of the thread pipeline also brings in the coordinator client, the notifications, the
 * platform services and the user id getter. Two factories only throw: their overrides have to be
 * in place before anything that depends on them is read. The dependencies are read inside the
 * lambdas, so the order of the definitions here does not matter.
 */
#include "halvo_ai_kavra_app/coordinator/state/core_providers.h"

#include "halvo_ai_kavra_app/notifications/attention_inbox_service.h"
#include "halvo_ai_kavra_app/coordinator/services/kavra_api_service.h"
#include "halvo_ai_kavra_app/notifications/notification_service.h"
#include "halvo_ai_kavra_app/coordinator/services/pending_text_submit_queue_service.h"
#include "halvo_ai_kavra_app/coordinator/services/transcript_history_service.h"
#include "halvo_ai_kavra_app/preferences/app_info.h"
#include "halvo_ai_kavra_app/notifications/app_update_notifier.h"
#include "halvo_ai_kavra_app/coordinator/state/pending_attachments_notifier.h"
#include "halvo_ai_kavra_app/coordinator/state/thread_notifier.h"
#include "halvo_base/time/clock.h"
#include "platform/interfaces/platform_services.h"

namespace halvo_ai_kavra_app {

using halvo_pluggable_ui::Provider;
using halvo_pluggable_ui::ProviderContainer;
using halvo_pluggable_ui::UnimplementedError;

const Provider<platform::PlatformServices> platformServicesProvider{
    "platformServicesProvider", [](ProviderContainer &) -> std::shared_ptr<platform::PlatformServices> {
        // Throwing here makes a forgotten override show at the first read, under the provider's
        // name, instead of as a null object in some later service.
        throw UnimplementedError("platformServicesProvider must be overridden with the platform services that "
                                 "the program registers at start");
    }};

const Provider<std::function<QString()>> currentUserIdProvider{
    "currentUserIdProvider", [](ProviderContainer &) {
        // The provided object is a getter, not an id, hence the function inside a shared pointer.
        // Who is signed in is asked at the moment of the call.
        return std::make_shared<std::function<QString()>>([] { return QString(); });
    }};

const Provider<KavraApiService> kavraApiServiceProvider{
    "kavraApiServiceProvider", [](ProviderContainer &) -> std::shared_ptr<KavraApiService> {
        // A client made here would have no installation settings to work with, so there is no
        // fallback. The thread pipeline and the attention inbox both read this provider and fail
        // with the same error.
        throw UnimplementedError("kavraApiServiceProvider must be overridden with the coordinator client made from "
                                 "the installation settings");
    }};

const Provider<NotificationService> notificationServiceProvider{
    "notificationServiceProvider", [](ProviderContainer &providers) {
        return std::make_shared<NotificationService>(providers.read(platformServicesProvider).localNotifications);
    }};

const Provider<ThreadNotifier> threadProvider{"threadProvider", [](ProviderContainer &providers) {
                                                  // Objects read here are made before the notifier and go after it.
                                                  KavraApiService &api = providers.read(kavraApiServiceProvider);
                                                  // Read from the container and not made on the spot,
                                                  // so the pipeline and the attention inbox work with
                                                  // one NotificationService.
                                                  NotificationService &notifications =
                                                      providers.read(notificationServiceProvider);
                                                  // The trailing call runs the getter now: the history
                                                  // is given the id as it is while the notifier is
                                                  // being made, not the getter. An override of the
                                                  // user id therefore has to answer correctly before
                                                  // the first read of this provider.
                                                  auto history = std::make_shared<TranscriptHistoryService>(
                                                      providers.read(platformServicesProvider).preferences,
                                                      providers.read(currentUserIdProvider)());
                                                  return std::make_shared<ThreadNotifier>(
                                                      api, std::move(history), notifications,
                                                      halvo_base::SystemClock::instance());
                                              }};

const Provider<PendingTextSubmitQueueService> pendingTextSubmitQueueProvider{
    "pendingTextSubmitQueueProvider", [](ProviderContainer &providers) {
        // Unlike the transcript history above, the queue is handed the getter itself.
        auto queue = std::make_shared<PendingTextSubmitQueueService>(
            providers.read(platformServicesProvider).preferences, providers.read(currentUserIdProvider),
            halvo_base::SystemClock::instance());
        // Loading comes before the queue is handed out, so its first reader does not meet a queue
        // that has yet to read its stored texts.
        queue->load();
        return queue;
    }};

const Provider<PendingAttachmentsNotifier> pendingAttachmentsProvider{
    "pendingAttachmentsProvider",
    [](ProviderContainer &) { return std::make_shared<PendingAttachmentsNotifier>(); }};

const Provider<AttentionInboxService> attentionInboxProvider{
    "attentionInboxProvider", [](ProviderContainer &providers) {
        // Objects read here are made before the poller and go after it.
        KavraApiService &api = providers.read(kavraApiServiceProvider);
        NotificationService &notifications = providers.read(notificationServiceProvider);
        // The factory makes the poller and does not start it, so reading this provider is not
        // enough to get the inbox polled.
        return std::make_shared<AttentionInboxService>(api, notifications,
                                                       providers.read(platformServicesProvider).preferences,
                                                       halvo_base::SystemClock::instance());
    }};

// An override replaces this whole factory, so it has to pass the source commit again along with
// the address.
const Provider<AppUpdateNotifier> appUpdateProvider{
    "appUpdateProvider",
    [](ProviderContainer &) { return std::make_shared<AppUpdateNotifier>(QString(), AppInfo::sourceCommit()); }};

} // namespace halvo_ai_kavra_app
