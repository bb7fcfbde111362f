#include "platform/net/api_call.h"
#include "platform/net/service_error.h"
#include "testing/fake_http_service.h"
#include "testing/misbehaving_http_server.h"
#include "testing/run_task.h"

#include <QNetworkAccessManager>
#include <QTcpServer>
#include <gtest/gtest.h>

using platform::ApiFailure;
using platform::ApiFailureKind;
using platform::ApiPolicy;
using platform::ApiRequest;
using testing::ScriptedReply;

namespace {

// A client's own exception, as each service client has one.
struct ClientError
{
    ApiFailure failure;
};

ApiPolicy clientPolicy()
{
    ApiPolicy policy;
    policy.raise = [](const ApiFailure &failure) { throw ClientError{failure}; };
    return policy;
}

struct ApiCallFixture : ::testing::Test
{
    testing::FakeHttpService service;
    QNetworkAccessManager nam;

    QString base() const { return service.baseUrl().toString() + u"/"_qs; }

    platform::HttpResponse call(ApiRequest request, ApiPolicy policy = clientPolicy())
    {
        return testing::runTask(platform::callApi(nam, base(), std::move(request), std::move(policy)));
    }

    ApiFailure failureOf(ApiRequest request, ApiPolicy policy = clientPolicy())
    {
        try {
            call(std::move(request), std::move(policy));
        } catch (const ClientError &error) {
            return error.failure;
        }
        ADD_FAILURE() << "the call did not fail";
        return {};
    }
};

} // namespace

TEST_F(ApiCallFixture, SendsPathQueryHeadersAndJsonBodyAsDescribed)
{
    service.on(u"POST"_qs, u"/v1/a b/items"_qs, ScriptedReply::json(R"({"ok":true})", 201));
    ApiRequest request = ApiRequest::json("POST", u"/v1/"_qs + halvo_base::encodePathSegment(u"a b"_qs) + u"/items"_qs,
                                          halvo_base::Json{{"z", 1}, {"a", "x"}});
    request.query = {{u"q"_qs, u"x y"_qs}, {u"a"_qs, u"+"_qs}};
    request.queryEncoding = halvo_base::QueryEncoding::Form;
    request.withBearer(u"tok"_qs).withHeader("X-App", "kavra");

    const auto response = call(request);
    EXPECT_EQ(response.status, 201);
    const auto recorded = service.lastRequest();
    ASSERT_TRUE(recorded);
    EXPECT_EQ(recorded->rawPath, u"/v1/a%20b/items"_qs);
    EXPECT_EQ(recorded->rawQuery, u"q=x+y&a=%2B"_qs);
    EXPECT_EQ(recorded->header("Authorization"), QByteArray("Bearer tok"));
    EXPECT_EQ(recorded->header("X-App"), QByteArray("kavra"));
    EXPECT_EQ(recorded->header("Content-Type"), QByteArray("application/json"));
    EXPECT_EQ(recorded->body, QByteArray(R"({"z":1,"a":"x"})"));
    EXPECT_EQ(platform::responseObject(response, request, clientPolicy())["ok"], true);
}

TEST_F(ApiCallFixture, SendsFieldsAndFilesAsMultipart)
{
    service.on(u"POST"_qs, u"/upload"_qs, ScriptedReply::empty(204));
    ApiRequest request = ApiRequest::bare("POST", u"/upload"_qs);
    request.formFields = {{"topic", "notes"}};
    request.files = {{"file", u"a\"b.txt"_qs, "text/plain", "hello"}};
    call(request);
    const auto recorded = service.lastRequest();
    ASSERT_TRUE(recorded);
    EXPECT_TRUE(recorded->header("Content-Type").startsWith("multipart/form-data"));
    EXPECT_TRUE(recorded->body.contains("name=\"topic\"\r\n\r\nnotes"));
    EXPECT_TRUE(recorded->body.contains("filename=\"a%22b.txt\""));
    EXPECT_TRUE(recorded->body.contains("hello"));

    // An upload whose connection closes unanswered goes out once too, and
    // may have arrived.
    service.on(u"POST"_qs, u"/upload"_qs, ScriptedReply::dropped());
    service.clearRequests();
    const ApiFailure cut = failureOf(request);
    EXPECT_EQ(service.requestsTo(u"POST"_qs, u"/upload"_qs).size(), 1);
    EXPECT_TRUE(platform::outcomeUnknown(cut));
}

