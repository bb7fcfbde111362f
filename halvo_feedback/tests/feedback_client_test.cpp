#include "halvo_base/json/json_reader.h"
#include "halvo_feedback/services/feedback_uploader.h"
#include "halvo_feedback/state/feedback_session.h"
#include "halvo_feedback/state/otp_auth.h"
#include "testing/fake_http_service.h"
#include "testing/json_reply.h"
#include "testing/run_task.h"

#include <gtest/gtest.h>

using halvo_base::Json;
using halvo_feedback::FeedbackSession;
using halvo_feedback::FeedbackUploader;
using halvo_feedback::OtpAuth;
using halvo_feedback::OtpAuthState;
using halvo_feedback::SessionState;
using testing::FakeHttpService;
using testing::jsonReply;
using testing::runTask;
using testing::ScriptedReply;

namespace {

Json bodyOf(const testing::RecordedRequest &request)
{
    return halvo_base::parseJson(request.body).value_or(Json());
}

struct FeedbackFixture : ::testing::Test
{
    FakeHttpService service;
    std::shared_ptr<FeedbackUploader> client =
        std::make_shared<FeedbackUploader>(service.baseUrl().toString() + u"/"_qs, u"halvo-ai-kavra"_qs);
};

} // namespace

TEST_F(FeedbackFixture, SignInRequestsCarryAppIdAndNeverTheFeedbackToken)
{
    service.on(u"POST"_qs, u"/api/auth/request-code"_qs, ScriptedReply::empty(200));
    service.on(u"POST"_qs, u"/api/auth/verify-code"_qs, jsonReply({{"token", "fb-1"}}));
    service.on(u"POST"_qs, u"/api/auth/from-halvo-auth"_qs, jsonReply({{"token", "fb-2"}}));
    client->setToken(u"held-token"_qs);

    EXPECT_TRUE(runTask(client->requestOtpCode(u"ada@example.org"_qs)));
    EXPECT_EQ(runTask(client->verifyOtpCode(u"123456"_qs, u"ada@example.org"_qs)), u"fb-1"_qs);
    EXPECT_EQ(runTask(client->exchangeHalvoAuthToken(u"app-token"_qs)), u"fb-2"_qs);

    const auto &requests = service.requests();
    ASSERT_EQ(requests.size(), 3);
    EXPECT_EQ(requests[0].body, QByteArray(R"({"email":"ada@example.org","app_id":"halvo-ai-kavra"})"));
    EXPECT_EQ(requests[1].body,
              QByteArray(R"({"email":"ada@example.org","code":"123456","app_id":"halvo-ai-kavra"})"));
    EXPECT_EQ(requests[2].body, QByteArray(R"({"app_id":"halvo-ai-kavra"})"));
    EXPECT_FALSE(requests[0].hasHeader("Authorization"));
    EXPECT_FALSE(requests[1].hasHeader("Authorization"));
    EXPECT_EQ(requests[2].header("Authorization"), QByteArray("Bearer app-token"));
    for (const auto &request : requests)
        EXPECT_EQ(request.header("Content-Type"), QByteArray("application/json"));
}

