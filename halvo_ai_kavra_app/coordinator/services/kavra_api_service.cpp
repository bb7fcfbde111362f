/*
 * Talks to the coordinator over HTTP and remembers which chat texts reached it. A network method
 * describes its request as a Call; exchange adds the headers, sends it and turns a failure into a
 * reported KavraApiServiceException, and the fetch helpers parse what comes back. The connection
 * state is shared with the running coroutines, so a request can finish after the service object is
 * gone. Submitting a transcript also writes its outcome into a register per user, kept in the
 * preferences, which the delivery methods at the end consult and correct. Call configure before
 * requests that need authorization.
 */
#include "halvo_ai_kavra_app/coordinator/services/kavra_api_service.h"

#include "halvo_ai_kavra_app/coordinator/services/device_identity.h"
#include "halvo_ai_kavra_app/coordinator/state/send_again.h"
#include "halvo_ai_kavra_app/preferences/user_digest.h"
#include "halvo_pluggable_ui/core/submission_register.h"
#include "halvo_base/net/url_builder.h"
#include "platform/net/api_call.h"
#include "platform/interfaces/preferences.h"
#include "halvo_log/models/caught_error.h"
#include "halvo_log/services/error_reporter.h"
#include "halvo_log/services/global_error_handlers.h"

#include <QDateTime>
#include <QDebug>
#include <QHash>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QSet>
#include <QTimer>

#include <utility>

