/*
 * Runs PreviewHostClient and PreviewEventStream against a local TLS server whose certificates the
 * fixture makes itself. Tests script a reply for a path, let the client fetch it with runTask or
 * let a stream run in the event loop, and then compare what came back with what the server
 * recorded. The refusals are checked as carefully as the successes: error statuses, oversized
 * bodies and unknown authorities must arrive as exceptions of the right type.
 */
#include "platform/net/failure_words.h"
#include "kavra_admin/services/preview_host_client.h"
#include "testing/fake_http_service.h"
#include "testing/run_task.h"
#include "testing/test_certificates.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace kavra_admin;
using testing::FakeHttpService;
using testing::ScriptedReply;
using testing::TestCertificates;
using testing::runTask;
using testing::waitUntil;

namespace {

class PreviewHosts : public ::testing::Test
{
protected:
    QString hostname() const { return u"localhost:%1"_qs.arg(host.port()); }

    // Members are initialised in this order, and both the server's configuration and the client's
    // trusted authority come from these certificates, so they have to stay first.
    TestCertificates certificates = TestCertificates::make();
    FakeHttpService host{certificates.serverConfiguration()};
    PreviewHostClient client{{certificates.authority}};
};

TEST_F(PreviewHosts, RawContentOverTlsDecodedByItsCharset)
{
    // The byte FC is "ü" in Latin-1 and is not valid UTF-8 on its own, so "grün" proves that a
    // reply naming no charset is read as Latin-1.
    ScriptedReply latin = ScriptedReply::text("gr\xFCn");
    latin.headers = {{"Content-Type", "text/plain"}};
    host.on(u"GET"_qs, u"/raw"_qs, latin);
    EXPECT_EQ(runTask(client.fetchText(PreviewHostClient::rawUrl(hostname()))), u"grün"_qs);

    // Here the same letter is the two bytes C3 BC; read as Latin-1 they would come out as two
    // characters.
    ScriptedReply utf8 = ScriptedReply::text("# gr\xC3\xBCn");
    utf8.headers = {{"Content-Type", "text/markdown; charset=utf-8"}};
    host.on(u"GET"_qs, u"/raw"_qs, utf8);
    EXPECT_EQ(runTask(client.fetchText(PreviewHostClient::rawUrl(hostname()))), u"# grün"_qs);
    EXPECT_TRUE(host.lastRequest()->header("X-Dev-Mode").isEmpty());

    host.on(u"GET"_qs, u"/raw"_qs, ScriptedReply::text("down", 503));
    try {
        runTask(client.fetchText(PreviewHostClient::rawUrl(hostname())));
        // Reached only if nothing was thrown; without it a swallowed 503 would let the test pass.
        ADD_FAILURE() << "503 taken as content";
    } catch (const PreviewHttpException &error) {
        EXPECT_STREQ(error.what(), "503 Service Unavailable");
        // The user reads words for it, not only a code.
        EXPECT_NE(platform::wordsOf(error, platform::Language::english),
                  platform::generalFailureWords().in(platform::Language::english));
    }
}

// A host's answer beyond the cap is not taken in, text or image alike.
TEST_F(PreviewHosts, AnswersPastTheCapAreRefused)
{
    // One byte more than the cap, the smallest body that must be refused.
    const QByteArray big(PreviewHostClient::maxBodyBytes + 1, 'x');
    host.on(u"GET"_qs, u"/raw"_qs, ScriptedReply::text(big));
    // The first pass fetches text, the second bytes.
    for (int bytes = 0; bytes < 2; ++bytes) {
        try {
            if (bytes)
                runTask(client.fetchBytes(PreviewHostClient::rawUrl(hostname())));
            else
                runTask(client.fetchText(PreviewHostClient::rawUrl(hostname())));
            ADD_FAILURE() << "an answer past the cap was taken";
        } catch (const PreviewTransportException &error) {
            EXPECT_TRUE(QString::fromUtf8(error.what()).contains(u"4 MiB"_qs)) << error.what();
            EXPECT_TRUE(platform::wordsOf(error, platform::Language::english).contains(u"4 MiB"_qs))
                << platform::wordsOf(error, platform::Language::english).toStdString();
        }
    }
    // A body of exactly the cap is still taken, so the limit is inclusive.
    host.on(u"GET"_qs, u"/raw"_qs, ScriptedReply::text(big.left(PreviewHostClient::maxBodyBytes)));
    EXPECT_EQ(runTask(client.fetchBytes(PreviewHostClient::rawUrl(hostname()))).size(), PreviewHostClient::maxBodyBytes);
}

TEST_F(PreviewHosts, OnlyTrustedAuthoritiesAreAccepted)
{
    host.on(u"GET"_qs, u"/raw"_qs, ScriptedReply::text("secret"));
    // Without the test's authority the system's alone do not know the host.
    PreviewHostClient systemOnly;
    EXPECT_THROW(runTask(systemOnly.fetchText(PreviewHostClient::rawUrl(hostname()))), PreviewTransportException);
    // Another authority than the one that signed the host is no better.
    PreviewHostClient stranger{{TestCertificates::make().authority}};
    EXPECT_THROW(runTask(stranger.fetchText(PreviewHostClient::rawUrl(hostname()))), PreviewTransportException);
    // The refusal comes before any HTTP request is sent, so the server has recorded none.
    EXPECT_TRUE(host.requestsTo(u"GET"_qs, u"/raw"_qs).isEmpty());
}

TEST_F(PreviewHosts, EventStreamSignalsChangesAndIsNotReopened)
{
    // The chunks cut "data: {}" in two and mix LF with CR LF. The "event: changed" line and the
    // joined data line count as one change apiece, which makes the two expected below; the
    // comment, id and retry lines count for nothing.
    host.on(u"GET"_qs, u"/events"_qs,
            ScriptedReply::eventStream({": hello\n\n", "event: changed\nda", "ta: {}\r\n\r\n", "id: 3\nretry: 10\n\n"}));
    PreviewEventStream stream(client, hostname());
    QSignalSpy changes(&stream, &PreviewEventStream::changed);
    QSignalSpy ended(&stream, &PreviewEventStream::ended);
    // Once the stream has ended no further change can come, so the count below is final.
    ASSERT_TRUE(waitUntil([&] { return ended.count() == 1; }));
    EXPECT_EQ(changes.count(), 2);
    EXPECT_FALSE(stream.isOpen());
    const auto request = host.requestsTo(u"GET"_qs, u"/events"_qs);
    ASSERT_EQ(request.size(), 1);
    EXPECT_EQ(request[0].header("Accept"), "text/event-stream");
    EXPECT_EQ(request[0].header("Cache-Control"), "no-store");
    // Twenty times the retry the stream named: a reopen has no state to wait on before it comes.
    QTest::qWait(200);
    EXPECT_EQ(host.requestsTo(u"GET"_qs, u"/events"_qs).size(), 1);
}

} // namespace
