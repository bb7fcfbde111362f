/*
 * Drives a ChatNotifier through its public calls, against a history in memory and a scripted
 * message handler, and checks the state it shows afterwards. A sent message is shown, appended to
 * the history and handed to the handler; a step that fails is kept as a failed send until a retry
 * gets it through. The hooks are coroutines that a test can hold at a gate, so it can switch
 * sessions, poll again or destroy the notifier while one is under way. Switches in the fixture
 * decide which step fails, and the recorded calls show what was tried and for which session.
 */
#include "halvo_pluggable_ui/chat/chat_notifier.h"
#include "halvo_pluggable_ui/chat/chat_send_error.h"

#include "testing/run_task.h"

#include <QSignalSpy>
#include "halvo_pluggable_ui/tests/chat_test_lists.h"

#include <gtest/gtest.h>
#include <qcoro/qcorosignal.h>

#include <stdexcept>

using namespace halvo_pluggable_ui;

namespace {

// Holds a fake hook until the test opens it.
class Gate : public QObject
{
    Q_OBJECT

public:
    // Wakes what is waiting at this moment. A signal is not remembered, so a coroutine that
    // reaches the gate later waits for another open().
    void open() { emit opened(); }

signals:
    // A signal class in a .cpp file needs its moc code in the same file, hence the include at the
    // very end.
    void opened();
};

// Lets loads that the notifier started by itself, and whose task no test holds, go on after a gate
// opens. It handles pending events and does not wait for a later one.
void settle()
{
    QCoreApplication::processEvents();
}

// The fixture's clock starts here and stands still unless moved, so ids and marks taken from it
// can be computed.
const QDateTime kStart = QDateTime(QDate(2024, 5, 1), QTime(10, 0), Qt::UTC);

// A session history kept in memory, served through the notifier's hooks.
struct FakeHistory
{
    QHash<QString, ChatHistoryPage> newest; // the newest page per session
    QHash<QString, ChatHistoryPage> older;  // the page before the oldest shown
    // Attempts to append, failed ones included, each with its session.
    QList<std::pair<QString, ChatMessage>> appended;
    QList<std::pair<QString, std::optional<QString>>> pageRequests; // session, beforeId
    bool failAppend = false;
    bool failLoad = false;
    // Turns null by itself when a test's local Gate is destroyed, so that no later load waits on
    // it.
    QPointer<Gate> loadGate;

    // The hooks work on this object and not on a copy, so a switch changed after setHooks() counts
    // from the next look at it.
    ChatHooks hooks()
    {
        ChatHooks h;
        h.historyAppender = [this](QString key, ChatMessage message) -> QCoro::Task<void> {
            // Recorded ahead of the failure, so a failed attempt can be told from one never made.
            appended.append({key, message});
            if (failAppend)
                throw std::runtime_error("not stored");
            // Makes the lambda a coroutine even though it never waits: the exception above is then
            // kept in the task and reaches whoever awaits it, not the plain caller.
            co_return;
        };
        // The parameters are taken by value because the coroutine can outlast the call; a
        // reference to an argument could dangle once the gate has held it.
        h.historyPageLoader = [this](QString key, int limit,
                                     std::optional<QString> beforeId) -> QCoro::Task<ChatHistoryPage> {
            // First pages, polls and older pages are all loaded through here, so a load asking for
            // another page size fails its test.
            EXPECT_EQ(limit, 50);
            // Counted ahead of the gate, so a load that is still waiting already shows as a
            // request.
            pageRequests.append({key, beforeId});
            if (loadGate)
                co_await qCoro(loadGate.data(), &Gate::opened);
            // Looked at after the gate, so a test can still decide that a waiting load is to fail.
            if (failLoad)
                throw std::runtime_error("load failed");
            // The id itself is not looked up; its presence alone picks the older page. An unknown
            // session gives an empty page, as value() returns a default one.
            co_return beforeId ? older.value(key) : newest.value(key);
        };
        return h;
    }
};

class ChatNotifierTest : public ::testing::Test
{
protected:
    // Installs the history but no message handler, so a test that needs messages handed over calls
    // installHandler() first.
    ChatNotifierTest()
    {
        notifier->setHooks(history.hooks());
        ui.updateRoute(u"/kavra-machines"_qs);
    }

    // Installs a handler that follows the fixture's members as they stand at each hand-over. It
    // waits at the gate first, then throws handlerError if set, then the plain error, and
    // otherwise returns the reply.
    void installHandler()
    {
        notifier->setMessageHandler([this](ChatMessage message, UIContext,
                                           QString sessionKey) -> QCoro::Task<std::optional<ChatMessage>> {
            // Recorded before the outcome is known, so handled and handledIn count failed attempts
            // too.
            handled.append(message);
            handledIn.append(sessionKey);
            if (handlerGate)
                co_await qCoro(handlerGate.data(), &Gate::opened);
            if (handlerError)
                throw *handlerError;
            // A plain exception carries no words meant for the operator; the failure bubble then
            // shows a general sentence and not this text.
            if (handlerFails)
                throw std::runtime_error("Netz weg");
            co_return std::optional<ChatMessage>(reply); // a copy: QCoro moves from lvalues
        });
    }

    // The time comes from the standing clock, so messages made here share it; a test that needs
    // another time sets it itself.
    ChatMessage agentMessage(const QString &id, const QString &content)
    {
        ChatMessage m;
        m.id = id;
        m.content = content;
        m.timestamp = clock.now().toLocalTime();
        return m;
    }

