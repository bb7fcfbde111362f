#include "log_admin/services/log_api_client.h"

#include "halvo_base/net/url_builder.h"
#include "platform/net/api_call.h"
#include "platform/net/http.h"

#include <QNetworkAccessManager>

namespace log_admin {

using halvo_base::Json;
using platform::ApiFailure;
using platform::ApiFailureKind;
using platform::ApiPolicy;
using platform::ApiRequest;

namespace detail {

struct LogApiConnection
{
    platform::OwnedNetworkAccess nam;
    // Why nothing may be sent to this address; none when it may.
    std::optional<QString> refusal;
};

} // namespace detail

namespace {

ApiPolicy logQueryPolicy()
{
    ApiPolicy policy;
    policy.accepts = [](const platform::HttpResponse &response) { return response.answered() && response.status < 400; };
    policy.raise = [](const ApiFailure &failure) {
        platform::raiseServiceFailure<LogApiException, LogFormatException, LogTransportException>(
            failure, QString::fromUtf8(failure.response.body));
    };
    return policy;
}

ApiRequest logQuery(QString path, halvo_base::QueryItems query = {})
{
    ApiRequest request = ApiRequest::get(std::move(path), std::move(query));
    request.queryEncoding = halvo_base::QueryEncoding::Form;
    request.contentType = "application/json";
    return request;
}

// The caller keeps the connection until the task ends.
QCoro::Task<platform::HttpResponse> sendLogQuery(detail::LogApiConnection &connection, QString baseUrl,
                                                ApiRequest request, ApiPolicy policy)
{
    if (connection.refusal)
        throw LogApiException(0, *connection.refusal);
    co_return co_await platform::callApi(*connection.nam, std::move(baseUrl), std::move(request), std::move(policy));
}

void addLogFilter(halvo_base::QueryItems &query, const QString &key, const QString &value)
{
    if (!value.isEmpty())
        query.append({key, value});
}

} // namespace

LogApiClient::LogApiClient(QString baseUrl, QString apiKey)
    : m_baseUrl(std::move(baseUrl))
    , m_apiKey(std::move(apiKey))
    , m_connection(std::make_shared<detail::LogApiConnection>())
{
    m_connection->nam = platform::newOwnedNetworkAccess();
}

LogApiClient::~LogApiClient() = default;

void LogApiClient::refuseRequests(QString reason)
{
    m_connection->refusal = std::move(reason);
}

QCoro::Task<bool> LogApiClient::validateConnection() const
{
    const std::shared_ptr<detail::LogApiConnection> connection = m_connection;
    ApiPolicy anyAnswer;
    anyAnswer.accepts = [](const platform::HttpResponse &) { return true; };
    try {
        const platform::HttpResponse response =
            co_await sendLogQuery(*connection, m_baseUrl, logQuery(u"/health"_qs), anyAnswer);
        co_return response.status == 200;
    } catch (...) {
        co_return false;
    }
}

QCoro::Task<LogQueryResult> LogApiClient::queryLogs(QString app, QString level, int offset, QString search) const
{
    const std::shared_ptr<detail::LogApiConnection> connection = m_connection;
    halvo_base::QueryItems query{{u"limit"_qs, QString::number(kPageSize)}, {u"offset"_qs, QString::number(offset)}};
    addLogFilter(query, u"app"_qs, app);
    addLogFilter(query, u"level"_qs, level);
    addLogFilter(query, u"search"_qs, search);
    ApiRequest request = logQuery(u"/api/query/logs"_qs, std::move(query));
    request.withBearer(m_apiKey);
    const ApiPolicy policy = logQueryPolicy();
    const platform::HttpResponse response = co_await sendLogQuery(*connection, m_baseUrl, request, policy);
    co_return LogQueryResult::fromJson(platform::responseObject(response, request, policy));
}

QCoro::Task<QList<LogSession>> LogApiClient::listSessions(QString app) const
{
    const std::shared_ptr<detail::LogApiConnection> connection = m_connection;
    halvo_base::QueryItems query{{u"limit"_qs, QString::number(kPageSize)}};
    addLogFilter(query, u"app"_qs, app);
    ApiRequest request = logQuery(u"/api/query/sessions"_qs, std::move(query));
    request.withBearer(m_apiKey);
    const ApiPolicy policy = logQueryPolicy();
    const platform::HttpResponse response = co_await sendLogQuery(*connection, m_baseUrl, request, policy);
    co_return logSessionsFromJson(platform::responseObject(response, request, policy));
}

QCoro::Task<Json> LogApiClient::getSession(QString sessionId) const
{
    const std::shared_ptr<detail::LogApiConnection> connection = m_connection;
    ApiRequest request = logQuery(u"/api/query/sessions/"_qs + halvo_base::encodePathSegment(sessionId));
    request.withBearer(m_apiKey);
    const ApiPolicy policy = logQueryPolicy();
    const platform::HttpResponse response = co_await sendLogQuery(*connection, m_baseUrl, request, policy);
    co_return platform::responseObject(response, request, policy);
}

QCoro::Task<Json> LogApiClient::getStats() const
{
    const std::shared_ptr<detail::LogApiConnection> connection = m_connection;
    ApiRequest request = logQuery(u"/api/query/stats"_qs);
    request.withBearer(m_apiKey);
    const ApiPolicy policy = logQueryPolicy();
    const platform::HttpResponse response = co_await sendLogQuery(*connection, m_baseUrl, request, policy);
    co_return platform::responseObject(response, request, policy);
}

} // namespace log_admin
