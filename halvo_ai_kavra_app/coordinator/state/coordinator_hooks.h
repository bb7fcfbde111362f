#pragma once

#include "halvo_pluggable_ui/chat/chat_notifier.h"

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
// kSubmitReturnedNull, the words (and whether it may have arrived all the
// same) are those of the pipeline's last failure.
[[noreturn]] void throwSubmitReturnedNull(const ThreadNotifier &threads);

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

// Binds the chat's history hooks to `history` (which must outlive them) and
// its answer and action hooks to `api`: answers of question bubbles go to
// the chat answer route and, for bubbles of a stored request ("rfv-<id>"),
// to that request; action taps go to the chat action route. Failures of
// those posts are dropped; the active session is reloaded after each.
void installCoordinatorChatHooks(halvo_pluggable_ui::ChatNotifier &chat, ChatHistoryService &history,
                                 std::shared_ptr<const KavraApiService> api, int pageSize = 50);

} // namespace halvo_ai_kavra_app
