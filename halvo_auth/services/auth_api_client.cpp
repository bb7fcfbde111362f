/*
 * Calls the authentication service over HTTP and turns its answers into typed records or plain
 * JSON objects. Each operation packs verb, path, query, token and body into a Call; exchange sends
 * it, the helpers after it check the form of the answer, and the records' fromJson reads the
 * content. Operations that return nothing stop after exchange. Failures come out as exceptions,
 * with separate types for service errors, transport and format, and std::invalid_argument for a
 * bad path parameter. The state shared by calls is the connection, which is set up once in the
 * constructor.
 */
#include "halvo_auth/services/auth_api_client.h"

#include "halvo_base/net/url_builder.h"
#include "halvo_base/time/timestamps.h"
#include "platform/net/api_call.h"

#include <QNetworkAccessManager>

#include <stdexcept>

namespace halvo_auth {

using halvo_base::Json;
using halvo_base::QueryItems;
using halvo_base::toStdString;
using platform::HttpResponse;

namespace detail {

// Held by shared pointer: exchange keeps its own reference in the coroutine, so the network access
// outlives a client destroyed while a request is under way.
struct AuthApiConnection
{
    QString baseUrl;
    platform::OwnedNetworkAccess nam;
    std::chrono::milliseconds receiveTimeout{0};
};

} // namespace detail

namespace {

using Connection = std::shared_ptr<detail::AuthApiConnection>;

// Owns copies of its parts, because the caller's references may be gone by the time a suspended
// coroutine goes on.
struct Call
{
    QByteArray verb;
    QString path; // already encoded
    QueryItems query;
    QString token; // empty: no Authorization header
    std::optional<Json> body;

    // For error texts; carries neither token nor body.
    QString describe() const { return QString::fromLatin1(verb) + u' ' + path; }
};

// The scheme and authority of the base address: each operation brings its
// own whole path.
QString originOf(const QString &baseUrl)
{
    // StrictMode refuses a malformed address instead of repairing it; the empty result then tells
    // exchange that no usable address is configured.
    const QUrl url(baseUrl.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty())
        return {};
    // A configured path is dropped: a base ending in /api still leads to /auth/login, not to
    // /api/auth/login.
    return url.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::StripTrailingSlash)
        .toString();
}

[[noreturn]] void raiseAuthFailure(const platform::ApiFailure &failure)
{
    // The first two kinds are reported as a wrong argument of the caller. The rest become one of
    // the three service exceptions, with a text chosen by authErrorMessage.
    switch (failure.kind) {
    case platform::ApiFailureKind::Refused:
    case platform::ApiFailureKind::InvalidAddress:
        throw std::invalid_argument((failure.request + u": a path parameter is \".\" or \"..\""_qs).toStdString());
    default:
        platform::raiseServiceFailure<AuthApiException, AuthFormatException, AuthTransportException>(
            failure, authErrorMessage(failure.status(), failure.response.body));
    }
}

QCoro::Task<HttpResponse> exchange(Connection connection, Call call)
{
    const QString origin = originOf(connection->baseUrl);
    // Checked before a request is built, so nothing is sent without a host.
    if (origin.isEmpty()) {
        throw AuthTransportException(call.describe()
                                     + u": the authentication service has no valid address configured"_qs);
    }
    platform::ApiRequest request = platform::ApiRequest::bare(call.verb, call.path, call.query);
    request.contentType = "application/json";
    request.withHeader("Accept", "application/json");
    if (!call.token.isEmpty())
        request.withBearer(call.token);
    if (call.body)
        request.body = halvo_base::dumpJson(*call.body);
    // A server that takes the connection and never answers does not hold
    // the sign-in for good.
    request.receiveTimeout = connection->receiveTimeout;
    platform::ApiPolicy policy;
    // Captures the limit by value, since the function is moved away with the policy. The receive
    // timeout is handled first so that its text can name the limit: 1500 ms reads as "no answer
    // within 1.5 s", and dividing by 1000.0 keeps the fraction.
    policy.raise = [timeout = connection->receiveTimeout](const platform::ApiFailure &failure) {
        if (failure.kind == platform::ApiFailureKind::ReceiveTimeout) {
            throw AuthTransportException(failure.request + u" failed: "_qs
                                             + u"no answer within %1 s"_qs.arg(timeout.count() / 1000.0),
                                         platform::failureWords(failure), platform::outcomeUnknown(failure));
        }
        raiseAuthFailure(failure);
    };
    co_return co_await platform::callApi(*connection->nam, origin, std::move(request), std::move(policy));
}

// The answer as JSON; an empty POST answer reads as an empty object.
Json parseAnswer(const HttpResponse &response, const Call &call)
{
    // An empty login answer thus fails later in AuthSession for its missing token, not here as bad
    // JSON.
    if (response.body.isEmpty() && call.verb == "POST")
        return Json::object();
    auto json = halvo_base::parseJson(response.body);
    if (!json)
        throw AuthFormatException(call.describe() + u" answered with a body that is not JSON"_qs);
    return std::move(*json);
}

Json requireObject(Json json, const Call &call)
{
    if (!json.is_object())
        throw AuthFormatException(call.describe() + u" answered with JSON that is not an object"_qs);
    return json;
}

QCoro::Task<Json> fetchObject(Connection connection, Call call)
{
    // The call is copied, not moved, because the error texts below still need its verb and path.
    const HttpResponse response = co_await exchange(std::move(connection), call);
    co_return requireObject(parseAnswer(response, call), call);
}

// Leaves the outer form to the caller, since getConnections accepts a list as well as an object.
QCoro::Task<Json> fetchJson(Connection connection, Call call)
{
    const HttpResponse response = co_await exchange(std::move(connection), call);
    co_return parseAnswer(response, call);
}

// The object under `key` when there is one, else the whole answer.
Json objectUnderOrWhole(const Json &answer, std::string_view key)
{
    // For the key "user", both {"user":{"id":"u"}} and {"id":"u"} lead to the object that holds
    // the id.
    const Json *inner = halvo_base::readField(answer, key);
    return inner && inner->is_object() ? *inner : answer;
}

// The records of the list under `key`; a missing list is empty, a record
// that cannot be read fails the whole answer.
template <typename T>
QList<T> recordsUnder(const Json &answer, std::string_view key, const Call &call)
{
    QList<T> out;
    const Json *list = halvo_base::readField(answer, key);
    if (!list)
        return out;
    if (!list->is_array())
        throw AuthFormatException(call.describe() + u" answered with a list that is not a list"_qs);
    // A bad entry throws and drops the records already collected, so the caller gets the full list
    // or none of it.
    for (const Json &entry : *list) {
        if (!entry.is_object())
            throw AuthFormatException(call.describe() + u" answered with a list entry that is not an object"_qs);
        out.append(T::fromJson(entry));
    }
    return out;
}

// Skips entries that are not objects, where recordsUnder would fail: [{"id":"a"}, 3] gives one
// object.
QList<Json> objectsOf(const Json &list)
{
    QList<Json> out;
    for (const Json &entry : list) {
        if (entry.is_object())
            out.append(entry);
    }
    return out;
}

void addWhenNotEmpty(QueryItems &query, const QString &key, const QString &value)
{
    // An empty filter is left out, so the service is not asked to match an empty value.
    if (!value.isEmpty())
        query.append({key, value});
}

// Ids enter a path through this function, because Call::path is sent as already encoded; a raw "/"
// in an id would otherwise start another segment.
QString seg(const QString &value)
{
    return halvo_base::encodePathSegment(value);
}

} // namespace

