/*
 * Carries the gateway's HTTP traffic as JSON. The verb methods all end in send(), which refuses to
 * work without a base address, joins address and path, adds the bearer key and awaits the
 * platform's call. A failure by status becomes a GatewayApiException worded by
 * gatewayErrorMessage; other failures keep the platform's own type. The address, key and network
 * access sit in one shared Connection, so a running request does not depend on the client object.
 */
#include "gateway_admin/services/gateway_http_client.h"

#include "platform/net/api_call.h"

#include <QNetworkAccessManager>

namespace gateway_admin {

struct GatewayHttpClient::Connection
{
    QString baseUrl;
    QString apiKey;
    platform::OwnedNetworkAccess nam;
};

namespace {

platform::ApiPolicy gatewayPolicy()
{
    platform::ApiPolicy policy;
    // The gateway's own message and the platform's reason travel separately: the first becomes the
    // exception's text, the second helps choose the words of WordedFailure.
    policy.raise = [](const platform::ApiFailure &failure) {
        if (failure.kind == platform::ApiFailureKind::Status) {
            const platform::HttpResponse &response = failure.response;
            throw GatewayApiException(response.status,
                                      gatewayErrorMessage(response.status, response.reasonPhrase, response.body),
                                      failure.reason);
        }
        // Everything else passes as the platform's own error.
    };
    return policy;
}

} // namespace

// The status is filled in before the message, so a "%1" inside the gateway's text is not taken for
// a placeholder. Status 403 with "Denied" reads "GatewayApiException(403): Denied".
GatewayApiException::GatewayApiException(int statusCode, const QString &message, const QString &reason)
    : std::runtime_error(u"GatewayApiException(%1): %2"_qs.arg(statusCode).arg(message).toStdString())
    , platform::WordedFailure(platform::statusWords(statusCode, reason), platform::statusOutcomeUnknown(statusCode))
    , m_statusCode(statusCode)
    , m_message(message)
{
}

QString GatewayApiException::toString() const
{
    return u"GatewayApiException(%1): %2"_qs.arg(m_statusCode).arg(m_message);
}

GatewayNotConfiguredError::GatewayNotConfiguredError()
    : std::runtime_error("The gateway is not configured: the installation settings name no gateway address.")
{
}

// Takes the text from "error", or from "message" if "error" is not found. For a body that is no
// JSON object it returns the reason phrase, or "HTTP 502" for a 502 without one.
QString gatewayErrorMessage(int status, const QString &reasonPhrase, const QByteArray &body)
{
    const QString fallback = reasonPhrase.isEmpty() ? u"HTTP %1"_qs.arg(status) : reasonPhrase;
    const std::optional<Json> json = halvo_base::parseJson(body);
    if (!json || !json->is_object())
        return fallback;
    for (const char *key : {"error", "message"}) {
        const Json *value = halvo_base::readField(*json, key);
        if (!value)
            continue;
        // A field that is found but holds no string ends the search: with an object under "error",
        // a readable "message" is not looked at.
        if (!value->is_string())
            return fallback;
        return halvo_base::toQString(value->get_ref<const std::string &>());
    }
    return reasonPhrase.isEmpty() ? u"Unknown error"_qs : reasonPhrase;
}

GatewayHttpClient::GatewayHttpClient(QString baseUrl, QString apiKey)
    : m_connection(std::make_shared<Connection>())
{
    // Trimming makes an address of blanks count as not configured.
    m_connection->baseUrl = baseUrl.trimmed();
    m_connection->apiKey = std::move(apiKey);
    m_connection->nam = platform::newOwnedNetworkAccess();
}

GatewayHttpClient::~GatewayHttpClient() = default;

const QString &GatewayHttpClient::baseUrl() const
{
    return m_connection->baseUrl;
}

bool GatewayHttpClient::isConfigured() const
{
    return !m_connection->baseUrl.isEmpty();
}

QCoro::Task<std::optional<Json>> GatewayHttpClient::get(QString path, halvo_base::QueryItems queryParams) const
{
    return send("GET", std::move(path), std::move(queryParams), std::nullopt);
}

// Without a value the request has no body at all, which differs from sending a JSON null.
QCoro::Task<std::optional<Json>> GatewayHttpClient::post(QString path, std::optional<Json> body) const
{
    return send("POST", std::move(path), {}, std::move(body));
}

QCoro::Task<std::optional<Json>> GatewayHttpClient::put(QString path, Json body) const
{
    return send("PUT", std::move(path), {}, std::move(body));
}

QCoro::Task<std::optional<Json>> GatewayHttpClient::patch(QString path, Json body) const
{
    return send("PATCH", std::move(path), {}, std::move(body));
}

QCoro::Task<std::optional<Json>> GatewayHttpClient::deletePath(QString path) const
{
    return send("DELETE", std::move(path), {}, std::nullopt);
}

QCoro::Task<std::optional<Json>> GatewayHttpClient::send(QByteArray verb, QString path, halvo_base::QueryItems query,
                                                         std::optional<Json> body) const
{
    // The coroutine may resume after the client is gone, so it holds the connection itself and
    // does not touch a member after the wait.
    std::shared_ptr<Connection> connection = m_connection;
    if (connection->baseUrl.isEmpty())
        throw GatewayNotConfiguredError();
    // One trailing "/" of the base goes; further ones stay, in front of the
    // path, since the request helper would drop them all.
    QString base = connection->baseUrl;
    // With the base "host/api//" and the path "/agents", one slash is dropped here and the loop
    // moves the other, leaving "host/api" and "//agents".
    if (base.endsWith(u'/'))
        base.chop(1);
    QString kept;
    while (base.endsWith(u'/')) {
        base.chop(1);
        kept.append(u'/');
    }
    platform::ApiRequest request = platform::ApiRequest::bare(verb, kept + path, std::move(query));
    request.withBearer(connection->apiKey);
    request.withHeader("Accept", "application/json");
    request.contentType = "application/json";
    if (body)
        request.body = halvo_base::dumpJson(*body);
    const platform::ApiPolicy policy = gatewayPolicy();
    const platform::HttpResponse response = co_await platform::callApi(*connection->nam, base, request, policy);
    // An empty body, as in a 204 reply, is a success without a value; parsing it as JSON would
    // fail.
    if (response.body.isEmpty())
        co_return std::nullopt;
    co_return platform::responseJson(response, request, policy);
}

} // namespace gateway_admin