namespace halvo_ai_kavra_app {

using halvo_base::Json;
using halvo_base::QueryItems;
using halvo_base::toStdString;
using halvo_log::ErrorReporter;
using halvo_log::errorText;
using halvo_log::stackForReport;
using platform::HttpResponse;

namespace {

const QString kApiLog = QStringLiteral("kavra_app.kavra_api");
const QString kProjectsPrefix = QStringLiteral("/opt/projects/");

} // namespace

QString failureKindName(HttpFailureKind kind)
{
    // There is no default case, so a compiler that checks enum switches can point out a kind added
    // later. These names go into the exception text and the error reports.
    switch (kind) {
    case HttpFailureKind::BadResponse:
        return QStringLiteral("badResponse");
    case HttpFailureKind::ConnectionTimeout:
        return QStringLiteral("connectionTimeout");
    case HttpFailureKind::ReceiveTimeout:
        return QStringLiteral("receiveTimeout");
    case HttpFailureKind::ConnectionError:
        return QStringLiteral("connectionError");
    case HttpFailureKind::Unknown:
        break;
    }
    return QStringLiteral("unknown");
}

namespace {

QString describeFailure(const QString &method, const QString &path, std::optional<int> status, HttpFailureKind kind)
{
    // Gives "GET /api/machines → 503 (badResponse)" when a status came back, and "GET
    // /api/machines → no response (connectionTimeout)" when none did.
    const QString statusText = status ? QString::number(*status) : QStringLiteral("no response");
    return method + u' ' + path + u" → "_qs + statusText + u" ("_qs + failureKindName(kind) + u')';
}

} // namespace

namespace {

// The words of a failure told by its kind alone; a refusal's reason comes
// with the words the request layer gave (failureWords), never read from the
// body without the request.
platform::Words kindWords(HttpFailureKind kind, std::optional<int> status)
{
    switch (kind) {
    case HttpFailureKind::BadResponse:
        // A bad response with a status from 200 to 299 means the body was unusable, not the
        // status. A 200 answer that is not a JSON object therefore gets the text about an
        // unexpected answer instead of words for status 200.
        if (status && (*status < 200 || *status > 299))
            return platform::statusWords(*status);
        return {u"Der Server hat eine unerwartete Antwort geschickt."_qs, u"The server sent an unexpected answer."_qs};
    case HttpFailureKind::ConnectionTimeout:
        return {u"Der Server war nicht zu erreichen."_qs, u"The server could not be reached."_qs};
    case HttpFailureKind::ReceiveTimeout:
        return platform::noAnswerWords(std::chrono::milliseconds(0));
    case HttpFailureKind::ConnectionError:
        return platform::transportWords(QNetworkReply::UnknownNetworkError);
    case HttpFailureKind::Unknown:
        break;
    }
    return platform::generalFailureWords();
}

} // namespace

// The base classes are initialized before the members, so the exception text and the fallback
// words are built while method, path and message still hold their values; only afterwards are
// these moved into the members. Words handed in win over those derived from the kind.
KavraApiServiceException::KavraApiServiceException(QString method, QString path, std::optional<int> status,
                                                   HttpFailureKind kind, QString message, QByteArray body,
                                                   platform::Words words, bool outcomeUnknown)
    : std::runtime_error((describeFailure(method, path, status, kind) + u": "_qs + message).toStdString())
    , platform::WordedFailure(words.isEmpty() ? kindWords(kind, status) : std::move(words), outcomeUnknown)
    , m_method(std::move(method))
    , m_path(std::move(path))
    , m_status(status)
    , m_kind(kind)
    , m_message(std::move(message))
    , m_body(std::move(body))
{
}

std::optional<QString> reportableBody(const QByteArray &body)
{
    if (body.isEmpty())
        return std::nullopt;
    QString text = QString::fromUtf8(body);
    if (text.isEmpty())
        return std::nullopt;
    // Counted in UTF-16 units, before the ellipsis is added. If unit 500 is the first half of a
    // pair, the cut moves to 499, so the result has 500 units with the ellipsis instead of 501.
    constexpr qsizetype kLimit = 500;
    if (text.size() > kLimit) {
        qsizetype cut = kLimit;
        // Never keep half of a surrogate pair.
        if (text.at(cut - 1).isHighSurrogate())
            --cut;
        text = text.left(cut) + u'…';
    }
    return text;
}

QString relativeChatFilePath(const QString &path)
{
    // "/opt/projects/app/notes.md" becomes "app/notes.md". A path without that prefix is not
    // refused; it goes to the encoder as given.
    QString relative = path;
    if (relative.startsWith(kProjectsPrefix))
        relative = relative.mid(kProjectsPrefix.size());
    return halvo_base::encodePathSegments(relative);
}

namespace detail {

// What the service and its running requests share. Coroutines hold it through a shared pointer,
// which keeps the network access, the settings and the registers alive until the last of them
// ends.
struct CoordinatorConnection
{
    KavraApiServiceSettings settings;
    QString baseUrl;
    // Empty until configure runs; an empty value means that no Authorization header is sent.
    QByteArray authorization;
    platform::OwnedNetworkAccess nam;
    // What was delivered, by user (their stored register, loaded at its
    // first use), machine and chat session.
    QHash<QString, std::shared_ptr<halvo_pluggable_ui::SubmissionRegister>> deliveries;
};

} // namespace detail

namespace {

using State = halvo_pluggable_ui::SubmissionRegister::State;

const QString kDeliveriesKey = QStringLiteral("coordinator_deliveries_v1");
// The deliveries kept for a user: the activity a look-up reads lists the
// latest hundred entries, so older ones of this client's are not in it.
constexpr qsizetype kKeptDeliveries = 200;

QString currentUser(const detail::CoordinatorConnection &connection)
{
    // Asked anew each time rather than remembered, so a change of user takes effect with the next
    // look-up. Without a getter the user is empty, just as when nobody is signed in.
    return connection.settings.currentUserId ? connection.settings.currentUserId() : QString();
}

QString deliveriesKey(const QString &user)
{
    // Sends made while nobody is signed in share one group, "anon", and so do not mix with those
    // of a named user.
    return userPreferenceGroup(user.isEmpty() ? u"anon"_qs : user) + u'/' + kDeliveriesKey;
}

// Writes what a look-up after a restart needs: the deliveries that arrived
// and those that may have (one still underway when the program ends may
// have arrived too), the newest first up to the bound.
void storeDeliveries(platform::Preferences &preferences, const QString &user,
                     const halvo_pluggable_ui::SubmissionRegister &sends)
{
    QList<halvo_pluggable_ui::SubmissionRegister::Submission> kept;
    // A failed send did not arrive, so a later look-up has nothing to find and it is not kept.
    for (const auto &submission : sends.submissions()) {
        if (submission.state != State::failed)
            kept.append(submission);
    }
    // Sorting newest first makes the bound below drop the oldest entries: of 250 sends the latest
    // 200 stay. loadDeliveries relies on this order when it walks the list backwards.
    std::stable_sort(kept.begin(), kept.end(),
                     [](const auto &a, const auto &b) { return a.sentAt > b.sentAt; });
    Json list = Json::array();
    for (const auto &submission : kept.mid(0, kKeptDeliveries)) {
        // Times are written in UTC with milliseconds, the format loadDeliveries parses. Look-ups
        // compare these times, so coarser stamps could put two close sends in the wrong relation.
        list.push_back(Json{{"target", toStdString(submission.target)},
                            {"sent", toStdString(submission.sent)},
                            {"at", toStdString(submission.sentAt.toUTC().toString(Qt::ISODateWithMs))},
                            {"state", submission.state == State::stored ? "stored" : "unknown"}});
    }
    preferences.setValue(deliveriesKey(user), QString::fromStdString(list.dump()));
}

std::shared_ptr<halvo_pluggable_ui::SubmissionRegister>
loadDeliveries(const std::shared_ptr<platform::Preferences> &preferences, const QString &user)
{
    auto sends = std::make_shared<halvo_pluggable_ui::SubmissionRegister>();
    // Without preferences the register works in memory only and is not connected to any store.
    if (!preferences)
        return sends;
    const std::optional<Json> stored = halvo_base::parseJson(preferences->string(deliveriesKey(user)).toUtf8());
    // The reference is bound to a temporary copy, which the language keeps alive to the end of the
    // if statement. Unreadable text gives a null value, fails the array test and leaves the
    // register empty.
    if (const Json &list = stored.value_or(Json()); list.is_array()) {
        // Oldest first, as they were recorded.
        for (auto it = list.rbegin(); it != list.rend(); ++it) {
            const QDateTime at = QDateTime::fromString(halvo_base::readString(*it, "at"), Qt::ISODateWithMs);
            const QString target = halvo_base::readString(*it, "target");
            // An entry without a valid time or a target could not be matched by any look-up, so it
            // is passed over while the rest of the list still loads.
            if (!at.isValid() || target.isEmpty())
                continue;
            const QString state = halvo_base::readString(*it, "state");
            // Any state other than "stored" is read as unknown, the cautious choice: an
            // unrecognized word does not count as proof of delivery.
            sends->record(target, halvo_base::readString(*it, "sent"),
                          state == u"stored"_qs ? State::stored : State::unknown, at);
        }
    }
    // Connected only after the entries are replayed, so loading does not write the list back while
    // it is half filled. The lambda holds a raw pointer, because a shared one stored in the
    // register's own connection would keep the register alive forever; as the register is also the
    // context object, the connection ends with it.
    QObject::connect(sends.get(), &halvo_pluggable_ui::SubmissionRegister::changed, sends.get(),
                     [preferences, user, raw = sends.get()] {
                         storeDeliveries(*preferences, user, *raw);
                     });
    return sends;
}

// The register of what was delivered for the user signed in now.
std::shared_ptr<halvo_pluggable_ui::SubmissionRegister> deliveriesOf(detail::CoordinatorConnection &connection)
{
    const QString user = currentUser(connection);
    // Taken by reference so that the register loaded below lands in the map. Later calls for the
    // same user then get the same object, and changes made through one holder are seen by the
    // others.
    std::shared_ptr<halvo_pluggable_ui::SubmissionRegister> &sends = connection.deliveries[user];
    if (!sends)
        sends = loadDeliveries(connection.settings.preferences, user);
    return sends;
}

halvo_pluggable_ui::SubmissionRegister &deliveries(detail::CoordinatorConnection &connection)
{
    // The reference outlives the temporary shared pointer because the map in the connection owns
    // the register too.
    return *deliveriesOf(connection);
}

// Where a delivery went, within its user's register: the machine and the
// chat session.
QString deliveryTarget(const QString &machine, const QString &chatSession)
{
    // The line break keeps the two parts apart: "a" with "bc" and "ab" with "c" would be the same
    // target if they were simply joined.
    return machine + u'\n' + chatSession;
}

// Settles the last unknown send of `text` there as `state`; records one of
// that state where none is unknown.
void settleSend(detail::CoordinatorConnection &connection, const QString &machine, const QString &chatSession,
                const QString &text, State state)
{
    halvo_pluggable_ui::SubmissionRegister &sends = deliveries(connection);
    const QString target = deliveryTarget(machine, chatSession);
    // The register holds trimmed texts, so the look-up has to trim too or it would miss a send
    // that differs only in outer whitespace.
    if (const auto unknown = sends.lastUnknown(target, text.trimmed()))
        sends.resolve(unknown->id, state);
    else if (state == State::stored)
        sends.record(target, text.trimmed(), state);
}

using Connection = std::shared_ptr<detail::CoordinatorConnection>;

struct FilePart
{
    QByteArray bytes;
    QString fileName;
};

// One request as it goes on the wire, before the address is built.
struct Call
{
    QByteArray verb;
    QString path; // already encoded
    QueryItems query;
    std::optional<QByteArray> body;
    QByteArray contentType;
    // When set, toApiRequest sends it as the form field "file" and treats the call as an upload,
    // whatever kind says.
    std::optional<FilePart> file;
    // Uploads and downloads of files are bounded by their kind (see ARCHITECTURE.md).
    platform::CallKind kind = platform::CallKind::Api;
};

QString seg(const QString &value)
{
    return halvo_base::encodePathSegment(value);
}

QString machinePath(const QString &machine, const QString &rest)
{
    // Only the machine is encoded here. The rest must start with a slash and have its own ids
    // passed through seg already: "m1" with "/health" gives "/api/m1/health".
    return u"/api/"_qs + seg(machine) + rest;
}

QString coordinatorPath(const QString &rest)
{
    // As with machinePath, the rest starts with a slash and is already encoded:
    // "/attention/pending" gives "/api/talvik/attention/pending".
    return u"/api/talvik"_qs + rest;
}

Call jsonCall(const char *verb, QString path, QueryItems query = {}, std::optional<Json> body = std::nullopt)
{
    Call call;
    call.verb = verb;
    call.path = std::move(path);
    call.query = std::move(query);
    // A call without a body gets no content type either, which is how the POST of cancelJob goes
    // out.
    if (body) {
        call.body = halvo_base::dumpJson(*body);
        call.contentType = "application/json";
    }
    return call;
}

Call getCall(QString path, QueryItems query = {})
{
    return jsonCall("GET", std::move(path), std::move(query));
}

void putWhenNotEmpty(Json &json, const char *key, const QString &value)
{
    if (!value.isEmpty())
        json[key] = toStdString(value);
}

Json keysOf(const Json &object)
{
    // Collects the member names without their values, so a report can show the shape of an answer
    // but not its contents. A value that is not an object gives an empty array.
    Json keys = Json::array();
    if (object.is_object()) {
        for (const auto &item : object.items())
            keys.push_back(item.key());
    }
    return keys;
}

// The error hook: reports the failure, and ends the session when an
// authenticated request was refused while one exists.
void reportFailure(const detail::CoordinatorConnection &connection, const KavraApiServiceException &failure,
                   bool carriedAuthorization)
{
    Json extra = Json::object();
    extra["method"] = toStdString(failure.method());
    extra["path"] = toStdString(failure.path());
    extra["base_url"] = toStdString(connection.baseUrl);
    extra["status"] = failure.status() ? Json(*failure.status()) : Json(nullptr);
    extra["error_type"] = toStdString(failureKindName(failure.kind()));
    extra["error_message"] = toStdString(failure.message());
    // The body goes through reportableBody, so a large answer adds about 500 characters at most to
    // the report.
    if (!failure.body().isEmpty())
        extra["response_body"] = toStdString(reportableBody(failure.body()).value_or(QString()));
    ErrorReporter::warn(kApiLog, u"http_error"_qs,
                        describeFailure(failure.method(), failure.path(), failure.status(), failure.kind()), extra);

    // A failure without a status compares unequal to 401 and leaves here as well. A 401 to a
    // request sent without authorization says nothing about the session, so it does not end it.
    if (failure.status() != 401 || !carriedAuthorization)
        return;
    const auto &tokenGetter = connection.settings.currentSessionToken;
    // Without a session token there is no session to end.
    if (!tokenGetter || tokenGetter().isEmpty())
        return;
    Json authExtra = Json::object();
    authExtra["method"] = toStdString(failure.method());
    authExtra["path"] = toStdString(failure.path());
    ErrorReporter::warn(kApiLog, u"auth_401_escalate"_qs, u"Authenticated request got 401 → forcing re-login"_qs,
                        authExtra);
    if (connection.settings.endSession)
        connection.settings.endSession();
}

platform::ApiRequest toApiRequest(const detail::CoordinatorConnection &connection, const Call &call)
{
    platform::ApiRequest request = platform::ApiRequest::bare(call.verb, call.path, call.query);
    request.queryEncoding = halvo_base::QueryEncoding::Form;
    request.withHeader("X-Caller", "app");
    request.withHeader("X-App-Version", "1.0.0");
    request.withHeader("X-App-Bundle", "com.quenlo.halvoaikavra");
    request.withHeader("X-App-Platform", "ios");
    request.withHeader("X-Device-Platform", "macos");
    if (!connection.authorization.isEmpty())
        request.withHeader("Authorization", connection.authorization);
    // The getter is supplied from outside and may throw. The user header is optional, so an
    // exception from it must not stop the request.
    try {
        if (connection.settings.currentUserId) {
            const QString userId = connection.settings.currentUserId();
            if (!userId.isEmpty())
                request.withHeader("X-User-Id", userId.toUtf8());
        }
    } catch (...) {
        // The request goes out without the user.
    }
    if (connection.settings.deviceIdentity) {
        // Reads the cached id and does not create one here. This relies on the service's
        // constructor having called ensure; otherwise the header would be missing.
        const QString deviceId = connection.settings.deviceIdentity->cached();
        if (!deviceId.isEmpty())
            request.withHeader("X-Device-Id", deviceId.toUtf8());
    }
    request.contentType = call.contentType;
    request.body = call.body;
    // The presence of a file decides first, so a caller that sets only the file still gets the
    // time limits of an upload.
    request.kind = call.file ? platform::CallKind::Upload : call.kind;
    if (call.file)
        request.files = {platform::FormFile{"file", call.file->fileName, "application/octet-stream", call.file->bytes}};
    request.connectTimeout = connection.settings.connectTimeout;
    request.receiveTimeout = connection.settings.receiveTimeout;
    return request;
}

// The failure of a call as this service's exception.
KavraApiServiceException serviceFailure(const QString &method, const QString &path, const platform::ApiFailure &failure)
{
    // Words and the unknown-outcome flag come from the original failure, before it is narrowed to
    // this service's kinds. Two pairs are merged below: both waiting time-outs become
    // ReceiveTimeout, and an oversized answer counts as ConnectionError. Only a status failure
    // keeps its status and body.
    const platform::Words words = platform::failureWords(failure);
    const bool unknown = platform::outcomeUnknown(failure);
    switch (failure.kind) {
    case platform::ApiFailureKind::Status:
        return KavraApiServiceException(method, path, failure.status(), HttpFailureKind::BadResponse,
                                        u"status code %1"_qs.arg(failure.status()), failure.response.body, words,
                                        unknown);
    case platform::ApiFailureKind::ConnectTimeout:
        return KavraApiServiceException(method, path, std::nullopt, HttpFailureKind::ConnectionTimeout, failure.message, {},
                                        words, unknown);
    case platform::ApiFailureKind::ReceiveTimeout:
    case platform::ApiFailureKind::OverallTimeout:
        return KavraApiServiceException(method, path, std::nullopt, HttpFailureKind::ReceiveTimeout, failure.message, {},
                                        words, unknown);
    case platform::ApiFailureKind::Transport:
    case platform::ApiFailureKind::TooLarge:
        return KavraApiServiceException(method, path, std::nullopt, HttpFailureKind::ConnectionError, failure.message, {},
                                        words, unknown);
    default:
        return KavraApiServiceException(method, path, std::nullopt, HttpFailureKind::Unknown, failure.message, {},
                                        words, unknown);
    }
}

// Sends one request. Any answer outside 200 to 299, a time-out or a
// transport failure is reported and thrown as KavraApiServiceException.
QCoro::Task<HttpResponse> exchange(Connection connection, Call call)
{
    // Connection and call are taken by value, so the coroutine owns them while it waits and the
    // caller's objects may go away.
    const QString method = QString::fromLatin1(call.verb);
    // Noted before sending, because configure may replace the authorization while the request is
    // under way; the 401 rule is about what this request carried.
    const bool carriedAuthorization = !connection->authorization.isEmpty();
    platform::ApiPolicy policy;
    // Called by the request layer for a failed call. It reports first and then throws, so the
    // failure is in the log even if a caller swallows the exception.
    policy.raise = [connection, method, path = call.path, carriedAuthorization](const platform::ApiFailure &failure) {
        const KavraApiServiceException error = serviceFailure(method, path, failure);
        reportFailure(*connection, error, carriedAuthorization);
        throw error;
    };
    co_return co_await platform::callApi(*connection->nam, connection->baseUrl, toApiRequest(*connection, call),
                                         std::move(policy));
}

Json parseObject(const HttpResponse &response, const Call &call)
{
    auto json = halvo_base::parseJson(response.body);
    if (!json || !json->is_object()) {
        // Thrown after exchange has finished, so it does not pass through the reporting hook. The
        // last argument marks the outcome as unknown: the server answered with success, so it may
        // have acted on the request even though its answer is unusable.
        throw KavraApiServiceException(QString::fromLatin1(call.verb), call.path, response.status,
                                       HttpFailureKind::BadResponse, u"the answer is not a JSON object"_qs,
                                       response.body, u"Der Server hat eine unerwartete Antwort geschickt."_qs,
                                       true);
    }
    return std::move(*json);
}

QCoro::Task<Json> fetchObject(Connection connection, Call call)
{
    // The call is copied into exchange, not moved, because parseObject still needs its verb and
    // path for the error it may throw.
    const HttpResponse response = co_await exchange(std::move(connection), call);
    co_return parseObject(response, call);
}

QList<Json> objectsUnder(const Json &object, std::string_view key)
{
    QList<Json> out;
    const Json list = halvo_base::readArray(object, key);
    for (const auto &element : list) {
        if (element.is_object())
            out.append(element);
    }
    return out;
}

// The key is a std::string and not a view, since the coroutine uses it after waiting and must own
// the characters until then. Elements under the key that are not objects are dropped without an
// error.
QCoro::Task<QList<Json>> fetchListUnder(Connection connection, Call call, std::string key)
{
    const Json object = co_await fetchObject(std::move(connection), std::move(call));
    co_return objectsUnder(object, key);
}

QCoro::Task<void> fetchNothing(Connection connection, Call call)
{
    co_await exchange(std::move(connection), std::move(call));
}

QCoro::Task<QByteArray> fetchBytes(Connection connection, Call call)
{
    // Set here so that callers can pass a plain getCall and still get the limits for a download.
    call.kind = platform::CallKind::Download;
    const HttpResponse response = co_await exchange(std::move(connection), std::move(call));
    co_return response.body;
}

QString utcStampForUpload(const QDateTime &now)
{
    // The time uses hyphens where ISO 8601 has colons: 09:30:15 UTC becomes "T09-30-15Z". The
    // quoted T and Z are literal letters in the format.
    return now.toUTC().toString(u"yyyy-MM-dd'T'HH-mm-ss'Z'"_qs);
}

Json textList(const QStringList &list)
{
    return halvo_base::toJsonArray(list);
}

QCoro::Task<QStringList> fetchSessions(Connection connection, QString machine)
{
    const Json object = co_await fetchObject(std::move(connection), getCall(machinePath(machine, u"/tmux/sessions"_qs)));
    co_return readSessionNames(object);
}

QCoro::Task<QList<TmuxAgent>> fetchAgents(Connection connection, QString machine, std::optional<QString> session)
{
    QueryItems query;
    // The session narrows the request and is also handed to readAgentListing, which gives it to
    // agents that name none.
    if (session)
        query.append({u"session"_qs, *session});
    const Json object =
        co_await fetchObject(std::move(connection), getCall(machinePath(machine, u"/tmux/agents"_qs), query));
    co_return readAgentListing(object, session);
}

QCoro::Task<QList<TmuxAgent>> fetchAllAgents(Connection connection, QString machine)
{
    const QStringList sessions = co_await fetchSessions(connection, machine);
    // With no session names to go through, one request without a session filter asks for whatever
    // agents there are.
    if (sessions.isEmpty())
        co_return co_await fetchAgents(connection, machine, std::nullopt);
    // A session that cannot be listed fails the whole listing: a list
    // without its agents would read as complete.
    QList<TmuxAgent> all;
    // The sessions are asked one after another, so the result follows the session order and the
    // waiting times add up. The connection is copied for each call because the next round needs it
    // again.
    for (const QString &session : sessions)
        all.append(co_await fetchAgents(connection, machine, session));
    co_return all;
}

} // namespace

KavraApiService::KavraApiService(KavraApiServiceSettings settings)
    : m_connection(std::make_shared<detail::CoordinatorConnection>())
{
    // The address has to be read before the settings are moved away on the next line. Paths start
    // with a slash, so trailing ones are trimmed to avoid a double slash.
    m_connection->baseUrl = halvo_base::trimTrailingSlashes(settings.baseUrl);
    m_connection->settings = std::move(settings);
    m_connection->nam = platform::newOwnedNetworkAccess();
    // Makes sure the id exists before the first request, since toApiRequest only reads the cached
    // one.
    if (m_connection->settings.deviceIdentity)
        m_connection->settings.deviceIdentity->ensure();
}

KavraApiService::~KavraApiService() = default;

// Sets the header for requests built from now on; one already sent keeps the value it went out
// with. Until this is called requests carry no authorization, and a 401 to them does not end the
// session.
void KavraApiService::configure(const QString &operatorKey)
{
    m_connection->authorization = "Bearer " + operatorKey.toUtf8();
}

QString KavraApiService::baseUrl() const
{
    return m_connection->baseUrl;
}

platform::HttpHeaders KavraApiService::imageAuthHeaders() const
{
    // An empty result before configure means that a loader sends no Authorization header at all,
    // rather than one with an empty value.
    if (m_connection->authorization.isEmpty())
        return {};
    return {{QByteArray("Authorization"), m_connection->authorization}};
}

QCoro::Task<Json> KavraApiService::submitTranscript(const QString &machine, const QString &target,
                                                    const QString &content, const std::optional<Json> &context,
                                                    const QString &source, const QString &skill,
                                                    const QString &audioR2Key, std::optional<qint64> audioBytesCount,
                                                    const QString &audioSha256) const
{
    Json body = Json::object();
    body["target"] = toStdString(target);
    body["content"] = toStdString(content);
    // An absent, null or empty-object context is left out, so the member is present only when it
    // says something.
    if (context && !context->is_null() && !(context->is_object() && context->empty()))
        body["context"] = *context;
    putWhenNotEmpty(body, "skill", skill);
    putWhenNotEmpty(body, "source", source);
    putWhenNotEmpty(body, "audio_r2_key", audioR2Key);
    if (audioBytesCount)
        body["audio_bytes_count"] = *audioBytesCount;
    putWhenNotEmpty(body, "audio_sha256", audioSha256);

    const QString path = machinePath(machine, u"/process-content"_qs);
    Call call = jsonCall("POST", path, {}, body);
    Json postExtra = Json::object();
    postExtra["machine"] = toStdString(machine);
    postExtra["target"] = toStdString(target);
    // Two different lengths: size counts UTF-16 units and the next line counts code points. A
    // single emoji outside the basic plane is 2 in the first and 1 in the second.
    postExtra["content_length"] = content.size();
    postExtra["content_runes"] = content.toUcs4().size();
    postExtra["body_bytes"] = call.body->size();
    postExtra["has_context"] = body.contains("context");
    postExtra["has_skill"] = body.contains("skill");
    ErrorReporter::info(kApiLog, u"submit_transcript_post"_qs, u"L4 http: POST "_qs + path, postExtra);

    const Connection connection = m_connection;
    // The register of the user it is sent for, whoever is signed in when it ends.
    const std::shared_ptr<halvo_pluggable_ui::SubmissionRegister> delivered = deliveriesOf(*connection);
    const QString place = deliveryTarget(machine, chatSessionOf(context));
    // Registered before the request goes out. If the program ends while waiting, storeDeliveries
    // has had the chance to keep the send as unknown, and a later look-up can find it.
    halvo_pluggable_ui::SubmissionRegister::Ticket sending = delivered->begin(place, content.trimmed());
    Json answer;
    HttpResponse response;
    // Parsing belongs inside the try as well: an unusable answer to a successful request has to be
    // settled as unknown, just like a lost connection.
    try {
        response = co_await exchange(connection, call);
        answer = parseObject(response, call);
    } catch (...) {
        const bool unknown = platform::outcomeUnknown(std::current_exception());
        // A send that may have arrived becomes unknown, one that surely did not becomes failed.
        // Where the ticket no longer holds a send, only the unknown case is recorded anew, since a
        // failure leaves nothing to look up. The exception then goes on to the caller.
        if (sending)
            sending.settle(unknown ? State::unknown : State::failed);
        else if (unknown)
            delivered->record(place, content.trimmed(), State::unknown);
        throw;
    }
    Json responseExtra = Json::object();
    responseExtra["status_code"] = response.status;
    responseExtra["thread_id"] = answer.contains("thread_id") ? answer["thread_id"] : Json(nullptr);
    responseExtra["job_id"] = answer.contains("job_id") ? answer["job_id"] : Json(nullptr);
    responseExtra["response_keys"] = keysOf(answer);
    ErrorReporter::info(kApiLog, u"submit_transcript_response"_qs, u"L4 http: response received"_qs, responseExtra);
    // Taken or not, an answer without its thread does not tell (the thread
    // pipeline words it so).
    const State outcome = answer.contains("thread_id") && answer["thread_id"].is_string() ? State::stored
                                                                                          : State::unknown;
    // Settling through the ticket updates the entry made before the request. Recording is only the
    // fallback for a ticket that holds none; doing both would count one send twice in
    // deliveredSince.
    if (sending)
        sending.settle(outcome);
    else
        delivered->record(place, content.trimmed(), outcome);
    co_return answer;
}

// Not itself a coroutine: the path is built from both arguments before the task is returned, and
// the task owns its copy. The other methods that directly return a fetch helper work the same way,
// so adding a co_await to one of them changes how long its reference arguments must live.
QCoro::Task<Json> KavraApiService::getJob(const QString &machine, const QString &jobId) const
{
    return fetchObject(m_connection, getCall(machinePath(machine, u"/jobs/"_qs + seg(jobId))));
}

QCoro::Task<Json> KavraApiService::cancelJob(const QString &machine, const QString &jobId) const
{
    return fetchObject(m_connection, jsonCall("POST", machinePath(machine, u"/jobs/"_qs + seg(jobId) + u"/cancel"_qs)));
}

QCoro::Task<std::optional<AudioUpload>> KavraApiService::uploadAudioForR2(const QByteArray &bytes,
                                                                          const QString &source,
                                                                          const QString &pathHint) const
{
    // Nothing is sent for an empty recording. Like the failures further down, this gives no upload
    // instead of an exception, so the caller can go on without a stored recording.
    if (bytes.isEmpty()) {
        Json extra = Json::object();
        extra["path_hint"] = pathHint.isEmpty() ? Json(nullptr) : Json(toStdString(pathHint));
        ErrorReporter::warn(kApiLog, u"audio_upload_skip"_qs, u"empty audio buffer, skipping R2 upload"_qs, extra);
        co_return std::nullopt;
    }
    const QString stamp = utcStampForUpload(QDateTime::currentDateTimeUtc());
    Json attempt = Json::object();
    attempt["source"] = toStdString(source);
    attempt["bytes"] = bytes.size();
    if (!pathHint.isEmpty())
        attempt["path_hint"] = toStdString(pathHint);
    ErrorReporter::info(kApiLog, u"audio_upload_attempt"_qs, u"uploading audio to R2"_qs, attempt);

    Call call;
    call.verb = "POST";
    call.path = u"/api/audio/upload"_qs;
    // This is the upload account from the settings, not the signed-in user that toApiRequest puts
    // into the X-User-Id header.
    call.query.append({u"user_id"_qs, m_connection->settings.uploadAccountId});
    call.query.append({u"source"_qs, source});
    call.query.append({u"ts"_qs, stamp});
    call.query.append({u"ext"_qs, u"m4a"_qs});
    call.body = bytes;
    call.contentType = "audio/aac";
    call.kind = platform::CallKind::Upload;
    const Connection connection = m_connection;
    try {
        const HttpResponse response = co_await exchange(connection, call);
        // exchange lets every status from 200 to 299 through, but only 200 is taken as a finished
        // upload here; a 204, for example, is logged and gives no upload.
        if (response.status != 200) {
            Json extra = Json::object();
            extra["status"] = response.status;
            extra["body"] = response.body.isEmpty() ? Json(nullptr) : Json(response.body.toStdString());
            ErrorReporter::warn(kApiLog, u"audio_upload_non_200"_qs,
                                u"unexpected status "_qs + QString::number(response.status), extra);
            co_return std::nullopt;
        }
        const Json answer = parseObject(response, call);
        AudioUpload upload;
        upload.r2Key = halvo_base::readString(answer, "r2_key");
        upload.bytes = halvo_base::readInt(answer, "bytes");
        upload.sha256 = halvo_base::readString(answer, "sha256");
        // Logs the members as they came, so a missing one shows as null. The values read into the
        // upload would show an empty text or a number instead and hide the difference.
        Json extra = Json::object();
        extra["r2_key"] = answer.contains("r2_key") ? answer["r2_key"] : Json(nullptr);
        extra["bytes"] = answer.contains("bytes") ? answer["bytes"] : Json(nullptr);
        extra["sha256"] = answer.contains("sha256") ? answer["sha256"] : Json(nullptr);
        ErrorReporter::info(kApiLog, u"audio_upload_ok"_qs, u"r2_key="_qs + upload.r2Key, extra);
        co_return upload;
    } catch (const std::exception &error) {
        // A failed request has already been reported by exchange as http_error; this second report
        // ties it to the audio upload. Exceptions from parsing the answer end up here too.
        Json extra = Json::object();
        extra["stack"] = toStdString(stackForReport());
        ErrorReporter::warn(kApiLog, u"audio_upload_failed"_qs, errorText(error), extra);
    }
    co_return std::nullopt;
}

QCoro::Task<Json> KavraApiService::uploadExchangeFile(const QString &machine, const QByteArray &bytes,
                                                      const QString &filename, const QString &subpath,
                                                      bool overwrite) const
{
    // The exchange lives on the coordinator whichever machine is named.
    Q_UNUSED(machine);
    Call call;
    call.verb = "POST";
    call.path = coordinatorPath(u"/exchange/upload"_qs);
    call.query = {{u"subpath"_qs, subpath}, {u"overwrite"_qs, overwrite ? u"true"_qs : u"false"_qs}};
    // The file takes the place of a body, so no content type is set on the call. The bytes and the
    // name go into the FilePart by value.
    call.file = FilePart{bytes, filename};
    return fetchObject(m_connection, std::move(call));
}

QString KavraApiService::exchangeServeUrl(const QString &url) const
{
    // Accepts the address with or without its leading slash: "files/a" and "/files/a" give the
    // same result. Nothing is encoded here, so the address must already be in its encoded form.
    const QString tail = url.startsWith(u'/') ? url : u'/' + url;
    return m_connection->baseUrl + u"/api/talvik"_qs + tail;
}

QCoro::Task<QList<Json>> KavraApiService::getAttentionPending(const std::optional<QString> &since) const
{
    QueryItems query;
    if (since)
        query.append({u"since"_qs, *since});
    const Connection connection = m_connection;
    Call call = getCall(coordinatorPath(u"/attention/pending"_qs), query);
    try {
        co_return co_await fetchListUnder(connection, std::move(call), "entries");
    } catch (const KavraApiServiceException &failure) {
        // A service that says the listing is not there has nothing pending, so that case falls
        // through to the empty list. Any other failure is thrown on, because an empty list would
        // wrongly read as nothing to do.
        if (!failure.saysNotThere())
            throw;
    }
    co_return QList<Json>();
}

QCoro::Task<void> KavraApiService::ackAttention(const QString &id) const
{
    return fetchNothing(m_connection, jsonCall("POST", coordinatorPath(u"/attention/"_qs + seg(id) + u"/ack"_qs)));
}

QCoro::Task<Json> KavraApiService::postChatAnswer(const QString &answerKind, const QString &inputType,
                                                  const QStringList &labels, const QString &messageId,
                                                  const QStringList &selected, const QString &sessionKey,
                                                  const std::optional<QString> &text) const
{
    Json body = Json::object();
    body["session_key"] = toStdString(sessionKey);
    body["message_id"] = toStdString(messageId);
    body["input_type"] = toStdString(inputType);
    body["selected"] = textList(selected);
    // Present whenever a text was given, even an empty one, while answer_kind below is dropped
    // when empty. The server can thus tell an empty answer from none.
    if (text)
        body["text"] = toStdString(*text);
    body["labels"] = textList(labels);
    putWhenNotEmpty(body, "answer_kind", answerKind);
    return fetchObject(m_connection, jsonCall("POST", coordinatorPath(u"/chat/answer"_qs), {}, body));
}

QCoro::Task<void> KavraApiService::answerRfvObject(const QString &id, const Json &response) const
{
    Json body = Json::object();
    body["response"] = response;
    body["via"] = "app";
    return fetchNothing(m_connection,
                        jsonCall("POST", coordinatorPath(u"/rfv/"_qs + seg(id) + u"/answer"_qs), {}, body));
}

QCoro::Task<Json> KavraApiService::postChatAction(const std::optional<QString> &actionId, const QString &kind,
                                                  const QString &messageId, const Json &payload,
                                                  const QString &sessionKey) const
{
    Json body = Json::object();
    body["session_key"] = toStdString(sessionKey);
    body["message_id"] = toStdString(messageId);
    if (actionId)
        body["action_id"] = toStdString(*actionId);
    body["kind"] = toStdString(kind);
    // The member is always an object: a null, a list or a plain value is replaced by an empty one
    // instead of being sent on.
    body["payload"] = payload.is_object() ? payload : Json::object();
    return fetchObject(m_connection, jsonCall("POST", coordinatorPath(u"/chat/action"_qs), {}, body));
}

QCoro::Task<QList<Json>> KavraApiService::listAgentActivationPending() const
{
    return fetchListUnder(m_connection,
                          getCall(coordinatorPath(u"/agents/activation-pending"_qs), {{u"status"_qs, u"pending"_qs}}),
                          "requests");
}

QCoro::Task<void> KavraApiService::decideAgentActivation(const QString &id, const QString &decision) const
{
    Json body = Json::object();
    body["decision"] = toStdString(decision);
    body["via"] = "app";
    return fetchNothing(m_connection,
                        jsonCall("POST", coordinatorPath(u"/agents/activation-grant/"_qs + seg(id)), {}, body));
}

QCoro::Task<QList<Json>> KavraApiService::listWorkerQueue() const
{
    return fetchListUnder(m_connection, getCall(coordinatorPath(u"/agents/queue"_qs)), "workers");
}

QCoro::Task<QList<Json>> KavraApiService::listOperatorActivity() const
{
    // The limit of 100 goes together with kKeptDeliveries: the register keeps more entries than
    // one listing can return. Raising the limit above 200 would list sends the register has
    // already dropped.
    return fetchListUnder(m_connection,
                          getCall(u"/api/operator-activity"_qs,
                                  {{u"limit"_qs, u"100"_qs}, {u"include_owned_apps"_qs, u"true"_qs}}),
                          "activity");
}

// Gives back no answer text; completing without an exception only tells that the status was from
// 200 to 299. These commands are not entered in the delivery register.
QCoro::Task<void> KavraApiService::sendCommand(const QString &machine, const QString &target,
                                               const QString &command) const
{
    Json body = Json::object();
    body["target"] = toStdString(target);
    body["command"] = toStdString(command);
    return fetchNothing(m_connection, jsonCall("POST", machinePath(machine, u"/tmux/send"_qs), {}, body));
}

QCoro::Task<std::optional<Json>> KavraApiService::fetchConfig() const
{
    const Connection connection = m_connection;
    Call call = getCall(u"/api/config"_qs);
    try {
        co_return co_await fetchObject(connection, std::move(call));
    } catch (const std::exception &error) {
        qDebug().noquote() << u"[KavraApiService] fetchConfig failed: "_qs + errorText(error);
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<Json>> KavraApiService::fetchFormSchema(const QString &machine,
                                                                 const QString &slugArgument) const
{
    const Connection connection = m_connection;
    // Copied into the coroutine, which then does not depend on the caller's text once it has to
    // wait.
    const QString slug = slugArgument;
    Call call = getCall(machinePath(machine, u"/forms/"_qs + seg(slug) + u"/schema"_qs));
    // A form the service says it does not hold is none; a failure to ask
    // is a failure, never taken for a form that is not there.
    try {
        co_return co_await fetchObject(connection, std::move(call));
    } catch (const KavraApiServiceException &failure) {
        if (!failure.saysNotThere())
            throw;
    }
    co_return std::nullopt;
}

QCoro::Task<QList<Json>> KavraApiService::listOutbox(const QString &machine, const std::optional<QString> &severity,
                                                     const QString &state) const
{
    QueryItems query;
    // The state is always part of the query, the severity only when one was asked for. At most 100
    // messages are requested, and nothing here asks for a further page.
    query.append({u"state"_qs, state});
    query.append({u"limit"_qs, u"100"_qs});
    if (severity)
        query.append({u"severity"_qs, *severity});
    const Connection connection = m_connection;
    Call call = getCall(machinePath(machine, u"/outbox/list"_qs), query);
    try {
        co_return co_await fetchListUnder(connection, std::move(call), "messages");
    } catch (const KavraApiServiceException &failure) {
        // A missing outbox reads as an empty one, while a refused or failed request stays a
        // failure and reaches the caller.
        if (!failure.saysNotThere())
            throw;
    }
    co_return QList<Json>();
}

QCoro::Task<std::optional<Json>> KavraApiService::readOutboxMessage(const QString &machine, const QString &slug,
                                                                    const QString &id, const QString &state) const
{
    const Connection connection = m_connection;
    QueryItems query;
    query.append({u"state"_qs, state});
    // Slug and id are encoded separately and joined by a plain slash, so they remain two segments
    // of the path. The state goes along as a query item.
    Call call = getCall(machinePath(machine, u"/outbox/message/"_qs + seg(slug) + u'/' + seg(id)), query);
    try {
        co_return co_await fetchObject(connection, std::move(call));
    } catch (const KavraApiServiceException &failure) {
        if (!failure.saysNotThere())
            throw;
    }
    co_return std::nullopt;
}

QCoro::Task<void> KavraApiService::handleOutboxMessage(const QString &machine, const QString &slug,
                                                       const QString &id, const std::optional<QString> &formVersion,
                                                       const std::optional<QString> &response,
                                                       const std::optional<Json> &responseFields) const
{
    Json body = Json::object();
    // The response member is always sent, as null when there is none. Empty response fields and an
    // empty form version are left out altogether.
    body["response"] = response ? Json(toStdString(*response)) : Json(nullptr);
    if (responseFields && !responseFields->is_null() && !responseFields->empty())
        body["response_fields"] = *responseFields;
    if (formVersion)
        putWhenNotEmpty(body, "form_version", *formVersion);
    return fetchNothing(
        m_connection,
        jsonCall("POST", machinePath(machine, u"/outbox/message/"_qs + seg(slug) + u'/' + seg(id) + u"/handle"_qs), {},
                 body));
}

QCoro::Task<QByteArray> KavraApiService::downloadChatSessionPdf(const QString &path) const
{
    return fetchBytes(m_connection, getCall(coordinatorPath(u"/chat-sessions/pdf"_qs), {{u"path"_qs, path}}));
}

QString KavraApiService::chatSessionPdfUrl(const QString &path) const
{
    // Asks for the same address as downloadChatSessionPdf, here as text for a loader of its own.
    // The URL holds no authorization, which a loader would have to send as a header.
    return m_connection->baseUrl + u"/api/talvik/chat-sessions/pdf?"_qs + halvo_base::encodeQuery({{u"path"_qs, path}});
}

QString KavraApiService::chatSessionFileUrl(const QString &path) const
{
    // Uses the same relative path as downloadChatSessionFile, so both name the same file; a change
    // to one has to be made to the other.
    return m_connection->baseUrl + u"/api/talvik/files/"_qs + relativeChatFilePath(path);
}

QCoro::Task<QByteArray> KavraApiService::downloadChatSessionFile(const QString &path) const
{
    return fetchBytes(m_connection, getCall(coordinatorPath(u"/files/"_qs + relativeChatFilePath(path))));
}

QCoro::Task<QList<Machine>> KavraApiService::listMachines() const
{
    const Connection connection = m_connection;
    const Json object = co_await fetchObject(connection, getCall(u"/api/machines"_qs));
    // The machines come back with online still false, as the listing does not carry it;
    // checkHealth is the call that finds out.
    co_return halvo_base::readList<Machine>(object, "machines");
}

QCoro::Task<bool> KavraApiService::checkHealth(const QString &machine) const
{
    const Connection connection = m_connection;
    Call call = getCall(machinePath(machine, u"/health"_qs));
    // Only the status text "ok" counts as healthy; a refusal, a time-out and an unusable answer
    // all give false. A failed request is still reported by exchange, and a 401 can still end the
    // session.
    try {
        const Json object = co_await fetchObject(connection, std::move(call));
        co_return halvo_base::readString(object, "status") == u"ok"_qs;
    } catch (const std::exception &) {
    }
    co_return false;
}

QCoro::Task<QStringList> KavraApiService::listSessions(const QString &machine) const
{
    return fetchSessions(m_connection, machine);
}

QCoro::Task<QList<TmuxAgent>> KavraApiService::listAgents(const QString &machine,
                                                          const std::optional<QString> &session) const
{
    return fetchAgents(m_connection, machine, session);
}

QCoro::Task<QList<TmuxAgent>> KavraApiService::listAllAgents(const QString &machine) const
{
    return fetchAllAgents(m_connection, machine);
}

namespace {

QCoro::Task<std::optional<Json>> fetchInstallationConfig(KavraApiServiceSettings settings, QString key)
{
    // A service of its own, so trying a key does not change the authorization of any other
    // service. It lives in the coroutine's frame and therefore lasts until the answer is in.
    KavraApiService service(std::move(settings));
    service.configure(key);
    co_return co_await service.fetchConfig();
}

} // namespace

std::function<QCoro::Task<std::optional<Json>>(QString key)> installationConfigFetcher(KavraApiServiceSettings settings)
{
    // Without an address there is nothing to ask, and the returned function is empty. Callers must
    // test it first, since calling an empty std::function throws.
    if (settings.baseUrl.isEmpty())
        return {};
    // The settings are copied on each call and not moved out of the lambda, so the function can be
    // used again with another key.
    return [settings = std::move(settings)](QString key) { return fetchInstallationConfig(settings, std::move(key)); };
}

void KavraApiService::noteDelivered(const QStringList &machines, const QString &chatSession, const QString &text,
                                    const QDateTime &from) const
{
    // The fallback at the end takes the first machine, so an empty list has to leave here.
    if (machines.isEmpty())
        return;
    halvo_pluggable_ui::SubmissionRegister &sends = deliveries(*m_connection);
    QSet<QString> targets;
    for (const QString &machine : machines)
        targets.insert(deliveryTarget(machine, chatSession));
    const QString sent = text.trimmed();
    std::optional<halvo_pluggable_ui::SubmissionRegister::Submission> oldest;
    // Picks the oldest matching send of unknown outcome, so repeated calls settle equal texts in
    // the order they were sent. With "hi" unknown at 10:00 and 10:05 and from at 09:00, the first
    // call settles the 10:00 send and the second the 10:05 one. A send exactly at from still
    // matches.
    for (const auto &submission : sends.submissions()) {
        if (submission.state == State::unknown && targets.contains(submission.target) && submission.sent == sent
            && submission.sentAt >= from.toUTC() && (!oldest || submission.sentAt < oldest->sentAt))
            oldest = submission;
    }
    // Done after the loop, so the register is not changed while its entries are being walked. If
    // no unknown send matches, the delivery is recorded as a new one at the first machine.
    if (oldest)
        sends.resolve(oldest->id, State::stored);
    else
        sends.record(deliveryTarget(machines.first(), chatSession), sent, State::stored);
}

void KavraApiService::noteNotDelivered(const QString &machine, const QString &chatSession, const QString &text) const
{
    // Settles the latest unknown send of this text as failed, after which storeDeliveries no
    // longer keeps it. If there is none, nothing changes.
    settleSend(*m_connection, machine, chatSession, text, halvo_pluggable_ui::SubmissionRegister::State::failed);
}

std::optional<QDateTime> KavraApiService::unknownSendAt(const QString &machine, const QString &chatSession,
                                                        const QString &text) const
{
    // Looks for the latest send whose outcome is still open; a result means that the text may
    // already have arrived and should be looked up before it is sent again.
    const auto unknown =
        deliveries(*m_connection).lastUnknown(deliveryTarget(machine, chatSession), text.trimmed());
    return unknown ? std::optional<QDateTime>(unknown->sentAt) : std::nullopt;
}

int KavraApiService::deliveredSince(const QStringList &machines, const QString &chatSession, const QString &text,
                                    const QDateTime &from, const std::optional<QDateTime> &unknownBefore) const
{
    // A machine named twice (the coordinator is also the session's) is one place.
    const QSet<QString> places(machines.begin(), machines.end());
    QSet<QString> targets;
    for (const QString &machine : places)
        targets.insert(deliveryTarget(machine, chatSession));
    const QString sent = text.trimmed();
    const QDateTime since = from.toUTC();
    int count = 0;
    for (const auto &submission : deliveries(*m_connection).submissions()) {
        // The lower bound is inclusive: a send exactly at from is counted.
        if (!targets.contains(submission.target) || submission.sent != sent || submission.sentAt < since)
            continue;
        // Stored sends count in any case, unknown ones only if they are strictly older than
        // unknownBefore. With "hi" stored at 10:00 and unknown at 10:05 and 10:10, unknownBefore
        // at 10:10 gives 2, and without it the count is 1. Failed sends and those still under way
        // are not counted.
        if (submission.state == State::stored
            || (submission.state == State::unknown && unknownBefore && submission.sentAt < *unknownBefore))
            ++count;
    }
    return count;
}

std::chrono::milliseconds KavraApiService::longestWait() const
{
    // The sum of both limits, since connecting and waiting for the answer follow each other: 10 s
    // and 60 s give 70 s.
    return m_connection->settings.connectTimeout + m_connection->settings.receiveTimeout;
}

} // namespace halvo_ai_kavra_app
