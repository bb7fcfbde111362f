/*
 * Turns method calls into HTTP requests to the fleet service and its answers into JSON, records,
 * text or bytes. A method describes its request as a Call, which helpers such as bearerOnly,
 * forUser and taskCall adjust. A fetch helper then sends it through exchange, checks the status
 * and converts the body. The connection data is shared by pointer, so a request in flight keeps it
 * alive after the client is gone. Arguments are copied into the Call before the method returns, so
 * a caller's references need not outlive that. Failures reach the caller as exceptions when the
 * task is awaited.
 */
#include "kavra_admin/services/kavra_api_client.h"

#include "halvo_base/json/json_id_list.h"
#include "halvo_base/net/url_builder.h"
#include "platform/net/api_call.h"

#include <QNetworkAccessManager>

#include <functional>
#include <stdexcept>
#include <utility>

namespace kavra_admin {

using halvo_base::Json;
using halvo_base::QueryItems;
using halvo_base::toStdString;
using platform::HttpResponse;

namespace detail {

// Held through a shared_ptr by the client and by the coroutine frames of running requests. It is
// filled in once by the client's constructor and only read after that, so requests running side by
// side see the same values.
struct KavraApiConnection
{
    // Has no slash at its end, because the paths put after it begin with one.
    QString baseUrl;
    // The whole header value, scheme word included, ready for toApiRequest to set as it is.
    QByteArray authorization;
    // Must live until the last running request ends; exchange passes it on by reference and holds
    // the connection meanwhile.
    platform::OwnedNetworkAccess nam;
};

} // namespace detail

namespace {

using Connection = std::shared_ptr<detail::KavraApiConnection>;

// Two path prefixes with a fixed machine name. Calls for a machine the caller chooses build the
// prefix from seg(machine) instead.
const QString kCoordinator = QStringLiteral("/api/talvik");
const QString kScheduler = QStringLiteral("/api/parvel/scheduler");

// Which headers toApiRequest adds. All three sets carry the authorization; they differ in the
// user's id and the content type.
enum class HeaderSet {
    Standard,   // bearer key and JSON content type
    User,       // the standard set and the user's id
    BearerOnly, // the bearer key alone
};

// A file to upload. toApiRequest sends it as the form field "file" with a generic binary content
// type, whatever its name ends in.
struct FilePart
{
    QByteArray bytes;
    QString fileName;
};

// One request: what goes on the wire, before the address is built.
struct Call
{
    // Used both as the HTTP method and as the first word of describe().
    QByteArray verb;
    QString path; // already encoded
    // Names and values as they are, not encoded; toApiRequest asks for form encoding of them.
    QueryItems query;
    // bearerOnly and forUser each overwrite this, so the outer one wins if both are applied to a
    // call.
    HeaderSet headers = HeaderSet::Standard;
    // Read only when headers is HeaderSet::User, which is why forUser sets the two together.
    QString userId;
    // Unset means no body at all, which is not the same as an empty JSON object: that one is sent
    // and changes the content type.
    std::optional<QByteArray> body;
    // When set, the request becomes an upload whatever `kind` says, and no JSON content type is
    // given.
    std::optional<FilePart> file;
    // Documents and files: a larger answer and a longer time (see ARCHITECTURE.md).
    platform::CallKind kind = platform::CallKind::Api;
    // Set when the call must not be sent (an id that was never given).
    QString refusal;

