/*
 * Pins down what sendHttp and sendHttpMultipart hand back when a server answers, refuses, drops
 * the connection, dawdles or floods. A test scripts answers by verb and path, or starts a server
 * that misbehaves in a chosen way, and then sends through a QNetworkAccessManager and runs the
 * task until it ends. Many checks look at both sides, the response and the requests the server
 * recorded, because a request sent twice or sent against the rules need not show in the response.
 * Routes have to be scripted before the request that uses them goes out.
 */
#include "platform/net/failure_words.h"
#include "platform/net/http.h"
#include "testing/fake_http_service.h"
#include "testing/misbehaving_http_server.h"
#include "testing/run_task.h"

#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QTest>
#include <gtest/gtest.h>

using testing::ScriptedReply;

TEST(Http, ReportsStatusBodyAndTransportFailures)
{
    testing::FakeHttpService service;
    service.on(u"GET"_qs, u"/ok"_qs, ScriptedReply::json(R"({"a":1})"));
    service.on(u"DELETE"_qs, u"/gone"_qs, ScriptedReply::text("nope", 404));
    service.on(u"PATCH"_qs, u"/p"_qs, ScriptedReply::empty(204));
    // The connection ends without a status, which is the case that answered() has to tell from a
    // refusal with a status.
    service.on(u"GET"_qs, u"/drop"_qs, ScriptedReply::dropped());
    QNetworkAccessManager nam;
    auto url = [&](const char *path) {
        QUrl u = service.baseUrl();
        u.setPath(QString::fromLatin1(path));
        return QNetworkRequest(u);
    };

    const auto ok = testing::runTask(platform::sendHttp(nam, url("/ok"), "GET"));
    EXPECT_EQ(ok.status, 200);
    EXPECT_TRUE(ok.isSuccess());
    EXPECT_EQ(ok.body, QByteArray(R"({"a":1})"));
    EXPECT_EQ(ok.header("content-type"), QByteArray("application/json"));

    // An error status is still an answer: 404 gives answered() true and isSuccess() false, and the
    // body is kept so that a caller can read the service's reason.
    const auto missing = testing::runTask(platform::sendHttp(nam, url("/gone"), "DELETE"));
    EXPECT_EQ(missing.status, 404);
    EXPECT_TRUE(missing.answered());
    EXPECT_FALSE(missing.isSuccess());
    EXPECT_EQ(missing.body, QByteArray("nope"));

    const auto patched = testing::runTask(platform::sendHttp(nam, url("/p"), "PATCH", "{}"));
    EXPECT_EQ(patched.status, 204);
    EXPECT_EQ(service.requestsTo(u"PATCH"_qs, u"/p"_qs).first().body, QByteArray("{}"));

    // With no status to go by, a caller learns of the failure from answered() and finds the cause
    // in errorString.
    const auto dropped = testing::runTask(platform::sendHttp(nam, url("/drop"), "GET"));
    EXPECT_FALSE(dropped.answered());
    EXPECT_FALSE(dropped.errorString.isEmpty());
}

TEST(Http, SendsMultipartBodies)
{
    testing::FakeHttpService service;
    service.on(u"POST"_qs, u"/upload"_qs, ScriptedReply::json("{}"));
    QNetworkAccessManager nam;
    // On the heap because the call takes a pointer and Qt reads the parts while the request is
    // being sent; the object must live until that is over.
    auto *multipart = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    QHttpPart part;
    part.setHeader(QNetworkRequest::ContentDispositionHeader, R"(form-data; name="file"; filename="a.txt")");
    part.setBody("hello");
    multipart->append(part);
    QUrl u = service.baseUrl();
    u.setPath(u"/upload"_qs);
    const auto response = testing::runTask(platform::sendHttpMultipart(nam, QNetworkRequest(u), "POST", multipart));
    EXPECT_EQ(response.status, 200);
    const auto rec = service.lastRequest();
    ASSERT_TRUE(rec.has_value());
    // Qt picks the boundary itself, so the check stops at the text before it.
    EXPECT_TRUE(rec->header("content-type").startsWith("multipart/form-data; boundary="));
    EXPECT_TRUE(rec->body.contains("filename=\"a.txt\""));
    EXPECT_TRUE(rec->body.contains("hello"));
}

