#include "halvo_ai_kavra_app/preferences/services/chat_history_service.h"
#include "halvo_ai_kavra_app/coordinator/services/pending_text_submit_queue_service.h"
#include "halvo_ai_kavra_app/coordinator/state/coordinator_hooks.h"
#include "halvo_ai_kavra_app/coordinator/state/send_again.h"
#include "halvo_ai_kavra_app/preferences/user_digest.h"
#include "halvo_ai_kavra_app/voice/services/pending_voice_queue_service.h"
#include "halvo_ai_kavra_app/voice/services/pending_voice_sender.h"
#include "halvo_ai_kavra_app/coordinator/state/core_providers.h"
#include "halvo_ai_kavra_app/coordinator/state/pending_attachments_notifier.h"
#include "halvo_ai_kavra_app/coordinator/state/thread_notifier.h"
#include "halvo_ai_kavra_app/coordinator/tests/chat_road.h"
#include "halvo_ai_kavra_app/coordinator/tests/core_test_support.h"
#include "halvo_log/services/detached_task.h"
#include "halvo_pluggable_ui/chat/chat_input_bridge.h"
#include "halvo_pluggable_ui/chat/chat_providers.h"
#include "halvo_pluggable_ui/core/context_providers.h"
#include "kavra_admin/services/kavra_api_client.h"
#include "testing/fake_coordinator_service.h"
#include "testing/run_task.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace halvo_ai_kavra_app;
using halvo_base::Json;
using halvo_pluggable_ui::ChatInputBridge;
using halvo_pluggable_ui::ChatMessage;
using halvo_pluggable_ui::ChatNotifier;
using halvo_pluggable_ui::FailedSendStage;
using halvo_pluggable_ui::ProviderContainer;
using kavra_app_tests::ChatRoad;
using testing::FakeHttpService;
using testing::RecordedRequest;
using testing::runTask;
using testing::ScriptedReply;
using testing::waitUntil;

namespace {

const QString kUser = u"u-anna"_qs;
// What a send refused by a coordinator that is down tells.
const QString kSendFailed = u"Die Nachricht ist nicht angekommen. Der Dienst ist gerade nicht erreichbar."_qs;
const QString kFailureBubble =
    u"Senden an den Coordinator fehlgeschlagen: "_qs + kSendFailed + u"\nTippe „Erneut senden“ im Banner."_qs;

Json parsed(const QByteArray &body)
{
    return Json::parse(body.toStdString(), nullptr, false);
}

} // namespace

TEST(ChatRoad, ATypedMessageIsStoredSubmittedTrackedAndAnsweredThroughThePoll)
{
    ChatRoad road;
    road.screen().patch(QMap<QString, QString>{{u"kind"_qs, u"terminal"_qs}}, u"/machines"_qs);
    road.chat->onChatViewVisible();
    road.send(u"  Wie steht der Build?  "_qs);

    ASSERT_FALSE(road.chat->state().messages.isEmpty());
    const ChatMessage sent = road.chat->state().messages.first();
    EXPECT_TRUE(sent.isUser);
    EXPECT_EQ(sent.content, u"Wie steht der Build?"_qs);

    // The user's line, found by its id: on a busy machine the coordinator's
    // answer can be stored before it.
    const auto storedUserLine = [&]() -> std::optional<Json> {
        for (const Json &line : road.coordinator.content().lines(kUser, u"chat-default"_qs))
            if (line.value("id", "") == sent.id.toStdString())
                return line;
        return std::nullopt;
    };
    ASSERT_TRUE(waitUntil([&] { return storedUserLine().has_value(); }));
    EXPECT_EQ(storedUserLine()->value("content", ""), "Wie steht der Build?");

    ASSERT_EQ(road.coordinator.submissions().size(), 1);
    const Json &submission = road.coordinator.submissions().first();
    EXPECT_EQ(submission.value("target", ""), "coordination:main");
    EXPECT_EQ(submission.value("content", ""), "Wie steht der Build?");
    EXPECT_EQ(submission.value("source", ""), "text");
    EXPECT_EQ(submission["context"], (Json{{"route", "/machines"},
                                           {"extra",
                                            {{"kind", "terminal"},
                                             {"chat_session_key", "default"},
                                             {"user_bubble_id", sent.id.toStdString()}}}}));
    EXPECT_EQ(road.posts(u"/api/talvik/process-content"_qs).at(0).header("X-User-Id"), kUser.toUtf8());

    ASSERT_EQ(road.threads().state().threads.size(), 1);
    EXPECT_TRUE(waitUntil([&] { return road.threads().state().threads.first().status == u"completed"_qs; }));

    // The agent's line arrives through the chat's own poll.
    ASSERT_TRUE(waitUntil([&] { return road.shown(u"answer-thread-1"_qs) != nullptr; }));
    EXPECT_EQ(road.shown(u"answer-thread-1"_qs)->content, u"Erledigt."_qs);
    EXPECT_TRUE(road.shown(sent.id)->deliveredAt.has_value());
    EXPECT_TRUE(road.chat->state().failedSends.isEmpty());
    EXPECT_TRUE(road.queue().items().isEmpty());
    road.chat->onChatViewHidden();
}

