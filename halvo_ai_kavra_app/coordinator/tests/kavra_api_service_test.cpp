/*
 * Drives the API client, its notifier, the device identity and the outbox records, mostly against
 * fake HTTP servers, and checks both the requests that arrive and the values or exceptions that
 * come back. A test scripts replies by method and path, builds a ServiceRig on the fake server's
 * base URL and runs each asynchronous call to its end with runTask. Tests that look at the log
 * create a separate fake service and a ScopedErrorReporter before the rig, so log uploads do not
 * mix with the API requests they count. The rig's user id, session token and settings can be
 * changed by the test to vary the conditions of a call.
 */
#include "halvo_ai_kavra_app/coordinator/tests/core_test_support.h"

#include "halvo_ai_kavra_app/coordinator/models/machine.h"
#include "halvo_ai_kavra_app/coordinator/models/outbox_message.h"
#include "halvo_ai_kavra_app/coordinator/state/kavra_notifier.h"
#include "platform/linux/settings_preferences.h"
#include "testing/fake_coordinator_service.h"
#include "testing/run_task.h"
#include "testing/temp_preferences.h"

#include <QRegularExpression>
#include <QTcpServer>
#include <gtest/gtest.h>

using halvo_ai_kavra_app::DeviceIdentity;
using halvo_ai_kavra_app::HttpFailureKind;
using halvo_ai_kavra_app::KavraApiServiceException;
using halvo_base::Json;
using halvo_log::ScopedErrorReporter;
using kavra_app_tests::bodyOf;
using kavra_app_tests::ServiceRig;
using kavra_app_tests::withEvent;
using testing::FakeHttpService;
using testing::runTask;
using testing::ScriptedReply;

// The same call is made three times with only the rig's state changed in between: before
// configure, with a key and a user, and with the key but the user cleared. The recorded requests
// can then be compared header by header.
TEST(KavraApiService, EveryRequestSaysWhoIsCallingAndTheKeyOnlyAfterConfigure)
{
    FakeHttpService service;
    service.on(u"GET"_qs, u"/api/talvik/jobs/j1"_qs, ScriptedReply::json(R"({"status":"running"})"));
    ServiceRig rig(service.baseUrl());
    auto &api = rig.service();

    runTask(api.getJob(u"talvik"_qs, u"j1"_qs));
    api.configure(u"op-key"_qs);
    // The user id is looked up again for each request: the id set here shows in the second one,
    // and clearing it removes the header from the third without a new configure call.
    rig.userId = u"user-7"_qs;
    runTask(api.getJob(u"talvik"_qs, u"j1"_qs));
    rig.userId.clear();
    runTask(api.getJob(u"talvik"_qs, u"j1"_qs));

    const auto requests = service.requests();
    // ASSERT and not EXPECT, because the reads at index 0 to 2 below need three entries.
    ASSERT_EQ(requests.size(), 3);
    for (const auto &request : requests) {
        EXPECT_EQ(request.header("X-Caller"), "app");
        EXPECT_EQ(request.header("X-App-Version"), "1.0.0");
        EXPECT_EQ(request.header("X-App-Bundle"), "com.quenlo.halvoaikavra");
        EXPECT_EQ(request.header("X-App-Platform"), "ios");
        EXPECT_EQ(request.header("X-Device-Platform"), "macos");
        // The expected id comes from the rig's own identity, so the header has to match whatever
        // id this run produced.
        EXPECT_EQ(request.header("X-Device-Id"), rig.deviceIdentity->cached().toUtf8());
    }
    EXPECT_FALSE(requests.at(0).hasHeader("Authorization"));
    EXPECT_EQ(requests.at(1).header("Authorization"), "Bearer op-key");
    EXPECT_EQ(requests.at(1).header("X-User-Id"), "user-7");
    EXPECT_FALSE(requests.at(2).hasHeader("X-User-Id"));
    EXPECT_EQ(api.imageAuthHeaders().value(0).second, "Bearer op-key");
}