TEST(Http, RefusesHeaderValuesWithControlCharactersBeforeSending)
{
    testing::FakeHttpService service;
    service.on(u"GET"_qs, u"/h"_qs, ScriptedReply::json("{}"));
    service.on(u"POST"_qs, u"/h"_qs, ScriptedReply::json("{}"));
    QNetworkAccessManager nam;
    QUrl url = service.baseUrl();
    url.setPath(u"/h"_qs);

    // CR LF, a bare LF, a bare CR, a NUL and a DEL. The NUL value needs its length of 5 spelled
    // out: built from the C string alone it would end at "key" and be an ordinary value that is
    // sent.
    const QByteArray injected[] = {"key\r\nX-Admin: 1", "key\nX-Admin: 1", "key\rX", QByteArray("key\0x", 5), "a\x7f"};
    for (const QByteArray &value : injected) {
        QNetworkRequest request(url);
        request.setRawHeader("X-User-Id", value);
        const auto get = testing::runTask(platform::sendHttp(nam, request, "GET"));
        EXPECT_FALSE(get.answered());
        // The message names the header at fault, so that a caller can find it among several.
        EXPECT_TRUE(get.errorString.contains(u"X-User-Id"_qs)) << get.errorString.toStdString();
        const auto post = testing::runTask(platform::sendHttp(nam, request, "POST", "{\"password\":\"p\"}"));
        EXPECT_FALSE(post.answered());
        // A new multipart for each round, even though the request is refused before its body would
        // be read.
        auto *multipart = new QHttpMultiPart(QHttpMultiPart::FormDataType);
        const auto upload = testing::runTask(platform::sendHttpMultipart(nam, request, "POST", multipart));
        EXPECT_FALSE(upload.answered());
    }
    // The same rule holds for header names: a line break there would start a second header line
    // just as well.
    QNetworkRequest badName(url);
    badName.setRawHeader("X-A\r\nX-B", "v");
    EXPECT_FALSE(testing::runTask(platform::sendHttp(nam, badName, "GET")).answered());

    // A tab is allowed inside a value; the refused requests never reached
    // the server, the allowed one did.
    QNetworkRequest fine(url);
    fine.setRawHeader("X-User-Id", "a\tb");
    EXPECT_EQ(testing::runTask(platform::sendHttp(nam, fine, "GET")).status, 200);
    // Five values through three calls and one bad name make sixteen refusals. The one recorded
    // request is the one with the tab, so the others were stopped before sending and not merely
    // reported as failed.
    ASSERT_EQ(service.requests().size(), 1);
    EXPECT_EQ(service.requests().first().header("x-user-id"), QByteArray("a\tb"));
}

TEST(Http, StopsAnAnswerLongerThanTheLimit)
{
    testing::FakeHttpService service;
    service.on(u"GET"_qs, u"/big"_qs, ScriptedReply::text(QByteArray(64 * 1024, 'x')));
    ScriptedReply streamed;
    // Three pieces of 20 KiB: the first stays below the 32 KiB limit and the second brings the
    // total to 40 KiB. The limit therefore has to be applied to the sum while the body arrives,
    // not to a single piece.
    streamed.chunks = {QByteArray(20 * 1024, 'y'), QByteArray(20 * 1024, 'y'), QByteArray(20 * 1024, 'y')};
    streamed.chunkIntervalMs = 5;
    service.on(u"GET"_qs, u"/stream"_qs, streamed);
    QNetworkAccessManager nam;
    auto request = [&](const char *path) {
        QUrl u = service.baseUrl();
        u.setPath(QString::fromLatin1(path));
        return QNetworkRequest(u);
    };
    for (const char *path : {"/big", "/stream"}) {
        const auto limited = testing::runTask(platform::sendHttp(nam, request(path), "GET", {},
                                                                       platform::defaultBounds().withMaxBody(32 * 1024)));
        EXPECT_FALSE(limited.answered()) << path;
        // What had arrived before the limit is dropped, so a caller can't take a cut-off body for
        // a whole one.
        EXPECT_TRUE(limited.body.isEmpty()) << path;
        // 32 * 1024 = 32768: the message states the limit in bytes.
        EXPECT_TRUE(limited.errorString.contains(u"32768"_qs)) << path;
    }
    // The limit is inclusive: a body of exactly 65536 bytes passes a limit of 65536.
    const auto whole = testing::runTask(platform::sendHttp(nam, request("/big"), "GET", {},
                                                                  platform::defaultBounds().withMaxBody(64 * 1024)));
    EXPECT_EQ(whole.status, 200);
    EXPECT_EQ(whole.body.size(), 64 * 1024);
}