// Picks the text for an error answer: "error" first, then "message", then the whole body, and the
// status when the body is empty. {"error":"denied"} gives "denied"; an empty body with status 503
// gives "HTTP 503".
QString authErrorMessage(int status, const QByteArray &body)
{
    const QString text = QString::fromUtf8(body);
    const QString fallback = text.isEmpty() ? u"HTTP %1"_qs.arg(status) : text;
    const auto json = halvo_base::parseJson(body);
    if (!json || !json->is_object())
        return fallback;
    const Json *chosen = halvo_base::readField(*json, "error");
    // "message" is looked at when "error" is absent. An "error" that is present but no text leads
    // to the whole body instead.
    if (!chosen)
        chosen = halvo_base::readField(*json, "message");
    if (!chosen)
        return fallback;
    if (!chosen->is_string())
        return fallback;
    return halvo_base::toQString(chosen->get_ref<const std::string &>());
}

AuthApiClient::AuthApiClient(const QString &baseUrl, std::chrono::milliseconds receiveTimeout)
    : m_connection(std::make_shared<detail::AuthApiConnection>())
{
    // Keeps the trimmed address with its path, which baseUrl() gives back; originOf cuts the path
    // for each request.
    m_connection->baseUrl = baseUrl.trimmed();
    m_connection->receiveTimeout = receiveTimeout;
    m_connection->nam = platform::newOwnedNetworkAccess();
}

AuthApiClient::~AuthApiClient() = default;

QString AuthApiClient::baseUrl() const
{
    return m_connection->baseUrl;
}

QCoro::Task<AuthSession> AuthApiClient::login(const QString &email, const QString &password) const
{
    Json body = Json::object();
    body["email"] = toStdString(email);
    body["password"] = toStdString(password);
    body["device_name"] = "Halvo AI Kavra App";
    body["device_type"] = "mobile";
    // The empty token leaves out the Authorization header, as there is no session yet.
    const Call call{"POST", u"/auth/login"_qs, {}, {}, body};
    const Json answer = co_await fetchObject(m_connection, call);
    co_return AuthSession::fromJson(answer);
}

QCoro::Task<AuthUser> AuthApiClient::getMe(const QString &token) const
{
    const Call call{"GET", u"/auth/me"_qs, {}, token, {}};
    const Json answer = co_await fetchObject(m_connection, call);
    // The user may come wrapped under "user" or as the answer itself.
    co_return AuthUser::fromJson(objectUnderOrWhole(answer, "user"));
}

QCoro::Task<QList<PermissionInfo>> AuthApiClient::listPermissions(const QString &token) const
{
    const Call call{"GET", u"/permissions"_qs, {}, token, {}};
    const Json answer = co_await fetchObject(m_connection, call);
    co_return recordsUnder<PermissionInfo>(answer, "permissions", call);
}