// Optional parts that are unset or empty must be missing from the JSON, while a byte count of 0 is
// a real value and must be sent. The bodies are compared as dumped text, so the order of the keys
// counts along with their values.
TEST(KavraApiService, SubmissionBodyLeavesOutEmptyPartsButKeepsAZeroByteCount)
{
    FakeHttpService log;
    ScopedErrorReporter reporter(log);
    testing::FakeCoordinatorService coordinator;
    ServiceRig rig(coordinator.baseUrl());
    auto &api = rig.service();

    // The empty context object and the two {} arguments must be left out, the 0 at the end must
    // not: the first expected body has audio_bytes_count but no context, skill or audio key.
    const Json answer = runTask(api.submitTranscript(u"talvik"_qs, u"coordination:main"_qs, u"Hallo"_qs,
                                                     Json::object(), u"text"_qs, {}, {}, 0));
    EXPECT_EQ(answer.value("thread_id", ""), "thread-1");
    Json context = Json::object();
    context["route"] = "/home";
    runTask(api.submitTranscript(u"talvik"_qs, u"s:w"_qs, u"x"_qs, context, u"voice"_qs, u"analyze"_qs,
                                 u"audio/1.m4a"_qs, 12, u"abc"_qs));

    ASSERT_EQ(coordinator.submissions().size(), 2);
    EXPECT_EQ(coordinator.submissions().at(0).dump(),
              R"({"target":"coordination:main","content":"Hallo","source":"text","audio_bytes_count":0})");
    EXPECT_EQ(coordinator.submissions().at(1).dump(),
              R"({"target":"s:w","content":"x","context":{"route":"/home"},"skill":"analyze","source":"voice",)"
              R"("audio_r2_key":"audio/1.m4a","audio_bytes_count":12,"audio_sha256":"abc"})");

    const auto entries = reporter.uploadedEntries();
    const auto posts = withEvent(entries, "submit_transcript_post");
    ASSERT_EQ(posts.size(), 2);
    EXPECT_EQ(posts.at(0).at("message"), "L4 http: POST /api/talvik/process-content");
    // False although a context object was passed: an empty object counts as no context, in step
    // with the body that was sent.
    EXPECT_EQ(posts.at(0).at("extra").at("has_context"), false);
    EXPECT_EQ(posts.at(1).at("extra").at("has_skill"), true);
    const auto responses = withEvent(entries, "submit_transcript_response");
    ASSERT_EQ(responses.size(), 2);
    EXPECT_EQ(responses.at(0).at("extra").at("job_id"), "job-1");
}

// The answer is valid JSON, so the throw has to come from a check of its shape: a list cannot
// carry the fields a submission answer is read for.
TEST(KavraApiService, SubmissionFailsWhenTheAnswerIsNotAnObject)
{
    FakeHttpService service;
    service.on(u"POST"_qs, u"/api/talvik/process-content"_qs, ScriptedReply::json("[1]"));
    ServiceRig rig(service.baseUrl());
    EXPECT_THROW(runTask(rig.service().submitTranscript(u"talvik"_qs, u"t"_qs, u"c"_qs, std::nullopt, u"text"_qs)),
                 KavraApiServiceException);
}

// Each case answers 500 with a body of a given length and looks at what the log keeps of it: 501
// and 5000 letters both become 500 letters plus an ellipsis, exactly 500 stay whole, and an empty
// body leaves no response_body field.
TEST(KavraApiService, ErrorHookReportsEveryFailureWithItsBodyCutAt500Characters)
{
    struct Case
    {
        QByteArray body;
        // Nullopt stands for an entry without the response_body field, which is not the same as a
        // field with an empty text.
        std::optional<std::string> reported;
    };
    // The ellipsis comes on top of the 500 kept letters, so a cut text has 501 characters, or 503
    // bytes in UTF-8, where the ellipsis takes three.
    const QString cut = QString(500, u'a') + u'…';
    const std::vector<Case> cases = {
        {QByteArray(501, 'a'), cut.toStdString()},
        {QByteArray(5000, 'a'), cut.toStdString()},
        {QByteArray(500, 'a'), std::string(500, 'a')},
        {QByteArray(), std::nullopt},
    };
    for (const auto &c : cases) {
        // A new reporter and new servers for each case keep the expected number of http_error
        // entries at one.
        FakeHttpService log;
        ScopedErrorReporter reporter(log);
        FakeHttpService service;
        service.on(u"GET"_qs, u"/api/talvik/jobs/j"_qs, ScriptedReply::text(c.body, 500));
        ServiceRig rig(service.baseUrl());
        try {
            runTask(rig.service().getJob(u"talvik"_qs, u"j"_qs));
            // Reached only if the call returned. Without it a call that succeeded would skip the
            // catch block, and its checks would go missing unnoticed.
            ADD_FAILURE() << "a 500 must fail the call";
        } catch (const KavraApiServiceException &failure) {
            EXPECT_EQ(failure.status(), 500);
            EXPECT_EQ(failure.kind(), HttpFailureKind::BadResponse);
        }
        const auto errors = withEvent(reporter.uploadedEntries(), "http_error");
        ASSERT_EQ(errors.size(), 1) << c.body.size();
        const Json &entry = errors.at(0);
        EXPECT_EQ(entry.at("level"), "warn");
        EXPECT_EQ(entry.at("source"), "kavra_app.kavra_api");
        EXPECT_EQ(entry.at("message"), "GET /api/talvik/jobs/j → 500 (badResponse)");
        const Json &extra = entry.at("extra");
        EXPECT_EQ(extra.at("status"), 500);
        EXPECT_EQ(extra.at("error_type"), "badResponse");
        EXPECT_EQ(extra.at("base_url"), rig.service().baseUrl().toStdString());
        // The read with a default keeps a missing field from throwing, so such a case fails as a
        // comparison with the body size named.
        if (c.reported)
            EXPECT_EQ(extra.value("response_body", ""), *c.reported) << c.body.size();
        else
            EXPECT_FALSE(extra.contains("response_body"));
    }
}