// Every exchange is bounded, also when its caller names no bounds; the
// overall time is a deadline that a trickle of bytes does not move.
TEST(Http, EveryExchangeEndsAtItsBound)
{
    using namespace std::chrono_literals;
    using Behaviour = testing::MisbehavingHttpServer::Behaviour;
    // The order is connect, idle, overall, largest body. These stand in for the usual defaults
    // while the object lives, so the cases without bounds of their own end within about two
    // seconds.
    const platform::ScopedDefaultBounds shortDefaults({1s, 1s, 2s, 64 * 1024});
    const platform::HttpBounds trickleOutlastsIdle{1s, 5s, 2s, -1};
    const struct
    {
        const char *name;
        Behaviour behaviour;
        std::optional<platform::HttpBounds> bounds;
        // Any of the listed limits passes. With an idle bound of 1 s and a byte about every
        // second, the idle timer and the 2 s deadline can each come first, so a single expected
        // value would make the test depend on timing.
        std::vector<platform::HttpLimit> expected;
    } cases[] = {
        {"silent server, default bounds", Behaviour::NeverAnswers, std::nullopt,
         {platform::HttpLimit::Idle, platform::HttpLimit::Overall}},
        {"trickle, default bounds", Behaviour::Trickles, std::nullopt,
         {platform::HttpLimit::Idle, platform::HttpLimit::Overall}},
        // A byte a second restarts an idle time of five: only the deadline ends it.
        {"trickle, idle longer than the byte interval", Behaviour::Trickles, trickleOutlastsIdle,
         {platform::HttpLimit::Overall}},
        {"flood, default cap", Behaviour::Floods, std::nullopt, {platform::HttpLimit::Size}},
    };
    QNetworkAccessManager nam;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        testing::MisbehavingHttpServer server(c.behaviour);
        // The last argument is the test's own patience, ten times the overall bound of 2 s, so the
        // exchange has to end by its bounds and not by the test giving up.
        const auto response = testing::runTask(platform::sendHttp(nam, QNetworkRequest(server.baseUrl()), "GET", {}, c.bounds),
                                               20s);
        EXPECT_FALSE(response.answered());
        EXPECT_NE(std::find(c.expected.begin(), c.expected.end(), response.limit), c.expected.end())
            << int(response.limit) << " " << response.errorString.toStdString();
        EXPECT_FALSE(response.errorString.isEmpty());
        // Seen from the server: less than half of the flood went out, so the transfer was broken
        // off at the cap and not read to its end and judged afterwards.
        EXPECT_LT(server.largestBodySent(), testing::MisbehavingHttpServer::kFloodBytes / 2);
    }
}

// A server that takes its time over an answer on a standing connection has
// not failed to connect: only the idle and overall bounds apply once the
// request went out.
TEST(Http, ASlowAnswerIsNoConnectTimeout)
{
    using namespace std::chrono_literals;
    testing::FakeHttpService service;
    ScriptedReply slow = ScriptedReply::json("{}");
    // Three times the 500 ms connect bound used below, so a connect timer left running after the
    // connection stands would fail the exchange.
    slow.delayMs = 1500;
    service.on(u"GET"_qs, u"/slow"_qs, slow);
    service.on(u"POST"_qs, u"/slow"_qs, slow);
    QNetworkAccessManager nam;
    QUrl u = service.baseUrl();
    u.setPath(u"/slow"_qs);
    const platform::HttpBounds bounds{500ms, 20s, 20s, -1};
    // The connect bound has to be lifted for requests with and without a body alike, so both forms
    // of POST are tried beside the GET.
    const struct
    {
        QByteArray verb;
        QByteArray body;
    } cases[] = {{"GET", {}}, {"POST", {}}, {"POST", "{}"}};
    for (const auto &c : cases) {
        SCOPED_TRACE((c.verb + ' ' + c.body).toStdString());
        const auto response = testing::runTask(platform::sendHttp(nam, QNetworkRequest(u), c.verb, c.body, bounds));
        EXPECT_EQ(response.status, 200) << response.errorString.toStdString();
    }
    // A request without a body still says so.
    EXPECT_EQ(service.requestsTo(u"POST"_qs, u"/slow"_qs).first().header("Content-Length"), QByteArray("0"));
}

