#include "testing/fake_feedback_service.h"
#include "testing/run_task.h"

#include "platform/net/http.h"

#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <gtest/gtest.h>

using testing::FakeFeedbackService;
using Json = FakeFeedbackService::Json;

namespace {

// Speaks to the fake as a client would, with one bearer token.
struct FeedbackCaller
{
    explicit FeedbackCaller(FakeFeedbackService &fake)
        : service(fake)
    {
    }
    FakeFeedbackService &service;
    QNetworkAccessManager nam;

    platform::HttpResponse send(const QByteArray &verb, const QString &encodedPath, const QString &token,
                                const Json &body = nullptr)
    {
        QUrl url = service.baseUrl();
        url = QUrl(url.toString(QUrl::StripTrailingSlash) + encodedPath);
        QNetworkRequest request(url);
        if (!token.isEmpty())
            request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        const QByteArray payload = body.is_null() ? QByteArray() : QByteArray::fromStdString(body.dump());
        return testing::runTask(platform::sendHttp(nam, request, verb, payload));
    }
    Json json(const platform::HttpResponse &response) { return Json::parse(response.body.toStdString()); }
};

} // namespace

TEST(FakeFeedbackService, AReportSentThroughTheCaptureSideIsListedForManagement)
{
    FakeFeedbackService service(u"halvofb_0123456789abcdef0123456789abcdef"_qs);
    QStringList mailed;
    service.setCodeMailer([&](const QString &email, const QString &, const QString &code) {
        mailed << email + u' ' + code;
    });
    FeedbackCaller call(service);

    ASSERT_EQ(call.send("POST", u"/api/auth/request-code"_qs, {},
                        Json{{"email", "ana@halvo.example"}, {"app_id", "halvo-ai-kavra"}})
                  .status,
              200);
    const std::optional<QString> code = service.pendingCode(u"ana@halvo.example"_qs);
    ASSERT_TRUE(code.has_value());
    EXPECT_EQ(mailed, QStringList{u"ana@halvo.example "_qs + *code});
    // A wrong code gives no token; the right one does, once.
    EXPECT_EQ(call.send("POST", u"/api/auth/verify-code"_qs, {},
                        Json{{"email", "ana@halvo.example"}, {"code", "x"}, {"app_id", "halvo-ai-kavra"}})
                  .status,
              401);
    const Json verify{{"email", "ana@halvo.example"}, {"code", code->toStdString()}, {"app_id", "halvo-ai-kavra"}};
    const auto verified = call.send("POST", u"/api/auth/verify-code"_qs, {}, verify);
    ASSERT_EQ(verified.status, 200);
    const QString token = QString::fromStdString(call.json(verified)["token"].get<std::string>());
    EXPECT_EQ(call.send("POST", u"/api/auth/verify-code"_qs, {}, verify).status, 401);

    EXPECT_EQ(call.send("POST", u"/api/reports"_qs, u"wrong"_qs).status, 401);
    const auto draft = call.send("POST", u"/api/reports"_qs, token);
    ASSERT_EQ(draft.status, 201);
    const std::string reportId = call.json(draft)["id"].get<std::string>();
    const QByteArray png("\x89PNG\r\n\x1a\nfake", 12);
    const auto shot = call.send("POST", u"/api/screenshots"_qs, token,
                                Json{{"report_id", reportId},
                                     {"image_base64", png.toBase64().toStdString()},
                                     {"comment", "the button"},
                                     {"sequence_index", 0}});
    ASSERT_EQ(shot.status, 201);
    ASSERT_EQ(call.send("PATCH", u"/api/reports/"_qs + QString::fromStdString(reportId), token,
                        Json{{"global_comment", "overall"}, {"viewport_width", 1280}, {"viewport_height", 800}})
                  .status,
              200);

    const QString manage = service.managementToken();
    EXPECT_EQ(call.send("GET", u"/api/manage/reports"_qs, token).status, 401);
    const Json listed = call.json(call.send("GET", u"/api/manage/reports?limit=50&submitted=true"_qs, manage));
    ASSERT_EQ(listed["reports"].size(), 1u);
    const Json &report = listed["reports"][0];
    EXPECT_EQ(report["email"], "ana@halvo.example");
    EXPECT_EQ(report["status"], "new");
    EXPECT_EQ(report["global_comment"], "overall");
    EXPECT_EQ(report["viewport_width"], 1280);
    EXPECT_FALSE(report["submitted_at"].is_null());

    const Json detail =
        call.json(call.send("GET", u"/api/manage/reports/"_qs + QString::fromStdString(reportId), manage));
    ASSERT_EQ(detail["screenshots"].size(), 1u);
    const QString key = QString::fromStdString(detail["screenshots"][0]["r2_key"].get<std::string>());
    EXPECT_TRUE(key.contains(u'/'));
    QString encodedKey;
    for (const QString &part : key.split(u'/'))
        encodedKey += u'/' + QString::fromUtf8(QUrl::toPercentEncoding(part));
    const auto image = call.send("GET", u"/api/manage/assets"_qs + encodedKey, manage);
    EXPECT_EQ(image.status, 200);
    EXPECT_EQ(image.body, png);
    EXPECT_EQ(call.send("GET", u"/api/manage/assets/screenshots/none.png"_qs, manage).body, QByteArray("not found"));

    const Json stats = call.json(call.send("GET", u"/api/manage/stats"_qs, manage));
    EXPECT_EQ(stats, (Json{{"total_reports", 1},
                           {"submitted_reports", 1},
                           {"total_screenshots", 1},
                           {"by_status", {{"new", 1}}}}));
    EXPECT_EQ(call.send("DELETE", u"/api/manage/reports/"_qs + QString::fromStdString(reportId), manage).status, 204);
    EXPECT_TRUE(service.reports().isEmpty());
    EXPECT_FALSE(service.asset(key).has_value());
}