// The cases give a session token without configure, configure without a token, and both. All three
// fail the call and log one http_error; the session ends, and the escalation is logged, only with
// both.
TEST(KavraApiService, A401EndsTheSessionOnlyForAnAuthenticatedRequestWhileSignedIn)
{
    struct Case
    {
        const char *name;
        bool configure;
        QString token;
        // Serves as the expected number of session ends and of escalation entries alike, so the
        // action and its log line are held to the same count.
        int ends;
    };
    const std::vector<Case> cases = {
        {"before configure", false, u"token"_qs, 0},
        {"configured without a session", true, QString(), 0},
        {"configured with a session", true, u"token"_qs, 1},
    };
    for (const auto &c : cases) {
        FakeHttpService log;
        ScopedErrorReporter reporter(log);
        FakeHttpService service;
        // The answer is the same 401 in each case, so any difference in the outcome comes from the
        // state of the rig.
        service.on(u"POST"_qs, u"/api/talvik/attention/a1/ack"_qs, ScriptedReply::json("{}", 401));
        ServiceRig rig(service.baseUrl());
        rig.sessionToken = c.token;
        if (c.configure)
            rig.service().configure(u"k"_qs);
        EXPECT_THROW(runTask(rig.service().ackAttention(u"a1"_qs)), KavraApiServiceException) << c.name;
        EXPECT_EQ(rig.sessionEnds, c.ends) << c.name;
        const auto entries = reporter.uploadedEntries();
        EXPECT_EQ(withEvent(entries, "http_error").size(), 1) << c.name;
        const auto escalations = withEvent(entries, "auth_401_escalate");
        // Stops the test on a wrong count, as the reads at index 0 below need an entry when one is
        // expected.
        ASSERT_EQ(escalations.size(), c.ends) << c.name;
        if (c.ends) {
            EXPECT_EQ(escalations.at(0).at("message"), "Authenticated request got 401 → forcing re-login");
            EXPECT_EQ(escalations.at(0).at("extra").at("path"), "/api/talvik/attention/a1/ack");
        }
    }
}

// Two ways to end up without an HTTP status: an answer that takes too long, and a port that
// refuses the connection. Both must surface as exceptions whose kind tells them apart, and both
// are logged as http_error.
TEST(KavraApiService, StalledAnswersAndRefusedConnectionsFailWithTheirKind)
{
    FakeHttpService log;
    ScopedErrorReporter reporter(log);
    FakeHttpService service;
    ScriptedReply slow = ScriptedReply::json("{}");
    // 30000 ms is far above the receive timeout of 150 ms set below, so the timeout comes first
    // even on a slow machine, and the test still waits only a fraction of a second.
    slow.delayMs = 30000;
    service.on(u"GET"_qs, u"/api/talvik/jobs/slow"_qs, slow);
    ServiceRig rig(service.baseUrl());
    rig.settings.receiveTimeout = std::chrono::milliseconds(150);
    try {
        runTask(rig.service().getJob(u"talvik"_qs, u"slow"_qs));
        ADD_FAILURE() << "a stalled answer must fail";
    } catch (const KavraApiServiceException &failure) {
        EXPECT_EQ(failure.kind(), HttpFailureKind::ReceiveTimeout);
        EXPECT_FALSE(failure.status().has_value());
    }

    // A port nobody listens on.
    QTcpServer probe;
    // Listening without a port number lets the system pick a free one. Closing the probe then
    // leaves a port that was free a moment ago, with no fixed number that could be taken on some
    // machine.
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    // Has to be read before close, because a QTcpServer that is not listening reports port 0.
    const quint16 closedPort = probe.serverPort();
    probe.close();
    // The reporter above covers this second rig too, which is why the log below holds errors from
    // both.
    ServiceRig refused(QUrl(u"http://127.0.0.1:%1"_qs.arg(closedPort)));
    try {
        runTask(refused.service().getJob(u"talvik"_qs, u"j"_qs));
        ADD_FAILURE() << "a refused connection must fail";
    } catch (const KavraApiServiceException &failure) {
        EXPECT_EQ(failure.kind(), HttpFailureKind::ConnectionError);
    }

    const auto errors = withEvent(reporter.uploadedEntries(), "http_error");
    // The entries follow the order of the calls, so index 0 is the timeout and index 1 the
    // refusal.
    ASSERT_EQ(errors.size(), 2);
    EXPECT_EQ(errors.at(0).at("message"), "GET /api/talvik/jobs/slow → no response (receiveTimeout)");
    // The status is written as null and not left out, so at() finds the key.
    EXPECT_TRUE(errors.at(0).at("extra").at("status").is_null());
    EXPECT_EQ(errors.at(1).at("extra").at("error_type"), "connectionError");
}

