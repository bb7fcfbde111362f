/*
 * Runs the client against a fake attention service and checks both sides of the exchange: the
 * request that was recorded and the record or failure that came back. `runTask` drives each
 * coroutine to its result. By default the fake answers from its own items and profiles, so effects
 * can be read back from it. Where a test needs a particular answer, it scripts a reply for one
 * method and path before making the call.
 */
#include "halvo_attention/services/halvo_attention_client.h"
#include "platform/net/api_call.h"
#include "testing/fake_attention_service.h"
#include "testing/json_reply.h"
#include "testing/run_task.h"

#include <gtest/gtest.h>

using namespace halvo_attention;
using testing::FakeAttentionService;
using testing::ScriptedReply;
using testing::runTask;

namespace {

struct AttentionClientFixture : ::testing::Test
{
    // Declared before the client because the client's initialiser asks it for the address; it is
    // also destroyed after the client.
    FakeAttentionService service;
    // The extra slash exercises the constructor's trimming; the `baseUrl()` check in the first
    // test would show a doubled one.
    HalvoAttentionClient client{HalvoAttentionConfig{service.baseUrl().toString() + u"/"_qs}};

    // Needs at least one recorded request, as the result is dereferenced unchecked.
    testing::RecordedRequest last() const { return *service.http().lastRequest(); }

    // The text of what the task threw.
    template <typename T>
    QString failureOf(QCoro::Task<T> task)
    {
        // The failure's own text (the views show its words).
        try {
            // HalvoAttentionException is itself a std::exception, so its handler must come first
            // to be reached.
            runTask(std::move(task));
        } catch (const HalvoAttentionException &failure) {
            return failure.toString();
        } catch (const std::exception &failure) {
            return QString::fromUtf8(failure.what());
        }
        // ADD_FAILURE is used since FAIL returns without a value and would not compile in a
        // function returning QString. The empty text then makes the caller's comparison fail as
        // well.
        ADD_FAILURE() << "the call did not fail";
        return {};
    }
};

} // namespace

TEST_F(AttentionClientFixture, RequestShapesPathsQueriesAndHeaders)
{
    const QString itemId = service.addItem(FakeAttentionService::Json{{"urgency", "critical"}});
    runTask(client.items().list(UrgencyLevel::critical));
    EXPECT_EQ(last().path, FakeAttentionService::path(u"/items"_qs));
    // The raw query is compared as one string, which pins the order of the parameters as well as
    // their values.
    EXPECT_EQ(last().rawQuery, u"status=open&urgency=critical&limit=50"_qs);
    EXPECT_EQ(last().header("Content-Type"), "application/json");
    EXPECT_FALSE(last().hasHeader("X-Recipient-ID"));

    // No id while none is set keeps the header away; an id sets it, and a
    // later call without an id keeps it.
    client.setRecipientId(std::nullopt);
    // The fake answers 400 when the inbox is read without a recipient, so this failure also proves
    // that the header was absent.
    EXPECT_EQ(failureOf(client.inbox().list()), u"HalvoAttentionException(400): {\"detail\":\"X-Recipient-ID required\"}"_qs);
    EXPECT_EQ(last().rawQuery, u"limit=100"_qs);
    EXPECT_FALSE(last().hasHeader("X-Recipient-ID"));
    client.setRecipientId(u"user-1"_qs);
    client.setRecipientId(std::nullopt);
    runTask(client.inbox().list(ItemStatus::acknowledged));
    EXPECT_EQ(last().rawQuery, u"status=acknowledged&limit=100"_qs);
    EXPECT_EQ(last().header("X-Recipient-ID"), "user-1");
    EXPECT_EQ(client.baseUrl(), service.baseUrl().toString() + u"/api/halvo/attention"_qs);

    runTask(client.items().acknowledge(itemId));
    EXPECT_EQ(last().method, u"POST"_qs);
    EXPECT_EQ(last().path, FakeAttentionService::path(u"/items/"_qs + itemId + u"/ack"_qs));
    EXPECT_TRUE(last().body.isEmpty());
    EXPECT_EQ(service.item(itemId)->at("status"), "acknowledged");
}

