/*
 * Checks the feedback client against two kinds of service: scripted replies for exact requests and
 * failures, and a fake feedback service for a whole run of management calls. runTask gives a
 * call's result and failureOf its exception, so success and failure are both checked in plain
 * code. With the scripted service a reply is registered before the call, and lastRequest then
 * shows what was sent.
 */
#include "feedback_admin/services/feedback_api_client.h"
#include "feedback_admin/services/feedback_api_exception.h"
#include "testing/fake_feedback_service.h"
#include "testing/fake_http_service.h"
#include "testing/json_reply.h"
#include "testing/run_task.h"
#include "testing/task_failure.h"

#include <gtest/gtest.h>

using namespace feedback_admin;
using halvo_base::Json;
using testing::FakeHttpService;
using testing::ScriptedReply;
using testing::failureOf;
using testing::runTask;

namespace {

const QString kToken = u"halvofb_0123456789abcdef0123456789abcdef"_qs;

// A report with a status and no notes, shaped so that Report::fromJson accepts it; tests change or
// extend it for their case.
Json reportJson(const char *id, const char *status = "new")
{
    return Json{{"id", id},
                {"app_id", "halvo-ai-kavra"},
                {"email", "ana@halvo.example"},
                {"created_at", "2026-03-05T14:07:00Z"},
                {"submitted_at", "2026-03-05T14:09:00Z"},
                {"status", status}};
}

struct FeedbackClientFixture : ::testing::Test
{
    // The service must be declared before the client: members are initialised in this order, and
    // the client needs the address.
    FakeHttpService service;
    // The base address with trailing slashes, which must not matter.
    FeedbackApiClient client{service.baseUrl().toString() + u"//"_qs, kToken};
};

} // namespace

// The service's list has no order: reports come newest first.
TEST_F(FeedbackClientFixture, ListReportsComeNewestFirst)
{
    // Varies the id and the creation time and leaves the rest alike, so the order comes from the
    // times.
    auto created = [](const char *id, const char *at) {
        Json report = reportJson(id);
        report["created_at"] = at;
        return report;
    };
    // The offsets are mixed: 09:00+02:00 on 6 March is 07:00 UTC and still the newest, and
    // 15:07+01:00 equals 14:07 UTC, the time of "mid".
    service.on(u"GET"_qs, u"/api/manage/reports"_qs,
               testing::jsonReply(Json{{"reports",
                                        {created("mid", "2026-03-05T14:07:00Z"), created("old", "2026-01-01T08:00:00Z"),
                                         created("new", "2026-03-06T09:00:00+02:00"),
                                         created("same-as-mid", "2026-03-05T15:07:00+01:00")}}}));
    QStringList ids;
    for (const Report &report : runTask(client.listReports()))
        ids << report.id;
    // Equal times are expected in the order in which they arrived, so "mid" stays ahead of
    // "same-as-mid".
    EXPECT_EQ(ids, (QStringList{u"new"_qs, u"mid"_qs, u"same-as-mid"_qs, u"old"_qs}));
}

TEST_F(FeedbackClientFixture, ListReportsSendsTheFiltersInOrderAndOnlyWhenSet)
{
    service.on(u"GET"_qs, u"/api/manage/reports"_qs, testing::jsonReply(Json{{"reports", {reportJson("r1")}}}));
    const struct
    {
        std::optional<QString> appId;
        std::optional<QString> email;
        std::optional<bool> submitted;
        std::optional<QString> status;
        QString query;
    } cases[] = {
        {{}, {}, {}, {}, u"limit=50"_qs},
        {u""_qs, u""_qs, {}, u""_qs, u"limit=50"_qs},
        {{}, {}, false, u"in_review"_qs, u"limit=50&submitted=false&status=in_review"_qs},
        {u"  "_qs, u"a+b@x.example"_qs, true, {}, u"limit=50&app_id=%20%20&email=a%2Bb%40x.example&submitted=true"_qs},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.query.toStdString());
        const QList<Report> reports = runTask(client.listReports(c.appId, c.email, c.submitted, c.status));
        ASSERT_EQ(reports.size(), 1);
        EXPECT_EQ(reports.first().id, u"r1");
        const auto request = service.lastRequest();
        ASSERT_TRUE(request);
        // The fixture's address ends in extra slashes, yet the path must start with a single one.
        EXPECT_EQ(request->rawPath, u"/api/manage/reports");
        EXPECT_EQ(request->rawQuery, c.query);
        EXPECT_EQ(request->header("Authorization"), "Bearer " + kToken.toUtf8());
        // A GET has no body, but the JSON content type is expected all the same.
        EXPECT_EQ(request->header("Content-Type"), QByteArray("application/json"));
    }
}