// The machine names choose the answer: parvel and talvik reply 404 with a JSON object, proxied
// replies 404 with an HTML page, and broken replies 500. The status alone does not decide; a 404
// reads as "none" only with the JSON answer, and the other two throw.
TEST(KavraApiService, NotFoundMeansEmptyForTheOutboxAndAttentionButOtherFailuresPassOn)
{
    FakeHttpService service;
    // A 404 page of whatever stands between is a failure, not "none".
    const ScriptedReply page = ScriptedReply::text("<html><h1>404 Not Found</h1></html>", 404);
    service.on(u"GET"_qs, u"/api/proxied/outbox/list"_qs, page);
    service.on(u"GET"_qs, u"/api/proxied/outbox/message/s/1"_qs, page);
    service.on(u"GET"_qs, u"/api/parvel/outbox/list"_qs, ScriptedReply::json("{}", 404));
    service.on(u"GET"_qs, u"/api/broken/outbox/list"_qs, ScriptedReply::json("{}", 500));
    service.on(u"GET"_qs, u"/api/talvik/attention/pending"_qs, ScriptedReply::json("{}", 404));
    service.on(u"GET"_qs, u"/api/parvel/outbox/message/s/1"_qs, ScriptedReply::json("{}", 404));
    ServiceRig rig(service.baseUrl());
    auto &api = rig.service();

    EXPECT_TRUE(runTask(api.listOutbox(u"parvel"_qs, u"high"_qs, u"open"_qs)).isEmpty());
    EXPECT_THROW(runTask(api.listOutbox(u"broken"_qs, std::nullopt, u"open"_qs)), KavraApiServiceException);
    EXPECT_TRUE(runTask(api.getAttentionPending(u"2024-01-01"_qs)).isEmpty());
    // Nullopt means that there is no such message. One that could not be read throws, as the
    // proxied case below shows.
    EXPECT_FALSE(runTask(api.readOutboxMessage(u"parvel"_qs, u"s"_qs, u"1"_qs, u"open"_qs)).has_value());
    EXPECT_THROW(runTask(api.listOutbox(u"proxied"_qs, std::nullopt, u"open"_qs)), KavraApiServiceException);
    EXPECT_THROW(runTask(api.readOutboxMessage(u"proxied"_qs, u"s"_qs, u"1"_qs, u"open"_qs)), KavraApiServiceException);

    const auto outbox = service.requestsTo(u"GET"_qs, u"/api/parvel/outbox/list"_qs);
    ASSERT_EQ(outbox.size(), 1);
    // The test passes no limit, so the 100 is added on the client's side. Comparing the raw query
    // also fixes the order of the parameters.
    EXPECT_EQ(outbox.at(0).rawQuery, u"state=open&limit=100&severity=high"_qs);
    EXPECT_EQ(service.requestsTo(u"GET"_qs, u"/api/talvik/attention/pending"_qs).at(0).rawQuery,
              u"since=2024-01-01"_qs);
}

