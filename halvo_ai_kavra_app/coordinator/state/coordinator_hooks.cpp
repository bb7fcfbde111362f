/*
 * Carries texts from the chat, the queue of unsent texts and terminal panes to
 * ThreadNotifier::submitTranscript, and works to keep copies of one text from going out twice. A
 * first chat send that fails is queued, unless it was dictated, and its error is thrown on to the
 * chat. Sending again goes through sendAgainOnce, which gets a description of the earlier send and
 * may find that the text had arrived. A queued item is claimed with markSending before it is
 * looked up or sent, and leaves the queue once it is through. Answers and actions from chat
 * messages are posted with failures swallowed, then the chat is reloaded.
 */
#include "halvo_ai_kavra_app/coordinator/state/coordinator_hooks.h"
#include "halvo_pluggable_ui/core/page_ways.h"

#include "halvo_ai_kavra_app/preferences/services/chat_history_service.h"
#include "halvo_ai_kavra_app/coordinator/services/kavra_api_service.h"
#include "halvo_ai_kavra_app/coordinator/services/pending_text_submit_queue_service.h"
#include "halvo_ai_kavra_app/coordinator/state/core_providers.h"
#include "halvo_ai_kavra_app/coordinator/state/send_again.h"
#include "halvo_ai_kavra_app/coordinator/state/thread_notifier.h"
#include "halvo_log/models/caught_error.h"
#include "halvo_log/services/error_reporter.h"
#include "halvo_pluggable_ui/chat/agent_target.h"
#include "halvo_pluggable_ui/chat/chat_providers.h"
#include "halvo_pluggable_ui/chat/chat_send_error.h"
#include "halvo_pluggable_ui/core/context_providers.h"

#include "platform/net/failure_words.h"

#include <QPointer>
#include <QScopeGuard>

#include <stdexcept>