TEST_F(AttentionClientFixture, IdsArePercentEncodedIntoOneSegment)
{
    // The slash, question mark, hash and blank would each break the path if sent bare. Encoded,
    // the id reads "a%2Fb%3Fc%23d%20e".
    const QString odd = u"a/b?c#d e"_qs;
    service.addItem(FakeAttentionService::Json{{"id", odd.toStdString()}});
    runTask(client.items().resolve(odd));
    // The raw path is checked because a decoded one could not tell an encoded slash from a
    // separator.
    EXPECT_EQ(last().rawPath, FakeAttentionService::path(u"/items/a%2Fb%3Fc%23d%20e/resolve"_qs));
    EXPECT_EQ(service.item(odd)->at("status"), "resolved");
    const auto trail = runTask(client.audit().getItemAuditTrail(odd));
    // An ASSERT, since the next line indexes the second event. Adding and then resolving the item
    // leaves two events, the later one linked to the earlier by its hash.
    ASSERT_EQ(trail.size(), 2);
    EXPECT_EQ(trail[1].previousHash, trail[0].eventHash);
    EXPECT_EQ(runTask(client.audit().verifyChain(odd))["valid"], true);
}

TEST_F(AttentionClientFixture, EveryAnswerMustBeAJsonObject)
{
    const QString ack = FakeAttentionService::path(u"/items/x/ack"_qs);
    struct Case
    {
        ScriptedReply reply;
        const char *mention;
    };
    // The first three replies carry a success status and fail while the answer is read. The 404
    // fails on its status before that, so its plain text is reported as the body and not as bad
    // JSON.
    const Case cases[] = {
        {ScriptedReply::empty(204), "the answer is not JSON"},
        {ScriptedReply::json("[1]"), "not a JSON object but array"},
        {ScriptedReply::json("{\"ok\":"), "the answer is not JSON"},
        {ScriptedReply::text("not found", 404), "HalvoAttentionException(404): not found"},
    };
    for (const Case &c : cases) {
        service.http().on(u"POST"_qs, ack, c.reply);
        const QString text = failureOf(client.items().acknowledge(u"x"_qs));
        // A search within the text, because the request's description precedes the message for
        // unreadable answers.
        EXPECT_TRUE(text.contains(QString::fromLatin1(c.mention))) << text.toStdString();
    }
}

// In the first literal "\xdf" is split from "e" because "e" is a hex digit and would otherwise be
// read as part of the escape.
TEST_F(AttentionClientFixture, BodiesDecodeByTheirCharset)
{
    const QString path = FakeAttentionService::path(u"/recipients"_qs);
    // JSON without a charset is UTF-8; the status body of another type without one is Latin-1.
    ScriptedReply latin1 = ScriptedReply::text("Gr\xfc\xdf" "e", 500);
    latin1.headers = {{"Content-Type", "text/plain"}};
    service.http().on(u"GET"_qs, path, latin1);
    EXPECT_EQ(failureOf(client.recipients().list()), u"HalvoAttentionException(500): Grüße"_qs);

    ScriptedReply utf8 = testing::jsonReply(FakeAttentionService::Json{{"recipients", Json::array()}});
    // Replacing the body after building the reply keeps its headers while the raw UTF-8 bytes go
    // out unescaped.
    utf8.body = R"({"recipients":[{"id":"r","tenant_id":"t","type":"human","display_name":"Zoë",)"
                R"("created_at":"2025-01-01T00:00:00Z","updated_at":"2025-01-01T00:00:00Z"}]})";
    service.http().on(u"GET"_qs, path, utf8);
    // `value(0)` gives a default record for an empty list, so a missing entry fails the comparison
    // instead of reading out of range.
    EXPECT_EQ(runTask(client.recipients().list()).value(0).displayName, u"Zoë"_qs);
}

TEST_F(AttentionClientFixture, OneBadRecordOrAMissingListFailsTheWholeList)
{
    // The reply has "digest" where the client looks for "digests"; an absent key must not pass for
    // an empty list.
    service.http().on(u"GET"_qs, FakeAttentionService::path(u"/digests"_qs),
                      testing::jsonReply(FakeAttentionService::Json{{"digest", Json::array()}}));
    client.setRecipientId(u"user-1"_qs);
    EXPECT_EQ(failureOf(client.digests().list()), u"the answer has no list under \"digests\""_qs);

    service.addItem(FakeAttentionService::Json{{"urgency", "urgent"}});
    // "HIGH" matches no importance member, so this item spoils the list although the one before it
    // is readable.
    service.addItem(FakeAttentionService::Json{{"urgency", "urgent"}, {"importance", "HIGH"}});
    EXPECT_TRUE(failureOf(client.items().list(UrgencyLevel::urgent)).contains(u"ImportanceLevel: no matching element"_qs));
}