QCoro::Task<QList<GrantInfo>> AuthApiClient::listGrants(const QString &token, const QString &permissionKey,
                                                        const QString &userId) const
{
    QueryItems query;
    addWhenNotEmpty(query, u"permission"_qs, permissionKey);
    addWhenNotEmpty(query, u"user"_qs, userId);
    const Call call{"GET", u"/grants"_qs, query, token, {}};
    // Nothing after this point reads the reference parameters; the query and the token were copied
    // into the call.
    const Json answer = co_await fetchObject(m_connection, call);
    co_return recordsUnder<GrantInfo>(answer, "grants", call);
}

QCoro::Task<GrantInfo> AuthApiClient::createGrant(const QString &token, const QString &permissionKey,
                                                  const QString &grantType, const QString &grantValue,
                                                  const QString &reason,
                                                  const std::optional<QDateTime> &expiresAt) const
{
    Json body = Json::object();
    body["permission_key"] = toStdString(permissionKey);
    body["grant_type"] = toStdString(grantType);
    body["grant_value"] = toStdString(grantValue);
    // An empty reason and an absent expiry are left out of the body, not sent as an empty text or
    // null.
    if (!reason.isEmpty())
        body["reason"] = toStdString(reason);
    if (expiresAt)
        body["expires_at"] = toStdString(halvo_base::formatUtcIso(*expiresAt));
    const Call call{"POST", u"/grants"_qs, {}, token, body};
    const Json answer = co_await fetchObject(m_connection, call);
    // Throws if the service accepted the grant but answered without its required fields, so a
    // failure here does not prove that nothing was created.
    co_return GrantInfo::fromJson(objectUnderOrWhole(answer, "grant"));
}

QCoro::Task<void> AuthApiClient::revokeGrant(const QString &token, const QString &id) const
{
    const Call call{"DELETE", u"/grants/"_qs + seg(id), {}, token, {}};
    // The answer's body is not looked at; a failed request shows itself as an exception from
    // exchange.
    co_await exchange(m_connection, call);
}

QCoro::Task<QList<AuditEntry>> AuthApiClient::listAudit(const QString &token, const QString &action,
                                                        const QString &actor) const
{
    // The limit goes with each request, with or without filters, and no further page is asked for.
    QueryItems query{{u"limit"_qs, u"100"_qs}};
    addWhenNotEmpty(query, u"action"_qs, action);
    addWhenNotEmpty(query, u"actor"_qs, actor);
    const Call call{"GET", u"/audit"_qs, query, token, {}};
    const Json answer = co_await fetchObject(m_connection, call);
    co_return recordsUnder<AuditEntry>(answer, "entries", call);
}

QCoro::Task<QList<Json>> AuthApiClient::getConnections(const QString &token, const QString &type) const
{
    // Unlike the filters of listGrants, the type is sent even when it is empty.
    const Call call{"GET", u"/me/connections"_qs, {{u"type"_qs, type}}, token, {}};
    const Json answer = co_await fetchJson(m_connection, call);
    // The list may be the answer itself or stand under "connections"; a bare list has to be
    // handled before requireObject, which would reject it.
    if (answer.is_array())
        co_return objectsOf(answer);
    const Json object = requireObject(answer, call);
    const Json *list = halvo_base::readField(object, "connections");
    // An object without the key counts as no connections, while a key holding something other than
    // a list is a format error.
    if (!list)
        co_return QList<Json>();
    if (!list->is_array())
        throw AuthFormatException(call.describe() + u" answered with connections that are not a list"_qs);
    co_return objectsOf(*list);
}

QCoro::Task<Json> AuthApiClient::createConnection(const QString &token, const QString &name,
                                                  const QString &serviceType, const QString &url,
                                                  const std::optional<Json> &config) const
{
    Json body = Json::object();
    body["service_type"] = toStdString(serviceType);
    body["name"] = toStdString(name);
    body["url"] = toStdString(url);
    // A config that is given but empty is still sent; one that is not given adds no key.
    if (config)
        body["config"] = *config;
    const Call call{"POST", u"/me/connections"_qs, {}, token, body};
    const Json answer = co_await fetchObject(m_connection, call);
    co_return objectUnderOrWhole(answer, "connection");
}

QCoro::Task<Json> AuthApiClient::updateConnection(const QString &token, const QString &id,
                                                  const Json &changes) const
{
    // The changes are sent as they were given, without a check here, so keys left out of them do
    // not appear in the request.
    const Call call{"PATCH", u"/me/connections/"_qs + seg(id), {}, token, changes};
    const Json answer = co_await fetchObject(m_connection, call);
    co_return objectUnderOrWhole(answer, "connection");
}

QCoro::Task<void> AuthApiClient::deleteConnection(const QString &token, const QString &id) const
{
    const Call call{"DELETE", u"/me/connections/"_qs + seg(id), {}, token, {}};
    // As with revokeGrant, returning without an exception is the sign of success.
    co_await exchange(m_connection, call);
}

} // namespace halvo_auth