namespace halvo_ai_kavra_app {

using halvo_base::Json;
using halvo_base::toQString;
using halvo_base::toStdString;
using halvo_pluggable_ui::ActionTrigger;
using halvo_pluggable_ui::ChatMessage;
using halvo_pluggable_ui::ChatNotifier;
using halvo_pluggable_ui::ProviderContainer;
using halvo_pluggable_ui::RfvAnswer;

namespace {

const QString kCoordinatorTarget = QStringLiteral("coordination:main");
const QString kRfvPrefix = QStringLiteral("rfv-");

// The screen's context with the chat's own keys added to its "extra".
Json submissionContext(Json context, const QString &sessionKey, const ChatMessage &message)
{
    if (!context.is_object())
        context = Json::object();
    // Works on a copy of "extra", so keys the screen put there survive unless they share a name
    // with the ones set here.
    Json extra = halvo_base::readObject(context, "extra");
    extra["chat_session_key"] = toStdString(sessionKey);
    extra["user_bubble_id"] = toStdString(message.id);
    if (const Json *attachments = message.metadataValue("attachments");
        attachments && attachments->is_array() && !attachments->empty()) {
        extra["attachments"] = *attachments;
    }
    context["extra"] = std::move(extra);
    return context;
}

QCoro::Task<std::optional<ChatMessage>> submitChatMessage(ProviderContainer *providers, ChatMessage message,
                                                          QString sessionKey)
{
    // These live outside the try block because the failure path needs them. If reading the
    // screen's context throws, context is still empty and the text is queued that way.
    bool voice = false;
    std::shared_ptr<PendingTextSubmitQueueService> queue;
    std::optional<Json> context;
    std::exception_ptr failure;
    try {
        queue = providers->readShared(pendingTextSubmitQueueProvider);
    } catch (...) {
        // Without a queue the message is still sent; a failure then lives
        // only in the chat's failed send.
    }
    try {
        context = submissionContext(providers->read(halvo_pluggable_ui::currentContextProvider).state().toJson(),
                                    sessionKey, message);
        voice = message.wasDictated();
        const std::shared_ptr<ThreadNotifier> threads = providers->readShared(threadProvider);
        const auto thread = co_await threads->submitTranscript(QString::fromLatin1(KavraApiService::kCoordinator),
                                                               kCoordinatorTarget, message.content, context,
                                                               voice ? u"voice"_qs : u"text"_qs);
        // An empty result is a failure that did not throw; turning it into an exception gives both
        // kinds one path below.
        if (!thread)
            throwSubmitReturnedNull(*threads);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        // A bubble sent again from the banner got through: its queued copy
        // must not go out a second time.
        if (queue)
            queue->removeForUserBubble(message.id);
        co_return std::nullopt;
    }
    // The log keeps what failed inside; the user reads in words what failed.
    Json extra = Json::object();
    extra["session_key"] = toStdString(sessionKey);
    extra["user_bubble_id"] = toStdString(message.id);
    const halvo_log::CaughtError caught = halvo_log::CaughtError::fromExceptionPtr(failure);
    halvo_log::ErrorReporter::warn(u"kavra_app.send_to_coordinator"_qs, u"chat_send_failed"_qs, caught.text, extra);
    const QString userText = halvo_pluggable_ui::sendFailureText(failure);
    // An unknown outcome means the text may have arrived although the call failed. The flag goes
    // into the queue, where lookUpQueuedTexts picks such items, and into the error for the chat.
    const bool unknown = platform::outcomeUnknown(failure);
    if (!voice && queue) {
        try {
            // The queue keeps the context captured for this send, so resendQueuedText sends the
            // text with the screen as it was then, not as it is at the retry.
            queue->enqueue(message.content, context, userText, sessionKey, unknown);
        } catch (...) {
            // The chat's failed send still offers the retry.
        }
    }
    throw halvo_pluggable_ui::ChatSendError(caught.text.toStdString(), userText, unknown);
}

QCoro::Task<void> sendTextToCoordinator(ProviderContainer *providers, QString text, QString machine, QString session,
                                        QString window)
{
    // This is a copy, so the two tmux keys set below reach this submit and not the shared screen
    // context.
    Json context = providers->read(halvo_pluggable_ui::currentContextProvider).state().toJson();
    context["tmux_session"] = toStdString(session);
    context["tmux_window"] = toStdString(window);
    // Session "work" and window "2" give "work:2", the form tmux uses to name a window.
    const QString agent = session + u':' + window;

    Json keys = Json::array();
    for (const auto &item : context.items())
        keys.push_back(item.key());
    Json extra = Json::object();
    extra["machine"] = toStdString(machine);
    extra["session"] = toStdString(session);
    extra["window"] = toStdString(window);
    extra["agent"] = toStdString(agent);
    extra["content_length"] = text.size();
    // size() counts UTF-16 units and toUcs4 counts code points, so one emoji outside the basic
    // plane gives 2 and 1. Of the text itself the log gets these lengths, not the words.
    extra["content_runes"] = text.toUcs4().size();
    extra["ui_context_keys"] = std::move(keys);
    halvo_log::ErrorReporter::info(u"kavra_app.send_to_coordinator"_qs, u"wrapper_entry"_qs,
                                   u"L2 wrapper: typed text reached main-app bridge before submitTranscript"_qs,
                                   extra);

    const std::shared_ptr<ThreadNotifier> threads = providers->readShared(threadProvider);
    const auto thread = co_await threads->submitTranscript(machine, agent, text, context, u"text"_qs);
    if (!thread)
        throwSubmitReturnedNull(*threads);
}

QCoro::Task<void> submitQueuedText(std::shared_ptr<ThreadNotifier> threads, halvo_pluggable_ui::AgentTarget target,
                                   QString content, std::optional<Json> context)
{
    const auto thread =
        co_await threads->submitTranscript(target.machine, target.tmuxSendTarget(), content, context, u"text"_qs);
    if (!thread)
        throwSubmitReturnedNull(*threads);
}

// Hands a failed chat message over again through the one way of sending
// again; when it was found taken, its queued copy goes too.
HALVO_SUBMISSION_WAY("banner");
QCoro::Task<bool> sendChatMessageAgain(std::shared_ptr<const KavraApiService> api,
                                       std::weak_ptr<PendingTextSubmitQueueService> queue, ChatMessage message,
                                       QString sessionKey, bool outcomeUnknown,
                                       std::function<QCoro::Task<void>()> send)
{
    // Its queued copy is on its way with it: "Nicht gesendete Nachrichten"
    // does not send it meanwhile.
    SendingMarks::Claim copyMark;
    if (const auto copies = queue.lock()) {
        // The queued copy is found by the bubble id it was typed as. If another path holds its
        // mark, this send stops before anything goes out; otherwise the claim lives in this
        // coroutine until the send has ended.
        for (const PendingTextItem &item : copies->items()) {
            if (item.userBubbleId() != message.id)
                continue;
            copyMark = copies->markSending(item.id);
            if (!copyMark)
                throw platform::WordedError("the queued copy of " + message.id.toStdString() + " is on its way",
                                            u"Die Nachricht wird gerade schon gesendet."_qs);
        }
    }
    // The earlier send is described by its text, time, outcome flag, machine and chat session, so
    // that an arrival of it can be recognised before send is run.
    const SendAgainResult result = co_await sendAgainOnce(
        api.get(),
        EarlierSend{message.content, message.timestamp, outcomeUnknown,
                    {QString::fromLatin1(KavraApiService::kCoordinator)}, sessionKey},
        std::move(send));
    // A send that went through submitChatMessage has already removed the queued copy there, so the
    // removal below is for a text found to have arrived.
    if (result != SendAgainResult::alreadyTaken)
        co_return false;
    // Locked anew, since the queue was not kept alive during the wait and may be gone.
    if (const auto copies = queue.lock())
        copies->removeForUserBubble(message.id);
    co_return true;
}

QStringList labelTexts(const Json &labels)
{
    QStringList out;
    if (!labels.is_array())
        return out;
    // A label that is no string is passed on as its JSON text, so the number 3 becomes "3".
    for (const auto &label : labels)
        out.append(label.is_string() ? toQString(label.get_ref<const std::string &>()) : toQString(label.dump()));
    return out;
}

// Runs a post whose failure only means the reload shows the open question.
template <typename T>
QCoro::Task<void> postQuietly(QCoro::Task<T> post)
{
    try {
        co_await std::move(post);
    } catch (...) {
    }
}

QCoro::Task<void> reloadQuietly(QPointer<ChatNotifier> chat, QString sessionKey)
{
    // The chat may have been destroyed while the posts were awaited, so it is tested here again
    // and not just by the callers.
    if (!chat)
        co_return;
    try {
        co_await chat->reloadIfActive(std::move(sessionKey));
    } catch (...) {
    }
}

QCoro::Task<void> answerQuestion(QPointer<ChatNotifier> chat, std::shared_ptr<const KavraApiService> api,
                                 RfvAnswer answer)
{
    if (!chat)
        co_return;
    // Taken before the first wait: the user may open another session while the posts run, and the
    // chat post and the reload must name the one the answer belongs to.
    const QString sessionKey = chat->state().sessionKey;
    std::optional<QString> requestId;
    // "rfv-42" gives the request id "42"; a message id without the prefix leaves it unset, and
    // then no request is answered.
    if (answer.messageId.startsWith(kRfvPrefix))
        requestId = answer.messageId.mid(kRfvPrefix.size());

    // A plain answer is posted to the chat and, for a request, also as a response built from its
    // parts. A field response goes to the request as it is, without a chat answer.
    if (!answer.fieldResponse) {
        co_await postQuietly(api->postChatAnswer(answer.answerKind.value_or(QString()), answer.inputType,
                                                 labelTexts(answer.labels), answer.messageId, answer.selected,
                                                 sessionKey, answer.text));
        if (requestId) {
            Json response = Json::object();
            response["input_type"] = toStdString(answer.inputType);
            response["selected"] = halvo_base::toJsonArray(answer.selected);
            if (answer.text)
                response["text"] = toStdString(*answer.text);
            response["labels"] = answer.labels.is_array() ? answer.labels : Json::array();
            // Since postQuietly swallows a failure, this post goes out even when the chat post
            // before it failed.
            co_await postQuietly(api->answerRfvObject(*requestId, response));
        }
    } else if (requestId) {
        co_await postQuietly(api->answerRfvObject(*requestId, *answer.fieldResponse));
    }
    co_await reloadQuietly(chat, sessionKey);
}

QCoro::Task<void> triggerAction(QPointer<ChatNotifier> chat, std::shared_ptr<const KavraApiService> api,
                                ActionTrigger trigger)
{
    if (!chat)
        co_return;
    const QString sessionKey = chat->state().sessionKey;
    // A missing payload, or one that is no object, becomes an empty object, so the search and the
    // erase below have an object to work on.
    Json payload = trigger.payload && trigger.payload->is_object() ? *trigger.payload : Json::object();
    std::optional<QString> actionId;
    if (const auto found = payload.find("action_id"); found != payload.end()) {
        // The action id travels apart from the payload: a string is taken as it is, a number such
        // as 7 becomes "7", and null leaves it unset.
        if (found->is_string())
            actionId = toQString(found->get_ref<const std::string &>());
        else if (!found->is_null())
            actionId = toQString(found->dump());
        // Erased after its value was read, because erasing invalidates the iterator; a null id is
        // taken out too.
        payload.erase(found);
    }
    co_await postQuietly(api->postChatAction(actionId, trigger.actionKind, trigger.messageId, payload, sessionKey));
    co_await reloadQuietly(chat, sessionKey);
}

} // namespace

// Throws on both paths, so code after a call runs just when a thread came back. Call it straight
// after the empty result, since it reads the notifier's last failure.
void throwSubmitReturnedNull(const ThreadNotifier &threads)
{
    // The detail names the cause the words tell of (a time-out, a status),
    // not only that no thread came back.
    const std::exception_ptr cause = threads.lastFailure();
    if (!cause)
        throw platform::WordedError(kSubmitReturnedNull, platform::wordsOf(cause));
    // The cause's outcome flag is carried over. Without it, callers that test outcomeUnknown on
    // this error would lose the fact that the text may have arrived.
    throw platform::WordedError(std::string(kSubmitReturnedNull) + ": "
                                    + halvo_log::CaughtError::fromExceptionPtr(cause).text.toStdString(),
                                platform::wordsOf(cause), platform::outcomeUnknown(cause));
}

namespace {

// Where a queued text's earlier sends went: first to the coordinator, when
// sent again to its session's machine.
EarlierSend earlierSendOf(const PendingTextItem &item)
{
    // Built in one place so that the look-up and the resend describe the same item in the same
    // way.
    const halvo_pluggable_ui::AgentTarget target = halvo_pluggable_ui::agentTargetFor(item.sessionKey);
    return EarlierSend{item.content, item.ts, item.outcomeUnknown,
                       {QString::fromLatin1(KavraApiService::kCoordinator), target.machine},
                       chatSessionOf(item.context)};
}

QPointer<ChatNotifier> chatOf(ProviderContainer &providers)
{
    // A container without a chat makes the read throw; the empty pointer lets the callers go on
    // with the queue alone.
    try {
        return &providers.read(halvo_pluggable_ui::chatProvider);
    } catch (...) {
        return {}; // no chat in this container: nothing shows the bubble
    }
}

} // namespace

QCoro::Task<void> lookUpQueuedTexts(ProviderContainer &providers)
{
    const std::shared_ptr<PendingTextSubmitQueueService> queue = providers.readShared(pendingTextSubmitQueueProvider);
    const std::shared_ptr<KavraApiService> api = providers.readShared(kavraApiServiceProvider);
    const QPointer<ChatNotifier> chat = chatOf(providers);
    // Stands for whose list this is, to be compared again after the wait.
    const QString owner = queue->storageKey();
    // Each is marked as on its way while it is looked up: no send of it
    // starts meanwhile.
    std::vector<SendingMarks::Claim> marks;
    QList<PendingTextItem> looked;
    for (const PendingTextItem &item : queue->items()) {
        if (!item.outcomeUnknown)
            continue;
        SendingMarks::Claim mark = queue->markSending(item.id);
        // An item claimed by another path is left out of this look-up rather than waited for.
        if (!mark)
            continue;
        // The claims stay in this vector until the coroutine ends, through the network wait and
        // the removals below.
        marks.push_back(std::move(mark));
        looked.append(item);
    }
    if (looked.isEmpty())
        co_return;
    QList<Json> activity;
    try {
        // One list serves the whole loop below. If it cannot be had, the items stay queued with
        // their outcome still unknown, so a later look-up can try again.
        activity = co_await api->listOperatorActivity();
    } catch (...) {
        halvo_log::ErrorReporter::info(u"kavra_app.pending_texts"_qs, u"queued_texts_not_looked_up"_qs,
                                       halvo_log::CaughtError::current().text);
        co_return;
    }
    // Another user signed in meanwhile: the list is theirs now.
    if (queue->storageKey() != owner)
        co_return;
    for (const PendingTextItem &item : std::as_const(looked)) {
        // Counted against what this client delivered there, the queued
        // copies found before in this loop too.
        const EarlierSend earlier = earlierSendOf(item);
        // The known deliveries are read anew for each item. With two equal texts queued and one
        // arrival listed, the first takes it and is noted below, so that the second is not matched
        // with the same arrival.
        if (!activityListsSubmission(activity, earlier, knownDeliveries(*api, earlier)))
            continue;
        noteFoundDelivered(*api, earlier);
        halvo_log::ErrorReporter::info(u"kavra_app.pending_texts"_qs, u"queued_text_found_arrived"_qs,
                                       u"a queued text had arrived; it leaves the queue"_qs,
                                       Json{{"item_id", toStdString(item.id)}});
        // The loop runs over the copied list, so removing from the queue does not disturb it.
        queue->remove(item.id);
        if (const QString bubble = item.userBubbleId(); chat && !bubble.isEmpty())
            chat->markHandedOver(item.sessionKey, bubble);
    }
}

HALVO_SUBMISSION_WAY("text queue");
QCoro::Task<SendAgainResult> resendQueuedText(ProviderContainer &providers, QString id)
{
    const std::shared_ptr<PendingTextSubmitQueueService> queue = providers.readShared(pendingTextSubmitQueueProvider);
    // Held as a copy, because the queue can change during the wait below.
    std::optional<PendingTextItem> item;
    for (const PendingTextItem &candidate : queue->items()) {
        if (candidate.id == id)
            item = candidate;
    }
    if (!item)
        throw platform::WordedError("no queued text " + id.toStdString(),
                                    u"Die Nachricht steht nicht mehr in der Warteschlange."_qs);
    // One copy on its way at a time, whichever screen or path sends it; the
    // chat's failed send of the same bubble counts as on its way too.
    SendingMarks::Claim mark = queue->markSending(id);
    // Nothing has been sent or changed yet, so the item simply stays queued for whoever holds the
    // mark.
    if (!mark)
        co_return SendAgainResult::underway;
    const QString bubble = item->userBubbleId();
    const QPointer<ChatNotifier> chat = chatOf(providers);
    // A text without a bubble, or a container without a chat, skips this step and is guarded by
    // the queue's mark alone.
    if (chat && !bubble.isEmpty() && !chat->beginHandOver(bubble))
        co_return SendAgainResult::underway;
    // Made after beginHandOver agreed, so a refused hand-over is not ended here. It runs on a
    // return and on a throw alike.
    const auto endHandOver = qScopeGuard([chat, bubble] {
        if (chat && !bubble.isEmpty())
            chat->endHandOver(bubble);
    });
    const std::shared_ptr<KavraApiService> api = providers.readShared(kavraApiServiceProvider);
    const std::shared_ptr<ThreadNotifier> threads = providers.readShared(threadProvider);
    const halvo_pluggable_ui::AgentTarget target = halvo_pluggable_ui::agentTargetFor(item->sessionKey);
    // submitQueuedText takes its arguments by value, so the task holds its own copies and does not
    // need this lambda to live on.
    const auto send = [threads, target, content = item->content, context = item->context]() -> QCoro::Task<void> {
        return submitQueuedText(threads, target, content, context);
    };
    SendAgainResult result = SendAgainResult::sent;
    try {
        result = co_await sendAgainOnce(api.get(), earlierSendOf(*item), send);
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        halvo_log::ErrorReporter::warn(u"kavra_app.pending_texts"_qs, u"pending_text_send_failed"_qs,
                                       halvo_log::CaughtError::fromExceptionPtr(failure).text,
                                       Json{{"item_id", toStdString(id)}});
        // The item stays queued with the new words and outcome flag; if the outcome is unknown,
        // lookUpQueuedTexts can take it up. The exception still goes on to the caller.
        queue->recordFailure(id, halvo_pluggable_ui::sendFailureText(failure), platform::outcomeUnknown(failure));
        throw;
    }
    queue->remove(id);
    // The chat bubble it was typed as has arrived now, by this copy or before.
    if (chat && !bubble.isEmpty())
        chat->markHandedOver(item->sessionKey, bubble);
    co_return result;
}

halvo_pluggable_ui::ChatMessageHandler makeCoordinatorMessageHandler(ProviderContainer &providers)
{
    // The container is held as a plain pointer and must outlive the handler. The context passed in
    // is ignored, as submitChatMessage reads the current one from the container.
    return [container = &providers](ChatMessage message, halvo_pluggable_ui::UIContext, QString sessionKey) {
        return submitChatMessage(container, std::move(message), std::move(sessionKey));
    };
}

halvo_pluggable_ui::ProviderOverride coordinatorMessageHandlerOverride()
{
    return halvo_pluggable_ui::messageHandlerProvider.overrideWith([](ProviderContainer &providers) {
        return std::make_shared<halvo_pluggable_ui::ChatMessageHandler>(makeCoordinatorMessageHandler(providers));
    });
}

SendToCoordinator makeSendToCoordinator(ProviderContainer &providers)
{
    // The function keeps a plain pointer, so the container must live as long as a send may run.
    return [container = &providers](QString text, QString machine, QString session, QString window) {
        return sendTextToCoordinator(container, std::move(text), std::move(machine), std::move(session),
                                     std::move(window));
    };
}

namespace {

HALVO_SUBMISSION_WAY("terminal composer");
// unknownSince holds two facts: with a value, an earlier send at that time ended with an unknown
// outcome; without one, the time is left invalid and the flag false. The texts are taken by value
// because the coroutine can outlive the call that started it.
QCoro::Task<kavra_admin::CoordinatorSendResult> sendFromPane(const KavraApiService *api, SendToCoordinator send,
                                                             QString text, QString machine, QString session,
                                                             QString window, std::optional<QDateTime> unknownSince)
{
    // A pane's text names no chat session.
    const EarlierSend earlier{text, unknownSince.value_or(QDateTime()), unknownSince.has_value(), {machine}, {}};
    const SendAgainResult result = co_await sendAgainOnce(api, earlier, [send, text, machine, session, window] {
        return send(text, machine, session, window);
    });
    co_return result == SendAgainResult::alreadyTaken ? kavra_admin::CoordinatorSendResult::alreadyArrived
                                                      : kavra_admin::CoordinatorSendResult::sent;
}

} // namespace

kavra_admin::SendToCoordinatorFromPane sendFromPaneLookingFirst(const KavraApiService *api, SendToCoordinator send)
{
    // An empty send gives an empty function, so the caller can still test whether there is a way
    // to send.
    if (!send)
        return {};
    // The API client is captured as a plain pointer and must outlive this function and the sends
    // it started.
    return [api, send](QString text, QString machine, QString session, QString window,
                       std::optional<QDateTime> unknownSince) {
        return sendFromPane(api, send, std::move(text), std::move(machine), std::move(session), std::move(window),
                            std::move(unknownSince));
    };
}

void installCoordinatorChatHooks(ChatNotifier &chat, ChatHistoryService &history,
                                 std::shared_ptr<const KavraApiService> api,
                                 std::shared_ptr<PendingTextSubmitQueueService> queue, int pageSize)
{
    // Starts from the chat's present hooks, so those not touched here are kept. The history's
    // hooks go in first; the three set below win if it filled the same ones.
    halvo_pluggable_ui::ChatHooks hooks = chat.hooks();
    history.installHooks(hooks, pageSize);
    // The queue is held weakly, so the chat does not keep it alive. The API client is held shared,
    // as a send may outlast the caller's own reference.
    hooks.sendAgain = [api, copies = std::weak_ptr(queue)](ChatMessage message, QString sessionKey,
                                                           bool outcomeUnknown,
                                                           std::function<QCoro::Task<void>()> send) {
        return sendChatMessageAgain(api, copies, std::move(message), std::move(sessionKey), outcomeUnknown,
                                    std::move(send));
    };
    // The hooks are stored in the chat itself and their tasks may still run when it goes, so they
    // hold a QPointer, which turns null once the chat is destroyed.
    QPointer<ChatNotifier> target(&chat);
    hooks.rfvSubmitHandler = [target, api](RfvAnswer answer) { return answerQuestion(target, api, std::move(answer)); };
    hooks.actionTriggerHandler = [target, api](ActionTrigger trigger) {
        return triggerAction(target, api, std::move(trigger));
    };
    chat.setHooks(std::move(hooks));
}

} // namespace halvo_ai_kavra_app