// One sequence of answers serves three uploads in order: the 200 gives a result, the 201 and the
// 500 give nothing, although the 201 carries an r2_key. These failures come back as nullopt and
// not as exceptions.
TEST(KavraApiService, AudioUploadSendsTheBytesAndGivesNothingUnlessTheAnswerIs200)
{
    FakeHttpService log;
    ScopedErrorReporter reporter(log);
    FakeHttpService service;
    service.onSequence(u"POST"_qs, u"/api/audio/upload"_qs,
                       {ScriptedReply::json(R"({"r2_key":"a/1.m4a","bytes":3,"sha256":"ff"})"),
                        ScriptedReply::json(R"({"r2_key":"a/2.m4a"})", 201), ScriptedReply::json("{}", 500)});
    ServiceRig rig(service.baseUrl());
    auto &api = rig.service();

    // Empty bytes are turned down before a request is made. If one went out, it would use up the
    // first scripted answer and shift the others.
    EXPECT_FALSE(runTask(api.uploadAudioForR2(QByteArray(), u"voice-drive"_qs, u"/tmp/x.m4a"_qs)).has_value());
    EXPECT_TRUE(service.requests().isEmpty());

    const auto upload = runTask(api.uploadAudioForR2("abc", u"voice-ios"_qs));
    ASSERT_TRUE(upload.has_value());
    EXPECT_EQ(upload->r2Key, u"a/1.m4a"_qs);
    EXPECT_EQ(upload->bytes, 3);
    EXPECT_FALSE(runTask(api.uploadAudioForR2("abc", u"voice-ios"_qs)).has_value());
    EXPECT_FALSE(runTask(api.uploadAudioForR2("abc", u"voice-ios"_qs)).has_value());

    // Index 0 is the first upload of "abc", since the empty one left no request behind.
    const auto request = service.requests().at(0);
    EXPECT_EQ(request.body, "abc");
    // The uploads of "abc" name no file, so this type and the m4a extension in the query are the
    // client's defaults.
    EXPECT_EQ(request.header("Content-Type"), "audio/aac");
    EXPECT_EQ(request.header("Content-Length"), "3");
    const QUrlQuery query = request.query();
    EXPECT_EQ(query.queryItemValue(u"user_id"_qs), rig.settings.uploadAccountId);
    EXPECT_EQ(query.queryItemValue(u"source"_qs), u"voice-ios"_qs);
    EXPECT_EQ(query.queryItemValue(u"ext"_qs), u"m4a"_qs);
    // The time has hyphens where colons would be, as in 2025-03-01T12-00-00Z. Only its shape is
    // checked, so the test does not depend on when it runs.
    EXPECT_TRUE(QRegularExpression(u"^\\d{4}-\\d\\d-\\d\\dT\\d\\d-\\d\\d-\\d\\dZ$"_qs)
                    .match(query.queryItemValue(u"ts"_qs))
                    .hasMatch());

    // Each of the four calls leaves an event of its own: skip for the empty bytes, ok for the 200,
    // non_200 for the 201 and failed for the 500.
    const auto entries = reporter.uploadedEntries();
    EXPECT_EQ(withEvent(entries, "audio_upload_skip").size(), 1);
    EXPECT_EQ(withEvent(entries, "audio_upload_ok").at(0).at("message"), "r2_key=a/1.m4a");
    EXPECT_EQ(withEvent(entries, "audio_upload_non_200").at(0).at("message"), "unexpected status 201");
    EXPECT_EQ(withEvent(entries, "audio_upload_failed").size(), 1);
}

TEST(KavraApiService, AddressesOfFilesAndDocumentsAreBuiltWithoutARequest)
{
    // The base URL ends in a slash, yet the expected addresses have a single one before api, so
    // joining must not double it.
    ServiceRig rig(QUrl(u"https://fleet.example/"_qs));
    auto &api = rig.service();
    // The project folder is taken off the front and the rest is encoded with its slashes kept:
    // /opt/projects/my docs/plan.md becomes my%20docs/plan.md. A path that is already relative is
    // used as it is.
    EXPECT_EQ(api.chatSessionFileUrl(u"/opt/projects/my docs/plan.md"_qs),
              u"https://fleet.example/api/talvik/files/my%20docs/plan.md"_qs);
    EXPECT_EQ(api.chatSessionFileUrl(u"notes/a.md"_qs), u"https://fleet.example/api/talvik/files/notes/a.md"_qs);
    EXPECT_EQ(api.exchangeServeUrl(u"/exchange/x.png"_qs), api.exchangeServeUrl(u"exchange/x.png"_qs));
    EXPECT_EQ(api.exchangeServeUrl(u"exchange/x.png"_qs), u"https://fleet.example/api/talvik/exchange/x.png"_qs);
    // Here the whole path is one query value, so its slashes and the ampersand are encoded too. A
    // bare ampersand would end the value after "/opt/a b" and start another parameter.
    EXPECT_EQ(api.chatSessionPdfUrl(u"/opt/a b&c.md"_qs),
              u"https://fleet.example/api/talvik/chat-sessions/pdf?path=%2Fopt%2Fa%20b%26c.md"_qs);
}

