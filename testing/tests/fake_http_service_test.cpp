#include "testing/fake_http_service.h"
#include "testing/run_task.h"

#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <qcoro/qcorotimer.h>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <qcoro/qcoronetworkreply.h>
#include <gtest/gtest.h>

using testing::FakeHttpService;
using testing::ScriptedReply;

namespace {

struct Response
{
    int status = 0;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QByteArray body;
};

QCoro::Task<Response> send(QNetworkAccessManager &nam, QNetworkRequest request, QByteArray verb,
                           QByteArray body = {})
{
    std::unique_ptr<QNetworkReply> reply(nam.sendCustomRequest(request, verb, body));
    co_await reply.get();
    co_return Response{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->error(),
                       reply->readAll()};
}

} // namespace

TEST(FakeHttpService, RecordsARealRequestAndAnswersItsRoute)
{
    FakeHttpService service;
    service.on(u"POST"_qs, u"/api/a b/items"_qs, ScriptedReply::json(R"({"ok":true})", 201));
    QNetworkAccessManager nam;
    QUrl url = service.baseUrl();
    url.setPath(u"/api/a%20b/items"_qs, QUrl::StrictMode);
    url.setQuery(u"x=1&y=two"_qs);
    QNetworkRequest request(url);
    request.setRawHeader("Authorization", "Bearer k");
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");

    const auto response = testing::runTask(send(nam, request, "POST", R"({"n":1})"));
    EXPECT_EQ(response.status, 201);
    EXPECT_EQ(response.body, QByteArray(R"({"ok":true})"));

    ASSERT_EQ(service.requests().size(), 1);
    const auto &rec = service.requests().first();
    EXPECT_EQ(rec.method, u"POST");
    EXPECT_EQ(rec.path, u"/api/a b/items");
    EXPECT_EQ(rec.rawPath, u"/api/a%20b/items");
    EXPECT_EQ(rec.rawQuery, u"x=1&y=two");
    EXPECT_EQ(rec.query().queryItemValue(u"y"_qs), u"two");
    EXPECT_EQ(rec.header("authorization"), QByteArray("Bearer k"));
    EXPECT_EQ(rec.header("Content-Type"), QByteArray("application/json"));
    EXPECT_EQ(rec.body, QByteArray(R"({"n":1})"));
}

TEST(FakeHttpService, UnscriptedSequencesDelaysAndDrops)
{
    FakeHttpService service;
    service.onSequence(u"GET"_qs, u"/seq"_qs, {ScriptedReply::text("one"), ScriptedReply::text("two", 500)});
    ScriptedReply slow = ScriptedReply::text("late");
    slow.delayMs = 150;
    service.on(u"GET"_qs, u"/slow"_qs, slow);
    service.on(u"GET"_qs, u"/drop"_qs, ScriptedReply::dropped());
    QNetworkAccessManager nam;
    auto get = [&](const QString &path) {
        QUrl url = service.baseUrl();
        url.setPath(path);
        return testing::runTask(send(nam, QNetworkRequest(url), "GET"));
    };

    EXPECT_EQ(get(u"/nowhere"_qs).status, 404);
    EXPECT_EQ(get(u"/seq"_qs).body, QByteArray("one"));
    EXPECT_EQ(get(u"/seq"_qs).status, 500);
    EXPECT_EQ(get(u"/seq"_qs).status, 500); // the last reply repeats

    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(get(u"/slow"_qs).body, QByteArray("late"));
    EXPECT_GE(timer.elapsed(), 140);

    const auto dropped = get(u"/drop"_qs);
    EXPECT_NE(dropped.error, QNetworkReply::NoError);
    EXPECT_EQ(dropped.status, 0);
    EXPECT_EQ(service.requestsTo(u"GET"_qs, u"/seq"_qs).size(), 3);
}

TEST(FakeHttpService, StreamsEventsInChunks)
{
    FakeHttpService service;
    service.on(u"GET"_qs, u"/events"_qs,
               ScriptedReply::eventStream({"data: one\n\n", "data: two\n\n"}, 300));
    QNetworkAccessManager nam;
    QUrl url = service.baseUrl();
    url.setPath(u"/events"_qs);
    std::unique_ptr<QNetworkReply> reply(nam.get(QNetworkRequest(url)));
    QByteArray received;
    int reads = 0;
    QObject::connect(reply.get(), &QIODevice::readyRead, [&] {
        received += reply->readAll();
        ++reads;
    });
    ASSERT_TRUE(testing::waitUntil([&] { return reply->isFinished(); }));
    received += reply->readAll();
    EXPECT_EQ(received, QByteArray("data: one\n\ndata: two\n\n"));
    EXPECT_GE(reads, 2);
    EXPECT_EQ(reply->header(QNetworkRequest::ContentTypeHeader).toString(), u"text/event-stream");
}

TEST(RunTask, RethrowsAndTimesOut)
{
    auto failing = []() -> QCoro::Task<int> {
        co_await QCoro::sleepFor(std::chrono::milliseconds(1));
        throw std::runtime_error("boom");
    };
    EXPECT_THROW(testing::runTask(failing()), std::runtime_error);

    // The timed-out task stays suspended on its timer; it goes on when the
    // timer fires and frees its frames as it ends, which it must do before
    // the test returns or its frames outlive the test.
    bool slowEnded = false;
    auto slow = [](bool &ended) -> QCoro::Task<int> {
        co_await QCoro::sleepFor(std::chrono::milliseconds(200));
        ended = true;
        co_return 1;
    };
    EXPECT_THROW(testing::runTask(slow(slowEnded), std::chrono::milliseconds(20)), testing::TaskTimeout);
    EXPECT_FALSE(slowEnded);
    EXPECT_TRUE(testing::waitUntil([&] { return slowEnded; }));
    EXPECT_EQ(testing::runTask([]() -> QCoro::Task<int> { co_return 7; }()), 7);
}