TEST_F(FeedbackFixture, EveryFailureBecomesNoAnswer)
{
    // Only the documented status counts; any other shape of answer is no token or id.
    const struct
    {
        ScriptedReply reply;
        const char *why;
    } cases[] = {
        {ScriptedReply::json(R"({"token":"t","id":"i"})", 201), "200 expected for the token, 201 for the id"},
        {ScriptedReply::json(R"({"token":"t","id":"i"})", 500), "server error"},
        {ScriptedReply::json(R"({"token":7,"id":7})", 200), "not text"},
        {ScriptedReply::json(R"(["t"])", 200), "not an object"},
        {ScriptedReply::text("garbage", 200), "not JSON"},
        {ScriptedReply::json(R"({})", 200), "missing"},
        {ScriptedReply::dropped(), "connection dropped"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        service.on(u"POST"_qs, u"/api/auth/verify-code"_qs, c.reply);
        service.on(u"POST"_qs, u"/api/auth/from-halvo-auth"_qs, c.reply);
        EXPECT_EQ(runTask(client->verifyOtpCode(u"1"_qs, u"a@b"_qs)), std::nullopt);
        EXPECT_EQ(runTask(client->exchangeHalvoAuthToken(u"x"_qs)), std::nullopt);
    }
    service.on(u"POST"_qs, u"/api/reports"_qs, ScriptedReply::json(R"({"id":"r1"})", 200));
    EXPECT_EQ(runTask(client->createDraftReport()).id, std::nullopt);
    service.on(u"POST"_qs, u"/api/auth/request-code"_qs, ScriptedReply::empty(204));
    EXPECT_FALSE(runTask(client->requestOtpCode(u"a@b"_qs)));
    service.on(u"PATCH"_qs, u"/api/reports/r1"_qs, ScriptedReply::empty(204));
    EXPECT_FALSE(runTask(client->submitReport(std::nullopt, u"r1"_qs, 1, 1)));
    // No address at all.
    FeedbackUploader unconfigured(QString(), u"halvo-ai-kavra"_qs);
    EXPECT_FALSE(runTask(unconfigured.requestOtpCode(u"a@b"_qs)));
    EXPECT_EQ(runTask(unconfigured.createDraftReport()).id, std::nullopt);
}

TEST_F(FeedbackFixture, OtpAuthWalksThroughItsStates)
{
    service.onSequence(u"POST"_qs, u"/api/auth/request-code"_qs,
                       {ScriptedReply::empty(500), ScriptedReply::empty(200)});
    service.onSequence(u"POST"_qs, u"/api/auth/verify-code"_qs,
                       {ScriptedReply::json(R"({"ok":true})"), jsonReply({{"token", "fb"}})});
    OtpAuth auth(client);
    QList<OtpAuthState> seen;
    QObject::connect(&auth, &OtpAuth::changed, [&] { seen.append(auth.state()); });

    // No e-mail kept yet: nothing is checked.
    runTask(auth.verifyCode(u"1"_qs));
    EXPECT_TRUE(service.requests().isEmpty());

    runTask(auth.requestCode(u"ada@example.org"_qs));
    EXPECT_EQ(auth.state(), OtpAuthState::error);
    EXPECT_EQ(auth.error(), u"Failed to send code. Check your email."_qs);
    runTask(auth.requestCode(u"ada@example.org"_qs));
    EXPECT_EQ(auth.state(), OtpAuthState::codeSent);
    EXPECT_EQ(auth.error(), std::nullopt);

    // A 200 answer without a token is a wrong code.
    runTask(auth.verifyCode(u"111111"_qs));
    EXPECT_EQ(auth.state(), OtpAuthState::error);
    EXPECT_EQ(auth.error(), u"Invalid or expired code."_qs);
    runTask(auth.verifyCode(u""_qs));
    EXPECT_EQ(auth.state(), OtpAuthState::authenticated);
    EXPECT_EQ(auth.email(), u"ada@example.org"_qs);
    EXPECT_EQ(client->token(), u"fb"_qs);
    EXPECT_EQ(bodyOf(service.requests().last())["code"], "");

    EXPECT_EQ(seen, (QList<OtpAuthState>{OtpAuthState::requestingCode, OtpAuthState::error,
                                         OtpAuthState::requestingCode, OtpAuthState::codeSent,
                                         OtpAuthState::verifyingCode, OtpAuthState::error,
                                         OtpAuthState::verifyingCode, OtpAuthState::authenticated}));

    auth.reset();
    EXPECT_EQ(auth.state(), OtpAuthState::idle);
    EXPECT_EQ(auth.email(), std::nullopt);
    EXPECT_FALSE(client->hasToken());
}

TEST_F(FeedbackFixture, ExchangeKeepsTheTokenOrChangesNothing)
{
    service.onSequence(u"POST"_qs, u"/api/auth/from-halvo-auth"_qs,
                       {ScriptedReply::json(R"({"error":"nope"})", 401), jsonReply({{"token", "fb-x"}})});
    OtpAuth auth(client);
    int notices = 0;
    QObject::connect(&auth, &OtpAuth::changed, [&] { ++notices; });
    EXPECT_FALSE(runTask(auth.tryHalvoAuth(u"app"_qs)));
    EXPECT_EQ(auth.state(), OtpAuthState::idle);
    EXPECT_EQ(notices, 0);
    EXPECT_TRUE(runTask(auth.tryHalvoAuth(u"app"_qs)));
    EXPECT_TRUE(auth.isAuthenticated());
    EXPECT_EQ(client->token(), u"fb-x"_qs);
}

TEST_F(FeedbackFixture, SessionDraftUploadsAndSubmission)
{
    client->setToken(u"fb-token"_qs);
    service.on(u"POST"_qs, u"/api/reports"_qs, jsonReply({{"id", "rep/1"}}, 201));
    service.onSequence(u"POST"_qs, u"/api/screenshots"_qs,
                       {jsonReply({{"id", "s0"}}, 201), jsonReply({{"id", "s1"}}, 201),
                        ScriptedReply::empty(500), jsonReply({{"id", "s2"}}, 201)});
    service.onSequence(u"PATCH"_qs, u"/api/reports/rep/1"_qs, {ScriptedReply::empty(500), ScriptedReply::empty(200)});
    FeedbackSession session(client);

    // Without a report nothing is uploaded.
    EXPECT_FALSE(runTask(session.addScreenshot("png", u"x"_qs)));
    EXPECT_TRUE(runTask(session.start()));
    EXPECT_EQ(session.state(), SessionState::active);
    EXPECT_EQ(session.reportId(), u"rep/1"_qs);
    const auto draft = service.requestsTo(u"POST"_qs, u"/api/reports"_qs);
    ASSERT_EQ(draft.size(), 1);
    EXPECT_EQ(draft[0].header("Authorization"), QByteArray("Bearer fb-token"));
    EXPECT_TRUE(draft[0].body.isEmpty());

    const QByteArray png("\x89PNG\r\n\x1a\n-x", 10);
    EXPECT_TRUE(runTask(session.addScreenshot(png, u""_qs)));
    EXPECT_TRUE(runTask(session.addScreenshot("b", u"second"_qs)));
    // A failed upload keeps nothing and its index goes to the next one.
    EXPECT_FALSE(runTask(session.addScreenshot("c", u"lost"_qs)));
    EXPECT_EQ(session.error(), u"Failed to upload screenshot"_qs);
    EXPECT_EQ(session.state(), SessionState::active);
    EXPECT_TRUE(runTask(session.addScreenshot("d", u"third"_qs)));

    const auto uploads = service.requestsTo(u"POST"_qs, u"/api/screenshots"_qs);
    ASSERT_EQ(uploads.size(), 4);
    EXPECT_EQ(uploads[0].body, QByteArray(R"({"report_id":"rep/1","image_base64":")") + png.toBase64()
                                   + R"(","comment":"","sequence_index":0})");
    EXPECT_EQ(uploads[0].header("Authorization"), QByteArray("Bearer fb-token"));
    const QList<int> indices{0, 1, 2, 2};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(bodyOf(uploads[i])["sequence_index"], indices[i]) << i;
    EXPECT_TRUE(bodyOf(uploads[1])["sequence_index"].is_number_integer());
    ASSERT_EQ(session.screenshotCount(), 3);
    EXPECT_EQ(session.screenshots()[2].comment, u"third"_qs);

    session.startReview();
    session.updateComment(1, u"edited"_qs);
    session.updateComment(7, u"ignored"_qs);
    EXPECT_EQ(session.screenshots()[1].comment, u"edited"_qs);

    // A failed submission keeps everything; the next one sends the same id.
    EXPECT_FALSE(runTask(session.submit(641, 480)));
    EXPECT_EQ(session.state(), SessionState::error);
    EXPECT_EQ(session.error(), u"Failed to submit report"_qs);
    EXPECT_EQ(session.screenshotCount(), 3);
    session.setGlobalComment(u"   "_qs);
    EXPECT_TRUE(runTask(session.submit(641, 480)));
    EXPECT_EQ(session.state(), SessionState::submitted);
    const auto patches = service.requestsTo(u"PATCH"_qs, u"/api/reports/rep/1"_qs);
    ASSERT_EQ(patches.size(), 2);
    EXPECT_EQ(patches[0].rawPath, u"/api/reports/rep%2F1"_qs);
    EXPECT_EQ(patches[0].body, QByteArray(R"({"viewport_width":641,"viewport_height":480})"));
    EXPECT_EQ(patches[1].body, QByteArray(R"({"global_comment":"   ","viewport_width":641,"viewport_height":480})"));
    // No request ever carries the comments edited on the review.
    for (const auto &request : service.requests())
        EXPECT_FALSE(request.body.contains("edited"));
}