TEST(FakeFeedbackService, AllowedUsersRestrictWhoMaySignInAndListsChangeInPlace)
{
    FakeFeedbackService service;
    FeedbackCaller call(service);
    const QString manage = service.managementToken();
    service.setAppTokenCheck([](const QString &token) -> std::optional<QString> {
        if (token == u"app-token")
            return u"bo@other.example"_qs;
        return std::nullopt;
    });

    const auto created = call.send("POST", u"/api/manage/allowed-users"_qs, manage,
                                   Json{{"app_id", "halvo-ai-kavra"}, {"email_pattern", "@halvo.example"}});
    ASSERT_EQ(created.status, 201);
    const int id = call.json(created)["id"].get<int>();
    EXPECT_EQ(call.send("POST", u"/api/auth/request-code"_qs, {},
                        Json{{"email", "bo@other.example"}, {"app_id", "halvo-ai-kavra"}})
                  .status,
              403);
    EXPECT_EQ(call.send("POST", u"/api/auth/request-code"_qs, {},
                        Json{{"email", "CY@Halvo.example"}, {"app_id", "halvo-ai-kavra"}})
                  .status,
              200);
    EXPECT_EQ(call.send("POST", u"/api/auth/from-halvo-auth"_qs, u"app-token"_qs, Json{{"app_id", "halvo-ai-kavra"}})
                  .status,
              403);
    // Another application is not restricted by that list.
    EXPECT_EQ(call.send("POST", u"/api/auth/from-halvo-auth"_qs, u"app-token"_qs, Json{{"app_id", "other"}}).status,
              200);

    EXPECT_EQ(call.send("DELETE", u"/api/manage/allowed-users/"_qs + QString::number(id), manage).status, 200);
    EXPECT_EQ(call.send("DELETE", u"/api/manage/allowed-users/"_qs + QString::number(id), manage).status, 404);
    EXPECT_EQ(call.send("POST", u"/api/auth/from-halvo-auth"_qs, u"app-token"_qs, Json{{"app_id", "halvo-ai-kavra"}})
                  .status,
              200);

    EXPECT_EQ(call.send("POST", u"/api/manage/webhooks"_qs, manage,
                        Json{{"app_id", "a"}, {"url", "https://hooks.example/x"}, {"events", "feedback.created"}})
                  .status,
              201);
    const Json hooks = call.json(call.send("GET", u"/api/manage/webhooks"_qs, manage));
    ASSERT_EQ(hooks["webhooks"].size(), 1u);
    EXPECT_EQ(hooks["webhooks"][0]["events"], "feedback.created");
    EXPECT_EQ(call.send("POST", u"/api/manage/webhooks"_qs, manage, Json{{"app_id", "a"}, {"url", " "}}).status, 400);
}
