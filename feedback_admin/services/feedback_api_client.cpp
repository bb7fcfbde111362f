/*
 * Turns calls of the management API into HTTP requests and their JSON answers into records. A
 * typical call builds a path and body, managed() adds the headers and the address check, fbSend
 * runs it under feedbackPolicy, and fbSendForObject also insists on a JSON object. The shared
 * state is one FeedbackConnection, whose address and token are set in the constructor and read
 * afterwards. The coroutines hold their own shared pointer to it, so a call under way doesn't
 * depend on the client object staying alive.
 */
#include "feedback_admin/services/feedback_api_client.h"

#include "feedback_admin/services/feedback_api_exception.h"
#include "halvo_base/net/url_builder.h"
#include "halvo_base/time/newest_first.h"
#include "platform/net/api_call.h"
#include "platform/net/http.h"

#include <QNetworkAccessManager>

namespace feedback_admin {

using halvo_base::Json;
using platform::ApiFailure;
using platform::ApiFailureKind;
using platform::ApiPolicy;
using platform::ApiRequest;
using platform::HttpResponse;

namespace detail {

// Kept apart from the client so that running calls can share ownership of it, together with the
// network access they send through.
struct FeedbackConnection
{
    QString baseUrl;
    QString token;
    platform::OwnedNetworkAccess nam = platform::newOwnedNetworkAccess();
};

} // namespace detail

namespace {

using Connection = std::shared_ptr<detail::FeedbackConnection>;

const QString kManage = QStringLiteral("/api/manage");

ApiPolicy feedbackPolicy(bool asset)
{
    ApiPolicy policy;
    // Status 0 is not accepted, and a redirect status such as 302 counts as success here because
    // it is below 400.
    policy.accepts = [](const HttpResponse &response) { return response.status > 0 && response.status < 400; };
    // Each branch throws, so a failure leaves as one of three exception types; the kinds not named
    // here become transport failures.
    policy.raise = [asset](const ApiFailure &failure) {
        switch (failure.kind) {
        case ApiFailureKind::Status:
            // An asset failure carries a fixed text in place of the response body, while the
            // reason is passed on in both cases.
            throw FeedbackApiException(failure.status(),
                                       asset ? QStringLiteral("Failed to load asset")
                                             : platform::responseText(failure.response),
                                       failure.reason);
        case ApiFailureKind::Format:
            throw FeedbackTypeError(failure.request + u": "_qs + failure.message);
        default:
            throw FeedbackTransportException(failure.request + u": "_qs + failure.message, platform::failureWords(failure),
                                             platform::outcomeUnknown(failure));
        }
    };
    return policy;
}

// The standard headers: bearer token and JSON content type, also without a body.
ApiRequest managed(ApiRequest request, const Connection &connection)
{
    request.withBearer(connection->token);
    request.contentType = "application/json";
    request.refuseUnless(!connection->baseUrl.isEmpty(), QStringLiteral("the feedback service is not configured"));
    return request;
}

// The parameters are taken by value because a suspended coroutine can outlive the caller's
// temporaries.
QCoro::Task<HttpResponse> fbSend(Connection connection, ApiRequest request, bool asset = false)
{
    co_return co_await platform::callApi(*connection->nam, connection->baseUrl, std::move(request),
                                         feedbackPolicy(asset));
}

QCoro::Task<Json> fbSendForObject(Connection connection, ApiRequest request)
{
    // The request is copied into the send, not moved, since responseObject needs it again
    // afterwards.
    const HttpResponse response = co_await fbSend(connection, request);
    co_return platform::responseObject(response, request, feedbackPolicy(false));
}

// Differs from readRecordList by keeping the entries as raw JSON; one entry that is no object
// fails the whole list.
QList<Json> fbEntries(const Json &answer, const char *key)
{
    QList<Json> out;
    for (const Json &entry : strict::requireArray(answer, key)) {
        if (!entry.is_object())
            throw FeedbackTypeError(QStringLiteral("an entry of \"%1\" is not an object").arg(QLatin1String(key)));
        out.append(entry);
    }
    return out;
}

// The allowed users and the webhooks: lists of plain entries with integer ids.
QCoro::Task<QList<Json>> fbListEntries(Connection connection, QString list, const char *key)
{
    const Json answer = co_await fbSendForObject(connection, managed(ApiRequest::get(kManage + list), connection));
    co_return fbEntries(answer, key);
}

QCoro::Task<qint64> fbCreateEntry(Connection connection, QString list, Json body)
{
    // The new entry is known by the integer "id" in the answer. Without one the call fails with
    // FeedbackTypeError although the status was a success, so that error does not prove that
    // nothing was created.
    const Json answer =
        co_await fbSendForObject(connection, managed(ApiRequest::json("POST", kManage + list, body), connection));
    co_return strict::requireInt(answer, "id");
}

QCoro::Task<void> fbDeleteEntry(Connection connection, QString list, qint64 id)
{
    // Uses fbSend, not fbSendForObject, so an empty 204 answer is a success. For "/webhooks" and
    // 12 the path is "/api/manage/webhooks/12".
    co_await fbSend(connection,
                    managed(ApiRequest::bare("DELETE", kManage + list + u'/' + QString::number(id)), connection));
}

// The id is encoded as one segment: "a/b c" becomes "a%2Fb%20c", so a slash in it can't lead to
// another path.
QString reportPath(const QString &id)
{
    return kManage + u"/reports/"_qs + halvo_base::encodePathSegment(id);
}

} // namespace

FeedbackApiClient::FeedbackApiClient(QString baseUrl, QString token)
    : m_connection(std::make_shared<detail::FeedbackConnection>())
{
    // Trimming blanks first exposes slashes that stand before trailing spaces, and paths that
    // start with "/" then join without a double slash. An address of blanks becomes empty and so
    // counts as not configured.
    m_connection->baseUrl = halvo_base::trimTrailingSlashes(baseUrl.trimmed());
    m_connection->token = std::move(token);
}

FeedbackApiClient::~FeedbackApiClient() = default;

QString FeedbackApiClient::baseUrl() const
{
    return m_connection->baseUrl;
}

bool FeedbackApiClient::isConfigured() const
{
    return !m_connection->baseUrl.isEmpty();
}

QCoro::Task<QList<Report>> FeedbackApiClient::listReports(std::optional<QString> appId, std::optional<QString> email,
                                                          std::optional<bool> submitted,
                                                          std::optional<QString> status) const
{
    // Copied before the first suspension; nothing after a co_await reads the client itself.
    const Connection connection = m_connection;
    halvo_base::QueryItems query{{u"limit"_qs, u"50"_qs}};
    // Empty text counts as no filter, but blanks are sent as they are. The order of the appends is
    // the order in the query.
    if (appId && !appId->isEmpty())
        query.append({u"app_id"_qs, *appId});
    if (email && !email->isEmpty())
        query.append({u"email"_qs, *email});
    if (submitted)
        query.append({u"submitted"_qs, *submitted ? u"true"_qs : u"false"_qs});
    if (status && !status->isEmpty())
        query.append({u"status"_qs, *status});
    const Json answer =
        co_await fbSendForObject(connection, managed(ApiRequest::get(kManage + u"/reports"_qs, query), connection));
    // The service gives no order; the newest report comes first.
    QList<Report> reports = readRecordList<Report>(answer, "reports");
    halvo_base::sortNewestFirst(reports, [](const Report &report) { return std::optional(report.createdAt); });
    co_return reports;
}

QCoro::Task<ReportDetailData> FeedbackApiClient::getReport(QString id) const
{
    const Connection connection = m_connection;
    const Json answer = co_await fbSendForObject(connection, managed(ApiRequest::get(reportPath(id)), connection));
    // Both keys are required: an answer without "screenshots" fails even when the report is good.
    ReportDetailData data{Report::fromJson(strict::requireObject(answer, "report")),
                          readRecordList<Screenshot>(answer, "screenshots")};
    co_return data;
}

QCoro::Task<Report> FeedbackApiClient::updateReportStatus(QString id, ReportStatus status,
                                                          std::optional<QString> reviewerNotes) const
{
    const Connection connection = m_connection;
    Json body{{"status", reportStatusWire(status).toStdString()}};
    // Notes that are given but empty are still sent, which differs from leaving the key out.
    if (reviewerNotes)
        body["reviewer_notes"] = reviewerNotes->toStdString();
    const Json answer = co_await fbSendForObject(
        connection, managed(ApiRequest::json("PATCH", reportPath(id) + u"/status"_qs, body), connection));
    co_return Report::fromJson(strict::requireObject(answer, "report"));
}

QCoro::Task<void> FeedbackApiClient::deleteReport(QString id) const
{
    const Connection connection = m_connection;
    co_await fbSend(connection, managed(ApiRequest::bare("DELETE", reportPath(id)), connection));
}

QCoro::Task<QByteArray> FeedbackApiClient::getAsset(QString key) const
{
    const Connection connection = m_connection;
    // The request doesn't go through managed(), which would add the content type, so the token and
    // the address check are repeated here. The key's slashes stay separators, unlike those of an
    // id in reportPath.
    ApiRequest request = ApiRequest::get(kManage + u"/assets/"_qs + halvo_base::encodePathSegments(key));
    request.withBearer(connection->token);
    request.refuseUnless(!connection->baseUrl.isEmpty(), QStringLiteral("the feedback service is not configured"));
    request.kind = platform::CallKind::Download;
    const HttpResponse response = co_await fbSend(connection, std::move(request), true);
    co_return response.body;
}

QCoro::Task<FeedbackStats> FeedbackApiClient::getStats() const
{
    const Connection connection = m_connection;
    const Json answer =
        co_await fbSendForObject(connection, managed(ApiRequest::get(kManage + u"/stats"_qs), connection));
    co_return FeedbackStats::fromJson(answer);
}

QCoro::Task<QList<Json>> FeedbackApiClient::listAllowedUsers() const
{
    // Not a coroutine itself: it hands a copy of the pointer to the helper and returns the
    // helper's task.
    return fbListEntries(m_connection, u"/allowed-users"_qs, "allowed_users");
}

QCoro::Task<qint64> FeedbackApiClient::createAllowedUser(QString appId, QString emailPattern) const
{
    return fbCreateEntry(m_connection, u"/allowed-users"_qs,
                         Json{{"app_id", appId.toStdString()}, {"email_pattern", emailPattern.toStdString()}});
}

QCoro::Task<void> FeedbackApiClient::deleteAllowedUser(qint64 id) const
{
    return fbDeleteEntry(m_connection, u"/allowed-users"_qs, id);
}

QCoro::Task<QList<Json>> FeedbackApiClient::listWebhooks() const
{
    return fbListEntries(m_connection, u"/webhooks"_qs, "webhooks");
}

QCoro::Task<qint64> FeedbackApiClient::createWebhook(QString appId, QString url) const
{
    return fbCreateEntry(
        m_connection, u"/webhooks"_qs,
        Json{{"app_id", appId.toStdString()}, {"url", url.toStdString()}, {"events", "feedback.created"}});
}

QCoro::Task<void> FeedbackApiClient::deleteWebhook(qint64 id) const
{
    return fbDeleteEntry(m_connection, u"/webhooks"_qs, id);
}

} // namespace feedback_admin