// With the project folder taken off, the rest of this path still begins with two steps upwards.
// The call must throw before it sends anything, which the empty request list shows.
TEST(KavraApiService, AFileDownloadCannotLeaveTheFilesFolder)
{
    FakeHttpService service;
    // Any request would be answered with success, so the throw below cannot be the server's doing.
    service.onAny([](const testing::RecordedRequest &) { return ScriptedReply::text("secret"); });
    ServiceRig rig(service.baseUrl());
    EXPECT_THROW(runTask(rig.service().downloadChatSessionFile(u"/opt/projects/../../etc/passwd"_qs)),
                 KavraApiServiceException);
    EXPECT_TRUE(service.requests().isEmpty());
}

// Two preference objects on the same file stand for two runs of the app and must give the same id;
// preferences with storage of their own must give another.
TEST(DeviceIdentity, IsAVersion4UuidThatSurvivesARestart)
{
    testing::TempFolder folder;
    const QString file = folder.file(u"prefs.ini"_qs);
    QString first;
    {
        auto preferences = std::make_shared<platform::SettingsPreferences>(file);
        DeviceIdentity identity(preferences);
        first = identity.ensure();
        EXPECT_EQ(identity.ensure(), first);
        // Writes the settings out, so that the second SettingsPreferences below finds the id in
        // the file.
        preferences->sync();
    }
    // The third group starts with the version digit 4 and the fourth with 8, 9, a or b for the
    // variant. Lowercase digits without braces are part of the expected form.
    EXPECT_TRUE(QRegularExpression(u"^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"_qs)
                    .match(first)
                    .hasMatch())
        << first.toStdString();
    auto reopened = std::make_shared<platform::SettingsPreferences>(file);
    EXPECT_EQ(DeviceIdentity(reopened).ensure(), first);
    // A second installation gets its own.
    EXPECT_NE(DeviceIdentity(std::make_shared<platform::FakePreferences>()).ensure(), first);
}

// Listings skip single entries they cannot read but fail as a whole when a request fails. A
// session may be a plain text or an object with a name; the object named 4, the empty text and the
// 7 drop out, so five entries give main and dev.
TEST(KavraApiService, SessionAndAgentListingsFollowTheReadingRules)
{
    FakeHttpService service;
    service.on(u"GET"_qs, u"/api/m/tmux/sessions"_qs,
               ScriptedReply::json(R"({"sessions":["main",{"name":"dev"},{"name":4},"",7]})"));
    // The answer depends on the session in the query: dev fails, others get two agents. One route
    // can so serve the good listing of main and the combined listing that breaks at dev.
    service.onHandler(u"GET"_qs, u"/api/m/tmux/agents"_qs, [](const testing::RecordedRequest &request) {
        const QString session = request.query().queryItemValue(u"session"_qs);
        if (session == u"dev"_qs)
            return ScriptedReply::json("{}", 500);
        return ScriptedReply::json(R"({"session":"main","agents":[{"name":"claude","pane_id":"%1"},)"
                                   R"({"name":"b","pane_id":"%2","session":"own","current_command":"vim"}]})");
    });
    // An answer without the expected list reads as no machines and does not throw.
    service.on(u"GET"_qs, u"/api/machines"_qs, ScriptedReply::json(R"({"other":[]})"));
    // The body says ok but the status is 503. The status has to win, and the check gives false
    // instead of throwing.
    service.on(u"GET"_qs, u"/api/down/health"_qs, ScriptedReply::json(R"({"status":"ok"})", 503));
    ServiceRig rig(service.baseUrl());
    auto &api = rig.service();

    EXPECT_EQ(runTask(api.listSessions(u"m"_qs)), QStringList({u"main"_qs, u"dev"_qs}));
    const auto agents = runTask(api.listAgents(u"m"_qs, u"main"_qs));
    ASSERT_EQ(agents.size(), 2);
    // The first agent names no session and gets main, which is both the session asked for and the
    // one in the surrounding answer. The second keeps its own.
    EXPECT_EQ(agents.at(0).session, u"main"_qs);
    EXPECT_FALSE(agents.at(0).currentCommand.has_value());
    EXPECT_EQ(agents.at(1).session, u"own"_qs);
    // The failing "dev" session fails the whole listing: none is left out unsaid.
    EXPECT_THROW(runTask(api.listAllAgents(u"m"_qs)), KavraApiServiceException);
    EXPECT_TRUE(runTask(api.listMachines()).isEmpty());
    EXPECT_FALSE(runTask(api.checkHealth(u"down"_qs)));
}