TEST_F(FeedbackFixture, OverlappingUploadsTakeDistinctIndicesAndLateOnesJoinNoNewReport)
{
    client->setToken(u"fb"_qs);
    service.onSequence(u"POST"_qs, u"/api/reports"_qs, {jsonReply({{"id", "r1"}}, 201), jsonReply({{"id", "r2"}}, 201)});
    ScriptedReply slow = jsonReply({{"id", "s"}}, 201);
    slow.delayMs = 150;
    service.on(u"POST"_qs, u"/api/screenshots"_qs, slow);
    FeedbackSession session(client);
    ASSERT_TRUE(runTask(session.start()));

    auto first = session.addScreenshot("a", u"one"_qs);
    auto second = session.addScreenshot("b", u"two"_qs);
    EXPECT_TRUE(runTask(std::move(first)));
    EXPECT_TRUE(runTask(std::move(second)));
    auto uploads = service.requestsTo(u"POST"_qs, u"/api/screenshots"_qs);
    ASSERT_EQ(uploads.size(), 2);
    EXPECT_NE(bodyOf(uploads[0])["sequence_index"], bodyOf(uploads[1])["sequence_index"]);
    EXPECT_EQ(session.screenshotCount(), 2);
    EXPECT_TRUE(runTask(session.addScreenshot("c", u"three"_qs)));
    EXPECT_EQ(bodyOf(service.requestsTo(u"POST"_qs, u"/api/screenshots"_qs).last())["sequence_index"], 2);

    // Discarded while an upload runs: it still completes on the service but
    // joins neither the idle session nor the next report.
    auto late = session.addScreenshot("d", u"late"_qs);
    session.discard();
    EXPECT_EQ(session.state(), SessionState::idle);
    EXPECT_EQ(session.reportId(), std::nullopt);
    ASSERT_TRUE(runTask(session.start()));
    EXPECT_TRUE(runTask(std::move(late)));
    EXPECT_EQ(session.screenshotCount(), 0);
    EXPECT_TRUE(runTask(session.addScreenshot("e", u"new"_qs)));
    const Json last = bodyOf(service.requestsTo(u"POST"_qs, u"/api/screenshots"_qs).last());
    EXPECT_EQ(last["report_id"], "r2");
    EXPECT_EQ(last["sequence_index"], 0);
}

