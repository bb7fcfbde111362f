#pragma once

#include "halvo_pluggable_ui/core/provider_container.h"

#include <QString>

#include <functional>

namespace platform {
struct PlatformServices;
}

namespace halvo_ai_kavra_app {

class AppUpdateNotifier;
class AttentionInboxService;
class KavraApiService;
class NotificationService;
class PendingAttachmentsNotifier;
class PendingTextSubmitQueueService;
class ThreadNotifier;

// The application core's objects in a provider container. Start-up overrides
// the first three with what only it knows; the others are made from them on
// first use.

// The operating-system services. No default: reading it without an override
// throws UnimplementedError.
extern const halvo_pluggable_ui::Provider<platform::PlatformServices> platformServicesProvider;
// The getter of the signed-in user's id. By default nobody is signed in.
extern const halvo_pluggable_ui::Provider<std::function<QString()>> currentUserIdProvider;
// The one coordinator client, configured from the installation settings. No
// default: reading it without an override throws UnimplementedError.
extern const halvo_pluggable_ui::Provider<KavraApiService> kavraApiServiceProvider;

// Local notifications over the platform's facility.
extern const halvo_pluggable_ui::Provider<NotificationService> notificationServiceProvider;
// The thread and job pipeline over the coordinator client, with a transcript
// history of its own.
extern const halvo_pluggable_ui::Provider<ThreadNotifier> threadProvider;
// The offline text queue of the signed-in user, loaded when it is made.
extern const halvo_pluggable_ui::Provider<PendingTextSubmitQueueService> pendingTextSubmitQueueProvider;
// The files staged for the next chat message.
extern const halvo_pluggable_ui::Provider<PendingAttachmentsNotifier> pendingAttachmentsProvider;
// The poller of the coordinator's attention inbox over the coordinator client
// and the local notifications; start-up starts it.
extern const halvo_pluggable_ui::Provider<AttentionInboxService> attentionInboxProvider;
// The update check against the install site. By default the installation
// names no install site and nothing is read; start-up overrides it with the
// installation's address.
extern const halvo_pluggable_ui::Provider<AppUpdateNotifier> appUpdateProvider;

} // namespace halvo_ai_kavra_app