// A form the service says it does not hold is none; a failure to ask (a
// refusal, a proxy's page, an answer of the wrong shape) fails, so that a
// form that could not be read is never taken for one that is not there.
// The configuration gives nothing on any failure.
TEST(KavraApiService, AFormSchemaThatIsNotThereIsNoneAndOneThatCouldNotBeReadFails)
{
    FakeHttpService service;
    service.on(u"GET"_qs, u"/api/talvik/forms/review/schema"_qs, ScriptedReply::json(R"({"type":"object"})"));
    // The 404 with a JSON body is the service's own word that there is no such form, and the only
    // schema answer here that gives none.
    service.on(u"GET"_qs, u"/api/talvik/forms/gone/schema"_qs, ScriptedReply::json(R"({"error":"no such form"})", 404));
    // Valid JSON, but a list is not a schema object, so it has to fail just as the 502 does.
    service.on(u"GET"_qs, u"/api/talvik/forms/list/schema"_qs, ScriptedReply::json("[]"));
    service.on(u"GET"_qs, u"/api/talvik/forms/down/schema"_qs, ScriptedReply::json("{}", 502));
    service.on(u"GET"_qs, u"/api/config"_qs, ScriptedReply::json("{}", 502));
    ServiceRig rig(service.baseUrl());
    auto &api = rig.service();

    EXPECT_EQ(runTask(api.fetchFormSchema(u"talvik"_qs, u"review"_qs))->dump(), R"({"type":"object"})");
    EXPECT_FALSE(runTask(api.fetchFormSchema(u"talvik"_qs, u"gone"_qs)).has_value());
    // No reply is scripted for "unrouted", so the fake service's own reaction to an unknown path
    // has to count as a failure too, not as a missing form.
    for (const char *failing : {"list", "down", "unrouted"}) {
        SCOPED_TRACE(failing);
        // Any standard exception will do: the test asks that the call fails, not with which type.
        EXPECT_THROW(runTask(api.fetchFormSchema(u"talvik"_qs, QString::fromLatin1(failing))), std::exception);
    }
    EXPECT_FALSE(runTask(api.fetchConfig()).has_value());
}

// The server accepts everything, so the test is about what was sent: the field names, their order
// and which fields are left out.
TEST(KavraApiService, BubbleAnswersActionsAndOutboxHandlingSendTheirFields)
{
    FakeHttpService service;
    service.onAny([](const testing::RecordedRequest &) { return ScriptedReply::json("{}"); });
    ServiceRig rig(service.baseUrl());
    auto &api = rig.service();

    // The unset first and last arguments must leave no trace in the body. The label "Ja" and the
    // value "yes" go into separate lists, labels and selected.
    runTask(api.postChatAnswer({}, u"choice"_qs, {u"Ja"_qs}, u"m1"_qs, {u"yes"_qs}, u"chat:1"_qs, std::nullopt));
    // An empty payload is sent as {}, unlike the empty response fields of the next call, which are
    // dropped.
    runTask(api.postChatAction(std::nullopt, u"approve"_qs, u"m1"_qs, Json::object(), u"chat:1"_qs));
    // The slash in s/x must be sent as %2F, or it would split the slug into two path segments. The
    // empty version and the empty fields object are left out of the body.
    runTask(api.handleOutboxMessage(u"talvik"_qs, u"s/x"_qs, u"7"_qs, u""_qs, u"ok"_qs, Json::object()));
    Json fields = Json::object();
    fields["a"] = 1;
    runTask(api.handleOutboxMessage(u"talvik"_qs, u"s"_qs, u"7"_qs, u"v2"_qs, u"ok"_qs, fields));

    const auto &requests = service.requests();
    ASSERT_EQ(requests.size(), 4);
    EXPECT_EQ(bodyOf(requests.at(0)).dump(),
              R"({"session_key":"chat:1","message_id":"m1","input_type":"choice","selected":["yes"],"labels":["Ja"]})");
    EXPECT_EQ(bodyOf(requests.at(1)).dump(),
              R"({"session_key":"chat:1","message_id":"m1","kind":"approve","payload":{}})");
    // The raw path is compared because a decoded one would look the same with or without the
    // encoding.
    EXPECT_EQ(requests.at(2).rawPath, u"/api/talvik/outbox/message/s%2Fx/7/handle"_qs);
    EXPECT_EQ(bodyOf(requests.at(2)).dump(), R"({"response":"ok"})");
    EXPECT_EQ(bodyOf(requests.at(3)).dump(), R"({"response":"ok","response_fields":{"a":1},"form_version":"v2"})");
}