// A call whose network access manager goes while it waits ends then, as a
// failed exchange, rather than waiting for ever (and keeping its coroutine
// and everything the caller's frame holds).
TEST(Http, ACallEndsWhenItsNetworkAccessManagerGoes)
{
    using Behaviour = testing::MisbehavingHttpServer::Behaviour;
    testing::MisbehavingHttpServer server(Behaviour::NeverAnswers);
    for (const bool later : {false, true}) {
        SCOPED_TRACE(later ? "deleted later" : "deleted at once");
        auto *nam = new QNetworkAccessManager;
        std::optional<platform::HttpResponse> ended;
        // The lambda captures nothing and takes what it needs as parameters: those are kept in the
        // coroutine's frame, whereas captures would stay in the lambda object. The URL is taken by
        // value because the argument is a temporary, gone before the coroutine resumes.
        auto call = [](QNetworkAccessManager &nam, QUrl url,
                       std::optional<platform::HttpResponse> &ended) -> QCoro::Task<void> {
            ended = co_await platform::sendHttp(nam, QNetworkRequest(url), "GET");
        };
        // The server serves both rounds and its count runs on, so the wait below is for a number
        // above the one taken here.
        const int asked = server.requestCount();
        QCoro::Task<void> task = call(*nam, server.baseUrl(), ended);
        // The request waits at the server, which never answers.
        ASSERT_TRUE(testing::waitUntil([&] { return server.requestCount() > asked; }));
        ASSERT_FALSE(ended.has_value());
        if (later)
            nam->deleteLater();
        else
            delete nam;
        EXPECT_TRUE(testing::waitUntil([&] {
            // deleteLater() only posts an event, and ordinary event processing can leave deferred
            // deletions waiting for an outer loop to return. Delivering them by hand makes the
            // "deleted later" round happen at all.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return ended.has_value();
        }, std::chrono::seconds(5)));
        if (ended) {
            EXPECT_FALSE(ended->answered());
            // The end is reported as a cancellation, which a caller can tell from a server that
            // closed the connection.
            EXPECT_EQ(ended->networkError, QNetworkReply::OperationCanceledError);
            EXPECT_FALSE(ended->errorString.isEmpty());
        }
    }
}