TEST_F(ApiCallFixture, EveryFailureReachesThePolicyWithItsKind)
{
    service.on(u"GET"_qs, u"/missing"_qs, ScriptedReply::text("gone", 404));
    service.on(u"GET"_qs, u"/drop"_qs, ScriptedReply::dropped());
    service.on(u"GET"_qs, u"/big"_qs, ScriptedReply::text(QByteArray(4096, 'x')));
    service.on(u"GET"_qs, u"/text"_qs, ScriptedReply::text("not json"));
    ScriptedReply slow = ScriptedReply::json("{}");
    slow.delayMs = 2000;
    service.on(u"GET"_qs, u"/slow"_qs, slow);

    ApiRequest refused = ApiRequest::get(u"/x"_qs);
    refused.refuseUnless(false, u"the id was not given"_qs);
    ApiRequest dotted = ApiRequest::get(u"/a/../b"_qs);
    dotted.path = u"/a/.."_qs;
    ApiRequest badHeader = ApiRequest::get(u"/x"_qs);
    badHeader.withHeader("X-Evil", "a\r\nInjected: 1");
    ApiRequest big = ApiRequest::get(u"/big"_qs);
    big.maxBodyBytes = 1024;
    ApiRequest slowRequest = ApiRequest::get(u"/slow"_qs);
    slowRequest.receiveTimeout = std::chrono::milliseconds(200);
    // A byte every 100 ms keeps an idle time of 2 s from ever running out:
    // the overall time ends the call.
    ScriptedReply trickle;
    trickle.chunks = QList<QByteArray>(100, " ");
    trickle.chunkIntervalMs = 100;
    service.on(u"GET"_qs, u"/trickle"_qs, trickle);
    ApiRequest trickling = ApiRequest::get(u"/trickle"_qs);
    trickling.receiveTimeout = std::chrono::milliseconds(2000);
    trickling.overallTimeout = std::chrono::milliseconds(500);

    const struct
    {
        ApiRequest request;
        ApiFailureKind kind;
        int status;
    } cases[] = {
        {refused, ApiFailureKind::Refused, 0},
        {dotted, ApiFailureKind::InvalidAddress, 0},
        {badHeader, ApiFailureKind::Transport, 0},
        {ApiRequest::get(u"/missing"_qs), ApiFailureKind::Status, 404},
        {ApiRequest::get(u"/drop"_qs), ApiFailureKind::Transport, 0},
        {big, ApiFailureKind::TooLarge, 0},
        {slowRequest, ApiFailureKind::ReceiveTimeout, 0},
        {trickling, ApiFailureKind::OverallTimeout, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.request.describe().toStdString());
        const ApiFailure failure = failureOf(c.request);
        EXPECT_EQ(failure.kind, c.kind) << failure.message.toStdString();
        EXPECT_EQ(failure.status(), c.status);
        EXPECT_FALSE(failure.message.isEmpty());
    }
    EXPECT_EQ(failureOf(ApiRequest::get(u"/missing"_qs)).response.body, QByteArray("gone"));
    // Nothing refused was sent, nor the header that would have started another.
    EXPECT_TRUE(service.requestsTo(u"GET"_qs, u"/x"_qs).isEmpty());

    const auto text = call(ApiRequest::get(u"/text"_qs));
    try {
        platform::responseJson(text, ApiRequest::get(u"/text"_qs), clientPolicy());
        ADD_FAILURE() << "a text body read as JSON";
    } catch (const ClientError &error) {
        EXPECT_EQ(error.failure.kind, ApiFailureKind::Format);
    }
}

namespace {

// A client's errors made the usual way (raiseServiceFailure).
struct WordsStatusError : platform::ServiceStatusError
{
    WordsStatusError(int status, const QString &text, const QString &reason)
        : ServiceStatusError(u"WordsStatusError", status, text, Quote::Whole, reason)
    {
    }
};
struct WordsFormatError : platform::ServiceError
{
    using ServiceError::ServiceError;
};
struct WordsTransportError : platform::ServiceError
{
    using ServiceError::ServiceError;
};

ApiPolicy usualPolicy()
{
    ApiPolicy policy;
    policy.raise = [](const ApiFailure &failure) {
        platform::raiseServiceFailure<WordsStatusError, WordsFormatError, WordsTransportError>(
            failure, QString::fromUtf8(failure.response.body));
    };
    return policy;
}

} // namespace