// The first refresh gathers the machines, their health and the agents of the online one. The
// second fails at the machine list and must keep what the first one found, set the error and end
// the loading state.
TEST(KavraNotifier, RefreshListsMachinesWithHealthAndAgentsAndKeepsTheListOnFailure)
{
    testing::FakeCoordinatorService coordinator;
    coordinator.addMachine(u"talvik"_qs, u"Koordinator"_qs);
    coordinator.addSession(u"talvik"_qs, u"coordination"_qs, {Json{{"name", "claude"}, {"pane_id", "%1"}}});
    coordinator.addSession(u"talvik"_qs, u"dev"_qs, {Json{{"name", "codex"}, {"pane_id", "%2"}}});
    // The false makes this machine offline; it has to stay in the list, only without agents.
    coordinator.addMachine(u"parvel"_qs, {}, false);
    ServiceRig rig(coordinator.baseUrl());
    halvo_ai_kavra_app::KavraNotifier notifier(rig.service());

    runTask(notifier.refresh());
    const auto &machines = notifier.state().machines;
    ASSERT_EQ(machines.size(), 2);
    EXPECT_TRUE(machines.at(0).machine.online);
    EXPECT_EQ(machines.at(0).machine.description, u"Koordinator"_qs);
    ASSERT_EQ(machines.at(0).agents.size(), 2);
    // The agents of all sessions are joined into one list per machine in the order of the
    // sessions, so index 1 is the agent of dev.
    EXPECT_EQ(machines.at(0).agents.at(1).session, u"dev"_qs);
    EXPECT_FALSE(machines.at(1).machine.online);
    EXPECT_TRUE(machines.at(1).agents.isEmpty());
    // The offline machine was asked nothing beyond its health.
    EXPECT_TRUE(coordinator.http().requestsTo(u"GET"_qs, u"/api/parvel/tmux/sessions"_qs).isEmpty());
    EXPECT_FALSE(notifier.state().loading);
    EXPECT_FALSE(notifier.state().error.has_value());

    // Takes the place of the coordinator's working answer, so the next refresh already fails at
    // its machine list.
    coordinator.http().on(u"GET"_qs, u"/api/machines"_qs, ScriptedReply::json("{}", 503));
    runTask(notifier.refresh());
    EXPECT_EQ(notifier.state().machines.size(), 2);
    EXPECT_TRUE(notifier.state().error.has_value());
    EXPECT_FALSE(notifier.state().loading);
}

// Slug and id must both be there as texts: a missing id and the number 1 as id each give nullopt.
// Other missing fields get defaults, such as info for the severity.
TEST(FleetRecords, OutboxRecordsNeedSlugAndIdAndFillDefaults)
{
    using halvo_ai_kavra_app::OutboxMessage;
    using halvo_ai_kavra_app::OutboxMessageDetail;
    const auto entry = OutboxMessage::fromJson(Json::parse(R"({"slug":"s","id":"1"})"));
    ASSERT_TRUE(entry.has_value());
    EXPECT_EQ(entry->severity, u"info"_qs);
    EXPECT_EQ(entry->state, u"open"_qs);
    EXPECT_TRUE(entry->subject.isEmpty());
    // Without modified_at the time is the epoch, not the moment of reading.
    EXPECT_EQ(entry->modifiedDateTime().toMSecsSinceEpoch(), 0);
    EXPECT_FALSE(OutboxMessage::fromJson(Json::parse(R"({"slug":"s"})")).has_value());
    EXPECT_FALSE(OutboxMessage::fromJson(Json::parse(R"({"slug":"s","id":1})")).has_value());
    // The field counts seconds with a fraction, so 1.5 becomes 1500 ms.
    EXPECT_EQ(OutboxMessage::fromJson(Json::parse(R"({"slug":"s","id":"1","modified_at":1.5})"))
                  ->modifiedDateTime()
                  .toMSecsSinceEpoch(),
              1500);

    const auto detail = OutboxMessageDetail::fromJson(Json::parse(R"({"slug":"s","id":"1","body":"x","raw_body":""})"));
    ASSERT_TRUE(detail.has_value());
    // An empty raw_body counts as missing and takes the text of body, here "x".
    EXPECT_EQ(detail->rawBody, u"x"_qs);
    EXPECT_EQ(detail->audience, u"coordinator"_qs);
    EXPECT_FALSE(OutboxMessageDetail::fromJson(Json::parse(R"({"id":"1"})")).has_value());
}
