/*
 * Keeps the chat state as one value that is replaced whole: a change copies m_state, edits the
 * copy and hands it to replace(), which emits changed(). Sends, retries and history loads are
 * coroutines that wait on installed hooks; since the state can change or the notifier can be
 * destroyed during a wait, they check that first and then copy the state again. A sent message is
 * shown in its session, stored through the history appender and given to the message handler; a
 * failure of either step becomes a FailedSend entry, found by message id and stage, which retryOne
 * takes up again. Loaded pages enter the shown list through the merge functions at the end, which
 * match messages by id.
 */
#include "halvo_pluggable_ui/chat/chat_notifier.h"

#include "halvo_base/time/local_zone.h"
#include "halvo_pluggable_ui/chat/chat_input_bridge.h"
#include "halvo_pluggable_ui/chat/chat_send_error.h"
#include "platform/net/failure_words.h"

#include <QSet>

#include <algorithm>
#include <atomic>
#include <memory>
#include <stdexcept>

namespace halvo_pluggable_ui {

using halvo_base::toQString;
using halvo_base::toStdString;

namespace {

// Runs a hook without anyone waiting for it; the hook's copy lives in this
// frame until the hook has finished, and its failure goes nowhere.
template <typename Hook, typename Arg>
QCoro::Task<void> runDetached(Hook hook, Arg arg)
{
    try {
        co_await hook(std::move(arg));
    } catch (...) {
    }
}

// The metadata members whose change shows on a bubble.
// The text form of a metadata value; absent and null give nothing.
std::optional<std::string> metadataText(const ChatMessage &message, std::string_view key)
{
    const Json *value = message.metadataValue(key);
    if (!value || value->is_null())
        return std::nullopt;
    // A string is returned without quotes while other values are dumped, so the string "5" and the
    // number 5 both give 5 and count as equal in metadataDiffers.
    if (value->is_string())
        return value->get_ref<const std::string &>();
    return value->dump();
}

// Whether any metadata member differs by its text form; an absent map counts
// as empty, and a null member as absent.
bool metadataDiffers(const ChatMessage &a, const ChatMessage &b)
{
    if (a.metadata == b.metadata)
        return false;
    // Both sides are walked because a key held by only one of them is met only on that side. With
    // {"x":1} against {} the first pass finds "1" against nothing and reports a difference;
    // {"x":null} against {} gives nothing on both sides and is no difference.
    for (const auto *side : {&a, &b}) {
        const ChatMessage &other = side == &a ? b : a;
        if (!side->metadata || !side->metadata->is_object())
            continue;
        for (const auto &item : side->metadata->items()) {
            if (metadataText(*side, item.key()) != metadataText(other, item.key()))
                return true;
        }
    }
    return false;
}

// The metadata key by which a failure bubble names the message it tells of.
constexpr const char *kFailedSendOfKey = "failed_send_of";

// One hand-over of a message to the handler; its reply, if any, lands in
// `reply`.
QCoro::Task<void> handOver(ChatMessageHandler handler, ChatMessage message, UIContext context, QString sessionKey,
                           std::shared_ptr<std::optional<ChatMessage>> reply)
{
    *reply = co_await handler(std::move(message), std::move(context), std::move(sessionKey));
}

} // namespace

// The clock is kept as a reference and must outlive the notifier. The poll's callback captures
// this and runs pollOnce, which works on whichever session is active when the poll begins.
ChatNotifier::ChatNotifier(UIContextNotifier *uiContext, const halvo_base::Clock &clock, QObject *parent)
    : QObject(parent)
    , m_uiContext(uiContext)
    , m_clock(clock)
    , m_poll(std::chrono::milliseconds(kPollIntervalMs), [this](const LoadTicket &ticket) { return pollOnce(ticket); }, this)
{
}

ChatNotifier::~ChatNotifier() = default;

UIContext ChatNotifier::currentUiContext() const
{
    // The QPointer turns null when the context notifier is destroyed; a default UIContext is used
    // from then on.
    return m_uiContext ? m_uiContext->state() : UIContext{};
}

// Emits changed() on each call, even for an equal state, so callers that may have nothing to
// change test that first. References and iterators into the old m_state must not be used after
// this call.
void ChatNotifier::replace(ChatState next)
{
    m_state = std::move(next);
    emit changed();
}

QString ChatNotifier::generateId()
{
    // Shared by every notifier of the process, so that two messages made in
    // one millisecond still get ids of their own.
    static std::atomic<qint64> last{0};
    const qint64 now = m_clock.nowMsecsSinceEpoch();
    qint64 previous = last.load();
    qint64 next = 0;
    // Takes the clock's time unless that id was already given out. With last at 1000 and the clock
    // at 1000 or set back to 990, next is 1001. When another thread stores first, the exchange
    // fails, reloads previous, and next is worked out again from it.
    do {
        next = std::max(now, previous + 1);
    } while (!last.compare_exchange_weak(previous, next));
    return QString::number(next);
}

QCoro::Task<void> ChatNotifier::sendUserMessage(QString text, std::optional<Json> extraMetadata,
                                                std::optional<QString> sessionKey)
{
    // A blank text returns before the voice mark is consumed below, so it does not use up the
    // mark.
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        co_return;
    QPointer self(this);
    // Whether the text was dictated is decided now and goes with the message,
    // so a retry or a later send of another message cannot take its mark.
    if (ChatInputBridge::instance().consumeNextSubmitIsVoice()) {
        // Only a JSON object can take the key, so metadata of another type is dropped for an empty
        // object here.
        if (!extraMetadata || !extraMetadata->is_object())
            extraMetadata = Json::object();
        (*extraMetadata)[kInputModeKey] = "voice";
    }
    // The session it was typed in, kept for its answer and its failure
    // whichever session is shown when they come.
    const QString session = sessionKey.value_or(m_state.sessionKey);
    const ChatMessage message = ChatMessage::user(trimmed, generateId(), std::move(extraMetadata),
                                                  currentUiContext().toJson(), m_clock);
    // Shown and stored before the handler is looked at, so the message is kept even when no
    // handler is installed.
    addMessageTo(session, message);

    // The copy in this frame keeps the handler and its captures alive during the wait, even if
    // setMessageHandler installs another one meanwhile.
    const ChatMessageHandler handler = m_messageHandler;
    if (!handler)
        co_return;
    // Copied only now, because addMessageTo has just replaced the state; a copy taken earlier
    // would put back a list without the new message.
    ChatState busy = m_state;
    busy.isProcessing = true;
    replace(std::move(busy));

    // The exception is kept and dealt with below, so that the check of self comes before anything
    // touches a member.
    std::exception_ptr failure;
    std::optional<ChatMessage> reply;
    try {
        reply = co_await handler(message, currentUiContext(), session);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (reply)
        addMessageTo(session, *reply);
    if (failure) {
        // The failure is told here only: the history is not the place of a
        // send's failure, nor does a retry post it there. It is told in
        // words; the handler's log keeps the detail.
        ChatMessage bubble = ChatMessage::assistant(u"Senden an den Coordinator fehlgeschlagen: "_qs
                                                        + sendFailureText(failure)
                                                        + u"\nTippe „Erneut senden“ im Banner."_qs,
                                                    generateId(), m_clock);
        bubble.metadata = Json{{kFailedSendOfKey, toStdString(message.id)}};
        // Goes past addMessageTo on purpose, since that would also pass the bubble to the history
        // appender.
        showWithoutStoring(session, bubble);
        recordFailedSend(message, FailedSendStage::handler, session, platform::outcomeUnknown(failure));
    }
    ChatState idle = m_state;
    idle.isProcessing = false;
    replace(std::move(idle));
}

void ChatNotifier::showWithoutStoring(const QString &sessionKey, const ChatMessage &message)
{
    ChatState next = m_state;
    if (sessionKey == m_state.sessionKey) {
        next.messages.append(message);
    } else {
        // The lookup runs on the copy, so the append below changes next and leaves m_state as it
        // is until replace(). A session that is neither active nor archived is left alone and no
        // changed() is emitted.
        const auto left = next.sessionArchive.find(sessionKey);
        if (left == next.sessionArchive.end())
            return;
        left->append(message);
    }
    replace(std::move(next));
}

void ChatNotifier::addMessage(const ChatMessage &message)
{
    addMessageTo(m_state.sessionKey, message);
}

void ChatNotifier::addMessageTo(const QString &sessionKey, const ChatMessage &message)
{
    // Shown first, so the message is in the list when its append finishes and markDelivered looks
    // for it.
    showWithoutStoring(sessionKey, message);
    if (m_hooks.historyAppender)
        appendAndMark(sessionKey, message);
}

// The parameters are taken by value because the caller's references may be gone when the appender
// finishes. A failure is turned into a failed send of stage append; on success only operator
// messages get a delivery mark.
QCoro::Task<void> ChatNotifier::appendAndMark(QString sessionKey, ChatMessage message)
{
    QPointer self(this);
    const auto appender = m_hooks.historyAppender;
    bool stored = true;
    try {
        co_await appender(sessionKey, message);
    } catch (...) {
        stored = false;
    }
    if (!self)
        co_return;
    if (!stored)
        recordFailedSend(message, FailedSendStage::append, sessionKey);
    else if (message.isUser)
        markDelivered(sessionKey, message.id);
}

void ChatNotifier::markDelivered(const QString &sessionKey, const QString &messageId)
{
    const bool active = sessionKey == m_state.sessionKey;
    if (!active && !m_state.sessionArchive.contains(sessionKey))
        return;
    // The search reads the current list by reference and copies the state only once there is
    // something to mark. Dereferencing constFind is valid because the contains() test above has
    // ruled out a missing session.
    const QList<ChatMessage> &shown = active ? m_state.messages : *m_state.sessionArchive.constFind(sessionKey);
    for (qsizetype i = 0; i < shown.size(); ++i) {
        if (shown[i].id != messageId)
            continue;
        // The first delivery time stands; a later call for the same message changes nothing and
        // emits nothing.
        if (shown[i].deliveredAt)
            return;
        ChatState next = m_state;
        QList<ChatMessage> &list = active ? next.messages : next.sessionArchive[sessionKey];
        list[i].deliveredAt = halvo_base::toLocalZone(m_clock.now());
        replace(std::move(next));
        return;
    }
}

// Replaces the entry with the same message id and stage, so there is at most one for each pair,
// while one message can be listed for both stages. If the first try ended with an unknown outcome
// and the second was refused, the new entry still says unknown. An empty session key means the
// active session.
void ChatNotifier::recordFailedSend(const ChatMessage &message, FailedSendStage stage, const QString &sessionKey,
                                    bool outcomeUnknown)
{
    ChatState next = m_state;
    next.failedSends.removeIf([&](const FailedSend &entry) {
        // A send that may have arrived stays one even when a later try was
        // refused outright.
        const bool same = entry.message.id == message.id && entry.stage == stage;
        if (same && entry.outcomeUnknown)
            outcomeUnknown = true;
        return same;
    });
    next.failedSends.append(
        FailedSend{message, sessionKey.isEmpty() ? m_state.sessionKey : sessionKey, stage, outcomeUnknown});
    replace(std::move(next));
}

// Each step looks for its own mark, bubble or entry and does nothing when it is missing, so this
// can be called for a message that has only some of them.
void ChatNotifier::markHandedOver(const QString &sessionKey, const QString &messageId)
{
    markDelivered(sessionKey, messageId);
    settleFailureBubble(sessionKey, messageId);
    dismissFailedSend(messageId, FailedSendStage::handler);
    // Its history line, which failed with it, is stored now too: the banner
    // empties with the list and the bubble, whichever path delivered it.
    for (const FailedSend &entry : m_state.failedSends) {
        if (entry.message.id == messageId && entry.stage == FailedSendStage::append) {
            retryOne(entry);
            // retryOne takes its entry by value and may replace the state before it returns, and
            // with it the list walked here. Leaving the loop at once keeps its iterator from being
            // used again.
            break;
        }
    }
}

void ChatNotifier::settleFailureBubble(const QString &sessionKey, const QString &messageId)
{
    const bool active = sessionKey == m_state.sessionKey;
    // Without this test the operator[] below would add an empty archive entry for an unknown
    // session, and switchSession would then take that session for one already shown and not load
    // its history.
    if (!active && !m_state.sessionArchive.contains(sessionKey))
        return;
    ChatState next = m_state;
    QList<ChatMessage> &list = active ? next.messages : next.sessionArchive[sessionKey];
    bool changed = false;
    for (ChatMessage &bubble : list) {
        const Json *of = bubble.metadataValue(kFailedSendOfKey);
        if (bubble.status != MessageStatus::failed || !of || !of->is_string()
            || toQString(of->get_ref<const std::string &>()) != messageId)
            continue;
        bubble.status = MessageStatus::sent;
        bubble.content = u"Die Nachricht ist doch beim Coordinator angekommen."_qs;
        changed = true;
    }
    if (changed)
        replace(std::move(next));
}

void ChatNotifier::dismissFailedSend(const QString &messageId, FailedSendStage stage)
{
    ChatState next = m_state;
    const auto removed = next.failedSends.removeIf([&](const FailedSend &entry) {
        return entry.message.id == messageId && entry.stage == stage;
    });
    // A call for an entry that is already gone drops the copy without a signal.
    if (removed > 0)
        replace(std::move(next));
}

void ChatNotifier::clearFailedSends()
{
    if (m_state.failedSends.isEmpty())
        return;
    ChatState next = m_state;
    next.failedSends.clear();
    replace(std::move(next));
}

bool ChatNotifier::isUnderway(const QString &messageId, FailedSendStage stage) const
{
    for (const FailedSend &entry : m_state.failedSends) {
        if (entry.message.id == messageId && entry.stage == stage && entry.underway)
            return true;
    }
    return false;
}

// Emits changed() only when a mark really flips. An entry dismissed in the meantime is not found,
// so taking off its mark late does no harm.
void ChatNotifier::setUnderway(const QString &messageId, FailedSendStage stage, bool underway)
{
    ChatState next = m_state;
    bool changed = false;
    for (FailedSend &entry : next.failedSends) {
        if (entry.message.id == messageId && entry.stage == stage && entry.underway != underway) {
            entry.underway = underway;
            changed = true;
        }
    }
    if (changed)
        replace(std::move(next));
}

// Test and mark run without a wait between them, so on the UI thread nothing can start in the gap.
// retryOne uses the same mark, which keeps a retry and a queued copy from handing over one message
// at the same time. A true result is paired with endHandOver.
bool ChatNotifier::beginHandOver(const QString &messageId)
{
    if (isUnderway(messageId, FailedSendStage::handler))
        return false;
    setUnderway(messageId, FailedSendStage::handler, true);
    return true;
}

void ChatNotifier::endHandOver(const QString &messageId)
{
    setUnderway(messageId, FailedSendStage::handler, false);
}

QCoro::Task<void> ChatNotifier::retryFailedSends()
{
    QPointer self(this);
    // A copy is walked because each retry replaces m_state.failedSends. Entries in it may be out
    // of date by their turn, which retryOne settles by looking them up again.
    const QList<FailedSend> entries = m_state.failedSends;
    for (const FailedSend &entry : entries) {
        // One on its way already (by an earlier press or its queued copy)
        // is not sent a second time.
        co_await retryOne(entry);
        if (!self)
            co_return;
    }
}

// Retries one entry at its own stage: append stores the history line again, handler hands the
// message over again. A hook's failure does not leave this coroutine but is recorded as a failed
// send, so retryFailedSends goes on with the next entry.
QCoro::Task<void> ChatNotifier::retryOne(FailedSend entry)
{
    QPointer self(this);
    std::exception_ptr failure;
    // The entry as it stands now: gone (arrived meanwhile) or on its way,
    // nothing starts.
    const bool listed = std::any_of(m_state.failedSends.cbegin(), m_state.failedSends.cend(), [&](const FailedSend &e) {
        return e.message.id == entry.message.id && e.stage == entry.stage;
    });
    if (!listed || isUnderway(entry.message.id, entry.stage))
        co_return;
    if (entry.stage == FailedSendStage::append) {
        const auto appender = m_hooks.historyAppender;
        if (!appender)
            co_return;
        // Set before the first wait, so a second press during the wait finds the entry underway
        // and returns.
        setUnderway(entry.message.id, entry.stage, true);
        try {
            co_await appender(entry.sessionKey, entry.message);
        } catch (...) {
            failure = std::current_exception();
        }
        if (!self)
            co_return;
        if (!failure) {
            markDelivered(entry.sessionKey, entry.message.id);
            dismissFailedSend(entry.message.id, entry.stage);
        }
    } else {
        const ChatMessageHandler handler = m_messageHandler;
        if (!handler)
            co_return;
        setUnderway(entry.message.id, entry.stage, true);
        // In the session it was typed in, not the one shown now.
        const auto reply = std::make_shared<std::optional<ChatMessage>>();
        // The lambda is no coroutine itself; it calls handOver, which takes copies into its own
        // frame, so the hand-over does not depend on the lambda staying alive. The UI context is
        // the one at the time of the retry, not the one of the first send.
        std::function<QCoro::Task<void>()> send = [handler, entry, context = currentUiContext(), reply] {
            return handOver(handler, entry.message, context, entry.sessionKey, reply);
        };
        const auto sendAgain = m_hooks.sendAgain;
        try {
            if (sendAgain)
                co_await sendAgain(entry.message, entry.sessionKey, entry.outcomeUnknown, std::move(send));
            else
                co_await send();
        } catch (...) {
            failure = std::current_exception();
        }
        if (!self)
            co_return;
        if (!failure) {
            // Sent now or found taken: either way it has arrived once.
            if (*reply)
                addMessageTo(entry.sessionKey, **reply);
            markHandedOver(entry.sessionKey, entry.message.id);
        }
    }
    // Recording the failure replaces the listed entry, the one that was marked underway, and
    // carries over an earlier unknown outcome.
    if (failure)
        recordFailedSend(entry.message, entry.stage, entry.sessionKey, platform::outcomeUnknown(failure));
    else
        setUnderway(entry.message.id, entry.stage, false); // still listed when another stage of it stays
}

void ChatNotifier::switchSession(const QString &key)
{
    if (key == m_state.sessionKey)
        return;
    ChatState next = m_state;
    // A session whose history could not be read is read anew when shown.
    if (m_state.historyFailure.isEmpty())
        next.sessionArchive.insert(m_state.sessionKey, m_state.messages);
    else
        next.sessionArchive.remove(m_state.sessionKey);
    next.historyFailure.clear();
    const auto restored = next.sessionArchive.constFind(key);
    const bool wasShown = restored != next.sessionArchive.constEnd();
    // The list is copied out before the remove below, which would leave restored dangling.
    next.messages = wasShown ? *restored : QList<ChatMessage>{};
    if (wasShown)
        next.sessionArchive.remove(key);
    next.sessionKey = key;
    next.hasOlderMessages = false;
    next.isLoadingOlder = false;
    replace(std::move(next));
    // Must follow replace(): loadFirstPage compares its key with m_state.sessionKey after the wait
    // and merges into m_state.messages, so both have to belong to the new session by then.
    if (!wasShown)
        loadFirstPage(key);
}

void ChatNotifier::setDraft(const QString &sessionKey, const QString &text)
{
    // A missing draft reads as an empty text, so clearing an absent one ends here. Empty texts are
    // removed rather than kept, and m_drafts holds only sessions with something typed.
    if (m_drafts.value(sessionKey) == text)
        return;
    if (text.isEmpty())
        m_drafts.remove(sessionKey);
    else
        m_drafts.insert(sessionKey, text);
    emit draftChanged(sessionKey);
}

// Prefers the page loader and falls back to the loader of the whole history; with neither it
// changes nothing. Failures are caught here because switchSession and retryHistory do not await
// it.
QCoro::Task<void> ChatNotifier::loadFirstPage(QString key)
{
    QPointer self(this);
    const auto pageLoader = m_hooks.historyPageLoader;
    const auto loader = m_hooks.historyLoader;
    const int limit = m_hooks.historyPageSize;
    try {
        if (pageLoader) {
            ChatHistoryPage page = co_await pageLoader(key, limit, std::nullopt);
            // A switch during the wait makes another session active; the page is then dropped, as
            // it would otherwise land in that session's list.
            if (!self || m_state.sessionKey != key)
                co_return;
            ChatState next = m_state;
            // What was sent while the page was on its way stays.
            next.messages = mergeFirstChatPage(readBackFromHistory(std::move(page.messages)), m_state.messages);
            next.hasOlderMessages = page.hasMore;
            next.historyFailure.clear();
            replace(std::move(next));
        } else if (loader) {
            QList<ChatMessage> all = co_await loader(key);
            if (!self || m_state.sessionKey != key)
                co_return;
            ChatState next = m_state;
            if (!all.isEmpty())
                next.messages = mergeFirstChatPage(readBackFromHistory(std::move(all)), m_state.messages);
            next.historyFailure.clear();
            replace(std::move(next));
        }
    } catch (...) {
        // A session whose history cannot be read shows what it has, and
        // says that the rest could not be read.
        const QString words = platform::wordsOf(std::current_exception(), platform::Language::german);
        if (self && m_state.sessionKey == key) {
            ChatState next = m_state;
            next.historyFailure = words;
            replace(std::move(next));
        }
    }
}

void ChatNotifier::retryHistory()
{
    // Cleared before the new read, so the old failure is not shown while it runs; a second failure
    // sets it again.
    clearHistoryFailure();
    loadFirstPage(m_state.sessionKey);
}

void ChatNotifier::clearHistoryFailure()
{
    if (m_state.historyFailure.isEmpty())
        return;
    ChatState next = m_state;
    next.historyFailure.clear();
    replace(std::move(next));
}

// Reads its members before the wait and touches none after it, so it needs no check of its own;
// callers must check that the notifier is alive before they use the result. With no loader
// installed the result is empty, which mergeIntoActive ignores.
QCoro::Task<QList<ChatMessage>> ChatNotifier::loadNewest(QString key)
{
    const auto pageLoader = m_hooks.historyPageLoader;
    const auto loader = m_hooks.historyLoader;
    if (pageLoader) {
        ChatHistoryPage page = co_await pageLoader(key, m_hooks.historyPageSize, std::nullopt);
        co_return readBackFromHistory(std::move(page.messages));
    }
    if (loader)
        co_return readBackFromHistory(co_await loader(key));
    co_return QList<ChatMessage>{};
}

QCoro::Task<void> ChatNotifier::reloadIfActive(QString key)
{
    if (key != m_state.sessionKey)
        co_return;
    QPointer self(this);
    // The wait has no catch around it, so a loader's failure reaches whoever awaits this. The key
    // is tested again in mergeIntoActive, since the active session may change meanwhile.
    const QList<ChatMessage> fresh = co_await loadNewest(key);
    if (self)
        mergeIntoActive(key, fresh);
}

QCoro::Task<void> ChatNotifier::pollActive(QString key)
{
    if (m_poll.isRunning() || key != m_state.sessionKey)
        co_return;
    co_await m_poll.refresh();
}

QCoro::Task<void> ChatNotifier::pollOnce(const LoadTicket &ticket)
{
    // The session is fixed at the start of the poll; if another one is active when the page
    // arrives, mergeIntoActive drops the page.
    const QString key = m_state.sessionKey;
    QList<ChatMessage> fresh;
    try {
        fresh = co_await loadNewest(key);
    } catch (...) {
        // The next poll tries again.
        co_return;
    }
    // The ticket is tested after the wait and before any member is used.
    if (ticket)
        mergeIntoActive(key, fresh);
}

void ChatNotifier::mergeIntoActive(const QString &key, const QList<ChatMessage> &fresh)
{
    // The list current now, after the wait, so messages added meanwhile stay.
    if (key != m_state.sessionKey || fresh.isEmpty())
        return;
    // A page with nothing new gives no list, so a quiet poll emits no changed() and the views do
    // not redraw.
    if (auto merged = mergeNewestChatMessages(m_state.messages, fresh)) {
        ChatState next = m_state;
        next.messages = std::move(*merged);
        replace(std::move(next));
    }
}

QCoro::Task<void> ChatNotifier::loadOlderMessages()
{
    const auto pageLoader = m_hooks.historyPageLoader;
    // isLoadingOlder is set before the wait below, so a second call while a page is on its way
    // returns here instead of putting the same page in front twice.
    if (!pageLoader || !m_state.hasOlderMessages || m_state.isLoadingOlder || m_state.messages.isEmpty())
        co_return;
    QPointer self(this);
    const QString key = m_state.sessionKey;
    const QString beforeId = m_state.messages.first().id;
    ChatState loading = m_state;
    loading.isLoadingOlder = true;
    replace(std::move(loading));

    std::optional<ChatHistoryPage> page;
    try {
        page = co_await pageLoader(key, m_hooks.historyPageSize, beforeId);
    } catch (...) {
    }
    if (!self || key != m_state.sessionKey)
        co_return;
    ChatState next = m_state;
    next.isLoadingOlder = false;
    // After a failed load only the loading flag is reset; hasOlderMessages stays true, so the user
    // can ask again.
    if (page) {
        // The page goes before the list as it is now, not as it was at the request: with [c, d]
        // shown, d2 added during the wait and the page [a, b], the result is [a, b, c, d, d2].
        next.messages = readBackFromHistory(std::move(page->messages)) + m_state.messages;
        next.hasOlderMessages = page->hasMore;
    }
    replace(std::move(next));
}

void ChatNotifier::onChatViewVisible()
{
    // Visible views are counted, so with two open, hiding one leaves the count at 1 and polling
    // goes on; hiding the other brings it to 0 and stops it. A further view while polling is on
    // asks for a poll at once instead of starting again.
    ++m_visibleViewCount;
    if (m_poll.isStarted())
        m_poll.runNow();
    else
        m_poll.start();
}

void ChatNotifier::onChatViewHidden()
{
    // A hide without a matching show must not take the count below zero, or the next show would
    // leave it at 0 with a view open.
    if (m_visibleViewCount > 0)
        --m_visibleViewCount;
    if (m_visibleViewCount == 0)
        m_poll.stop();
}

void ChatNotifier::setPanelMode(ChatPanelMode mode)
{
    if (mode == m_state.panelMode)
        return;
    ChatState next = m_state;
    next.panelMode = mode;
    replace(std::move(next));
}

void ChatNotifier::openChatPeek()
{
    setPanelMode(ChatPanelMode::bottomPeek);
}

void ChatNotifier::togglePanelMinimized()
{
    setPanelMode(m_state.panelMode == ChatPanelMode::bottomPeek ? ChatPanelMode::fullscreen
                                                                : ChatPanelMode::bottomPeek);
}

void ChatNotifier::togglePanelVisibility()
{
    setPanelMode(m_state.panelMode == ChatPanelMode::closed ? ChatPanelMode::bottomPeek : ChatPanelMode::closed);
}

// Reaches the active session's list only; an archived message is not patched. changed() is emitted
// even when no message has the id.
void ChatNotifier::patchActiveMessages(const QString &messageId, const Json &patch)
{
    ChatState next = m_state;
    for (auto &message : next.messages) {
        if (message.id == messageId)
            message = message.applyPatch(patch, m_clock);
    }
    replace(std::move(next));
}

// Builds one of three patches: a question form gives the joined labels, a free text gives the text
// or null, and a choice gives the list of selected codes. All three set answered.
void ChatNotifier::submitRfv(RfvAnswer answer)
{
    Json patch = Json::object();
    if (answer.fieldResponse) {
        const Json *labels = nullptr;
        if (answer.fieldResponse->is_object()) {
            const auto it = answer.fieldResponse->find("labels");
            // Points into answer.fieldResponse, so it may be used only before answer is moved to
            // the hook below. A null "labels" counts as absent.
            if (it != answer.fieldResponse->end() && !it->is_null())
                labels = &*it;
        }
        if (labels && !labels->is_array())
            throw std::invalid_argument("the field response's \"labels\" is not a list");
        patch["answered"] = true;
        QStringList texts;
        if (labels) {
            // Entries that are not strings are skipped: ["Ja", 3, "Nein"] gives "Ja" and "Nein" on
            // two lines. With no text left, answer_text is not set at all.
            for (const auto &label : *labels) {
                if (label.is_string())
                    texts.append(toQString(label.get_ref<const std::string &>()));
            }
        }
        if (!texts.isEmpty())
            patch["answer_text"] = toStdString(texts.join(u'\n'));
    } else if (answer.answerKind == u"free_text" || answer.inputType == u"text") {
        patch["answer_text"] = answer.text ? Json(toStdString(*answer.text)) : Json(nullptr);
        patch["answered"] = true;
    } else {
        patch["submitted"] = halvo_base::toJsonArray(answer.selected);
        patch["answered"] = true;
    }
    // Patched before the hook call because that call moves answer, and messageId with it.
    patchActiveMessages(answer.messageId, patch);
    if (m_hooks.rfvSubmitHandler)
        runDetached(m_hooks.rfvSubmitHandler, std::move(answer));
}

void ChatNotifier::triggerAction(ActionTrigger trigger)
{
    patchActiveMessages(trigger.messageId, Json{{"state", "in-progress"}});
    if (m_hooks.actionTriggerHandler)
        runDetached(m_hooks.actionTriggerHandler, std::move(trigger));
}

bool chatBubbleChanged(const ChatMessage &shown, const ChatMessage &fresh)
{
    if (shown.content != fresh.content || shown.status != fresh.status)
        return true;
    // A working bubble counts as changed by a newer timestamp alone, even with the same content;
    // an equal or older one does not count by itself.
    if (fresh.kind == ChatBubbleKind::working && fresh.timestamp > shown.timestamp)
        return true;
    // Everything else a bubble shows: its whole metadata (an answer written
    // elsewhere, new options, labels, attachments), who wrote it and what it
    // refers to.
    return shown.kind != fresh.kind || shown.isUser != fresh.isUser || shown.threadRef != fresh.threadRef
        || shown.artifactRef != fresh.artifactRef || shown.byUserId != fresh.byUserId
        || shown.fromSession != fresh.fromSession || metadataDiffers(shown, fresh);
}

// With [a, b] shown and a fresh page [b, c] whose b differs, the result is [a, b, c] with the
// fresh b in its old place. If b is unchanged and there is no c, the result is nullopt.
std::optional<QList<ChatMessage>> mergeNewestChatMessages(const QList<ChatMessage> &shown,
                                                          const QList<ChatMessage> &fresh)
{
    // The page is small and the shown list long: index the page only.
    QHash<QString, qsizetype> freshIndex;
    freshIndex.reserve(fresh.size());
    for (qsizetype i = 0; i < fresh.size(); ++i)
        freshIndex.insert(fresh[i].id, i); // a later duplicate wins

    QList<ChatMessage> merged;
    bool changed = false;
    QSet<QString> alreadyShown;
    for (qsizetype i = 0; i < shown.size(); ++i) {
        const auto found = freshIndex.constFind(shown[i].id);
        if (found == freshIndex.constEnd())
            continue;
        // Noted before the test for a change, so an unchanged bubble is not appended as new by the
        // second loop.
        alreadyShown.insert(shown[i].id);
        if (!chatBubbleChanged(shown[i], fresh[*found]))
            continue;
        if (!changed) {
            // Copy once, on the first change; an unchanged merge allocates nothing.
            merged = shown;
            changed = true;
        }
        // The index fits both lists because nothing is appended to merged until this loop has
        // ended.
        merged[i] = fresh[*found];
        // A delivery mark is set once and never cleared; the stored line
        // may not carry it yet.
        if (!merged[i].deliveredAt)
            merged[i].deliveredAt = shown[i].deliveredAt;
    }
    for (const ChatMessage &message : fresh) {
        if (alreadyShown.contains(message.id))
            continue;
        if (!changed) {
            merged = shown;
            changed = true;
        }
        merged.append(message);
    }
    if (!changed)
        return std::nullopt;
    return merged;
}

QList<ChatMessage> mergeFirstChatPage(const QList<ChatMessage> &page, const QList<ChatMessage> &shown)
{
    // A session opened afresh has nothing shown yet: the page as it stands,
    // shared, without an index of its ids.
    if (shown.isEmpty())
        return page;
    QHash<QString, qsizetype> pageIndex;
    pageIndex.reserve(page.size());
    for (qsizetype i = 0; i < page.size(); ++i)
        pageIndex.insert(page[i].id, i);
    // The page sets order and content: page [a, b] with [b, c] shown gives [a, b, c] with the
    // page's b, which takes over only the shown delivery mark when it has none of its own.
    QList<ChatMessage> merged = page;
    for (const ChatMessage &message : shown) {
        const auto found = pageIndex.constFind(message.id);
        if (found == pageIndex.constEnd()) {
            merged.append(message);
        } else if (!merged[*found].deliveredAt) {
            merged[*found].deliveredAt = message.deliveredAt;
        }
    }
    return merged;
}

QList<ChatMessage> readBackFromHistory(QList<ChatMessage> messages)
{
    for (ChatMessage &message : messages) {
        // The message's own timestamp stands in for the unknown delivery time. Marks already set
        // stay, and messages not written by the user get none.
        if (message.isUser && !message.deliveredAt)
            message.deliveredAt = message.timestamp;
    }
    return messages;
}

std::unique_ptr<ChatNotifier> makeChatNotifier(UIContextNotifier *uiContext, const halvo_base::Clock &clock)
{
    // No QObject parent is passed, so the returned pointer is the only owner; the clock must
    // outlive it.
    return std::make_unique<ChatNotifier>(uiContext, clock);
}

} // namespace halvo_pluggable_ui