    // For error texts; carries neither key nor body.
    QString describe() const { return QString::fromLatin1(verb) + u' ' + path; }
};

// For an id, slug or name that fills one path segment. Call::path is taken as already encoded, so
// caller text must pass through here, or through encodePathSegments for a whole file path, before
// it is joined on.
QString seg(const QString &value)
{
    return halvo_base::encodePathSegment(value);
}

// Strips slashes at both ends and keeps those inside. For "/docs/a/" (8 characters) first stops at
// 1 and last at 7, so mid(1, 6) gives "docs/a".
QString trimSlashes(const QString &path)
{
    qsizetype first = 0;
    qsizetype last = path.size();
    while (first < last && path.at(first) == u'/')
        ++first;
    // The bound is first, not 0, so a text of slashes alone ends with both indexes equal and gives
    // an empty result: for "//" both are 2.
    while (last > first && path.at(last - 1) == u'/')
        --last;
    return path.mid(first, last - first);
}

// The base of the calls here, with standard headers. The body is serialised at once, so the
// caller's Json may change or go away afterwards.
Call makeCall(const char *verb, QString path, QueryItems query = {}, std::optional<Json> body = std::nullopt)
{
    Call call;
    call.verb = verb;
    call.path = std::move(path);
    call.query = std::move(query);
    // Json::object() passed as the body still counts as one; killPreviewPort and
    // triggerScheduledTask rely on that to send an empty object.
    if (body)
        call.body = halvo_base::dumpJson(*body);
    return call;
}

// A read without a body, so toApiRequest gives it the JSON content type without a charset.
Call getCall(QString path, QueryItems query = {})
{
    return makeCall("GET", std::move(path), std::move(query));
}

// Also drops the JSON content type, not just the user's id. Used for reads of files, roll-ups and
// artifacts.
Call bearerOnly(Call call)
{
    call.headers = HeaderSet::BearerOnly;
    return call;
}

// The user's id travels in a header and not in the path, so the same preference address serves
// different users.
Call forUser(Call call, const QString &userId)
{
    call.headers = HeaderSet::User;
    call.userId = userId;
    return call;
}

// Refuses the call unless `valid`: records read leniently carry 0 for an id
// the server left out, and an operation must not reach whichever record
// happens to have that number.
Call refusedUnless(bool valid, Call call, const QString &what)
{
    // Nothing is thrown here. The text travels with the call into the request's refusal, and
    // raiseFleetFailure makes a refused request a std::invalid_argument. For id 0, taskCall's text
    // reads "the task id was not given".
    if (!valid)
        call.refusal = what + u" was not given"_qs;
    return call;
}

// Task ids start at 1, so 0 and negative numbers are refused. The call has already been built by
// then, with the number in its path, but it is marked as not to be sent.
Call taskCall(qint64 id, Call call)
{
    return refusedUnless(id > 0, std::move(call), u"the task id"_qs);
}

// An object of text members, in the given order.
Json textFields(std::initializer_list<std::pair<const char *, QString>> fields)
{
    // Starts as an object and not as a default Json, which would be null and stay so for an empty
    // list of fields.
    Json json = Json::object();
    for (const auto &[key, value] : fields)
        json[key] = toStdString(value);
    return json;
}

// Leaves the key out for an empty text, so the service can't tell "empty" from "not given". Use
// putWhenGiven where that difference matters.
void putWhenNotEmpty(Json &json, const char *key, const QString &value)
{
    if (!value.isEmpty())
        json[key] = toStdString(value);
}

// Only an unset optional leaves the key out; an empty text that was given is sent as "".
void putWhenGiven(Json &json, const char *key, const std::optional<QString> &value)
{
    if (value)
        json[key] = toStdString(*value);
}

// The query's counterpart of putWhenGiven: a given but empty text still adds the parameter.
void addWhenGiven(QueryItems &query, const QString &key, const std::optional<QString> &value)
{
    if (value)
        query.append({key, *value});
}

// Every failure of a call as this client's own exception.
[[noreturn]] void raiseFleetFailure(const platform::ApiFailure &failure)
{
    // Refused calls and unusable addresses are errors in what the caller passed, so they become
    // std::invalid_argument, which a handler for KavraApiException does not catch. Other kinds are
    // spread over this client's three exception types.
    switch (failure.kind) {
    case platform::ApiFailureKind::Refused:
    case platform::ApiFailureKind::InvalidAddress:
        throw std::invalid_argument((failure.request + u": "_qs + failure.message).toStdString());
    default:
        // Must throw: this function is [[noreturn]], and coming back from here would be undefined
        // behaviour.
        platform::raiseServiceFailure<KavraApiException, KavraApiFormatException, KavraApiTransportException>(
            failure, platform::responseText(failure.response));
    }
}

// Builds the wire form of a call without sending it or changing the call, so it can be run twice
// for the same one. checkedExchange and the two special list fetchers do that to keep a copy for
// error reporting.
platform::ApiRequest toApiRequest(const detail::KavraApiConnection &connection, const Call &call)
{
    platform::ApiRequest request = platform::ApiRequest::bare(call.verb, call.path, call.query);
    request.queryEncoding = halvo_base::QueryEncoding::Form;
    // Empty for an ordinary call; a text here stops the request from going out.
    request.refusal = call.refusal;
    request.withHeader("Authorization", connection.authorization);
    if (call.headers == HeaderSet::User)
        request.withHeader("X-User-Id", call.userId.toUtf8());
    // The charset is named only when there is a body: getUserPref sends plain "application/json",
    // putUserPref the form with utf-8. An upload gets neither, since its content is form data and
    // not JSON.
    if (call.headers != HeaderSet::BearerOnly && !call.file)
        request.contentType = call.body ? QByteArray("application/json; charset=utf-8") : QByteArray("application/json");
    request.body = call.body;
    // A file takes precedence over the kind set on the call.
    request.kind = call.file ? platform::CallKind::Upload : call.kind;
    if (call.file)
        request.files = {platform::FormFile{"file", call.file->fileName, "application/octet-stream", call.file->bytes}};
    return request;
}

// Sends the call; any answer comes back, whatever its status.
QCoro::Task<HttpResponse> exchange(Connection connection, Call call)
{
    // Error statuses are accepted here on purpose, because callers judge them differently:
    // fetchPinnedList reads a certain 404 as an empty list, while checkedExchange throws. What
    // fails without an answer goes to raiseFleetFailure.
    platform::ApiPolicy policy;
    policy.accepts = [](const HttpResponse &) { return true; };
    policy.raise = raiseFleetFailure;
    // The network access and base URL are used by reference during the wait. The `connection`
    // parameter in this coroutine's frame keeps them alive.
    co_return co_await platform::callApi(*connection->nam, connection->baseUrl, toApiRequest(*connection, call),
                                         std::move(policy));
}

// A refusal as this client's exception, with the service's reason found
// without what `sent` carried.
void throwOnErrorStatus(const HttpResponse &response, const platform::ApiRequest &sent)
{
    // Statuses below 400 pass, so a redirect or a 204 without a body is left for the body parsers
    // to judge.
    if (response.status >= 400)
        throw KavraApiException(response.status, platform::responseText(response),
                                platform::refusalReason(response.body, sent));
}

// The usual way to send: exchange, then an exception for a status of 400 or more. Callers that
// treat some statuses specially use exchange directly.
QCoro::Task<HttpResponse> checkedExchange(Connection connection, Call call)
{
    // Built before the connection is moved into exchange, since it needs the authorization from
    // it. It is kept for throwOnErrorStatus, which needs to know what was sent.
    const platform::ApiRequest sent = toApiRequest(*connection, call);
    HttpResponse response = co_await exchange(std::move(connection), call);
    throwOnErrorStatus(response, sent);
    co_return response;
}

// Throws KavraApiFormatException for an empty body and for one that is not JSON, with separate
// texts, so a log shows which it was. Any valid JSON passes, null and plain numbers included.
Json parseBody(const HttpResponse &response, const Call &call)
{
    if (response.body.isEmpty())
        throw KavraApiFormatException(call.describe() + QStringLiteral(" answered with an empty body where JSON was expected"));
    auto json = halvo_base::parseJson(response.body);
    if (!json)
        throw KavraApiFormatException(call.describe() + QStringLiteral(" answered with a body that is not JSON"));
    return std::move(*json);
}

// Stricter than parseBody: an array, a number or null at the top level is a format failure too, so
// the converters behind it can count on an object.
Json parseObject(const HttpResponse &response, const Call &call)
{
    Json json = parseBody(response, call);
    if (!json.is_object())
        throw KavraApiFormatException(call.describe() + QStringLiteral(" answered with JSON that is not an object"));
    return json;
}

QCoro::Task<Json> fetchObject(Connection connection, Call call)
{
    // The call is copied and not moved, because parseObject still needs its verb and path for an
    // error text.
    const HttpResponse response = co_await checkedExchange(std::move(connection), call);
    co_return parseObject(response, call);
}

// Callers name R themselves, as in fetchObjectAs<QString>, because it can't be deduced from a
// lambda or a function name. `convert` is held by value so that it is still there after the wait.
template <typename R>
QCoro::Task<R> fetchObjectAs(Connection connection, Call call, std::function<R(const Json &)> convert)
{
    const Json object = co_await fetchObject(std::move(connection), std::move(call));
    co_return convert(object);
}

// Takes the answer as text without parsing, so an empty file is a valid result and not a format
// failure. The Download kind replaces whatever the call had.
QCoro::Task<QString> fetchText(Connection connection, Call call)
{
    call.kind = platform::CallKind::Download;
    const HttpResponse response = co_await checkedExchange(std::move(connection), std::move(call));
    co_return platform::responseText(response);
}

// Like fetchText but without decoding, which would damage binary content such as the zip from
// readProjectFolderZip.
QCoro::Task<QByteArray> fetchBytes(Connection connection, Call call)
{
    call.kind = platform::CallKind::Download;
    const HttpResponse response = co_await checkedExchange(std::move(connection), std::move(call));
    co_return response.body;
}

// Only the status counts: a body is neither read nor required, so an answer below 400 is success.
QCoro::Task<void> fetchNothing(Connection connection, Call call)
{
    co_await checkedExchange(std::move(connection), std::move(call));
}

// The objects of a list, in order; other elements are skipped.
QList<Json> objectsOf(const Json *list)
{
    // A null pointer or a value that is not an array gives an empty list and no error. From [{"a":
    // 1}, 7, null] only the first element is kept.
    QList<Json> out;
    if (!list || !list->is_array())
        return out;
    out.reserve(qsizetype(list->size()));
    for (const auto &element : *list) {
        if (element.is_object())
            out.append(element);
    }
    return out;
}

// The objects of the list under key; missing, null or not a list gives none.
QList<Json> objectsUnder(const Json &object, std::string_view key)
{
    return objectsOf(halvo_base::readField(object, key));
}

// The key is a std::string of its own because it is used after the wait, when text a view pointed
// to might be gone. The answer must be an object; only the list inside it is read leniently.
QCoro::Task<QList<Json>> fetchListUnder(Connection connection, Call call, std::string key)
{
    const Json object = co_await fetchObject(std::move(connection), std::move(call));
    co_return objectsUnder(object, key);
}

// With `idKey`, entries without an integer under it are skipped.
template <typename T>
QCoro::Task<QList<T>> fetchRecordsUnder(Connection connection, Call call, std::string key, std::string idKey = {})
{
    // An empty idKey, the default, turns the id check off and reads the list with readList.
    const Json object = co_await fetchObject(std::move(connection), std::move(call));
    co_return idKey.empty() ? halvo_base::readList<T>(object, key)
                            : halvo_base::readListWithIntId<T>(object, key, idKey);
}

// For a T with a static fromJson that reads the whole answer object, such as PreviewPortsSnapshot
// or ScheduledTask.
template <typename T>
QCoro::Task<T> fetchRecord(Connection connection, Call call)
{
    const Json object = co_await fetchObject(std::move(connection), std::move(call));
    co_return T::fromJson(object);
}

// For an answer that is itself a list and where having nothing to show is normal. A 204 or an
// empty body gives an empty list, whereas fetchBodyList would throw a format failure for both.
QCoro::Task<QList<Json>> fetchOverlayList(Connection connection, Call call)
{
    const platform::ApiRequest sent = toApiRequest(*connection, call);
    const HttpResponse response = co_await exchange(std::move(connection), call);
    if (response.status == 204)
        co_return QList<Json>{};
    throwOnErrorStatus(response, sent);
    // Checked after the status, so an error answer without a body still throws.
    if (response.body.isEmpty())
        co_return QList<Json>{};
    const Json body = parseBody(response, call);
    co_return objectsOf(&body);
}

// Reads the list under "documents". The "not there" answer must be looked at before
// throwOnErrorStatus, which would otherwise turn that 404 into an exception.
QCoro::Task<QList<Json>> fetchPinnedList(Connection connection, Call call)
{
    const platform::ApiRequest sent = toApiRequest(*connection, call);
    const HttpResponse response = co_await exchange(std::move(connection), call);
    // No pins for a session the coordinator does not know; a 404 page of
    // whatever stands between is a failure.
    if (platform::saysNotThere(response.status, QString::fromUtf8(response.body)))
        co_return QList<Json>{};
    throwOnErrorStatus(response, sent);
    co_return objectsUnder(parseObject(response, call), "documents");
}

// For an answer whose top level is the list. An empty body throws, but valid JSON of another
// shape, such as an object, gives an empty list.
QCoro::Task<QList<Json>> fetchBodyList(Connection connection, Call call)
{
    const HttpResponse response = co_await checkedExchange(std::move(connection), call);
    const Json body = parseBody(response, call);
    co_return objectsOf(&body);
}

// Entries without a time are stamped with one reading of the clock for the whole page.
QList<KavraLog> logsOf(const Json &object)
{
    // A clock held still at the current time; with the running one, entries of the same page could
    // get slightly different times.
    const halvo_base::ManualClock parsedAt(halvo_base::SystemClock::instance().now());
    return KavraLog::listFromJson(object, "logs", parsedAt);
}

QList<ScheduledTask> tasksOf(const Json &object)
{
    return ScheduledTask::listFromJson(object, "tasks");
}

// Shared by fetchTenants and addTenant, whose answers both carry the names under "tenants".
QStringList tenantsOf(const Json &object)
{
    return halvo_base::readStringList(object, "tenants");
}

} // namespace

// Prepares the shared connection and sends nothing, so a wrong address or key shows only with the
// first call.
KavraApiClient::KavraApiClient(const QString &baseUrl, const QString &apiKey)
    : m_connection(std::make_shared<detail::KavraApiConnection>())
{
    // Otherwise a base ending in a slash would meet the leading slash of a path and make a double
    // one.
    m_connection->baseUrl = halvo_base::trimTrailingSlashes(baseUrl);
    m_connection->authorization = "Bearer " + apiKey.toUtf8();
    m_connection->nam = platform::newOwnedNetworkAccess();
}

// Gives up the client's own share of the connection. A request still running holds another, so it
// can finish after the client is destroyed.
KavraApiClient::~KavraApiClient() = default;

QString KavraApiClient::baseUrl() const
{
    return m_connection->baseUrl;
}

// Machines, terminal panes and uploads.

QCoro::Task<QList<Machine>> KavraApiClient::listMachines() const
{
    return fetchRecordsUnder<Machine>(m_connection, getCall(u"/api/machines"_qs), "machines");
}

QCoro::Task<QList<Json>> KavraApiClient::listTmuxSessions(const QString &machine) const
{
    return fetchListUnder(m_connection, getCall(u"/api/"_qs + seg(machine) + u"/tmux/sessions"_qs), "sessions");
}

QCoro::Task<QList<Json>> KavraApiClient::listAgents(const QString &machine, const QString &session) const
{
    return fetchListUnder(m_connection,
                          getCall(u"/api/"_qs + seg(machine) + u"/tmux/agents"_qs, {{u"session"_qs, session}}),
                          "agents");
}

// Asks for 200 lines of the target pane; the number is fixed here and the caller can't change it.
QCoro::Task<Json> KavraApiClient::captureOutput(const QString &machine, const QString &target) const
{
    return fetchObject(m_connection, getCall(u"/api/"_qs + seg(machine) + u"/tmux/capture"_qs,
                                             {{u"target"_qs, target}, {u"lines"_qs, u"200"_qs}}));
}

QCoro::Task<Json> KavraApiClient::sendCommand(const QString &machine, const QString &command,
                                              const QString &target, bool enter) const
{
    Json body = textFields({{"target", target}, {"command", command}});
    // Set apart from the text fields because it has to go out as a JSON boolean and not as "true"
    // in quotes.
    body["enter"] = enter;
    return fetchObject(m_connection, makeCall("POST", u"/api/"_qs + seg(machine) + u"/tmux/send"_qs, {}, body));
}

// The machine is named twice: encoded in the path, and as it is in the query beside session and
// window.
QCoro::Task<QList<Json>> KavraApiClient::fetchTmuxOverlayList(const QString &machine, const QString &session,
                                                              const QString &window) const
{
    return fetchOverlayList(m_connection,
                            getCall(u"/api/"_qs + seg(machine) + u"/tmux/overlay/list"_qs,
                                    {{u"machine"_qs, machine}, {u"session"_qs, session}, {u"window"_qs, window}}));
}

// The file fills the body, so the target folder and the overwrite flag go in the query. overwrite
// is fixed to true: the upload asks to replace a file that is already there.
QCoro::Task<Json> KavraApiClient::uploadExchangeFile(const QString &machine, const QByteArray &bytes,
                                                     const QString &fileName, const QString &subPath) const
{
    Call call = makeCall("POST", u"/api/"_qs + seg(machine) + u"/exchange/upload"_qs,
                         {{u"subpath"_qs, subPath}, {u"overwrite"_qs, u"true"_qs}});
    call.headers = HeaderSet::BearerOnly;
    call.file = FilePart{bytes, fileName};
    return fetchObject(m_connection, std::move(call));
}

// Preview ports and the fleet log.

QCoro::Task<PreviewPortsSnapshot> KavraApiClient::getPreviewPorts(const QString &machine) const
{
    return fetchRecord<PreviewPortsSnapshot>(m_connection, getCall(u"/api/"_qs + seg(machine) + u"/ports/preview"_qs));
}

// Ports 1 to 65535 are sent; 0, negative numbers and 65536 are refused before anything goes out.
// The POST carries an empty JSON object as its body.
QCoro::Task<Json> KavraApiClient::killPreviewPort(const QString &machine, int port) const
{
    return fetchObject(m_connection,
                       refusedUnless(port > 0 && port <= 65535,
                                     makeCall("POST",
                                              u"/api/"_qs + seg(machine) + u"/ports/preview/"_qs
                                                  + QString::number(port) + u"/kill"_qs,
                                              {}, Json::object()),
                                     u"the port"_qs));
}

// One request for at most 50 entries. logsOf turns the answer into records.
QCoro::Task<QList<KavraLog>> KavraApiClient::listLogs() const
{
    return fetchObjectAs<QList<KavraLog>>(m_connection, getCall(u"/api/logs"_qs, {{u"limit"_qs, u"50"_qs}}), logsOf);
}

// The scheduler.

QCoro::Task<SchedulerStatus> KavraApiClient::getSchedulerStatus() const
{
    return fetchRecord<SchedulerStatus>(m_connection, getCall(kScheduler + u"/status"_qs));
}

QCoro::Task<QList<ScheduledTask>> KavraApiClient::listScheduledTasks() const
{
    return fetchObjectAs<QList<ScheduledTask>>(m_connection, getCall(kScheduler + u"/tasks"_qs), tasksOf);
}

QCoro::Task<ScheduledTask> KavraApiClient::createScheduledTask(const Json &body) const
{
    return fetchRecord<ScheduledTask>(m_connection, makeCall("POST", kScheduler + u"/tasks"_qs, {}, body));
}

// The body is passed on as it is, so the caller decides which fields to change. An id of 0 or less
// is refused by taskCall.
QCoro::Task<ScheduledTask> KavraApiClient::updateScheduledTask(qint64 id, const Json &body) const
{
    return fetchRecord<ScheduledTask>(
        m_connection, taskCall(id, makeCall("PATCH", kScheduler + u"/tasks/"_qs + QString::number(id), {}, body)));
}

// The new state goes in the query and there is no body. It is set to the given value and not
// flipped, so repeating the call asks for the same state again.
QCoro::Task<ScheduledTask> KavraApiClient::toggleScheduledTask(qint64 id, bool enabled) const
{
    return fetchRecord<ScheduledTask>(
        m_connection, taskCall(id, makeCall("PATCH", kScheduler + u"/tasks/"_qs + QString::number(id) + u"/toggle"_qs,
                                            {{u"enabled"_qs, enabled ? u"true"_qs : u"false"_qs}})));
}

QCoro::Task<Json> KavraApiClient::triggerScheduledTask(qint64 id) const
{
    return fetchObject(m_connection,
                       taskCall(id, makeCall("POST", kScheduler + u"/tasks/"_qs + QString::number(id) + u"/trigger"_qs,
                                             {}, Json::object())));
}

QCoro::Task<void> KavraApiClient::deleteScheduledTask(qint64 id) const
{
    return fetchNothing(m_connection, taskCall(id, makeCall("DELETE", kScheduler + u"/tasks/"_qs + QString::number(id))));
}

// A read, but guarded by taskCall like the changes: without an id there is no task to ask about.
// At most 50 runs are requested.
QCoro::Task<QList<TaskRun>> KavraApiClient::getScheduledTaskRuns(qint64 id) const
{
    return fetchRecordsUnder<TaskRun>(
        m_connection,
        taskCall(id, getCall(kScheduler + u"/tasks/"_qs + QString::number(id) + u"/runs"_qs, {{u"limit"_qs, u"50"_qs}})),
        "runs");
}

// Per-user preferences and document views.

QCoro::Task<Json> KavraApiClient::getUserPref(const QString &key, const QString &userId) const
{
    return fetchObject(m_connection, forUser(getCall(kCoordinator + u"/user-prefs/"_qs + seg(key)), userId));
}

QCoro::Task<void> KavraApiClient::putUserPref(const QString &key, const Json &value, const QString &userId) const
{
    return fetchNothing(m_connection,
                        forUser(makeCall("PUT", kCoordinator + u"/user-prefs/"_qs + seg(key), {}, value), userId));
}

QCoro::Task<JsonlPage> KavraApiClient::getUserPrefJsonlPage(const QString &key, const QString &userId,
                                                            const JsonlPageOptions &options) const
{
    // Builds the query from the options that apply. With limit 20 and no beforeId,
    // includePendingRfv gives limit=20 and include_pending_rfv=true; with beforeId "a7" it gives
    // limit=20 and before_id=a7.
    QueryItems query;
    if (options.limit)
        query.append({u"limit"_qs, QString::number(*options.limit)});
    if (!options.beforeId.isEmpty())
        query.append({u"before_id"_qs, options.beforeId});
    // This extra and the next are asked for only on the first page, when beforeId is empty. Later
    // pages leave them out even if the option is still set, so a caller can reuse its options
    // while paging.
    if (options.includePendingRfv && options.beforeId.isEmpty())
        query.append({u"include_pending_rfv"_qs, u"true"_qs});
    if (options.includeArtifactTagged && options.beforeId.isEmpty())
        query.append({u"include_artifact_tagged"_qs, u"true"_qs});
    return fetchRecord<JsonlPage>(
        m_connection, forUser(getCall(kCoordinator + u"/user-prefs/"_qs + seg(key) + u"/jsonl"_qs, query), userId));
}

// Reads the same address as getUserPrefJsonlPage without paging parameters and keeps just the
// page's lines. Use the paged method when the rest of the page object matters.
QCoro::Task<QList<Json>> KavraApiClient::getUserPrefJsonl(const QString &key, const QString &userId) const
{
    return fetchObjectAs<QList<Json>>(
        m_connection, forUser(getCall(kCoordinator + u"/user-prefs/"_qs + seg(key) + u"/jsonl"_qs), userId),
        [](const Json &object) { return JsonlPage::fromJson(object).lines; });
}

// Posts one line to the address the jsonl reads use; putUserPref, in contrast, sends a whole value
// to the key itself.
QCoro::Task<void> KavraApiClient::appendUserPrefJsonl(const QString &key, const Json &line,
                                                      const QString &userId) const
{
    return fetchNothing(
        m_connection, forUser(makeCall("POST", kCoordinator + u"/user-prefs/"_qs + seg(key) + u"/jsonl"_qs, {}, line), userId));
}

QCoro::Task<Json> KavraApiClient::getDocumentView(const QString &documentId, const QString &userId) const
{
    return fetchObject(m_connection,
                       forUser(getCall(kCoordinator + u"/user-prefs/document-view/"_qs + seg(documentId)), userId));
}

QCoro::Task<void> KavraApiClient::putDocumentView(const QString &documentId, const Json &state,
                                                  const QString &userId) const
{
    return fetchNothing(
        m_connection,
        forUser(makeCall("PUT", kCoordinator + u"/user-prefs/document-view/"_qs + seg(documentId), {}, state), userId));
}

// Chat-session pins.

QCoro::Task<QList<Json>> KavraApiClient::listChatSessionPinned(const QString &sessionId) const
{
    return fetchPinnedList(m_connection, getCall(kCoordinator + u"/chat-sessions/"_qs + seg(sessionId) + u"/pinned"_qs));
}

// The path goes into the query untouched, without the slash trimming that project files get. The
// text is taken from the answer's "markdown" member.
QCoro::Task<QString> KavraApiClient::readChatSessionPinned(const QString &path) const
{
    return fetchObjectAs<QString>(m_connection,
                                  getCall(kCoordinator + u"/chat-sessions/read"_qs, {{u"path"_qs, path}}),
                                  [](const Json &object) { return halvo_base::readString(object, "markdown"); });
}

// Project files.

QCoro::Task<QString> KavraApiClient::readProjectFile(const QString &path) const
{
    // Trimming makes "/docs/a.md" and "docs/a.md" the same file. encodePathSegments is used and
    // not seg, because the slashes inside the path separate folders.
    return fetchText(m_connection,
                     bearerOnly(getCall(kCoordinator + u"/files/"_qs + halvo_base::encodePathSegments(trimSlashes(path)))));
}

// For a file known from a listing that may be gone by the time it is read: the service's "not
// there" answer becomes an empty optional, while an existing but empty file gives an empty text.
QCoro::Task<std::optional<QString>> KavraApiClient::readListedProjectFile(QString path) const
{
    try {
        co_return co_await readProjectFile(path);
    } catch (const KavraApiException &error) {
        // Other refusals, such as missing rights, go on unchanged to the caller; taking them for a
        // missing file would hide them.
        if (!error.saysNotThere())
            throw;
    }
    co_return std::nullopt;
}

QCoro::Task<QList<Json>> KavraApiClient::listProjectFiles(const QString &path) const
{
    // Trimmed first so that "" and "/" both mean the root, which is addressed as "/files" without
    // a slash at the end. "/docs/" becomes "/files/docs".
    const QString trimmed = trimSlashes(path);
    const QString filesPath = trimmed.isEmpty() ? kCoordinator + u"/files"_qs
                                                : kCoordinator + u"/files/"_qs + halvo_base::encodePathSegments(trimmed);
    return fetchBodyList(m_connection, getCall(filesPath));
}

// The same address as readProjectFile; the format=zip parameter is what asks for an archive of the
// folder.
QCoro::Task<QByteArray> KavraApiClient::readProjectFolderZip(const QString &path) const
{
    return fetchBytes(m_connection,
                      bearerOnly(getCall(kCoordinator + u"/files/"_qs + halvo_base::encodePathSegments(trimSlashes(path)),
                                         {{u"format"_qs, u"zip"_qs}})));
}

// Artifacts, relationships, roll-ups and feedback.

QCoro::Task<Json> KavraApiClient::getArtifactsIndex() const
{
    return fetchObject(m_connection, bearerOnly(getCall(kCoordinator + u"/artifacts/index"_qs)));
}

QCoro::Task<Json> KavraApiClient::getArtifactsDashboard() const
{
    return fetchObject(m_connection, bearerOnly(getCall(kCoordinator + u"/artifacts/dashboard"_qs)));
}

QCoro::Task<Json> KavraApiClient::getEntity(const QString &key) const
{
    return fetchObject(m_connection, bearerOnly(getCall(kCoordinator + u"/artifacts/entity"_qs, {{u"key"_qs, key}})));
}

QCoro::Task<Json> KavraApiClient::createEntity(const QString &entityType, const QString &tenant, const QString &slug,
                                               const Json &body) const
{
    // The caller's body is nested under "body" and not merged, so its keys can't collide with
    // entity_type, tenant or slug.
    Json request = textFields({{"entity_type", entityType}, {"tenant", tenant}, {"slug", slug}});
    request["body"] = body;
    // Fixed to false: this method asks to create an entity and not to replace one.
    request["overwrite"] = false;
    return fetchObject(m_connection, makeCall("POST", kCoordinator + u"/artifacts/entity-write"_qs, {}, request));
}

QCoro::Task<Json> KavraApiClient::createGoal(const QString &tenant, const QString &slug, const QString &title,
                                             const QString &priority, const QString &parent,
                                             const QString &targetDate, const QString &successCriteria,
                                             const QString &why, const QString &description) const
{
    // These four go out even when empty; the five below are left out when empty.
    Json request = textFields({{"tenant", tenant}, {"slug", slug}, {"title", title}, {"priority", priority}});
    putWhenNotEmpty(request, "parent", parent);
    putWhenNotEmpty(request, "target_date", targetDate);
    putWhenNotEmpty(request, "success_criteria", successCriteria);
    putWhenNotEmpty(request, "why", why);
    putWhenNotEmpty(request, "description", description);
    return fetchObject(m_connection, makeCall("POST", kCoordinator + u"/artifacts/goal"_qs, {}, request));
}

// Both slugs are plain strings, so swapped arguments would compile: the artifact comes first here,
// although the goal is listed first in the request.
QCoro::Task<Json> KavraApiClient::linkGoalArtifact(const QString &artifactSlug, const QString &goalSlug) const
{
    Json request = textFields({{"goal_slug", goalSlug}, {"artifact_slug", artifactSlug}});
    return fetchObject(m_connection, makeCall("POST", kCoordinator + u"/artifacts/goal-link"_qs, {}, request));
}

QCoro::Task<Json> KavraApiClient::addArtifactRequirement(const QString &artifact, const QString &statement,
                                                         const QString &priority,
                                                         const std::optional<QString> &rationale) const
{
    Json request = textFields({{"artifact", artifact}, {"statement", statement}, {"priority", priority}});
    // A rationale that is given but empty is sent as an empty text; only an unset one is left out.
    putWhenGiven(request, "rationale", rationale);
    return fetchObject(m_connection, makeCall("POST", kCoordinator + u"/artifacts/requirement"_qs, {}, request));
}

QCoro::Task<Json> KavraApiClient::createSubArtifact(const QString &tenant, const QString &parent, const QString &slug,
                                                    const QString &title,
                                                    const std::optional<QString> &description) const
{
    Json request = textFields({{"tenant", tenant}, {"parent", parent}, {"slug", slug}, {"title", title}});
    putWhenGiven(request, "description", description);
    return fetchObject(m_connection, makeCall("POST", kCoordinator + u"/artifacts/sub-artifact"_qs, {}, request));
}

// Each end narrows the list only when given; with neither, the request carries no filter.
// enrich=true is sent in either case.
QCoro::Task<QList<Json>> KavraApiClient::listRelationships(const std::optional<QString> &source,
                                                           const std::optional<QString> &target) const
{
    QueryItems query;
    addWhenGiven(query, u"source"_qs, source);
    addWhenGiven(query, u"target"_qs, target);
    query.append({u"enrich"_qs, u"true"_qs});
    return fetchListUnder(m_connection, bearerOnly(getCall(kCoordinator + u"/artifacts/relationships"_qs, query)),
                          "relationships");
}

// Shares its address with getEntityRollup; the query decides what is rolled up, `tenant` here and
// `key` there. The answer is text, not JSON.
QCoro::Task<QString> KavraApiClient::getTenantRollup(const QString &tenant, int depth,
                                                     const std::optional<QString> &entityType) const
{
    QueryItems query{{u"tenant"_qs, tenant}, {u"depth"_qs, QString::number(depth)}};
    addWhenGiven(query, u"type"_qs, entityType);
    return fetchText(m_connection, bearerOnly(getCall(kCoordinator + u"/artifacts/rollup"_qs, query)));
}

QCoro::Task<QString> KavraApiClient::getEntityRollup(const QString &key, int depth) const
{
    return fetchText(m_connection,
                     bearerOnly(getCall(kCoordinator + u"/artifacts/rollup"_qs,
                                        {{u"key"_qs, key}, {u"depth"_qs, QString::number(depth)}})));
}

QCoro::Task<Json> KavraApiClient::getEntityFeedback(const QString &key) const
{
    return fetchObject(m_connection, getCall(kCoordinator + u"/artifacts/feedback"_qs, {{u"key"_qs, key}}));
}

// The optional author and status narrow the result; an unset one is not sent.
QCoro::Task<Json> KavraApiClient::getTenantFeedback(const QString &tenant, const std::optional<QString> &author,
                                                    const std::optional<QString> &status) const
{
    QueryItems query{{u"tenant"_qs, tenant}};
    addWhenGiven(query, u"author"_qs, author);
    addWhenGiven(query, u"status"_qs, status);
    return fetchObject(m_connection, getCall(kCoordinator + u"/artifacts/feedback-sweep"_qs, query));
}

// The key is part of the path here and so goes through seg, unlike in getEntityFeedback, where it
// is a query value.
QCoro::Task<QList<Json>> KavraApiClient::getArtifactFeedback(const QString &key) const
{
    return fetchListUnder(m_connection, getCall(kCoordinator + u"/operator-activity/artifact/"_qs + seg(key)), "records");
}

QCoro::Task<Json> KavraApiClient::getActiveWorkstreams(int limit) const
{
    return fetchObject(m_connection, bearerOnly(getCall(kCoordinator + u"/workstreams/active"_qs,
                                                        {{u"limit"_qs, QString::number(limit)}})));
}

// Users, tenants, to-dos, roles and audit.

QCoro::Task<QList<Json>> KavraApiClient::listUsers() const
{
    return fetchListUnder(m_connection, getCall(kCoordinator + u"/users"_qs), "users");
}

QCoro::Task<Json> KavraApiClient::getUser(const QString &userSlug) const
{
    return fetchObject(m_connection, getCall(kCoordinator + u"/users/"_qs + seg(userSlug)));
}

// An empty display name is left out, but the roles are sent even when the list is empty.
QCoro::Task<Json> KavraApiClient::createUser(const QString &email, const QString &slug, const QString &displayName,
                                             const QStringList &roles) const
{
    Json request = textFields({{"email", email}, {"slug", slug}});
    putWhenNotEmpty(request, "display_name", displayName);
    request["roles"] = halvo_base::toJsonArray(roles);
    return fetchObject(m_connection, makeCall("POST", kCoordinator + u"/users"_qs, {}, request));
}

QCoro::Task<Json> KavraApiClient::patchUser(const QString &userSlug, const Json &changes) const
{
    return fetchObject(m_connection, makeCall("PATCH", kCoordinator + u"/users/"_qs + seg(userSlug), {}, changes));
}

// A POST without a body, so its content type has no charset.
QCoro::Task<Json> KavraApiClient::deactivateUser(const QString &userSlug) const
{
    return fetchObject(m_connection, makeCall("POST", kCoordinator + u"/users/"_qs + seg(userSlug) + u"/deactivate"_qs));
}

// Sends the current password beside the new one. setUserPassword uses another address and sends
// only the new one.
QCoro::Task<Json> KavraApiClient::changeUserPassword(const QString &userSlug, const QString &currentPassword,
                                                     const QString &newPassword) const
{
    Json request = textFields({{"current_password", currentPassword}, {"new_password", newPassword}});
    return fetchObject(m_connection,
                       makeCall("POST", kCoordinator + u"/users/"_qs + seg(userSlug) + u"/change-password"_qs, {}, request));
}

QCoro::Task<Json> KavraApiClient::setUserPassword(const QString &userSlug, const QString &newPassword) const
{
    Json request = textFields({{"new_password", newPassword}});
    return fetchObject(m_connection,
                       makeCall("POST", kCoordinator + u"/users/"_qs + seg(userSlug) + u"/password"_qs, {}, request));
}

QCoro::Task<QList<Json>> KavraApiClient::getUserAuditLog(const QString &userSlug) const
{
    return fetchListUnder(m_connection, getCall(kCoordinator + u"/users/"_qs + seg(userSlug) + u"/audit-log"_qs), "entries");
}

QCoro::Task<QStringList> KavraApiClient::fetchTenants(const QString &userSlug) const
{
    return fetchObjectAs<QStringList>(m_connection, getCall(kCoordinator + u"/users/"_qs + seg(userSlug) + u"/tenants"_qs),
                                      tenantsOf);
}

// The answer is read as the list of tenants, so the caller can show it without calling
// fetchTenants again.
QCoro::Task<QStringList> KavraApiClient::addTenant(const QString &userSlug, const QString &name) const
{
    Json request = textFields({{"name", name}});
    return fetchObjectAs<QStringList>(
        m_connection, makeCall("POST", kCoordinator + u"/users/"_qs + seg(userSlug) + u"/tenants"_qs, {}, request), tenantsOf);
}

// One request for up to 500 entries from the start. The whole answer object is returned, not just
// a list in it.
QCoro::Task<Json> KavraApiClient::fetchTodos(const QString &userSlug) const
{
    return fetchObject(m_connection, getCall(kCoordinator + u"/users/"_qs + seg(userSlug) + u"/todos"_qs,
                                             {{u"limit"_qs, u"500"_qs}, {u"offset"_qs, u"0"_qs}}));
}

QCoro::Task<Json> KavraApiClient::addTodo(const QString &userSlug, const Json &todo) const
{
    return fetchObject(m_connection, makeCall("POST", kCoordinator + u"/users/"_qs + seg(userSlug) + u"/todos"_qs, {}, todo));
}

// The user and the to-do id are encoded separately, as each fills a path segment of its own.
QCoro::Task<Json> KavraApiClient::patchTodo(const QString &userSlug, const QString &todoId, const Json &changes) const
{
    return fetchObject(m_connection, makeCall("PATCH",
                                              kCoordinator + u"/users/"_qs + seg(userSlug) + u"/todos/"_qs + seg(todoId),
                                              {}, changes));
}

QCoro::Task<Json> KavraApiClient::deleteTodo(const QString &userSlug, const QString &todoId) const
{
    return fetchObject(m_connection,
                       makeCall("DELETE", kCoordinator + u"/users/"_qs + seg(userSlug) + u"/todos/"_qs + seg(todoId)));
}

QCoro::Task<Json> KavraApiClient::getPermissionMatrix() const
{
    return fetchObject(m_connection, getCall(kCoordinator + u"/users/roles-permissions/matrix"_qs));
}

QCoro::Task<Json> KavraApiClient::savePermissionMatrix(const Json &matrix) const
{
    // Wraps the value, so the caller passes the bare matrix: {} goes out as {"matrix": {}}.
    return fetchObject(m_connection, makeCall("POST", kCoordinator + u"/users/roles-permissions/matrix"_qs, {},
                                              Json{{"matrix", matrix}}));
}

// Knowledge packs.

QCoro::Task<QList<Json>> KavraApiClient::listKnowledgePacks() const
{
    return fetchListUnder(m_connection, getCall(kCoordinator + u"/knowledge-packs"_qs), "knowledge_packs");
}

QCoro::Task<Json> KavraApiClient::getKnowledgePack(const QString &slug) const
{
    return fetchObject(m_connection, getCall(kCoordinator + u"/knowledge-packs/"_qs + seg(slug)));
}

// The audience is fixed to "default" and goes in the query; the POST has no body.
QCoro::Task<Json> KavraApiClient::regenerateKnowledgePack(const QString &slug) const
{
    return fetchObject(m_connection, makeCall("POST", kCoordinator + u"/knowledge-packs/"_qs + seg(slug) + u"/regenerate"_qs,
                                              {{u"audience"_qs, u"default"_qs}}));
}

QCoro::Task<QString> KavraApiClient::getKnowledgePackSnapshot(const QString &slug, const QString &snapshotId) const
{
    return fetchText(m_connection, bearerOnly(getCall(kCoordinator + u"/knowledge-packs/"_qs + seg(slug)
                                                      + u"/snapshots/"_qs + seg(snapshotId))));
}

// Device registration.

QCoro::Task<Json> KavraApiClient::registerPushToken(const QString &deviceToken, const std::optional<QString> &machine,
                                                    const std::optional<QString> &platform,
                                                    const std::optional<QString> &appVersion) const
{
    // The token and the app id are sent with each registration; machine, platform and version only
    // when given. The address lies outside the coordinator's prefix.
    Json request = textFields({{"device_token", deviceToken}});
    request["app_id"] = "com.quenlo.halvoaikavra";
    putWhenGiven(request, "machine", machine);
    putWhenGiven(request, "platform", platform);
    putWhenGiven(request, "app_version", appVersion);
    return fetchObject(m_connection, makeCall("POST", u"/api/notifications/register"_qs, {}, request));
}

} // namespace kavra_admin
