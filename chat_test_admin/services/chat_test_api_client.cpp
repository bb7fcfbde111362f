/*
 * Sends the requests of the chat-test service and turns its JSON answers into records. An
 * operation builds a request, fetchChatTestObject completes and sends it and insists on a JSON
 * object, and the record types read that object; deletion sends its request directly, as it needs
 * no answer body. Address and network access live in one shared connection that a running call
 * holds for itself, so the call does not depend on the client object.
 */
#include "chat_test_admin/services/chat_test_api_client.h"

#include "chat_test_admin/models/record_fields.h"
#include "halvo_base/net/url_builder.h"
#include "platform/net/api_call.h"
#include "platform/net/http.h"

#include <QNetworkAccessManager>

namespace chat_test_admin {

using halvo_base::Json;
using halvo_base::QueryItems;
using platform::ApiFailure;
using platform::ApiPolicy;
using platform::ApiRequest;

namespace detail {

// Shared between the client and its running calls; the last holder releases the network access.
// Both members are set in the client's constructor and only read afterwards.
struct ChatTestConnection
{
    QString baseUrl;
    platform::OwnedNetworkAccess nam;
};

} // namespace detail

namespace {

using ChatTestConnectionPtr = std::shared_ptr<detail::ChatTestConnection>;

ApiPolicy chatTestPolicy()
{
    ApiPolicy policy;
    // Redirect statuses pass as well: 399 is accepted, 400 is not.
    policy.accepts = [](const platform::HttpResponse &response) { return response.status < 400; };
    // Only a refusal by status is turned into this client's own exception; for other kinds of
    // failure the function returns without throwing and leaves them to the request layer.
    policy.raise = [](const ApiFailure &failure) {
        if (failure.kind == platform::ApiFailureKind::Status)
            throw ChatTestApiException(failure.status(), platform::responseText(failure.response), failure.reason);
    };
    return policy;
}

ApiRequest chatTestRequest(ApiRequest request, const QString &baseUrl)
{
    request.contentType = "application/json";
    // Without this condition an empty address would leave the request with a bare path and no host
    // to send it to.
    request.refuseUnless(!baseUrl.isEmpty(), u"the chat-test service has no address configured"_qs);
    return request;
}

// Both parameters are taken by value, so they live in the coroutine for as long as it waits. A
// reference to the client's member could dangle once the client is destroyed.
QCoro::Task<Json> fetchChatTestObject(ChatTestConnectionPtr connection, ApiRequest request)
{
    request = chatTestRequest(std::move(request), connection->baseUrl);
    const ApiPolicy policy = chatTestPolicy();
    const platform::HttpResponse response = co_await platform::callApi(*connection->nam, connection->baseUrl,
                                                                       request, policy);
    co_return platform::responseObject(response, request, policy);
}

// The records of the list under `key`: missing or null is empty; anything
// but an array of readable objects fails the whole answer.
template <typename T>
QList<T> chatTestRecordsUnder(const Json &answer, const char *key)
{
    QList<T> out;
    const auto it = answer.find(key);
    // This test must come before the one for an array, or a null list would be reported as an
    // error.
    if (it == answer.end() || it->is_null())
        return out;
    if (!it->is_array())
        throw ChatTestFormatException(u"\"%1\" is not a list"_qs.arg(QLatin1String(key)));
    // Records keep the service's order. An exception from one entry drops the records already
    // read, so a caller gets the full list or none.
    for (const Json &entry : *it) {
        if (!entry.is_object())
            throw ChatTestFormatException(u"an entry of \"%1\" is not an object"_qs.arg(QLatin1String(key)));
        out.append(T::fromJson(entry));
    }
    return out;
}

// The values are fixed, so a list call asks for the first page and does not go on to a second.
QueryItems pageQuery()
{
    return {{u"limit"_qs, u"50"_qs}, {u"offset"_qs, u"0"_qs}};
}

// Only the id is encoded: "a/b" with the tail "/events" gives "/api/runs/a%2Fb/events". The tail
// must therefore be a literal that is already fit for a path.
QString runPath(const QString &runId, const char *tail)
{
    return u"/api/runs/"_qs + halvo_base::encodePathSegment(runId) + QLatin1String(tail);
}

} // namespace

ChatTestApiClient::ChatTestApiClient(const QString &baseUrl)
    : m_connection(std::make_shared<detail::ChatTestConnection>())
{
    // The request paths begin with a slash, so slashes at the end of the address are removed to
    // avoid doubling them.
    m_connection->baseUrl = halvo_base::trimTrailingSlashes(baseUrl.trimmed());
    m_connection->nam = platform::newOwnedNetworkAccess();
}

ChatTestApiClient::~ChatTestApiClient() = default;

QString ChatTestApiClient::baseUrl() const
{
    return m_connection->baseUrl;
}

QCoro::Task<QList<TestDefinition>> ChatTestApiClient::listDefinitions(std::optional<QString> language) const
{
    QueryItems query = pageQuery();
    // A filter that is present but empty is still sent; only an absent one is left out.
    if (language)
        query.append({u"language"_qs, *language});
    // The member is read before the first wait. After it the coroutine uses only its own locals,
    // which keeps it independent of the client; later changes must not touch members below this
    // line.
    const Json answer = co_await fetchChatTestObject(m_connection, ApiRequest::get(u"/api/definitions"_qs, query));
    co_return chatTestRecordsUnder<TestDefinition>(answer, "definitions");
}

QCoro::Task<TestDefinition> ChatTestApiClient::createDefinition(Json body) const
{
    const Json answer = co_await fetchChatTestObject(m_connection, ApiRequest::json("POST", u"/api/definitions"_qs, body));
    co_return TestDefinition::fromJson(answer);
}

QCoro::Task<void> ChatTestApiClient::deleteDefinition(QString id) const
{
    // This coroutine uses the connection while callApi waits, so it needs its own share of it and
    // not just the member.
    const ChatTestConnectionPtr connection = m_connection;
    const ApiRequest request = chatTestRequest(
        ApiRequest::bare("DELETE", u"/api/definitions/"_qs + halvo_base::encodePathSegment(id)), connection->baseUrl);
    co_await platform::callApi(*connection->nam, connection->baseUrl, request, chatTestPolicy());
}

QCoro::Task<QList<TestRun>> ChatTestApiClient::listRuns(std::optional<QString> chatMode,
                                                        std::optional<QString> status) const
{
    QueryItems query = pageQuery();
    if (chatMode)
        query.append({u"chat_mode"_qs, *chatMode});
    if (status)
        query.append({u"status"_qs, *status});
    const Json answer = co_await fetchChatTestObject(m_connection, ApiRequest::get(u"/api/runs"_qs, query));
    co_return chatTestRecordsUnder<TestRun>(answer, "runs");
}

QCoro::Task<QList<RunEvent>> ChatTestApiClient::listEvents(QString runId) const
{
    const Json answer = co_await fetchChatTestObject(m_connection, ApiRequest::get(runPath(runId, "/events")));
    co_return chatTestRecordsUnder<RunEvent>(answer, "events");
}

QCoro::Task<std::optional<RunEvaluation>> ChatTestApiClient::getEvaluation(QString runId) const
{
    // Declared outside the try block so that the record is read after it, apart from the handling
    // of refused requests.
    Json answer;
    try {
        answer = co_await fetchChatTestObject(m_connection, ApiRequest::get(runPath(runId, "/evaluation")));
    } catch (const ChatTestApiException &error) {
        // Only the service's own "not there" means none; a 404 page of
        // whatever stands between is a failure.
        if (!error.saysNotThere())
            throw;
        co_return std::nullopt;
    }
    co_return RunEvaluation::fromJson(answer);
}

} // namespace chat_test_admin