    // Runs the send to its end. Tests that look at the state halfway call sendUserMessage()
    // themselves and keep the task.
    void send(const QString &text) { testing::runTask(notifier->sendUserMessage(text)); }

    // Members are built in this order and destroyed in reverse. The notifier is made from the
    // clock and the UI state and uses the history, so it has to stand below all three.
    halvo_base::ManualClock clock{kStart};
    UIContextNotifier ui;
    FakeHistory history;
    std::unique_ptr<ChatNotifier> notifier = makeChatNotifier(&ui, clock);
    QList<ChatMessage> handled;
    QStringList handledIn; // the session each message was handed over in
    bool handlerFails = false;
    std::optional<ChatSendError> handlerError;
    // When empty, the handler succeeds without an answer.
    std::optional<ChatMessage> reply;
    QPointer<Gate> handlerGate;
};

TEST_F(ChatNotifierTest, AFailureBubbleTellsTheHandlersWordsNeverTheDetailForTheLog)
{
    installHandler();
    // The first text is the detail for the log, the second the words for the operator. The bubble
    // puts the second between its fixed opening and the hint about sending again.
    handlerError = ChatSendError("submitTranscript returned null", u"Der Coordinator hat nicht geantwortet."_qs);
    send(u"Hallo"_qs);
    EXPECT_EQ(notifier->state().messages.last().content,
              u"Senden an den Coordinator fehlgeschlagen: Der Coordinator hat nicht geantwortet.\n"
              "Tippe „Erneut senden“ im Banner."_qs);
}

// Holds the handler at a gate to see the state during the send, then lets it fail and checks the
// message, the bubble, the failed entry and the history.
TEST_F(ChatNotifierTest, FailingHandlerLeavesTheMessageAFailureBubbleAndOneFailedSend)
{
    installHandler();
    handlerFails = true;
    Gate gate;
    handlerGate = &gate;
    // The blanks around the text must be gone from the stored message, while the extra JSON
    // becomes its metadata.
    auto sending = notifier->sendUserMessage(u"  Status der Maschinen?  "_qs, Json{{"source", "test"}});
    // A QCoro task runs at once up to its first wait, so processing has begun although nothing
    // awaits the task yet.
    EXPECT_TRUE(notifier->state().isProcessing);
    gate.open();
    testing::runTask(std::move(sending));

    const ChatState &state = notifier->state();
    ASSERT_EQ(state.messages.size(), 2);
    const ChatMessage &user = state.messages[0];
    EXPECT_TRUE(user.isUser);
    EXPECT_EQ(user.content, u"Status der Maschinen?"_qs);
    EXPECT_EQ(user.metadata, (Json{{"source", "test"}}));
    // The message carries the UI state, with the route set by the fixture, as its context.
    EXPECT_EQ(user.context, ui.state().toJson());
    // Only the handler fails here: the append went through, and the message has its mark despite
    // the failed hand-over.
    EXPECT_TRUE(user.deliveredAt);
    const ChatMessage &failure = state.messages[1];
    EXPECT_FALSE(failure.isUser);
    EXPECT_EQ(failure.status, MessageStatus::failed);
    EXPECT_EQ(failure.content, u"Senden an den Coordinator fehlgeschlagen: Die Nachricht ist nicht angekommen.\n"
                               "Tippe „Erneut senden“ im Banner."_qs);
    EXPECT_FALSE(failure.deliveredAt); // only the operator's messages get delivery marks
    ASSERT_EQ(state.failedSends.size(), 1);
    EXPECT_EQ(state.failedSends[0].stage, FailedSendStage::handler);
    EXPECT_EQ(state.failedSends[0].message.id, user.id);
    EXPECT_EQ(state.failedSends[0].sessionKey, u"default"_qs);
    EXPECT_FALSE(state.isProcessing);
    // The operator's message is stored; the failure bubble is shown only.
    ASSERT_EQ(history.appended.size(), 1);
    EXPECT_EQ(history.appended[0].second.id, user.id);
}

// Offline, every step of one message fails: it counts once, and a retry
// stores and hands over that message alone, never its failure bubble.
TEST_F(ChatNotifierTest, AMessageThatFailsEveryStepCountsOnceAndOnlyItIsRetried)
{
    installHandler();
    handlerFails = true;
    history.failAppend = true;
    send(u"Offline geschrieben"_qs);
    const QString id = notifier->state().messages.first().id;
    ASSERT_EQ(notifier->state().messages.size(), 2); // the message and its failure bubble
    // There is one entry for each failed step, while undeliveredMessageCount() counts the message
    // behind them. The first message has two entries and counts as 1; with the second message the
    // count is 2.
    EXPECT_EQ(notifier->state().failedSends.size(), 2); // its append and its hand-over
    EXPECT_EQ(undeliveredMessageCount(notifier->state()), 1);
    send(u"Noch eine"_qs);
    EXPECT_EQ(undeliveredMessageCount(notifier->state()), 2);

    // Forgets the failed attempts, so that the lists below hold the retry alone.
    history.appended.clear();
    handled.clear();
    handlerFails = false;
    history.failAppend = false;
    testing::runTask(notifier->retryFailedSends());
    EXPECT_TRUE(notifier->state().failedSends.isEmpty());
    EXPECT_EQ(undeliveredMessageCount(notifier->state()), 0);
    QStringList stored;
    for (const auto &[key, message] : history.appended)
        stored.append(message.content);
    // Each message is stored once and handed over once, in the order typed, although both steps
    // had failed for it.
    EXPECT_EQ(stored, (QStringList{u"Offline geschrieben"_qs, u"Noch eine"_qs}));
    EXPECT_EQ(contentsOf(handled), (QStringList{u"Offline geschrieben"_qs, u"Noch eine"_qs}));
    EXPECT_TRUE(notifier->state().messages.first().deliveredAt);
    // The message keeps its id through failure and retry.
    EXPECT_EQ(notifier->state().messages.first().id, id);
}

// A stored line carries no delivery mark; what the history gives back was
// delivered, whichever way it is read.
TEST_F(ChatNotifierTest, OwnMessagesReadBackFromTheHistoryCountAsDelivered)
{
    ChatMessage earlier = agentMessage(u"u1"_qs, u"Frage von gestern"_qs);
    earlier.isUser = true;
    // A day before the clock, so a mark taken from the message's own time cannot be confused with
    // one taken from now.
    earlier.timestamp = kStart.addDays(-1);
    const ChatMessage answer = agentMessage(u"a1"_qs, u"Antwort"_qs);
    ChatMessage older = earlier;
    older.id = u"u0"_qs;

    ChatMessage later = earlier.copyWith(u"noch eine"_qs);
    later.id = u"u2"_qs;

    struct Case
    {
        const char *name;
        // Runs on a fresh notifier and has to leave the session plugin:y shown.
        std::function<void()> read;
        QString readBack; // the operator message the way reads
    };
    const Case cases[] = {
        {"the first page of a session", [&] { notifier->switchSession(u"plugin:y"_qs); }, u"u1"_qs},
        {"a poll",
         [&] {
             notifier->switchSession(u"plugin:y"_qs);
             // Added after the first page was read, so only the poll can bring it in.
             history.newest[u"plugin:y"_qs].messages.append(later);
             testing::runTask(notifier->reloadIfActive(u"plugin:y"_qs));
         },
         u"u2"_qs},
        {"an older page",
         [&] {
             notifier->switchSession(u"plugin:y"_qs);
             testing::runTask(notifier->loadOlderMessages());
         },
         u"u0"_qs},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // With the notifier of the previous row the session would come back from the archive and
        // no first page would be loaded.
        notifier = makeChatNotifier(&ui, clock);
        notifier->setHooks(history.hooks());
        // The true announces an older page; without it loadOlderMessages() in the last row would
        // have nothing to fetch.
        history.newest[u"plugin:y"_qs] = {{earlier, answer}, true};
        history.older[u"plugin:y"_qs] = {{older}, false};
        c.read();
        // The loop below would also pass on an empty list, so the message has to be there first.
        ASSERT_TRUE(idsOf(notifier->state().messages).contains(c.readBack));
        for (const ChatMessage &message : notifier->state().messages) {
            // The stored lines have no mark, so the message's own time serves as one. Answers of
            // the agent stay without.
            if (message.isUser)
                EXPECT_EQ(message.deliveredAt, message.timestamp) << message.id.toStdString();
            else
                EXPECT_FALSE(message.deliveredAt) << message.id.toStdString();
        }
    }
}

TEST_F(ChatNotifierTest, SendsWithoutHandlerOrText)
{
    QSignalSpy changed(notifier.get(), &ChatNotifier::changed);
    // Nothing is left after trimming, so the call ends before it shows, stores or signals
    // anything.
    send(u" \n\t "_qs);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_TRUE(history.appended.isEmpty());

    // Without a handler the message is still shown and stored, and the notifier does not stay in
    // processing.
    send(u"Hallo"_qs);
    EXPECT_EQ(contentsOf(notifier->state().messages), QStringList{u"Hallo"_qs});
    EXPECT_EQ(history.appended.size(), 1);
    EXPECT_FALSE(notifier->state().isProcessing);
}

// Ids come from the clock in milliseconds. The clock stands still here, so the second message has
// to step past the first id instead of repeating it.
TEST_F(ChatNotifierTest, IdsStayDistinctWithinOneMillisecond)
{
    installHandler();
    reply = agentMessage(u"r-1"_qs, u"Antwort"_qs);
    send(u"eins"_qs);
    send(u"zwei"_qs);
    const auto &messages = notifier->state().messages;
    // Both answers have the id r-1 and both are shown: an answer is added without being matched to
    // one already there.
    ASSERT_EQ(contentsOf(messages), (QStringList{u"eins"_qs, u"Antwort"_qs, u"zwei"_qs, u"Antwort"_qs}));
    const qint64 first = messages[0].id.toLongLong();
    EXPECT_GE(first, kStart.toMSecsSinceEpoch());
    // The answer in between brought its own id and used up no number.
    EXPECT_EQ(messages[2].id.toLongLong(), first + 1);
}

// What failed to send is one state: a message delivered by another path (its
// queued copy in "Nicht gesendete Nachrichten") leaves the banner whole, its
// history line that failed with it stored then too.
TEST_F(ChatNotifierTest, AMessageDeliveredByAnotherPathLeavesTheBannerWhole)
{
    installHandler();
    handlerFails = true;
    history.failAppend = true;
    send(u"A"_qs);
    const QString idA = notifier->state().messages[0].id;
    ASSERT_EQ(notifier->state().failedSends.size(), 2);
    ASSERT_EQ(undeliveredMessageCount(notifier->state()), 1);

    // The handler goes on failing, so the list of failed sends can only empty if the message is
    // not handed over a second time.
    history.failAppend = false;
    notifier->markHandedOver(notifier->state().sessionKey, idA);
    // markHandedOver() gives back no task to run, so the test waits for the missing history line
    // to be stored and its entry to go.
    ASSERT_TRUE(testing::waitUntil([&] { return notifier->state().failedSends.isEmpty(); }))
        << "the banner still counts a delivered message";
    EXPECT_TRUE(notifier->state().messages[0].deliveredAt.has_value());
}

TEST_F(ChatNotifierTest, RetriedSendsLeaveOrMoveToTheEnd)
{
    installHandler();
    handlerFails = true;
    send(u"A"_qs);
    // Set only now: A was stored and failed at the handler, while the agent's message fails at its
    // append. That makes one entry for each.
    history.failAppend = true;
    notifier->addMessage(agentMessage(u"agent-1"_qs, u"vom Agenten"_qs));
    const QString idA = notifier->state().messages[0].id;
    ASSERT_EQ(notifier->state().failedSends.size(), 2);

    // Again a failure: the handler entry is recorded anew, at the end.
    testing::runTask(notifier->retryFailedSends());
    auto failed = notifier->state().failedSends;
    ASSERT_EQ(failed.size(), 2);
    // The order looks unchanged because both entries moved: A goes behind agent-1, then agent-1
    // fails as well and goes behind A.
    EXPECT_EQ(failed[0].message.id, idA);
    EXPECT_EQ(failed[1].stage, FailedSendStage::append);
    ChatHooks withoutAppender = history.hooks();
    // Without an appender the append entry cannot be tried and keeps its place, so only A moves:
    // A, agent-1 becomes agent-1, A.
    withoutAppender.historyAppender = nullptr;
    notifier->setHooks(withoutAppender);
    testing::runTask(notifier->retryFailedSends());
    failed = notifier->state().failedSends;
    ASSERT_EQ(failed.size(), 2);
    EXPECT_EQ(failed[0].stage, FailedSendStage::append); // left as it was, no appender
    EXPECT_EQ(failed[1].message.id, idA);                // failed again: moved to the end

    // Success: both entries go, the agent's message is marked delivered, the
    // reply is added, and no further failure bubble appears.
    notifier->setHooks(history.hooks());
    history.failAppend = false;
    handlerFails = false;
    reply = agentMessage(u"r-1"_qs, u"Antwort"_qs);
    testing::runTask(notifier->retryFailedSends());
    const ChatState &state = notifier->state();
    EXPECT_TRUE(state.failedSends.isEmpty());
    // The retry stores the agent's message but must not show it a second time.
    EXPECT_EQ(idsOf(state.messages).filter(u"agent-1"_qs).size(), 1);
    for (const auto &m : state.messages) {
        if (m.id == u"agent-1") {
            EXPECT_TRUE(m.deliveredAt);
        }
    }
    EXPECT_EQ(state.messages.last().id, u"r-1"_qs);
    EXPECT_EQ(state.messages.size(), 4); // A, its failure bubble, agent-1, the reply
    EXPECT_FALSE(state.isProcessing);
}

// The chat may show another session by the time a send fails or is retried
// from the banner (which lists the failures of every session): the message,
// its failure, its retry and the answer stay in the session it was typed in.
TEST_F(ChatNotifierTest, AMessageItsFailureAndItsRetryStayInTheSessionItWasTypedIn)
{
    const QString tenant = u"strategy-studio:tenant=halvo"_qs;
    const QString coordination = u"coordination-tarvek-olund"_qs;
    installHandler();
    notifier->switchSession(tenant);
    handlerFails = true;
    Gate gate;
    handlerGate = &gate;
    // The task starts at once and stops at the gate, with the tenant's session already fixed as
    // the place of this message.
    auto sending = notifier->sendUserMessage(u"Ziele prüfen"_qs);
    notifier->switchSession(coordination); // another page shows while it is on its way
    gate.open();
    testing::runTask(std::move(sending));
    // The retry below has to run through, and a gate that was opened earlier would still hold it.
    handlerGate = nullptr;

    EXPECT_TRUE(notifier->state().messages.isEmpty()) << "the failure bubble stays with its message";
    ASSERT_EQ(notifier->state().failedSends.size(), 1);
    EXPECT_EQ(notifier->state().failedSends[0].sessionKey, tenant);
    // The list of a session that is not shown lies in the archive, so the failure bubble has to be
    // added there.
    const QList<ChatMessage> left = notifier->state().sessionArchive.value(tenant);
    ASSERT_EQ(left.size(), 2);
    EXPECT_EQ(left[0].content, u"Ziele prüfen"_qs);
    EXPECT_EQ(left[1].status, MessageStatus::failed);

    // "Erneut senden" on the coordination's page.
    handlerFails = false;
    reply = agentMessage(u"r-1"_qs, u"Geprüft"_qs);
    testing::runTask(notifier->retryFailedSends());
    // The first entry is the failed attempt, the second the retry. Both name the tenant although
    // the coordination is shown.
    EXPECT_EQ(handledIn, (QStringList{tenant, tenant}));
    EXPECT_TRUE(notifier->state().failedSends.isEmpty());
    EXPECT_TRUE(notifier->state().messages.isEmpty()) << "the answer belongs to the tenant";
    EXPECT_EQ(history.appended.last().first, tenant);
    EXPECT_EQ(history.appended.last().second.id, u"r-1"_qs);
    // Switching back takes the list from the archive, with the answer that arrived meanwhile.
    notifier->switchSession(tenant);
    EXPECT_EQ(idsOf(notifier->state().messages).last(), u"r-1"_qs);
}

// Leaves a session and returns to it while another one is still loading. Each list has to stay
// with its own session, and the restored one is not loaded again.
TEST_F(ChatNotifierTest, SwitchingSessionsRestoresTheLeftList)
{
    history.newest[u"plugin:a"_qs] = {{agentMessage(u"a1"_qs, u"eins"_qs), agentMessage(u"a2"_qs, u"zwei"_qs)}, true};
    // Without a gate the loader never waits, so the first page is in place when the call returns.
    notifier->switchSession(u"plugin:a"_qs);
    EXPECT_EQ(idsOf(notifier->state().messages), (QStringList{u"a1"_qs, u"a2"_qs}));
    EXPECT_TRUE(notifier->state().hasOlderMessages);
    send(u"lokal"_qs);
    const QList<ChatMessage> shownInA = notifier->state().messages;

    QSignalSpy changed(notifier.get(), &ChatNotifier::changed);
    // Switching to the session already shown is no change and sends no signal.
    notifier->switchSession(u"plugin:a"_qs);
    EXPECT_EQ(changed.count(), 0);

    // B's first page arrives only after the switch back and is dropped.
    history.newest[u"plugin:b"_qs] = {{agentMessage(u"b1"_qs, u"b"_qs)}, false};
    Gate gate;
    history.loadGate = &gate;
    notifier->switchSession(u"plugin:b"_qs);
    // A session not shown before starts empty and without older messages until its page arrives.
    EXPECT_TRUE(notifier->state().messages.isEmpty());
    EXPECT_FALSE(notifier->state().hasOlderMessages);
    notifier->switchSession(u"plugin:a"_qs);
    gate.open();
    history.loadGate = nullptr;
    settle();

    const ChatState &state = notifier->state();
    EXPECT_EQ(state.sessionKey, u"plugin:a"_qs);
    EXPECT_EQ(idsOf(state.messages), idsOf(shownInA));
    // It was true before the switch: a restored list no longer offers older pages, even though the
    // history has some.
    EXPECT_FALSE(state.hasOlderMessages);
    // The late page must not reach the archive either; B stays as empty as it was left.
    EXPECT_EQ(state.sessionArchive.value(u"plugin:b"_qs).size(), 0);
    EXPECT_TRUE(state.sessionArchive.contains(u"default"_qs));
    // The shown session is held in messages alone. Its archive entry is removed on return, so
    // there are no two lists that could drift apart.
    EXPECT_FALSE(state.sessionArchive.contains(u"plugin:a"_qs));
    EXPECT_EQ(history.pageRequests.size(), 2); // a and b once each; nothing for the restored a
}

// A message sent right after switching to a session not shown before stays
// when that session's first page arrives.
TEST_F(ChatNotifierTest, TheFirstPageKeepsWhatWasSentWhileItLoaded)
{
    history.newest[u"plugin:c"_qs] = {{agentMessage(u"c1"_qs, u"alt"_qs), agentMessage(u"c2"_qs, u"älter"_qs)}, true};
    Gate gate;
    history.loadGate = &gate;
    notifier->switchSession(u"plugin:c"_qs);
    // Sent while the page waits at the gate, so the message stands alone in the list at first.
    send(u"gleich nach dem Wechsel"_qs);
    ASSERT_EQ(notifier->state().messages.size(), 1);
    const ChatMessage sent = notifier->state().messages.first();
    EXPECT_TRUE(sent.deliveredAt);
    gate.open();
    history.loadGate = nullptr;
    settle();

    const ChatState &state = notifier->state();
    // The page comes first and the message typed meanwhile goes behind it, though the message was
    // in the list earlier.
    EXPECT_EQ(idsOf(state.messages), (QStringList{u"c1"_qs, u"c2"_qs, sent.id}));
    EXPECT_TRUE(state.messages.last().deliveredAt);
    EXPECT_TRUE(state.hasOlderMessages);

    // A page that already holds the message keeps one copy, with its mark.
    ChatMessage stored = sent;
    stored.deliveredAt.reset();
    // The first argument is the loaded page, the second what is shown. The id common to both stays
    // at the page's position and takes over the mark the page lacks.
    const QList<ChatMessage> merged = mergeFirstChatPage({agentMessage(u"c1"_qs, u"alt"_qs), stored}, {sent});
    EXPECT_EQ(idsOf(merged), (QStringList{u"c1"_qs, sent.id}));
    EXPECT_TRUE(merged.last().deliveredAt);
}

// Loads one page, then polls a second version of it and counts the change signals. A poll that
// brings nothing visible has to stay silent, as otherwise the view would be redrawn each time.
TEST_F(ChatNotifierTest, ReloadMergesOnlyWhatABubbleShows)
{
    const ChatMessage base = agentMessage(u"a"_qs, u"Text"_qs);
    ChatMessage working = agentMessage(u"w"_qs, QString());
    working.kind = ChatBubbleKind::working;

    struct Case
    {
        const char *name;
        // Builds the page the second poll receives.
        std::function<QList<ChatMessage>()> fresh;
        bool replaces;
    };
    // Content, status, metadata and new ids count as changes; a delivery mark, the context or a
    // message missing from the page do not. In metadata a null member equals an absent one, but it
    // must not hide a real change beside it, as the row with count and state shows.
    const Case cases[] = {
        {"delivery mark and context only",
         [&] {
             ChatMessage marked = base;
             marked.deliveredAt = kStart;
             marked.context = Json{{"x", 1}};
             return QList<ChatMessage>{marked, working};
         },
         false},
        {"older messages missing from the page", [&] { return QList<ChatMessage>{working}; }, false},
        {"a new sender", [&] { return QList<ChatMessage>{base.copyWith(std::nullopt, Json{{"sender", "x"}})}; }, true},
        {"an answer written elsewhere",
         [&] { return QList<ChatMessage>{base.copyWith(std::nullopt, Json{{"answer_text", "ja"}})}; }, true},
        {"a new metadata member beside a null one",
         [&] { return QList<ChatMessage>{base.copyWith(std::nullopt, Json{{"count", 2}, {"state", nullptr}})}; },
         true},
        {"a null member equals an absent one",
         [&] { return QList<ChatMessage>{base.copyWith(std::nullopt, Json{{"state", nullptr}})}; }, false},
        {"new content", [&] { return QList<ChatMessage>{base.copyWith(u"Neu"_qs)}; }, true},
        {"new status",
         [&] { return QList<ChatMessage>{base.copyWith(std::nullopt, std::nullopt, MessageStatus::failed)}; }, true},
        {"answered", [&] { return QList<ChatMessage>{base.copyWith(std::nullopt, Json{{"answered", true}})}; }, true},
        {"a later working bubble with equal content",
         [&] {
             ChatMessage later = working;
             // For a working bubble the time counts as well, since its content is empty both
             // times.
             later.timestamp = working.timestamp.addSecs(3);
             return QList<ChatMessage>{later};
         },
         true},
        {"a new message", [&] { return QList<ChatMessage>{base, agentMessage(u"b"_qs, u"b"_qs)}; }, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Starts each row from an empty list, so the change of one row cannot affect the next.
        notifier = makeChatNotifier(&ui, clock);
        notifier->setHooks(history.hooks());
        history.newest[u"default"_qs] = {{base, working}, false};
        testing::runTask(notifier->reloadIfActive(u"default"_qs));
        ASSERT_EQ(idsOf(notifier->state().messages), (QStringList{u"a"_qs, u"w"_qs}));

        history.newest[u"default"_qs] = {c.fresh(), false};
        // Watches from here on, after the first page has sent its own signal.
        QSignalSpy changed(notifier.get(), &ChatNotifier::changed);
        testing::runTask(notifier->reloadIfActive(u"default"_qs));
        EXPECT_EQ(changed.count(), c.replaces ? 1 : 0);
    }
}

// The stored version of a message replaces the shown one but must not take away a delivery mark
// that only the shown one has.
TEST_F(ChatNotifierTest, MergeKeepsDeliveryMarks)
{
    ChatMessage sent = agentMessage(u"1"_qs, u"a"_qs);
    sent.isUser = true;
    sent.deliveredAt = kStart;
    ChatMessage stored = sent;
    stored.deliveredAt.reset();
    stored.status = MessageStatus::failed; // any change that replaces the bubble
    // The first argument is what is shown, the second the newest page. The result is empty when
    // nothing visible changed, so it has to be tested before use.
    const auto merged = mergeNewestChatMessages({sent}, {stored});
    ASSERT_TRUE(merged);
    EXPECT_EQ(merged->first().status, MessageStatus::failed);
    EXPECT_EQ(merged->first().deliveredAt, kStart);

    // A mark the stored line carries wins over none.
    ChatMessage unmarked = sent;
    unmarked.deliveredAt.reset();
    ChatMessage markedLater = stored;
    markedLater.deliveredAt = kStart.addSecs(5);
    EXPECT_EQ(mergeNewestChatMessages({unmarked}, {markedLater})->first().deliveredAt, kStart.addSecs(5));
}

TEST_F(ChatNotifierTest, MergeKeepsShownOrderAndAppendsUnseen)
{
    const QList<ChatMessage> shown = {agentMessage(u"1"_qs, u"a"_qs), agentMessage(u"local"_qs, u"l"_qs),
                                      agentMessage(u"2"_qs, u"b"_qs)};
    // Id 2 comes twice and the later line wins, giving B. The shown message "local" is missing
    // here and keeps its place, while 3 is unseen and goes to the end: a, l, B, c.
    const QList<ChatMessage> fresh = {agentMessage(u"2"_qs, u"b-alt"_qs), agentMessage(u"3"_qs, u"c"_qs),
                                      agentMessage(u"2"_qs, u"B"_qs)};
    const auto merged = mergeNewestChatMessages(shown, fresh);
    ASSERT_TRUE(merged);
    EXPECT_EQ(contentsOf(*merged), (QStringList{u"a"_qs, u"l"_qs, u"B"_qs, u"c"_qs}));
    // The same message again brings nothing new, which the empty result tells the caller.
    EXPECT_FALSE(mergeNewestChatMessages(*merged, {agentMessage(u"3"_qs, u"c"_qs)}));
}

// Follows one session through a failed load, two overlapping loads and a return from the archive.
TEST_F(ChatNotifierTest, PagingOlderMessages)
{
    history.newest[u"plugin:x"_qs] = {{agentMessage(u"m3"_qs, u"3"_qs), agentMessage(u"m4"_qs, u"4"_qs)}, true};
    history.older[u"plugin:x"_qs] = {{agentMessage(u"m1"_qs, u"1"_qs), agentMessage(u"m2"_qs, u"2"_qs)}, false};
    notifier->switchSession(u"plugin:x"_qs);
    ASSERT_TRUE(notifier->state().hasOlderMessages);

    // A failed load leaves the list and can be tried again.
    history.failLoad = true;
    testing::runTask(notifier->loadOlderMessages());
    EXPECT_FALSE(notifier->state().isLoadingOlder);
    EXPECT_EQ(idsOf(notifier->state().messages), (QStringList{u"m3"_qs, u"m4"_qs}));
    history.failLoad = false;

    Gate gate;
    history.loadGate = &gate;
    auto loading = notifier->loadOlderMessages();
    // The flag is up while the load waits at the gate; the second call below has to return without
    // a request of its own.
    EXPECT_TRUE(notifier->state().isLoadingOlder);
    const auto requestsBefore = history.pageRequests.size();
    testing::runTask(notifier->loadOlderMessages()); // one older page at a time
    EXPECT_EQ(history.pageRequests.size(), requestsBefore);
    gate.open();
    history.loadGate = nullptr;
    testing::runTask(std::move(loading));

    ChatState state = notifier->state();
    // The older page goes in front of the shown messages, in its own order.
    EXPECT_EQ(idsOf(state.messages), (QStringList{u"m1"_qs, u"m2"_qs, u"m3"_qs, u"m4"_qs}));
    EXPECT_FALSE(state.hasOlderMessages);
    EXPECT_FALSE(state.isLoadingOlder);
    // The oldest message shown at the time of the request marks where the older page ends.
    EXPECT_EQ(history.pageRequests.last().second, u"m3"_qs);

    // A session restored from the archive offers no older page until it is
    // loaded afresh.
    history.older[u"plugin:x"_qs] = {{agentMessage(u"m0"_qs, u"0"_qs)}, false};
    // The history does announce more, so the false below comes from the restored list and not from
    // the page.
    history.newest[u"plugin:x"_qs].hasMore = true;
    notifier->switchSession(u"default"_qs);
    notifier->switchSession(u"plugin:x"_qs);
    EXPECT_FALSE(notifier->state().hasOlderMessages);
    testing::runTask(notifier->loadOlderMessages());
    // The count stays at m1 to m4: m0 was never fetched.
    EXPECT_EQ(notifier->state().messages.size(), 4);
}

// Visible views are counted. The first one starts the polling and the last one hidden ends it,
// while a poll still under way keeps out any other.
TEST_F(ChatNotifierTest, PollsWhileAViewIsVisibleAndNeverTwiceAtOnce)
{
    Gate gate;
    history.loadGate = &gate;
    notifier->onChatViewVisible(); // polls at once
    notifier->onChatViewVisible();
    EXPECT_EQ(history.pageRequests.size(), 1); // the second poll waits for the first
    // Returns at once, because the first poll still waits at the gate.
    testing::runTask(notifier->pollActive(u"default"_qs));
    EXPECT_EQ(history.pageRequests.size(), 1);
    EXPECT_TRUE(notifier->isPolling());
    // Two views became visible, so one hidden view is not enough to stop the polling.
    notifier->onChatViewHidden();
    EXPECT_TRUE(notifier->isPolling());
    notifier->onChatViewHidden();
    EXPECT_FALSE(notifier->isPolling());
    notifier->onChatViewHidden(); // at zero
    EXPECT_FALSE(notifier->isPolling());

    history.newest[u"default"_qs] = {{agentMessage(u"p"_qs, u"neu"_qs)}, false};
    // The waiting poll looks at this switch only after the gate, so it fails although it began
    // before.
    history.failLoad = true;
    gate.open();
    settle();
    // A failed poll frees the way for the next one.
    history.failLoad = false;
    history.loadGate = nullptr;
    testing::runTask(notifier->pollActive(u"default"_qs));
    EXPECT_EQ(idsOf(notifier->state().messages), QStringList{u"p"_qs});
    // A poll for a session that is not active does nothing.
    testing::runTask(notifier->pollActive(u"plugin:other"_qs));
    // The first poll and the one after its failure make two; the polls turned away and the one for
    // another session asked for nothing.
    EXPECT_EQ(history.pageRequests.size(), 2);
}

// The minimize toggle opens a closed panel as a peek and from then on changes between peek and
// fullscreen. The visibility toggle closes a panel from either open mode and opens it as a peek.
TEST_F(ChatNotifierTest, PanelModes)
{
    using M = ChatPanelMode;
    struct Case
    {
        M from;
        // A pointer to member function, so that one loop can call a different operation in each
        // row.
        void (ChatNotifier::*operation)();
        M to;
    };
    const Case cases[] = {
        {M::closed, &ChatNotifier::togglePanelMinimized, M::bottomPeek},
        {M::bottomPeek, &ChatNotifier::togglePanelMinimized, M::fullscreen},
        {M::fullscreen, &ChatNotifier::togglePanelMinimized, M::bottomPeek},
        {M::closed, &ChatNotifier::togglePanelVisibility, M::bottomPeek},
        {M::bottomPeek, &ChatNotifier::togglePanelVisibility, M::closed},
        {M::fullscreen, &ChatNotifier::togglePanelVisibility, M::closed},
        {M::fullscreen, &ChatNotifier::openChatPeek, M::bottomPeek},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(int(c.from));
        notifier->setPanelMode(c.from);
        (notifier.get()->*c.operation)();
        EXPECT_EQ(notifier->state().panelMode, c.to);
    }
    QSignalSpy changed(notifier.get(), &ChatNotifier::changed);
    // Setting the mode already in place sends no signal.
    notifier->setPanelMode(notifier->state().panelMode);
    EXPECT_EQ(changed.count(), 0);
}

// Submits an answer of each input type and compares the metadata of the question afterwards.
// Choices go into submitted, free text and form labels into answer_text, and each accepted answer
// sets answered.
TEST_F(ChatNotifierTest, AnsweringAQuestionShowsTheAnswerAtOnce)
{
    struct Case
    {
        const char *name;
        RfvAnswer answer;
        const char *metadata; // nullptr: submitRfv throws and changes nothing
    };
    // Free text is recognised by the input type or by the answer kind. Of the form labels 3, "Ort"
    // and "Zeit" the number is left out and the rest are joined by a line break. An empty list
    // adds no text, while labels that are no list reject the answer.
    const Case cases[] = {
        {"choice", {.messageId = u"q"_qs, .inputType = u"single"_qs, .selected = {u"ja"_qs}},
         R"({"submitted":["ja"],"answered":true})"},
        {"free text by input type", {.messageId = u"q"_qs, .inputType = u"text"_qs, .text = u"Später"_qs},
         R"({"answer_text":"Später","answered":true})"},
        {"free text by answer kind",
         {.messageId = u"q"_qs, .inputType = u"single"_qs, .text = u"x"_qs, .answerKind = u"free_text"_qs},
         R"({"answer_text":"x","answered":true})"},
        {"form labels",
         {.messageId = u"q"_qs, .inputType = u"form"_qs,
          .fieldResponse = Json{{"labels", Json::array({3, "Ort", "Zeit"})}}},
         R"({"answer_text":"Ort\nZeit","answered":true})"},
        {"form without labels",
         {.messageId = u"q"_qs, .inputType = u"form"_qs, .fieldResponse = Json{{"labels", Json::array()}}},
         R"({"answered":true})"},
        {"form labels that are no list",
         {.messageId = u"q"_qs, .inputType = u"form"_qs, .fieldResponse = Json{{"labels", "Ort"}}}, nullptr},
    };
    QList<RfvAnswer> delivered;
    ChatHooks hooks = history.hooks();
    // Never waits, so an accepted answer is in the list as soon as submitRfv() returns.
    hooks.rfvSubmitHandler = [&delivered](RfvAnswer answer) -> QCoro::Task<void> {
        delivered.append(answer);
        co_return;
    };
    notifier->setHooks(hooks);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        notifier = makeChatNotifier(&ui, clock);
        notifier->setHooks(hooks);
        // The question's own metadata is replaced by an empty object, so the comparison shows
        // exactly what the answer added.
        notifier->addMessage(ChatMessage::rfv(u"q"_qs, Json::array({"ja", "nein"}), u"Weiter?"_qs, false,
                                              std::nullopt, clock)
                                 .copyWith(std::nullopt, Json::object()));
        delivered.clear();
        // Counted after addMessage(), which itself appends the question to the history.
        const auto appendedBefore = history.appended.size();
        if (!c.metadata) {
            // The exception has to come out of the call itself, before the message is changed or
            // the answer delivered.
            EXPECT_THROW(notifier->submitRfv(c.answer), std::invalid_argument);
            EXPECT_EQ(notifier->state().messages[0].metadata, Json::object());
            EXPECT_TRUE(delivered.isEmpty());
            continue;
        }
        notifier->submitRfv(c.answer);
        EXPECT_EQ(notifier->state().messages[0].metadata->dump(), Json::parse(c.metadata).dump());
        ASSERT_EQ(delivered.size(), 1);
        // The handler receives the form response as it was given, not the text made from its
        // labels.
        EXPECT_EQ(delivered[0].fieldResponse, c.answer.fieldResponse);
        EXPECT_EQ(history.appended.size(), appendedBefore); // nothing stored
    }
}

// Triggers an action whose handler reports nothing back, so the new state has to come from
// triggerAction() itself.
TEST_F(ChatNotifierTest, TriggeringAnActionPutsItInProgress)
{
    QList<ActionTrigger> triggered;
    ChatHooks hooks = history.hooks();
    hooks.actionTriggerHandler = [&triggered](ActionTrigger trigger) -> QCoro::Task<void> {
        triggered.append(trigger);
        co_return;
    };
    notifier->setHooks(hooks);
    notifier->addMessage(ChatMessage::action(u"deploy"_qs, u"act"_qs, u"Deploy"_qs, u"idle"_qs, std::nullopt,
                                             std::nullopt, clock));
    notifier->triggerAction({u"deploy"_qs, nullptr, u"act"_qs, Json{{"action_id", "x"}}});
    EXPECT_EQ(*notifier->state().messages[0].metadataValue("state"), "in-progress");
    ASSERT_EQ(triggered.size(), 1);
    // The payload reaches the handler unchanged.
    EXPECT_EQ(triggered[0].payload, (Json{{"action_id", "x"}}));
}

// Destroys the notifier while its hooks wait, then lets them finish: the handler with an error,
// the loads with a page.
TEST_F(ChatNotifierTest, HooksFinishingAfterTheNotifierIsGoneChangeNothing)
{
    installHandler();
    handlerFails = true;
    Gate handlerWait;
    handlerGate = &handlerWait;
    Gate loadWait;
    history.loadGate = &loadWait;
    // The task is kept here, because it has to be run to its end after the notifier has gone.
    auto sending = notifier->sendUserMessage(u"Hallo"_qs);
    notifier->switchSession(u"plugin:x"_qs);
    // Adds a poll beside the first page of plugin:x, which already waits at the load gate.
    notifier->onChatViewVisible();
    // From here on the opened gates wake hooks whose notifier no longer exists.
    notifier.reset();
    handlerWait.open();
    loadWait.open();
    testing::runTask(std::move(sending));
    // There is no state left to compare; the test is about getting here, with the send finished
    // and no exception out of it.
    SUCCEED();
}

} // namespace

#include "chat_notifier_test.moc"
