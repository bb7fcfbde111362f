#pragma once

#include "halvo_pluggable_ui/chat/chat_notifier.h"
#include "kavra_admin/services/coordinator_send.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

namespace halvo_pluggable_ui {
class ProviderContainer;
class ProviderOverride;
} // namespace halvo_pluggable_ui

namespace halvo_ai_kavra_app {

class ChatHistoryService;
class KavraApiService;

// Why a submission failed when the pipeline gave no thread back; the
// pipeline's state holds the cause.
inline constexpr const char *kSubmitReturnedNull = "submitTranscript returned null";

class ThreadNotifier;

// The failure of a submission the pipeline gave no thread for: what() is
// kSubmitReturnedNull with the pipeline's last failure after a colon, the
// words (and whether it may have arrived all the same) are that failure's.
[[noreturn]] void throwSubmitReturnedNull(const ThreadNotifier &threads);

class PendingTextSubmitQueueService;
enum class SendAgainResult;

// Sends a text of the offline queue again through the one way of sending
// again (sendAgainOnce): it leaves the queue once sent or found taken, and
// the chat bubble it was typed as counts as handed over. A failure counts
// on the queued copy and reaches the caller. Reads the queue, the
// coordinator client, the thread pipeline and the chat of `providers`.
QCoro::Task<SendAgainResult> resendQueuedText(halvo_pluggable_ui::ProviderContainer &providers, QString id);

// Looks up, by themselves, the queued texts whose send may have arrived (as
// after a restart): each found in the coordinator's activity leaves the
// queue and its chat bubble counts as handed over; the rest wait as they
// were. Nothing is sent. An activity that cannot be read changes nothing.
// Reads the queue, the coordinator client and the chat of `providers` at
// once.
QCoro::Task<void> lookUpQueuedTexts(halvo_pluggable_ui::ProviderContainer &providers);

// The chat panel's message handler: submits every operator message to the
// coordinator ("talvik", "coordination:main") through the thread pipeline,
// as "voice" when the message was dictated (the chat decides that when it
// makes the message) and "text" otherwise. The screen's context goes along,
// its "extra" holding the key of the chat session the message was typed in,
// the bubble id and the message's attachments. Fails when the submission was
// not accepted; a typed message that fails waits in the offline text queue
// (once per bubble, under its session), and one that gets through leaves no
// queued copy behind. Reads currentContextProvider, threadProvider and
// pendingTextSubmitQueueProvider of `providers`, which must outlive the
// handler.
halvo_pluggable_ui::ChatMessageHandler makeCoordinatorMessageHandler(halvo_pluggable_ui::ProviderContainer &providers);
// The override of messageHandlerProvider that installs it.
halvo_pluggable_ui::ProviderOverride coordinatorMessageHandlerOverride();

// Sends a text to a terminal agent through the coordinator, for terminal
// screens and the note dialog: the screen's context with "tmux_session" and
// "tmux_window" added. Fails when the submission was not accepted; nothing
// is queued.
using SendToCoordinator =
    std::function<QCoro::Task<void>(QString text, QString machine, QString session, QString window)>;
SendToCoordinator makeSendToCoordinator(halvo_pluggable_ui::ProviderContainer &providers);

// The fleet screens' send of a pane's text: `send`, through sendAgainOnce
// where the text went out before without telling whether it arrived (looked
// up in `api`'s activity first; found, nothing goes out). Empty without
// `send`.
kavra_admin::SendToCoordinatorFromPane sendFromPaneLookingFirst(const KavraApiService *api, SendToCoordinator send);

// Binds the chat's history hooks to `history` (which must outlive them) and
// its answer and action hooks to `api`: answers of question bubbles go to
// the chat answer route and, for bubbles of a stored request ("rfv-<id>"),
// to that request; action taps go to the chat action route. Failures of
// those posts are dropped; the active session is reloaded after each. A
// failed message is sent again through sendAgainOnce; one found taken drops
// its copy in `queue`.
void installCoordinatorChatHooks(halvo_pluggable_ui::ChatNotifier &chat, ChatHistoryService &history,
                                 std::shared_ptr<const KavraApiService> api,
                                 std::shared_ptr<PendingTextSubmitQueueService> queue, int pageSize = 50);

} // namespace halvo_ai_kavra_app