TEST_F(FeedbackClientFixture, StatusChangeDeleteAndPathsAreEncoded)
{
    // The replies are registered under decoded paths; the encoding is checked on rawPath.
    service.onHandler(u"PATCH"_qs, u"/api/manage/reports/a/b c/status"_qs, [](const testing::RecordedRequest &) {
        return testing::jsonReply(Json{{"report", reportJson("a/b c", "accepted")}});
    });
    // Deletes are answered with an empty 204 or with a JSON object; both must pass, because the
    // client doesn't read the body.
    service.on(u"DELETE"_qs, u"/api/manage/reports/a/b c"_qs, ScriptedReply::empty(204));
    service.on(u"DELETE"_qs, u"/api/manage/webhooks/12"_qs, ScriptedReply::empty(204));
    service.on(u"DELETE"_qs, u"/api/manage/allowed-users/7"_qs, testing::jsonReply(Json{{"success", true}}));

    const Report accepted = runTask(client.updateReportStatus(u"a/b c"_qs, ReportStatus::accepted));
    EXPECT_EQ(accepted.status, ReportStatus::accepted);
    EXPECT_EQ(service.lastRequest()->rawPath, u"/api/manage/reports/a%2Fb%20c/status");
    // Without notes the key "reviewer_notes" is missing altogether, not null.
    EXPECT_EQ(service.lastRequest()->body, QByteArray(R"({"status":"accepted"})"));
    runTask(client.updateReportStatus(u"a/b c"_qs, ReportStatus::rejected, u"dup"_qs));
    EXPECT_EQ(service.lastRequest()->body, QByteArray(R"({"status":"rejected","reviewer_notes":"dup"})"));

    runTask(client.deleteReport(u"a/b c"_qs));
    EXPECT_EQ(service.lastRequest()->rawPath, u"/api/manage/reports/a%2Fb%20c");
    runTask(client.deleteWebhook(12));
    runTask(client.deleteAllowedUser(7));
    EXPECT_EQ(service.lastRequest()->rawPath, u"/api/manage/allowed-users/7");
}

TEST_F(FeedbackClientFixture, AssetKeysKeepTheirSlashesAndSendTheTokenAlone)
{
    service.on(u"GET"_qs, u"/api/manage/assets/screenshots/r 1/s1.png"_qs, ScriptedReply::text("PNGBYTES"));
    service.on(u"GET"_qs, u"/api/manage/assets/missing.png"_qs, ScriptedReply::text("gone", 404));
    EXPECT_EQ(runTask(client.getAsset(u"screenshots/r 1/s1.png"_qs)), QByteArray("PNGBYTES"));
    const auto request = service.lastRequest();
    // The slashes of the key survive while the blank becomes %20; in a report id the slash is
    // encoded too.
    EXPECT_EQ(request->rawPath, u"/api/manage/assets/screenshots/r%201/s1.png");
    EXPECT_EQ(request->header("Authorization"), "Bearer " + kToken.toUtf8());
    EXPECT_FALSE(request->hasHeader("Content-Type"));
    // The words describe the 404 and don't quote the reply's "gone".
    EXPECT_EQ(feedbackErrorText(failureOf(client.getAsset(u"missing.png"_qs))),
              u"What was asked for was not found on the server.");
}