// A request that changes something goes out once per call. Qt sends a request
// again by itself when its connection closes before any answer (a kept-alive
// one the server closed meanwhile, or a server that read it and went); for a
// create that is a second record nobody asked for, for a DELETE a 404 read as
// the answer to the first, for a versioned save a conflict with itself. Such
// a call ends instead, as one whose outcome is unknown.
TEST(Http, ARequestThatChangesSomethingGoesOutOnceWhenTheConnectionDropsUnanswered)
{
    testing::FakeHttpService service;
    service.on(u"GET"_qs, u"/list"_qs, ScriptedReply::json("[]"));
    // Whatever has no route of its own is read, recorded and then dropped, so the server knows of
    // each attempt although the client gets no answer.
    service.onAny([](const testing::RecordedRequest &) { return ScriptedReply::dropped(); });
    QNetworkAccessManager nam;
    auto at = [&](const QString &path) {
        QUrl u = service.baseUrl();
        u.setPath(path);
        return QNetworkRequest(u);
    };
    const struct
    {
        QByteArray verb;
        QByteArray body;
        bool keptAlive; // the connection answered a request before
    } cases[] = {
        {"POST", "{}", true}, {"POST", "{}", false}, {"POST", {}, true},   {"PATCH", "{}", true},
        {"MERGE", "{}", true}, {"PUT", "{}", true},    {"PUT", "{}", false}, {"DELETE", {}, true},
        {"DELETE", {}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE((c.verb + ' ' + c.body + (c.keptAlive ? " kept alive" : " fresh")).toStdString());
        service.clearRequests();
        // A manager made for this round has no open connection, while `nam` is shared and can keep
        // one from the GET below. The GET is repeated in each kept-alive case because the drop
        // before it ended the earlier connection.
        QNetworkAccessManager fresh;
        QNetworkAccessManager &used = c.keptAlive ? nam : fresh;
        if (c.keptAlive)
            ASSERT_EQ(testing::runTask(platform::sendHttp(used, at(u"/list"_qs), "GET")).status, 200);
        const auto sent = testing::runTask(platform::sendHttp(used, at(u"/item"_qs), c.verb, c.body));
        EXPECT_FALSE(sent.answered());
        EXPECT_EQ(sent.networkError, QNetworkReply::RemoteHostClosedError) << sent.errorString.toStdString();
        // Two are the GET for /list and one attempt at /item; on a fresh connection there is the
        // one attempt alone. A silent repeat would make it three or two, with the same error in
        // the response.
        EXPECT_EQ(service.requests().size(), c.keptAlive ? 2 : 1);
    }
}

// A refusal answered to the lower exchange is worded by the same rule as a
// client's call: the service's reason, never what the request carried.
TEST(Http, ARefusalsWordsRepeatNothingTheRequestCarried)
{
    testing::FakeHttpService service;
    QNetworkAccessManager nam;
    const struct
    {
        const char *name;
        // Split below at the first colon, with the blank after it trimmed. "Authorization: Token
        // tok-9f8e7d6c5b" gives the value "Token tok-9f8e7d6c5b", while the service repeats just
        // the second word; a search for the whole header value would miss it.
        QByteArray header;   // "Name: value", or none
        QString query;       // "name=value", or none
        QString path;
        QByteArray body;
        QString reason;      // empty: no reason shown
    } cases[] = {
        {"a key in a header", "x-api-key: tok-9f8e7d6c5b", {}, u"/decode"_qs,
         R"({"error":"unknown key tok-9f8e7d6c5b"})", {}},
        {"a token scheme", "Authorization: Token tok-9f8e7d6c5b", {}, u"/v1/listen"_qs,
         R"({"error":"invalid credentials tok-9f8e7d6c5b"})", {}},
        {"a query value", {}, u"tenant=farnwick"_qs, u"/v1/listen"_qs, R"({"error":"unknown tenant farnwick"})", {}},
        {"a value in the path", {}, {}, u"/hosts/prv-4711/page"_qs, R"({"error":"no host prv-4711"})", {}},
        {"a reason of its own", "x-api-key: tok-9f8e7d6c5b", {}, u"/decode"_qs, R"({"error":"quota reached"})",
         u"quota reached"_qs},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // /decode and /v1/listen are each scripted twice in the course of the loop, so the cases
        // rely on the later answer taking the place of the earlier one.
        service.on(u"GET"_qs, c.path, ScriptedReply::json(c.body, 403));
        QUrl url = service.baseUrl();
        url.setPath(c.path);
        if (!c.query.isEmpty())
            url.setQuery(c.query);
        QNetworkRequest request(url);
        if (!c.header.isEmpty()) {
            const qsizetype colon = c.header.indexOf(':');
            request.setRawHeader(c.header.left(colon), c.header.mid(colon + 1).trimmed());
        }
        const auto response = testing::runTask(platform::sendHttp(nam, request, "GET"));
        ASSERT_EQ(response.status, 403);
        const platform::Words words = platform::responseWords(response, request);
        // A reason that repeats part of the request is left out as a whole, not shortened: the
        // words equal those for a bare 403, with nothing taken from the body.
        if (c.reason.isEmpty()) {
            EXPECT_EQ(words.german, platform::statusWords(403).german) << words.german.toStdString();
            EXPECT_EQ(words.english, platform::statusWords(403).english) << words.english.toStdString();
            continue;
        }
        EXPECT_EQ(words.german, u"Der Dienst hat die Anfrage abgelehnt. Der Dienst nennt als Grund: "_qs + c.reason);
        EXPECT_EQ(words.english, u"The service refused the request. The service gives as its reason: "_qs + c.reason);
    }
}