TEST(ChatRoad, TheSubmissionContextCarriesSessionBubbleAndAttachments)
{
    const Json files = Json::array({Json{{"url", "https://f/x.png"}, {"name", "x.png"}}});
    struct Case
    {
        const char *name;
        QString sessionKey;
        std::optional<Json> metadata;
        Json extraBeyondIds; // what "extra" holds besides the two ids
    };
    const Case cases[] = {
        {"no screen context", u"default"_qs, std::nullopt, Json::object()},
        {"empty attachments", u"plugin:notes"_qs, Json{{"attachments", Json::array()}}, Json::object()},
        {"attachments", u"default"_qs, Json{{"attachments", files}}, Json{{"attachments", files}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ChatRoad road;
        road.chat->switchSession(c.sessionKey);
        road.send(u"Hallo"_qs, c.metadata);
        ASSERT_EQ(road.coordinator.submissions().size(), 1);
        const QString topic = ChatHistoryService::topicFor(c.sessionKey);
        // The user's line, told apart by its text: on a busy machine the
        // coordinator's answer can be stored before it.
        const auto userLine = [&]() -> std::optional<Json> {
            for (const Json &line : road.coordinator.content().lines(kUser, topic))
                if (line.value("content", "") == "Hallo")
                    return line;
            return std::nullopt;
        };
        ASSERT_TRUE(waitUntil([&] { return userLine().has_value(); }));
        Json extra{{"chat_session_key", c.sessionKey.toStdString()}, {"user_bubble_id", (*userLine())["id"]}};
        extra.update(c.extraBeyondIds);
        EXPECT_EQ(road.coordinator.submissions().first()["context"], (Json{{"extra", extra}}));
    }
}

TEST(ChatRoad, ARefusedSendFailsInTheChatAndOnlyATypedOneIsQueued)
{
    for (const bool dictated : {false, true}) {
        SCOPED_TRACE(dictated ? "dictated" : "typed");
        ChatRoad road;
        road.coordinator.refuseSubmissions(1);
        if (dictated)
            ChatInputBridge::instance().markNextSubmitAsVoice();
        road.send(u"Bitte neu starten"_qs);

        EXPECT_FALSE(ChatInputBridge::instance().nextSubmitIsVoice());
        EXPECT_EQ(parsed(road.posts(u"/api/talvik/process-content"_qs).at(0).body).value("source", ""),
                  dictated ? "voice" : "text");
        EXPECT_EQ(road.chat->state().messages.last().content, kFailureBubble);
        ASSERT_EQ(road.chat->state().failedSends.size(), 1);
        EXPECT_EQ(road.chat->state().failedSends.first().stage, FailedSendStage::handler);
        EXPECT_FALSE(road.chat->state().isProcessing);

        if (dictated) {
            EXPECT_TRUE(road.queue().items().isEmpty());
            continue;
        }
        ASSERT_EQ(road.queue().items().size(), 1);
        const auto &queued = road.queue().items().first();
        EXPECT_EQ(queued.content, u"Bitte neu starten"_qs);
        EXPECT_EQ(queued.sessionKey, u"default"_qs);
        EXPECT_EQ(queued.lastError, kSendFailed);
        EXPECT_EQ(queued.userBubbleId(), road.chat->state().messages.first().id);
        EXPECT_TRUE(road.platform.preferences->contains(PendingTextSubmitQueueService::storageKeyFor(u"u-anna"_qs)));
    }
}

// A send whose answer does not tell whether it was taken may have arrived:
// no answer in time, a gateway that gave up on the coordinator or lost it,
// an answer without its thread. The failure bubble says so instead of saying
// that it did not, and the banner's entry and the queued copy know it.
TEST(ChatRoad, ASendWhoseAnswerDoesNotTellSaysItMayHaveArrived)
{
    const QString mayHaveArrived = u" Die Nachricht ist vielleicht trotzdem angekommen: bitte erst nachsehen, ob eine "
                                   u"Antwort kommt, bevor du sie noch einmal sendest.\nTippe „Erneut senden“ im Banner."_qs;
    ScriptedReply late = ScriptedReply::json(R"({"thread_id":"thread-late"})");
    late.delayMs = 4000;
    const struct
    {
        const char *name;
        ScriptedReply reply;
        QString words;
    } cases[] = {
        {"answered too late", late, u"Der Server hat in einer Sekunde nicht geantwortet."_qs},
        {"gateway time-out", ScriptedReply::text("gateway time-out", 504),
         u"Der Server hat nicht rechtzeitig geantwortet."_qs},
        {"bad gateway", ScriptedReply::text("bad gateway", 502), u"Der Dienst ist gerade nicht erreichbar."_qs},
        {"no thread id", ScriptedReply::json(R"({"status":"pending"})"),
         u"Der Server hat eine unerwartete Antwort geschickt."_qs},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ChatRoad road(std::chrono::milliseconds(1000));
        road.coordinator.http().on(u"POST"_qs, u"/api/talvik/process-content"_qs, c.reply);
        road.send(u"Bitte neu starten"_qs);

        EXPECT_EQ(road.posts(u"/api/talvik/process-content"_qs).size(), 1);
        EXPECT_EQ(road.chat->state().messages.last().content,
                  u"Senden an den Coordinator fehlgeschlagen: "_qs + c.words + mayHaveArrived);
        ASSERT_EQ(road.chat->state().failedSends.size(), 1);
        EXPECT_TRUE(road.chat->state().failedSends.first().outcomeUnknown);
        ASSERT_EQ(road.queue().items().size(), 1);
        EXPECT_TRUE(road.queue().items().first().outcomeUnknown);
    }
}

// Every way of sending a submission again whose earlier send ended without
// telling whether it was taken (the chat's banner, the offline text queue, a
// voice note, a note, a terminal pane's text for the coordinator) looks in the coordinator's activity first: found, it
// sends nothing and counts as arrived; not found, it sends it once. The
// earlier send either was taken and answered too late, or met a gateway
// time-out (504) before the coordinator.
TEST(ChatRoad, EveryWayOfSendingAgainLooksFirstWhereTheOutcomeIsUnknown)
{
    enum class Way { banner, queue, voice, note, pane };
    const struct
    {
        const char *name;
        Way way;
    } ways[] = {{"banner", Way::banner}, {"queue", Way::queue}, {"voice", Way::voice},
                {"note", Way::note},     {"pane", Way::pane}};
    for (const auto &way : ways) {
        for (const bool taken : {true, false}) {
            SCOPED_TRACE(std::string(way.name) + (taken ? ", taken" : ", not taken"));
            ChatRoad road(std::chrono::milliseconds(1000));
            road.coordinator.http().on(u"POST"_qs, u"/api/audio/upload"_qs,
                                       ScriptedReply::json(R"({"r2_key":"audio/k1","bytes":5,"sha256":"ab12"})"));
            if (taken)
                road.coordinator.setSubmissionAnswerDelayMs(3000);
            else
                road.coordinator.refuseSubmissions(1, 504);
            const QString text = u"Bitte den Nachtlauf neu starten"_qs;
            const QDateTime sentAt = QDateTime::currentDateTimeUtc();
            QTemporaryDir folder;
            PendingVoiceQueueService voices(folder.filePath(u"voice_queue"_qs), halvo_base::SystemClock::instance());
            PendingVoiceItem note;
            std::optional<SendAgainResult> result;
            const SendToCoordinator send = makeSendToCoordinator(*road.providers);
            // What the fleet screens are given for a pane's text.
            const kavra_admin::SendToCoordinatorFromPane fromPane = sendFromPaneLookingFirst(road.api.get(), send);
            const auto paneSend = [&](std::optional<QDateTime> unknownSince) {
                return fromPane(text, u"talvik"_qs, u"dev"_qs, u"claude"_qs, unknownSince);
            };
            bool unknown = false;

            // The earlier send, which fails without telling.
            if (way.way == Way::banner || way.way == Way::queue) {
                road.send(text);
                ASSERT_EQ(road.chat->state().failedSends.size(), 1);
                unknown = road.chat->state().failedSends.first().outcomeUnknown;
                ASSERT_EQ(road.queue().items().size(), 1);
                EXPECT_EQ(road.queue().items().first().outcomeUnknown, unknown);
            } else if (way.way == Way::voice) {
                note = runTask(voices.enqueue(SubmitAttempt{sentAt, u"e"_qs, {}, {}}, "audio", 900, Json::object()));
                note.transcript = text;
                try {
                    runTask(sendPendingVoiceItem(*road.api, road.threads(), voices, note, text, true));
                    ADD_FAILURE() << "the earlier send went through";
                } catch (...) {
                    note.submitAttempts.append(attemptFromError(std::current_exception(), sentAt));
                }
                unknown = note.submitAttempts.last().outcomeUnknown;
            } else {
                try {
                    if (way.way == Way::pane)
                        runTask(paneSend(std::nullopt));
                    else
                        runTask(send(text, u"talvik"_qs, u"coordination"_qs, u"main"_qs));
                    ADD_FAILURE() << "the earlier send went through";
                } catch (...) {
                    unknown = platform::outcomeUnknown(std::current_exception());
                }
            }
            EXPECT_TRUE(unknown);
            road.coordinator.setSubmissionAnswerDelayMs(0);
            // Taken or refused, the coordinator has heard of it once at most.
            ASSERT_EQ(road.coordinator.submissions().size(), taken ? 1 : 0);

            switch (way.way) {
            case Way::banner:
                runTask(road.chat->retryFailedSends());
                break;
            case Way::queue:
                result = runTask(resendQueuedText(*road.providers, road.queue().items().first().id));
                break;
            case Way::voice:
                result = runTask(sendPendingVoiceItem(*road.api, road.threads(), voices, note, text, true));
                break;
            case Way::note:
                result = runTask(sendAgainOnce(road.api.get(), EarlierSend{text, sentAt, unknown, {u"talvik"_qs}, {}}, [&] {
                    return send(text, u"talvik"_qs, u"coordination"_qs, u"main"_qs);
                }));
                break;
            case Way::pane:
                result = runTask(paneSend(sentAt)) == kavra_admin::CoordinatorSendResult::alreadyArrived
                             ? SendAgainResult::alreadyTaken
                             : SendAgainResult::sent;
                break;
            }

            EXPECT_EQ(road.coordinator.submissions().size(), 1) << "held other than once";
            if (result)
                EXPECT_EQ(*result, taken ? SendAgainResult::alreadyTaken : SendAgainResult::sent);
            if (way.way == Way::banner || way.way == Way::queue) {
                // Arrived: out of the banner and the queue, marked delivered,
                // and its failure bubble no longer shows an error.
                EXPECT_TRUE(road.chat->state().failedSends.isEmpty());
                EXPECT_TRUE(road.queue().items().isEmpty());
                const ChatMessage &typed = road.chat->state().messages.first();
                EXPECT_TRUE(typed.deliveredAt.has_value());
                EXPECT_NE(road.chat->state().messages.last().status, halvo_pluggable_ui::MessageStatus::failed);
            }
        }
    }
}

namespace {

// A send started without waiting for it: `done` once it has ended, either way.
struct Started
{
    bool done = false;
    std::optional<SendAgainResult> result;
};

template <typename T>
QCoro::Task<void> follow(QCoro::Task<T> task, std::shared_ptr<Started> state)
{
    try {
        if constexpr (std::is_void_v<T>)
            co_await std::move(task);
        else
            state->result = co_await std::move(task);
    } catch (...) {
    }
    state->done = true;
}

template <typename T>
std::shared_ptr<Started> start(QCoro::Task<T> task)
{
    auto state = std::make_shared<Started>();
    halvo_log::runDetached(follow(std::move(task), state));
    return state;
}

} // namespace

// A submission being sent again is marked on the item itself: a second press
// while the first send or look-up is on its way, from the same control or
// from another place (the banner and "Nicht gesendete Nachrichten", two
// screens of voice notes, a screen and the automatic retry), sends nothing,
// and the coordinator holds the message once.
TEST(ChatRoad, ASubmissionOnItsWayIsNotSentASecondTime)
{
    enum class Way { banner, queue, voice };
    const struct
    {
        const char *name;
        Way first;
        Way second;
    } cases[] = {
        {"banner pressed twice", Way::banner, Way::banner},
        {"banner, then the unsent list", Way::banner, Way::queue},
        {"the unsent list, then the banner", Way::queue, Way::banner},
        {"the unsent list on two screens", Way::queue, Way::queue},
        {"a voice note from two screens", Way::voice, Way::voice},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ChatRoad road(std::chrono::milliseconds(1000));
        road.coordinator.http().on(u"POST"_qs, u"/api/audio/upload"_qs,
                                   ScriptedReply::json(R"({"r2_key":"audio/k1","bytes":5,"sha256":"ab12"})"));
        // The earlier send met a gateway time-out: it may have arrived, so
        // each send again looks first, and finds nothing.
        road.coordinator.refuseSubmissions(1, 504);
        const QString text = u"Bitte den Nachtlauf neu starten"_qs;
        QTemporaryDir folder;
        PendingVoiceQueueService voices(folder.filePath(u"voice_queue"_qs), halvo_base::SystemClock::instance());
        PendingVoiceItem note;
        if (c.first == Way::voice) {
            note = runTask(voices.enqueue(SubmitAttempt{QDateTime::currentDateTimeUtc(), u"e"_qs, {}, {}}, "audio", 900,
                                          Json::object()));
            note.transcript = text;
            try {
                runTask(sendPendingVoiceItem(*road.api, road.threads(), voices, note, text, true));
            } catch (...) {
                note.submitAttempts.append(attemptFromError(std::current_exception(), QDateTime::currentDateTimeUtc()));
            }
        } else {
            road.send(text);
            ASSERT_EQ(road.chat->state().failedSends.size(), 1);
        }
        ASSERT_EQ(road.coordinator.submissions().size(), 0);
        // The second press comes while the first send waits for its answer.
        road.coordinator.setSubmissionAnswerDelayMs(300);
        const auto press = [&](Way way) {
            switch (way) {
            case Way::banner:
                return start(road.chat->retryFailedSends());
            case Way::queue:
                return start(resendQueuedText(*road.providers, road.queue().items().first().id));
            case Way::voice:
                break;
            }
            return start(sendPendingVoiceItem(*road.api, road.threads(), voices, note, text, true));
        };
        const auto first = press(c.first);
        if (c.first != Way::voice) {
            EXPECT_TRUE(road.chat->state().failedSends.first().underway);
            EXPECT_TRUE(road.queue().isSending(road.queue().items().first().id));
        } else {
            EXPECT_TRUE(voices.isSending(note.id));
        }
        const auto second = press(c.second);
        ASSERT_TRUE(waitUntil([&] { return first->done && second->done; }));

        EXPECT_EQ(road.coordinator.submissions().size(), 1) << "held other than once";
        if (c.second != Way::banner)
            EXPECT_EQ(second->result, SendAgainResult::underway);
        if (c.first != Way::voice) {
            EXPECT_TRUE(road.chat->state().failedSends.isEmpty());
            EXPECT_TRUE(road.queue().items().isEmpty());
        } else {
            EXPECT_FALSE(voices.isSending(note.id));
        }
    }
}

// An activity entry is the submission looked for only with its words, its
// route on its machine, its chat session, a taken status and a readable time
// no earlier than a few minutes before the send.
TEST(ChatRoad, TheActivityListsASubmissionOnlyWithAReadableTimeOfItsOwn)
{
    const QDateTime sentAt = QDateTime::fromString(u"2026-03-02T10:00:00.000Z"_qs, Qt::ISODateWithMs);
    const Json listed{{"summary", " Neu starten "},
                      {"path", "/api/talvik/process-content"},
                      {"chat_session", "tmux:orlek:build:claude"},
                      {"status", 200},
                      {"created_at", "2026-03-02T10:00:01.000Z"}};
    const auto with = [&](const char *key, Json value) {
        Json entry = listed;
        if (value.is_null())
            entry.erase(key);
        else
            entry[key] = std::move(value);
        return entry;
    };
    const struct
    {
        const char *why;
        Json entry;
        bool found;
    } cases[] = {
        {"listed", listed, true},
        {"sent a little before by the other side's clock", with("created_at", "2026-03-02T09:57:00.000Z"), true},
        {"an older submission of the same words", with("created_at", "2026-03-02T09:40:00.000Z"), false},
        {"no time", with("created_at", nullptr), false},
        {"an unreadable time", with("created_at", "gestern"), false},
        {"other words", with("summary", "Neu bauen"), false},
        {"another route", with("path", "/api/talvik/tmux/send"), false},
        {"refused", with("status", 503), false},
        {"sent on to its session's machine", with("path", "/api/orlek/process-content"), true},
        {"another machine", with("path", "/api/velnor/process-content"), false},
        {"another chat session", with("chat_session", "tmux:orlek:deploy:claude"), false},
        {"no chat session", with("chat_session", nullptr), false},
    };
    const EarlierSend earlier{u"Neu starten"_qs, sentAt, true, {u"talvik"_qs, u"orlek"_qs},
                              u"tmux:orlek:build:claude"_qs};
    for (const auto &c : cases)
        EXPECT_EQ(activityListsSubmission({c.entry}, earlier, 0), c.found) << c.why;
}

// The look-up compares where a submission went: the same short answer sent
// to another agent a little before is not this one's arrival, and the
// answer that did not arrive goes out once, to its own agent.
TEST(ChatRoad, TheSameWordsSentToAnotherTargetAreNotTakenForThisSubmission)
{
    enum class Way { banner, pane };
    for (const Way way : {Way::banner, Way::pane}) {
        SCOPED_TRACE(way == Way::banner ? "another chat session" : "another machine's pane");
        ChatRoad road(std::chrono::milliseconds(1000));
        const QString text = u"ja"_qs;
        const kavra_admin::SendToCoordinatorFromPane fromPane =
            sendFromPaneLookingFirst(road.api.get(), makeSendToCoordinator(*road.providers));
        // Sent to the other target first, and taken.
        if (way == Way::banner) {
            road.chat->switchSession(u"tmux:orlek:build:claude"_qs);
            road.send(text);
            road.chat->switchSession(u"tmux:orlek:deploy:claude"_qs);
        } else {
            runTask(fromPane(text, u"orlek"_qs, u"build"_qs, u"claude"_qs, std::nullopt));
        }
        ASSERT_EQ(road.coordinator.submissions().size(), 1);
        // This one meets a gateway time-out before the coordinator.
        road.coordinator.refuseSubmissions(1, 504);
        const QDateTime sentAt = QDateTime::currentDateTimeUtc();
        if (way == Way::banner) {
            road.send(text);
            ASSERT_EQ(road.chat->state().failedSends.size(), 1);
            ASSERT_TRUE(road.chat->state().failedSends.first().outcomeUnknown);
            runTask(road.chat->retryFailedSends());
            EXPECT_TRUE(road.chat->state().failedSends.isEmpty());
            ASSERT_EQ(road.coordinator.submissions().size(), 2) << "taken for the other session's answer";
            EXPECT_EQ(road.coordinator.submissions().last()["context"]["extra"].value("chat_session_key", ""),
                      "tmux:orlek:deploy:claude");
        } else {
            EXPECT_ANY_THROW(runTask(fromPane(text, u"velnor"_qs, u"build"_qs, u"claude"_qs, std::nullopt)));
            EXPECT_EQ(runTask(fromPane(text, u"velnor"_qs, u"build"_qs, u"claude"_qs, sentAt)),
                      kavra_admin::CoordinatorSendResult::sent);
            ASSERT_EQ(road.coordinator.submissions().size(), 2) << "taken for the other machine's answer";
            EXPECT_EQ(road.posts(u"/api/velnor/process-content"_qs).size(), 2);
        }
    }
}

// The same short answer to the same agent twice, the second without an
// answer: the look-up counts the activity's copies against the ones this
// client delivered itself, so the first is not taken for the second; what
// it delivered is kept for the user, so a restart between the two and the
// look-up counts the same. Sent again from the banner it goes out where it
// did not arrive, and not where it did; looked up at sign-in it leaves the
// queue only where it arrived, and what waits goes out when sent.
TEST(ChatRoad, AnEarlierDeliveryOfTheSameWordsIsNotTakenForTheLaterOne)
{
    enum class Way { banner, signIn, signInAfterRestart };
    for (const Way way : {Way::banner, Way::signIn, Way::signInAfterRestart}) {
        for (const bool arrived : {false, true}) {
            SCOPED_TRACE(std::string(way == Way::banner   ? "sent again from the banner"
                                     : way == Way::signIn ? "looked up at sign-in"
                                                          : "looked up at sign-in after a restart")
                         + (arrived ? ", the second arrived" : ", the second did not arrive"));
            ChatRoad road(std::chrono::milliseconds(1000));
            const QString text = u"ja"_qs;
            road.send(text);
            ASSERT_EQ(road.coordinator.submissions().size(), 1);
            if (arrived)
                road.coordinator.setSubmissionAnswerDelayMs(3000); // taken; its answer too late
            else
                road.coordinator.refuseSubmissions(1, 504); // a gateway time-out before the coordinator
            road.send(text);
            road.coordinator.setSubmissionAnswerDelayMs(0);
            ASSERT_EQ(road.chat->state().failedSends.size(), 1);
            ASSERT_TRUE(road.chat->state().failedSends.first().outcomeUnknown);
            if (way == Way::banner) {
                runTask(road.chat->retryFailedSends());
                EXPECT_TRUE(road.chat->state().failedSends.isEmpty());
                EXPECT_TRUE(road.queue().items().isEmpty());
                EXPECT_EQ(road.coordinator.submissions().size(), 2);
                continue;
            }
            if (way == Way::signInAfterRestart)
                road.restart();
            runTask(lookUpQueuedTexts(*road.providers));
            ASSERT_EQ(road.queue().items().size(), arrived ? 0 : 1) << "the first delivery was taken for the second";
            EXPECT_EQ(road.coordinator.submissions().size(), arrived ? 2 : 1) << "looking up sent something";
            if (!arrived) {
                EXPECT_EQ(runTask(resendQueuedText(*road.providers, road.queue().items().first().id)),
                          SendAgainResult::sent);
                EXPECT_EQ(road.coordinator.submissions().size(), 2);
            }
        }
    }
}

// An earlier copy that itself ended without an answer and arrived is taken
// for the activity's entry before a later one that did not arrive: the later
// one, sent again by itself after a restart, goes out. (The first went out
// two minutes before the second: its stored time says so.)
TEST(ChatRoad, AnEarlierCopyThatMayHaveArrivedIsNotTakenForTheLaterOne)
{
    ChatRoad road(std::chrono::milliseconds(1000));
    const QString text = u"ja"_qs;
    road.coordinator.setSubmissionAnswerDelayMs(3000); // taken; its answer too late
    ChatInputBridge::instance().markNextSubmitAsVoice(); // dictated: not queued, it lives in the chat alone
    road.send(text);
    road.coordinator.setSubmissionAnswerDelayMs(0);
    road.coordinator.refuseSubmissions(1, 504); // not taken
    road.send(text);
    ASSERT_EQ(road.coordinator.submissions().size(), 1);
    ASSERT_EQ(road.queue().items().size(), 1);

    // The first one's delivery as stored, moved two minutes back.
    platform::Preferences &stored = *road.rig.preferences;
    const QString key = userPreferenceGroup(road.rig.userId) + u"/coordinator_deliveries_v1"_qs;
    Json deliveries = Json::parse(stored.string(key).toStdString(), nullptr, false);
    ASSERT_TRUE(deliveries.is_array());
    ASSERT_EQ(deliveries.size(), 2u);
    Json &first = deliveries.back(); // newest first
    ASSERT_EQ(first.value("state", ""), "unknown");
    const QDateTime at = QDateTime::fromString(QString::fromStdString(first.value("at", "")), Qt::ISODateWithMs);
    first["at"] = at.addSecs(-120).toString(Qt::ISODateWithMs).toStdString();
    stored.setValue(key, QString::fromStdString(deliveries.dump()));

    road.restart();
    EXPECT_EQ(runTask(resendQueuedText(*road.providers, road.queue().items().first().id)), SendAgainResult::sent);
    EXPECT_EQ(road.coordinator.submissions().size(), 2) << "the first copy was taken for the second";
    EXPECT_TRUE(road.queue().items().isEmpty());
}

// A queued text whose send may have arrived is looked up by itself (as
// after a restart): found, it leaves the queue and nothing is sent; one not
// found, or one that surely did not arrive, waits as it was.
TEST(ChatRoad, QueuedTextsThatMayHaveArrivedAreLookedUpByThemselves)
{
    ChatRoad road(std::chrono::milliseconds(1000));
    // Taken, but its answer came too late.
    road.coordinator.setSubmissionAnswerDelayMs(3000);
    road.send(u"Bitte den Nachtlauf neu starten"_qs);
    road.coordinator.setSubmissionAnswerDelayMs(0);
    // A gateway time-out before the coordinator: not taken.
    road.coordinator.refuseSubmissions(1, 504);
    road.send(u"Und die Logs sichern"_qs);
    // Refused outright: surely not taken.
    road.coordinator.refuseSubmissions(1, 503);
    road.send(u"Und melde dich danach"_qs);
    ASSERT_EQ(road.queue().items().size(), 3);
    ASSERT_EQ(road.coordinator.submissions().size(), 1);

    runTask(lookUpQueuedTexts(*road.providers));
    QStringList left;
    for (const PendingTextItem &item : road.queue().items())
        left << item.content;
    EXPECT_EQ(left, (QStringList{u"Und die Logs sichern"_qs, u"Und melde dich danach"_qs}));
    EXPECT_EQ(road.coordinator.submissions().size(), 1) << "looking up sent something";
    EXPECT_TRUE(road.chat->state().messages.first().deliveredAt.has_value());
}

// Whether a message was dictated goes with the message: a retry keeps its
// mode whatever was sent in between.
TEST(ChatRoad, EachMessageKeepsItsSendModeThroughRetries)
{
    ChatRoad road;
    road.coordinator.refuseSubmissions(1);
    ChatInputBridge::instance().markNextSubmitAsVoice();
    road.send(u"Diktiert"_qs);
    ASSERT_EQ(road.chat->state().failedSends.size(), 1);
    road.send(u"Getippt"_qs);
    runTask(road.chat->retryFailedSends());
    const auto posts = road.posts(u"/api/talvik/process-content"_qs);
    ASSERT_EQ(posts.size(), 3);
    QStringList sent;
    for (const auto &post : posts) {
        const Json body = parsed(post.body);
        sent.append(QString::fromStdString(body.value("source", "")) + u':'
                    + QString::fromStdString(body.value("content", body.value("transcript", ""))));
    }
    EXPECT_EQ(sent.at(0).section(u':', 0, 0), u"voice"_qs);
    EXPECT_EQ(sent.at(1).section(u':', 0, 0), u"text"_qs);
    EXPECT_EQ(sent.at(2).section(u':', 0, 0), u"voice"_qs) << sent.join(u" | "_qs).toStdString();
    EXPECT_TRUE(road.chat->state().failedSends.isEmpty());
}

TEST(ChatRoad, RetriesFromTheBannerKeepOneQueuedCopyAndTheSuccessRemovesIt)
{
    ChatRoad road;
    road.coordinator.refuseSubmissions(3);
    road.send(u"Deploy freigeben"_qs);
    runTask(road.chat->retryFailedSends());
    runTask(road.chat->retryFailedSends());
    ASSERT_EQ(road.queue().items().size(), 1);
    EXPECT_EQ(road.queue().items().first().retries, 2);
    EXPECT_EQ(road.chat->state().failedSends.size(), 1);

    runTask(road.chat->retryFailedSends());
    EXPECT_EQ(road.coordinator.refusedSubmissions(), 3);
    ASSERT_EQ(road.coordinator.submissions().size(), 1);
    EXPECT_EQ(road.coordinator.submissions().first().value("content", ""), "Deploy freigeben");
    EXPECT_TRUE(road.chat->state().failedSends.isEmpty());
    EXPECT_TRUE(road.queue().items().isEmpty());
    EXPECT_EQ(road.platform.preferences->string(PendingTextSubmitQueueService::storageKeyFor(u"u-anna"_qs)), u"[]"_qs);
}

// The banner lists the failures of every session; a retry from another
// page's chat is still the message of the session it was typed in.
TEST(ChatRoad, ARetryIsSubmittedUnderTheSessionTheMessageWasTypedIn)
{
    const QString tenant = u"strategy-studio:tenant=halvo"_qs;
    ChatRoad road;
    road.coordinator.refuseSubmissions(1);
    road.chat->switchSession(tenant);
    road.send(u"Ziele prüfen"_qs);
    road.chat->switchSession(u"coordination-tarvek-olund"_qs);
    runTask(road.chat->retryFailedSends());
    ASSERT_EQ(road.coordinator.submissions().size(), 1);
    EXPECT_EQ(road.coordinator.submissions().first()["context"]["extra"]["chat_session_key"], tenant.toStdString());
    EXPECT_TRUE(road.chat->state().failedSends.isEmpty());
}

TEST(ChatRoad, AStagedAttachmentIsUploadedUnderTheChatAndTravelsWithTheMessage)
{
    ChatRoad road;
    auto &attachments = road.providers->read(pendingAttachmentsProvider);
    halvo_pluggable_ui::ChatAttachment file;
    file.id = u"att-1"_qs;
    file.name = u"skizze.png"_qs;
    file.mimeType = u"image/png"_qs;
    file.bytes = QByteArray("PNG");
    file.size = 3;
    attachments.add(file);

    const QList<Json> described = runTask(attachments.flushUploads(*road.api, road.chat->state().sessionKey));
    const auto uploads = road.posts(u"/api/talvik/exchange/upload"_qs);
    ASSERT_EQ(uploads.size(), 1);
    EXPECT_EQ(uploads.first().query().queryItemValue(u"subpath"_qs, QUrl::FullyDecoded), u"chat-attachments/chat-default/att-1"_qs);
    ASSERT_EQ(described.size(), 1);

    Json list = Json::array();
    for (const auto &d : described)
        list.push_back(d);
    road.send(u"Siehe Skizze"_qs, Json{{"attachments", list}});
    ASSERT_EQ(road.coordinator.submissions().size(), 1);
    EXPECT_EQ(road.coordinator.submissions().first()["context"]["extra"]["attachments"], list);
    EXPECT_TRUE(attachments.state().isEmpty());
}

TEST(ChatRoad, SendToCoordinatorAddressesTheTerminalAndQueuesNothing)
{
    FakeHttpService log;
    halvo_log::ScopedErrorReporter reporter(log);
    ChatRoad road;
    road.screen().patch(std::nullopt, u"/machines/vela"_qs);
    const SendToCoordinator send = makeSendToCoordinator(*road.providers);
    runTask(send(u"Grüße 👋"_qs, u"vela"_qs, u"work"_qs, u"1"_qs));

    const auto posted = road.posts(u"/api/vela/process-content"_qs);
    ASSERT_EQ(posted.size(), 1);
    const Json body = parsed(posted.first().body);
    EXPECT_EQ(body.value("target", ""), "work:1");
    EXPECT_EQ(body.value("source", ""), "text");
    EXPECT_EQ(body["context"], (Json{{"route", "/machines/vela"}, {"tmux_session", "work"}, {"tmux_window", "1"}}));

    const auto entries = kavra_app_tests::withEvent(reporter.uploadedEntries(), "wrapper_entry");
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries.first().value("source", ""), "kavra_app.send_to_coordinator");
    const Json &extra = entries.first()["extra"];
    EXPECT_EQ(extra.value("agent", ""), "work:1");
    EXPECT_EQ(extra.value("content_length", 0), 8);
    EXPECT_EQ(extra.value("content_runes", 0), 7);
    EXPECT_EQ(extra["ui_context_keys"], Json::array({"route", "tmux_session", "tmux_window"}));

    road.coordinator.refuseSubmissions(1);
    try {
        runTask(send(u"Nochmal"_qs, u"vela"_qs, u"work"_qs, u"1"_qs));
        ADD_FAILURE() << "a refused submission must fail";
    } catch (const std::runtime_error &error) {
        // The detail names the cause the words tell of.
        EXPECT_EQ(QString::fromUtf8(error.what()),
                  u"submitTranscript returned null: POST /api/vela/process-content → 503 (badResponse): status code 503"_qs);
        // Its words are those of the refusal.
        EXPECT_EQ(platform::wordsOf(error, platform::Language::german), u"Der Dienst ist gerade nicht erreichbar."_qs);
    }
    EXPECT_TRUE(road.queue().items().isEmpty());
}

TEST(ChatRoad, AnswersOfQuestionBubblesGoToTheChatAndToTheirRequest)
{
    struct Case
    {
        const char *name;
        halvo_pluggable_ui::RfvAnswer answer;
        QList<std::pair<QString, Json>> posts; // path and body, in order
    };
    halvo_pluggable_ui::RfvAnswer choice;
    choice.messageId = u"rfv-42"_qs;
    choice.inputType = u"choice"_qs;
    choice.selected = {u"a"_qs};
    choice.labels = Json::array({"Ja"});
    halvo_pluggable_ui::RfvAnswer freeText;
    freeText.messageId = u"m-7"_qs;
    freeText.inputType = u"text"_qs;
    freeText.text = u"Morgen"_qs;
    freeText.answerKind = u"free_text"_qs;
    halvo_pluggable_ui::RfvAnswer formWithoutRequest;
    formWithoutRequest.messageId = u"m-8"_qs;
    formWithoutRequest.fieldResponse = Json{{"f", 1}};
    halvo_pluggable_ui::RfvAnswer formOfRequest = formWithoutRequest;
    formOfRequest.messageId = u"rfv-9"_qs;

    const Case cases[] = {
        {"choice of a stored request", choice,
         {{u"/api/talvik/chat/answer"_qs, Json{{"session_key", "default"},
                                                {"message_id", "rfv-42"},
                                                {"input_type", "choice"},
                                                {"selected", {"a"}},
                                                {"labels", {"Ja"}}}},
          {u"/api/talvik/rfv/42/answer"_qs,
           Json{{"response", {{"input_type", "choice"}, {"selected", {"a"}}, {"labels", {"Ja"}}}}, {"via", "app"}}}}},
        {"free text of a chat bubble", freeText,
         {{u"/api/talvik/chat/answer"_qs, Json{{"session_key", "default"},
                                                {"message_id", "m-7"},
                                                {"input_type", "text"},
                                                {"selected", Json::array()},
                                                {"text", "Morgen"},
                                                {"labels", Json::array()},
                                                {"answer_kind", "free_text"}}}}},
        {"form without request", formWithoutRequest, {}},
        {"form of a stored request", formOfRequest,
         {{u"/api/talvik/rfv/9/answer"_qs, Json{{"response", {{"f", 1}}}, {"via", "app"}}}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ChatRoad road;
        road.chat->submitRfv(c.answer);
        // The reload of the chat ends every answer.
        ASSERT_TRUE(waitUntil([&] {
            return !road.coordinator.http().requestsTo(u"GET"_qs, u"/api/talvik/user-prefs/chat-default/jsonl"_qs)
                        .isEmpty();
        }));
        QList<std::pair<QString, Json>> posted;
        for (const auto &request : road.coordinator.http().requests()) {
            if (request.method == u"POST")
                posted.append({request.path, parsed(request.body)});
        }
        EXPECT_EQ(posted, c.posts);
    }
}

TEST(ChatRoad, AFailedChatAnswerStillAnswersTheRequest)
{
    ChatRoad road;
    road.coordinator.http().on(u"POST"_qs, u"/api/talvik/chat/answer"_qs, ScriptedReply::text("down", 502));
    halvo_pluggable_ui::RfvAnswer answer;
    answer.messageId = u"rfv-5"_qs;
    answer.inputType = u"choice"_qs;
    answer.selected = {u"b"_qs};
    road.chat->submitRfv(answer);
    EXPECT_TRUE(waitUntil([&] { return !road.posts(u"/api/talvik/rfv/5/answer"_qs).isEmpty(); }));
}

TEST(ChatRoad, ActionTapsLiftTheActionIdOutOfThePayload)
{
    struct Case
    {
        const char *name;
        std::optional<Json> payload;
        Json body;
    };
    const Case cases[] = {
        {"with action id", Json{{"action_id", "act-1"}, {"branch", "main"}},
         Json{{"session_key", "default"},
              {"message_id", "m-3"},
              {"action_id", "act-1"},
              {"kind", "merge"},
              {"payload", {{"branch", "main"}}}}},
        {"without payload", std::nullopt,
         Json{{"session_key", "default"}, {"message_id", "m-3"}, {"kind", "merge"}, {"payload", Json::object()}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ChatRoad road;
        road.chat->triggerAction(halvo_pluggable_ui::ActionTrigger{u"merge"_qs, nullptr, u"m-3"_qs, c.payload});
        ASSERT_TRUE(waitUntil([&] {
            return !road.coordinator.http().requestsTo(u"GET"_qs, u"/api/talvik/user-prefs/chat-default/jsonl"_qs)
                        .isEmpty();
        }));
        const auto posted = road.posts(u"/api/talvik/chat/action"_qs);
        ASSERT_EQ(posted.size(), 1);
        EXPECT_EQ(parsed(posted.first().body), c.body);
    }
}