// A refusal's reason is shown unless it repeats what the call carried: the
// client's short token, a query value.
TEST_F(FeedbackClientFixture, ARefusalsReasonNeverRepeatsWhatTheCallCarried)
{
    // This client's own token goes out with the call, so a reason that quotes it repeats something
    // the call carried.
    FeedbackApiClient shortToken(service.baseUrl().toString(), u"tok-9f8e7d6c5b"_qs);
    const struct
    {
        const char *name;
        QByteArray reason;
        bool shown;
    } cases[] = {
        {"the token", "unknown key tok-9f8e7d6c5b", false},
        {"a query value", "no app kavra-pilot", false},
        {"a reason of its own", "status filter not allowed", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Registered anew in each round, so the reply carries this row's reason.
        service.on(u"GET"_qs, u"/api/manage/reports"_qs, ScriptedReply::json(R"({"error":")" + c.reason + R"("})", 422));
        const QString words = feedbackErrorText(failureOf(shortToken.listReports(u"kavra-pilot"_qs)));
        EXPECT_EQ(words.contains(QString::fromUtf8(c.reason)), c.shown) << words.toStdString();
        // The general sentence for a 422 leads in all three cases, so hiding a reason still leaves
        // an explanation.
        EXPECT_TRUE(words.startsWith(u"The service did not accept the input."_qs)) << words.toStdString();
    }
}

TEST_F(FeedbackClientFixture, FailuresCarryTheirStatusBodyOrTypeError)
{
    service.on(u"GET"_qs, u"/api/manage/stats"_qs, ScriptedReply::text("boom", 500));
    // An answer with a good status but the wrong shape: the list stands under "hooks", not
    // "webhooks".
    service.on(u"GET"_qs, u"/api/manage/webhooks"_qs, testing::jsonReply(Json{{"hooks", Json::array()}}));
    // Here the top level is an array where an object is required.
    service.on(u"GET"_qs, u"/api/manage/allowed-users"_qs, testing::jsonReply(Json::array()));
    // One bad entry, with a number as its id, fails the whole list although the first report is
    // good.
    service.on(u"GET"_qs, u"/api/manage/reports"_qs,
               testing::jsonReply(Json{{"reports", {reportJson("r1"), Json{{"id", 5}}}}}));
    // The report is good, but the "screenshots" key is missing.
    service.on(u"GET"_qs, u"/api/manage/reports/r1"_qs, testing::jsonReply(Json{{"report", reportJson("r1")}}));

    const std::exception_ptr status = failureOf(client.getStats());
    // Screens read its words; its text form is the detail for the log.
    EXPECT_EQ(feedbackErrorText(status), u"An error occurred on the server.");
    // An exception of another type would not be caught here and would fail the test.
    try {
        std::rethrow_exception(status);
    } catch (const FeedbackApiException &e) {
        EXPECT_EQ(e.statusCode(), 500);
    }
    for (const std::exception_ptr &error :
         {failureOf(client.listWebhooks()), failureOf(client.listAllowedUsers()), failureOf(client.listReports()),
          failureOf(client.getReport(u"r1"_qs))}) {
        EXPECT_THROW(std::rethrow_exception(error), FeedbackTypeError);
        EXPECT_EQ(feedbackErrorText(error), u"An unexpected error occurred."_qs);
    }

    // With no address the call fails as a transport error, not as an answer from the service.
    FeedbackApiClient unconfigured(QString(), kToken);
    EXPECT_FALSE(unconfigured.isConfigured());
    EXPECT_THROW(std::rethrow_exception(failureOf(unconfigured.getStats())), FeedbackTransportException);
}

TEST(FeedbackApiClientService, ManagesReportsAndListsOfTheService)
{
    testing::FakeFeedbackService service;
    // Submitted, unlike the second report below, which is given no submission time; this is why
    // the filter for drafts finds exactly one.
    const QString reportId = service.addReport(u"halvo-ai-kavra"_qs, u"ana@halvo.example"_qs,
                                               Json{{"submitted_at", "2026-03-05T14:09:00Z"}, {"status", "new"}});
    service.addScreenshot(reportId, QByteArray("one"), u"first"_qs);
    service.addScreenshot(reportId, QByteArray("two"));
    service.addReport(u"other"_qs, u"bo@halvo.example"_qs);
    FeedbackApiClient client(service.baseUrl().toString(), service.managementToken());

    EXPECT_EQ(runTask(client.listReports()).size(), 2);
    const QList<Report> drafts = runTask(client.listReports(std::nullopt, std::nullopt, false));
    ASSERT_EQ(drafts.size(), 1);
    EXPECT_EQ(drafts.first().email, u"bo@halvo.example");

    const ReportDetailData detail = runTask(client.getReport(reportId));
    ASSERT_EQ(detail.screenshots.size(), 2);
    // The index counts from zero, so the second screenshot has 1.
    EXPECT_EQ(detail.screenshots.at(1).sequenceIndex, 1);
    EXPECT_EQ(runTask(client.getAsset(detail.screenshots.at(0).r2Key)), QByteArray("one"));

    const Report rejected = runTask(client.updateReportStatus(reportId, ReportStatus::rejected, u"dup"_qs));
    EXPECT_EQ(rejected.reviewerNotes, u"dup"_qs);
    const FeedbackStats stats = runTask(client.getStats());
    EXPECT_EQ(stats.totalReports, 2);
    EXPECT_EQ(stats.totalScreenshots, 2);
    EXPECT_EQ(stats.byStatus.value(u"rejected"_qs), 1);

    const qint64 hook = runTask(client.createWebhook(u"halvo-ai-kavra"_qs, u"https://hooks.example/fb"_qs));
    const QList<Json> hooks = runTask(client.listWebhooks());
    ASSERT_EQ(hooks.size(), 1);
    EXPECT_EQ(hooks.first()["events"], "feedback.created");
    runTask(client.deleteWebhook(hook));
    EXPECT_TRUE(runTask(client.listWebhooks()).isEmpty());
    const qint64 user = runTask(client.createAllowedUser(u"halvo-ai-kavra"_qs, u"@halvo.example"_qs));
    EXPECT_EQ(runTask(client.listAllowedUsers()).size(), 1);
    runTask(client.deleteAllowedUser(user));

    runTask(client.deleteReport(reportId));
    // The other report must survive the deletion.
    EXPECT_EQ(runTask(client.listReports()).size(), 1);

    FeedbackApiClient wrongToken(service.baseUrl().toString(), u"halvofb_wrong"_qs);
    try {
        runTask(wrongToken.getStats());
        // Reached when the call returns normally; without it the test would pass with no exception
        // thrown.
        ADD_FAILURE() << "a wrong token was accepted";
    } catch (const FeedbackApiException &e) {
        EXPECT_EQ(e.statusCode(), 401);
    }
}