TEST_F(AttentionClientFixture, CreateSendsDescriptionOnlyWhenGivenAndReadsTheAnswer)
{
    EscalationStep step;
    step.order = 1;
    step.afterSeconds = 60;
    step.recipientSelector.type = u"specific"_qs;
    step.recipientSelector.recipientId = u"user-1"_qs;
    step.channels = {DeliveryChannel::inApp};
    const EscalationPolicy created = runTask(client.escalationPolicies().create(u"Night"_qs, std::nullopt, {step}));
    // Comparing the whole body pins the key order and shows that unset optionals, here the
    // description and `requireAck`, are left out and not sent as null.
    EXPECT_EQ(last().body,
              R"({"name":"Night","steps":[{"order":1,"after_seconds":60,)"
              R"("recipient_selector":{"type":"specific","recipient_id":"user-1"},"channels":["in_app"]}]})");
    EXPECT_EQ(created.name, u"Night"_qs);
    EXPECT_FALSE(created.description);

    runTask(client.escalationPolicies().create(u"Day"_qs, u"office hours"_qs, {}));
    EXPECT_EQ(last().body, R"({"name":"Day","description":"office hours","steps":[]})");
    EXPECT_EQ(runTask(client.escalationPolicies().list()).size(), 2);
}

TEST_F(AttentionClientFixture, ProfilesRoundTripThroughTheService)
{
    client.setRecipientId(u"user-1"_qs);
    // Seeded under the same id the client sends, so the "me" paths and the inbox find the data.
    service.seedDemo(u"user-1"_qs);
    const PreferenceProfile before = runTask(client.preferences().getMyPreferences());
    EXPECT_EQ(before.defaultUrgencyRules.front().first, u"critical"_qs);
    const PreferenceProfile after = runTask(client.preferences().updateMyPreferences(
        Json{{"default_urgency_rules", {{"urgent", {Json{{"channel", "email"}, {"enabled", false}, {"priority", 3}}}}}}}));
    EXPECT_EQ(last().method, u"PUT"_qs);
    // One rule set remains after the update, so the rules sent replaced the seeded ones. The
    // ASSERT guards the index below.
    ASSERT_EQ(after.defaultUrgencyRules.size(), 1u);
    EXPECT_EQ(after.defaultUrgencyRules[0].second.value(0).channel, DeliveryChannel::email);
    EXPECT_TRUE(runTask(client.availability().getMyAvailability()).workingHours);
    // Just the name is sent; the fake has to supply the other required keys or reading the answer
    // would throw.
    EXPECT_EQ(runTask(client.recipients().create(Json{{"display_name", "Ops"}})).displayName, u"Ops"_qs);

    const auto inbox = runTask(client.inbox().list());
    // `first()` must not be called on an empty list, hence the ASSERT.
    ASSERT_FALSE(inbox.isEmpty());
    runTask(client.inbox().markRead(inbox.first().id));
    EXPECT_EQ(service.inboxEntry(inbox.first().id)->at("read"), true);
}

TEST_F(AttentionClientFixture, TimeOutFailsTheCall)
{
    HalvoAttentionConfig config{service.baseUrl().toString()};
    // Long enough to connect on a busy machine (it bounds the connection
    // too), far shorter than the answer.
    config.timeout = std::chrono::milliseconds(2000);
    HalvoAttentionClient slow(config);
    ScriptedReply late = testing::jsonReply(FakeAttentionService::Json{{"recipients", Json::array()}});
    // Far beyond the 2000 ms limit, so the time-out ends the wait and not the reply.
    late.delayMs = 30000;
    service.http().on(u"GET"_qs, FakeAttentionService::path(u"/recipients"_qs), late);
    try {
        runTask(slow.recipients().list());
        ADD_FAILURE() << "no time-out";
    } catch (const platform::ApiError &error) {
        // The receive kind shows that the connection was made and that the policy left this
        // failure untranslated.
        EXPECT_EQ(error.failure().kind, platform::ApiFailureKind::ReceiveTimeout);
    }
}