// What the user reads of a failed call says what failed and why, in words:
// never the request line or the error's own text, which stay in what() for
// the log. Where the request went out and no answer tells whether it was
// taken, the error says that its outcome is unknown.
TEST_F(ApiCallFixture, EveryFailureIsToldInWordsAndWhetherItMayHaveHappened)
{
    testing::MisbehavingHttpServer silent(testing::MisbehavingHttpServer::Behaviour::NeverAnswers);
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 closedPort = closed.serverPort();
    closed.close();

    service.on(u"POST"_qs, u"/v1/notes"_qs, ScriptedReply::json(R"({"detail":"expired"})", 401));
    service.on(u"POST"_qs, u"/v1/busy"_qs, ScriptedReply::json(R"({"detail":"down"})", 503));
    // A gateway that gave up waiting for the service behind it, or lost it:
    // the request may have reached it all the same.
    service.on(u"POST"_qs, u"/v1/gateway-wait"_qs, ScriptedReply::text("gateway time-out", 504));
    service.on(u"POST"_qs, u"/v1/gateway-lost"_qs, ScriptedReply::text("bad gateway", 502));
    service.on(u"POST"_qs, u"/v1/broken"_qs, ScriptedReply::text("Traceback", 500));
    service.on(u"POST"_qs, u"/v1/text"_qs, ScriptedReply::text("not json"));
    service.on(u"POST"_qs, u"/v1/drop"_qs, ScriptedReply::dropped());

    const auto post = [](const QString &path) {
        ApiRequest request = ApiRequest::json("POST", path, halvo_base::Json{{"text", "x"}});
        request.receiveTimeout = std::chrono::milliseconds(1000);
        return request;
    };
    const struct
    {
        const char *name;
        QString base;
        QString path;
        QString words;
        QString english;
        bool outcomeUnknown;
    } cases[] = {
        {"time-out", silent.baseUrl().toString(), u"/v1/notes"_qs, u"Der Server hat in einer Sekunde nicht geantwortet."_qs,
         u"The server did not answer within a second."_qs, true},
        {"refused", u"http://127.0.0.1:%1"_qs.arg(closedPort), u"/v1/notes"_qs,
         u"Die Verbindung wurde abgelehnt."_qs, u"The connection was refused."_qs, false},
        {"401", base(), u"/v1/notes"_qs,
         u"Die Anmeldung ist abgelaufen oder wurde nicht angenommen. Der Dienst nennt als Grund: expired"_qs,
         u"The sign-in has expired or was not accepted. The service gives as its reason: expired"_qs, false},
        {"503", base(), u"/v1/busy"_qs, u"Der Dienst ist gerade nicht erreichbar."_qs,
         u"The service is not available right now."_qs, false},
        {"504", base(), u"/v1/gateway-wait"_qs, u"Der Server hat nicht rechtzeitig geantwortet."_qs,
         u"The server did not answer in time."_qs, true},
        {"502", base(), u"/v1/gateway-lost"_qs, u"Der Dienst ist gerade nicht erreichbar."_qs,
         u"The service is not available right now."_qs, true},
        {"500", base(), u"/v1/broken"_qs, u"Auf dem Server ist ein Fehler aufgetreten."_qs,
         u"An error occurred on the server."_qs, false},
        {"bad answer", base(), u"/v1/text"_qs, u"Der Server hat eine unerwartete Antwort geschickt."_qs,
         u"The server sent an unexpected answer."_qs, true},
        {"cut off", base(), u"/v1/drop"_qs, u"Der Server hat die Verbindung getrennt."_qs,
         u"The server closed the connection."_qs, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::exception_ptr caught;
        try {
            const ApiRequest request = post(c.path);
            const auto response =
                testing::runTask(platform::callApi(nam, c.base, request, usualPolicy()));
            platform::responseObject(response, request, usualPolicy());
            ADD_FAILURE() << "the call did not fail";
        } catch (const std::exception &error) {
            caught = std::current_exception();
            // The detail for the log names the request.
            EXPECT_TRUE(QString::fromUtf8(error.what()).contains(c.path) || dynamic_cast<const WordsStatusError *>(&error))
                << error.what();
        }
        EXPECT_EQ(platform::wordsOf(caught, platform::Language::german), c.words);
        EXPECT_EQ(platform::wordsOf(caught, platform::Language::english), c.english);
        EXPECT_EQ(platform::outcomeUnknown(caught), c.outcomeUnknown);
    }
    // An error without words reads as the general words, never as its text.
    EXPECT_EQ(platform::wordsOf(std::make_exception_ptr(std::runtime_error("GET /x failed: no data for 30000 ms"))),
              platform::generalFailureWords());
}

// A service that refuses a call says why in the error field of its answer;
// that reason follows the words, on one line and cut at a readable length.
// Nothing else of an answer is ever shown: not a page, not a trace, not a
// request line, not a text that is not such a field.
TEST_F(ApiCallFixture, ARefusalsReasonFollowsTheWordsAndNothingElseOfTheAnswer)
{
    const QString longReason = u"quota reached "_qs.repeated(30).trimmed();
    const struct
    {
        const char *name;
        int status;
        QByteArray body;
        QString reason; // empty: none shown
    } cases[] = {
        {"422 error", 422, R"({"error":"cron expression invalid"})", u"cron expression invalid"_qs},
        {"403 message", 403, R"({"message":"quota reached"})", u"quota reached"_qs},
        {"400 nested", 400, R"({"error":{"code":7,"message":"name taken"}})", u"name taken"_qs},
        {"422 list", 422, R"({"detail":[{"loc":["body","when"],"msg":"must be in the future"}]})",
         u"must be in the future"_qs},
        {"long", 403, QByteArray(R"({"detail":")") + longReason.toUtf8() + "\"}", QString()},
        {"html page", 403, "<html><body><h1>403 Forbidden</h1></body></html>", QString()},
        {"markup in the field", 422, R"({"error":"<b>bad</b> input"})", QString()},
        // A character reference is markup in any case and either number form.
        {"lower-case reference", 422, R"({"error":"Gr&auml;sse"})", QString()},
        {"upper-case reference", 422, R"({"error":"Gr&Auml;sse"})", QString()},
        {"capitals reference", 422, R"({"error":"a &AMP; b"})", QString()},
        {"hexadecimal reference", 422, R"({"error":"a &#x3C;b"})", QString()},
        {"stack trace", 422, R"({"error":"Traceback (most recent call last): File "app.py", line 3"})", QString()},
        {"java trace", 400, R"j({"message":"java.lang.IllegalStateException: at com.x.Api.run(Api.java:41)"})j", QString()},
        {"request line", 403, R"({"error":"POST /v1/notes HTTP/1.1 refused"})", QString()},
        {"several lines", 422, R"({"error":"first\nsecond"})", QString()},
        {"plain text", 403, "quota reached", QString()},
        {"server failure", 500, R"({"error":"db pool exhausted"})", QString()},
        // Spaces that are not plain spaces hide neither markup nor a request line.
        {"markup behind no-break spaces", 422, "{\"error\":\"<\xc2\xa0" "b\xc2\xa0>bad<\xc2\xa0/b> input\"}", QString()},
        {"request line behind a no-break space", 403, "{\"error\":\"GET\xc2\xa0/v1/notes refused\"}", QString()},
        // Nothing the request carried comes back on the screen.
        {"the call's own token", 401, R"({"error":"invalid bearer token tiny"})", QString()},
        {"the call's query value", 422, R"({"error":"unknown tenant farnwick"})", QString()},
        {"the address", 404, R"({"detail":"No route for http://127.0.0.1/v1/refused?tenant=farnwick"})", QString()},
        {"a path", 404, R"({"detail":"No route for /v1/refused"})", QString()},
        {"another credential", 401, R"({"error":"api key sk-77f0 revoked"})", QString()},
        {"a credential's word alone", 422, R"({"error":"token expired"})", u"token expired"_qs},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        service.on(u"POST"_qs, u"/v1/refused"_qs, ScriptedReply::json(c.body, c.status));
        std::exception_ptr caught;
        try {
            ApiRequest request = ApiRequest::json("POST", u"/v1/refused"_qs, halvo_base::Json{});
            request.query = {{u"tenant"_qs, u"farnwick"_qs}};
            request.headers.append(qMakePair(QByteArray("Authorization"), QByteArray("Bearer tiny")));
            testing::runTask(platform::callApi(nam, base(), std::move(request), usualPolicy()));
            ADD_FAILURE() << "the call did not fail";
        } catch (...) {
            caught = std::current_exception();
        }
        const QString german = platform::wordsOf(caught, platform::Language::german);
        const QString english = platform::wordsOf(caught, platform::Language::english);
        EXPECT_FALSE(german.contains(u'\n') || german.contains(u'<') || german.contains(u"/v1/"_qs)) << german.toStdString();
        if (c.name == std::string_view("long")) {
            EXPECT_TRUE(german.contains(u"Der Dienst nennt als Grund: quota reached"_qs)) << german.toStdString();
            EXPECT_TRUE(german.endsWith(u'…')) << german.toStdString();
            EXPECT_LT(german.size(), platform::statusWords(403).german.size() + 220);
            continue;
        }
        if (c.reason.isEmpty()) {
            EXPECT_EQ(german, platform::statusWords(c.status).german);
            continue;
        }
        // A 403 with its reason is a refusal, not always one of permission;
        // a 400 or 422 refused the input.
        const bool forbidden = c.status == 403;
        EXPECT_EQ(german, (forbidden ? u"Der Dienst hat die Anfrage abgelehnt."_qs : u"Der Dienst hat die Eingabe nicht angenommen."_qs)
                              + u" Der Dienst nennt als Grund: "_qs + c.reason);
        EXPECT_EQ(english, (forbidden ? u"The service refused the request."_qs : u"The service did not accept the input."_qs)
                               + u" The service gives as its reason: "_qs + c.reason);
    }
}

TEST_F(ApiCallFixture, PolicyDecidesWhatIsSuccessAndFallsBackToApiError)
{
    service.on(u"GET"_qs, u"/moved"_qs, ScriptedReply::text("", 404));
    ApiPolicy lenient;
    lenient.accepts = [](const platform::HttpResponse &response) { return response.status < 500; };
    EXPECT_EQ(call(ApiRequest::get(u"/moved"_qs), lenient).status, 404);

    try {
        call(ApiRequest::get(u"/moved"_qs), ApiPolicy{});
        ADD_FAILURE() << "404 passed the default policy";
    } catch (const platform::ApiError &error) {
        EXPECT_EQ(error.failure().status(), 404);
        EXPECT_EQ(QString::fromUtf8(error.what()), u"GET /moved: status 404"_qs);
    }
}

TEST(ApiCallText, DecodesTheDeclaredCharset)
{
    platform::HttpResponse response;
    response.body = QByteArray("gr\xfc\xdf");
    response.headers = {{"Content-Type", "text/plain; charset=ISO-8859-1"}};
    EXPECT_EQ(platform::responseText(response), u"grüß"_qs);
    response.body = u"grüß"_qs.toUtf8();
    response.headers = {{"Content-Type", "application/json"}};
    EXPECT_EQ(platform::responseText(response), u"grüß"_qs);
}

// A call takes the bounds of its kind unless it names its own.
TEST(ApiRequestBounds, KindDefaultsAndTheCallsOwn)
{
    using namespace std::chrono_literals;
    ApiRequest plain = ApiRequest::get(u"/x"_qs);
    EXPECT_EQ(plain.bounds(), platform::defaultBounds(platform::CallKind::Api));
    ApiRequest download = ApiRequest::get(u"/file"_qs);
    download.kind = platform::CallKind::Download;
    download.maxBodyBytes = 5;
    download.receiveTimeout = 7ms;
    const platform::HttpBounds expected =
        platform::defaultBounds(platform::CallKind::Download).withMaxBody(5);
    EXPECT_EQ(download.bounds().maxBodyBytes, 5);
    EXPECT_EQ(download.bounds().idle, 7ms);
    EXPECT_EQ(download.bounds().overall, expected.overall);
    EXPECT_EQ(download.bounds().connect, expected.connect);
    // No kind is without bounds.
    for (const auto kind : {platform::CallKind::Api, platform::CallKind::Upload, platform::CallKind::Download}) {
        const platform::HttpBounds bounds = platform::defaultBounds(kind);
        EXPECT_GT(bounds.connect.count(), 0);
        EXPECT_GT(bounds.idle.count(), 0);
        EXPECT_GT(bounds.overall.count(), 0);
        EXPECT_GT(bounds.maxBodyBytes, 0);
    }
    // The defaults come back after a test shortened them.
    const platform::HttpBounds before = plain.bounds();
    {
        const platform::ScopedDefaultBounds shorter({1ms, 1ms, 1ms, 1});
        EXPECT_EQ(plain.bounds(), (platform::HttpBounds{1ms, 1ms, 1ms, 1}));
    }
    EXPECT_EQ(plain.bounds(), before);
}

// Only the service's own answer says that what was asked for is not there:
// a 404 page of whatever stands between is a failure.
TEST(ServiceSaysNotThere, OnlyA404WithAJsonObject)
{
    const struct
    {
        int status;
        const char *body;
        bool notThere;
    } cases[] = {
        {404, R"({"error":"not found"})", true},
        {404, "  {}\n", true},
        {404, "{404} page not found", false},
        {404, "{ not json", false},
        {404, "[]", false},
        {404, "<html><body>404 Not Found</body></html>", false},
        {404, "", false},
        {410, R"({"error":"gone"})", false},
        {200, R"({"error":"not found"})", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.body);
        EXPECT_EQ(platform::saysNotThere(c.status, QString::fromUtf8(c.body)), c.notThere);
    }
}
