/*
 * Turns each sign-in or report operation into one HTTP request and reduces the answer to a bool, a
 * text or a FeedbackCreate. Each method builds its request from its arguments and the current
 * token, then passes it with the shared connection to send(), which turns refused statuses and
 * exceptions into an empty result. sendForText() and sendCreate() sit on top of send() and read
 * one text field from the JSON answer. Tokens obtained by signing in are only returned: the caller
 * has to pass the feedback token to setToken() before the report requests carry it.
 */
#include "halvo_feedback/services/feedback_uploader.h"

#include "halvo_base/json/json_reader.h"
#include "halvo_base/net/url_builder.h"
#include "platform/net/api_call.h"
#include "platform/net/failure_words.h"
#include "platform/net/http.h"

#include <QLoggingCategory>
#include <QNetworkAccessManager>

namespace halvo_feedback {

Q_LOGGING_CATEGORY(lcFeedbackUploader, "halvo_feedback.uploader")

using halvo_base::Json;
using platform::ApiFailure;
using platform::ApiPolicy;
using platform::ApiRequest;

namespace detail {

// Held by shared_ptr and copied into each send() frame, so the base address and network access
// outlive the client for as long as a request is underway.
struct FeedbackConnection
{
    QString serviceUrl;
    QString appId;
    platform::OwnedNetworkAccess nam = platform::newOwnedNetworkAccess();
};

} // namespace detail

namespace {

using Connection = std::shared_ptr<detail::FeedbackConnection>;

// Failures never leave the client: they end here as "no answer".
struct FeedbackCallFailed
{
    ApiFailure failure;
};

ApiPolicy feedbackPolicy(int successStatus)
{
    ApiPolicy policy;
    // Only the exact status counts as success: a create answered with 200 instead of 201 takes the
    // failure path, although both are 2xx codes.
    policy.accepts = [successStatus](const platform::HttpResponse &response) {
        return response.status == successStatus;
    };
    // Throwing a type of its own lets send() tell a failed call, which carries its ApiFailure,
    // from other exceptions.
    policy.raise = [](const ApiFailure &failure) { throw FeedbackCallFailed{failure}; };
    return policy;
}

ApiRequest feedbackJson(QByteArray verb, QString path, const Json &body)
{
    return ApiRequest::json(std::move(verb), std::move(path), body);
}

// The answer of an accepted call, or nothing after any failure (logged
// without body or credentials); `mayHaveArrived`, where given, tells a
// failure after which the request may have been taken all the same.
QCoro::Task<std::optional<platform::HttpResponse>> send(Connection connection, ApiRequest request, int successStatus,
                                                        std::shared_ptr<bool> mayHaveArrived = {})
{
    try {
        // The connection and request are by-value parameters and so live in this coroutine's
        // frame, which keeps the references passed here valid across the suspension.
        co_return co_await platform::callApi(*connection->nam, connection->serviceUrl, request,
                                             feedbackPolicy(successStatus));
    } catch (const FeedbackCallFailed &failed) {
        qCDebug(lcFeedbackUploader).noquote() << failed.failure.request << "failed:" << failed.failure.message;
        // Written on failure only; after an accepted call the flag keeps the value the caller gave
        // it.
        if (mayHaveArrived)
            *mayHaveArrived = platform::outcomeUnknown(failed.failure);
    } catch (const std::exception &error) {
        qCDebug(lcFeedbackUploader).noquote() << request.describe() << "failed:" << error.what();
        // The current exception exists only inside the handler, so it has to be classified here.
        if (mayHaveArrived)
            *mayHaveArrived = platform::outcomeUnknown(std::current_exception());
    }
    co_return std::nullopt;
}

// The text under "id" or "token" of an answer object; nothing for any other shape.
std::optional<QString> textField(const platform::HttpResponse &response, std::string_view key)
{
    const auto json = halvo_base::parseJson(response.body);
    if (!json || !json->is_object())
        return std::nullopt;
    const auto it = json->find(key);
    // A value of another type is not converted: an answer of {"id": 7} gives nothing, while {"id":
    // "7"} gives the text 7.
    if (it == json->end() || !it->is_string())
        return std::nullopt;
    return halvo_base::toQString(it->get<std::string>());
}

QCoro::Task<std::optional<QString>> sendForText(Connection connection, ApiRequest request, int successStatus,
                                                std::string_view key)
{
    const auto response = co_await send(std::move(connection), std::move(request), successStatus);
    if (!response)
        co_return std::nullopt;
    co_return textField(*response, key);
}

// A create's id, or why there is none. Taken without a readable id, the
// record exists all the same.
QCoro::Task<FeedbackCreate> sendCreate(Connection connection, ApiRequest request)
{
    // Shared with the send() frame, which fills it in before it ends; it is read below only when
    // no response came back.
    auto mayHaveArrived = std::make_shared<bool>(false);
    const auto response = co_await send(std::move(connection), std::move(request), 201, mayHaveArrived);
    FeedbackCreate created;
    if (response) {
        created.id = textField(*response, "id");
        // An accepted create whose id cannot be read counts as possibly arrived: a 201 with {"id":
        // 7} gives no id and true here, which FeedbackSession records as unknown rather than
        // failed.
        created.mayHaveArrived = !created.id;
    } else {
        created.mayHaveArrived = *mayHaveArrived;
    }
    co_return created;
}

} // namespace

FeedbackUploader::FeedbackUploader(QString serviceUrl, QString appId)
    : m_connection(std::make_shared<detail::FeedbackConnection>())
{
    // The request paths begin with a slash, so the base must not end with one or the joined
    // address would have two.
    m_connection->serviceUrl = halvo_base::trimTrailingSlashes(serviceUrl.trimmed());
    m_connection->appId = std::move(appId);
}

FeedbackUploader::~FeedbackUploader() = default;

QString FeedbackUploader::serviceUrl() const
{
    return m_connection->serviceUrl;
}

QString FeedbackUploader::appId() const
{
    return m_connection->appId;
}

QCoro::Task<bool> FeedbackUploader::requestOtpCode(QString email) const
{
    Json body = Json::object();
    body["email"] = halvo_base::toStdString(email);
    body["app_id"] = halvo_base::toStdString(m_connection->appId);
    // The connection is the last member used before the wait; nothing after it touches the client,
    // which may be gone by then. The other requests keep to the same order.
    const auto response = co_await send(m_connection, feedbackJson("POST", u"/api/auth/request-code"_qs, body), 200);
    co_return response.has_value();
}

QCoro::Task<std::optional<QString>> FeedbackUploader::verifyOtpCode(QString code, QString email) const
{
    Json body = Json::object();
    body["email"] = halvo_base::toStdString(email);
    body["code"] = halvo_base::toStdString(code);
    body["app_id"] = halvo_base::toStdString(m_connection->appId);
    co_return co_await sendForText(m_connection, feedbackJson("POST", u"/api/auth/verify-code"_qs, body), 200,
                                   "token");
}

QCoro::Task<std::optional<QString>> FeedbackUploader::exchangeHalvoAuthToken(QString applicationToken) const
{
    Json body = Json::object();
    body["app_id"] = halvo_base::toStdString(m_connection->appId);
    ApiRequest request = feedbackJson("POST", u"/api/auth/from-halvo-auth"_qs, body);
    // The bearer here is the application's own token, not m_token; the feedback token is what the
    // answer brings.
    request.withBearer(applicationToken);
    co_return co_await sendForText(m_connection, std::move(request), 200, "token");
}

QCoro::Task<FeedbackCreate> FeedbackUploader::createDraftReport() const
{
    ApiRequest request = ApiRequest::bare("POST", u"/api/reports"_qs);
    request.contentType = "application/json";
    // The token is copied into the request before sending, so a later setToken() does not affect a
    // request underway. With no token the request still goes out, without a bearer.
    if (m_token)
        request.withBearer(*m_token);
    co_return co_await sendCreate(m_connection, std::move(request));
}

QByteArray FeedbackUploader::screenshotBody(const QString &comment, const QByteArray &png, const QString &reportId,
                                            int sequenceIndex)
{
    Json body = Json::object();
    body["report_id"] = halvo_base::toStdString(reportId);
    // Base64 turns every 3 bytes into 4 characters, so a PNG of 3,000,000 bytes becomes 4,000,000
    // characters of text; 4 bytes become 8 characters, the last two being padding.
    const QByteArray encoded = png.toBase64();
    body["image_base64"] = std::string(encoded.constData(), size_t(encoded.size()));
    body["comment"] = halvo_base::toStdString(comment);
    body["sequence_index"] = sequenceIndex;
    return halvo_base::dumpJson(body);
}

QCoro::Task<FeedbackCreate> FeedbackUploader::uploadScreenshot(QString comment, QByteArray png, QString reportId,
                                                               int sequenceIndex) const
{
    ApiRequest request = ApiRequest::bare("POST", u"/api/screenshots"_qs);
    request.contentType = "application/json";
    // The whole body is built in memory before the request starts, with the image present both as
    // PNG and as text.
    request.body = screenshotBody(comment, png, reportId, sequenceIndex);
    request.kind = platform::CallKind::Upload;
    if (m_token)
        request.withBearer(*m_token);
    co_return co_await sendCreate(m_connection, std::move(request));
}

QCoro::Task<bool> FeedbackUploader::submitReport(std::optional<QString> globalComment, QString reportId,
                                                 int viewportWidth, int viewportHeight) const
{
    Json body = Json::object();
    // An absent comment leaves the key out, while a present but empty one is sent as an empty
    // text; FeedbackSession::submit() passes none when its comment is empty.
    if (globalComment)
        body["global_comment"] = halvo_base::toStdString(*globalComment);
    body["viewport_width"] = viewportWidth;
    body["viewport_height"] = viewportHeight;
    // The id is encoded as a single path segment, so a slash or question mark inside it cannot
    // change which address is called.
    ApiRequest request =
        feedbackJson("PATCH", u"/api/reports/"_qs + halvo_base::encodePathSegment(reportId), body);
    if (m_token)
        request.withBearer(*m_token);
    // No arrival flag is passed, so false covers both a refused submission and one whose answer
    // was lost.
    const auto response = co_await send(m_connection, std::move(request), 200);
    co_return response.has_value();
}

} // namespace halvo_feedback