TEST_F(FeedbackFixture, FailedDraftLeavesTheSessionInError)
{
    service.on(u"POST"_qs, u"/api/reports"_qs, ScriptedReply::json(R"({"error":"unauthorized"})", 401));
    FeedbackSession session(client);
    QList<SessionState> seen;
    QObject::connect(&session, &FeedbackSession::changed, [&] { seen.append(session.state()); });
    EXPECT_FALSE(runTask(session.start()));
    EXPECT_EQ(session.state(), SessionState::error);
    EXPECT_EQ(session.error(), u"Failed to create report"_qs);
    EXPECT_EQ(seen, (QList<SessionState>{SessionState::active, SessionState::error}));
    EXPECT_FALSE(runTask(session.submit(1, 1)));
    EXPECT_TRUE(service.requestsTo(u"PATCH"_qs, u"/api/reports/"_qs).isEmpty());
}

// A draft or a screenshot whose answer did not come may be on the service:
// the session says so instead of a plain failure, and the screenshot keeps
// its place in the report. The same screenshot on its way is not sent again.
TEST_F(FeedbackFixture, ACreateWithoutAnAnswerMayHaveArrivedAndTheSameUploadGoesOnce)
{
    client->setToken(u"fb"_qs);
    service.onSequence(u"POST"_qs, u"/api/reports"_qs,
                       {ScriptedReply::dropped(), ScriptedReply::json(R"({"no":"id"})", 201),
                        jsonReply({{"id", "r1"}}, 201)});
    FeedbackSession session(client);
    for (const char *why : {"no answer", "taken without an id"}) {
        SCOPED_TRACE(why);
        EXPECT_FALSE(runTask(session.start()));
        EXPECT_EQ(session.state(), SessionState::error);
        EXPECT_TRUE(session.mayHaveArrived());
        EXPECT_TRUE(session.error().value_or(QString()).contains(u"may have been created"_qs));
    }
    // No list of drafts to look in: the next start makes a new one.
    ASSERT_TRUE(runTask(session.start()));
    EXPECT_FALSE(session.mayHaveArrived());
    EXPECT_EQ(service.requestsTo(u"POST"_qs, u"/api/reports"_qs).size(), 3);

    // The same picture and comment while it is on its way: nothing goes out.
    service.on(u"POST"_qs, u"/api/screenshots"_qs, jsonReply({{"id", "s0"}}, 201));
    service.holdWhere([](const testing::RecordedRequest &r) { return r.path == u"/api/screenshots"; });
    auto first = session.addScreenshot("a", u"one"_qs);
    ASSERT_TRUE(testing::waitUntil([&] { return service.held().size() == 1; }));
    EXPECT_FALSE(runTask(session.addScreenshot("a", u"one"_qs)));
    EXPECT_TRUE(session.error().value_or(QString()).contains(u"not sent again"_qs));
    service.release();
    EXPECT_TRUE(runTask(std::move(first)));
    EXPECT_EQ(service.requestsTo(u"POST"_qs, u"/api/screenshots"_qs).size(), 1);

    // One without an answer: said so, and the next one takes the place after it.
    service.on(u"POST"_qs, u"/api/screenshots"_qs, ScriptedReply::dropped());
    EXPECT_FALSE(runTask(session.addScreenshot("b", u"two"_qs)));
    EXPECT_TRUE(session.mayHaveArrived());
    EXPECT_TRUE(session.error().value_or(QString()).contains(u"may have arrived"_qs));
    EXPECT_EQ(session.screenshotCount(), 1);
    service.on(u"POST"_qs, u"/api/screenshots"_qs, jsonReply({{"id", "s2"}}, 201));
    EXPECT_TRUE(runTask(session.addScreenshot("c", u"three"_qs)));
    const auto uploads = service.requestsTo(u"POST"_qs, u"/api/screenshots"_qs);
    ASSERT_EQ(uploads.size(), 3);
    EXPECT_EQ(bodyOf(uploads[1])["sequence_index"], 1);
    EXPECT_EQ(bodyOf(uploads[2])["sequence_index"], 2);
}
