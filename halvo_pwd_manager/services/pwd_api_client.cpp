/*
 * Turns each call on the password service into one HTTP exchange and its JSON answer into a typed
 * result. The public methods build a request with pwdRequest and await exchangePwd, which checks
 * the refusal, adds the token, sends, and maps failures through pwdPolicy. State lives in a shared
 * connection that each running call holds for itself. Methods whose answer brings a new token note
 * the session number before sending and pass it to adoptToken afterwards. Reference arguments are
 * read before the first co_await, because the caller's objects may be gone once the call has
 * suspended.
 */
#include "halvo_pwd_manager/services/pwd_api_client.h"

#include "halvo_pwd_manager/crypto/crypto_errors.h"

#include "halvo_base/net/url_builder.h"
#include "platform/net/api_call.h"

#include <QNetworkAccessManager>

namespace halvo_pwd_manager {

using halvo_base::toStdString;
using platform::ApiFailure;
using platform::ApiFailureKind;
using platform::ApiPolicy;
using platform::ApiRequest;

namespace detail {

// Shared by the client and its running calls, so the token, the address and the network access
// outlive the client until the last call has finished.
struct PwdApiConnection
{
    QString baseUrl;
    std::optional<QString> token;
    // Counts the sessions: every setting or clearing of the token starts a
    // new one. An answer that brings a token is kept only while the session
    // its request was made in lasts, so a late sign-in or refresh cannot
    // leave a token behind a lock or a newer sign-in.
    quint64 session = 0;
    // Why nothing may be sent to this address; none when it may.
    std::optional<QString> refusal;
    // Must stay alive while a request is pending, which is why calls hold the whole connection and
    // not just the token.
    platform::OwnedNetworkAccess nam = platform::newOwnedNetworkAccess();
};

} // namespace detail

// Derives from PwdApiException, so a handler for conflicts has to come before one for the base
// class.
PwdConflictException::PwdConflictException(qint64 serverVersion, QString serverData)
    : PwdApiException(409, u"Version conflict"_qs)
    , m_serverVersion(serverVersion)
    , m_serverData(std::move(serverData))
{
}

QString pwdErrorMessage(const QByteArray &body)
{
    const auto json = halvo_base::parseJson(body);
    // The body {"error":"locked"} gives "locked", while {"error":5} or plain text comes back
    // whole.
    if (json && json->is_object()) {
        const auto error = json->find("error");
        if (error != json->end() && error->is_string())
            return halvo_base::toQString(error->get<std::string>());
    }
    return QString::fromUtf8(body);
}

// The fallbacks repeat the member initializers in the header, 90 days and 12 characters among
// them; change both places together. The two timestamps have no fallback and stay empty.
PasswordPolicy PasswordPolicy::fromJson(const Json &json)
{
    requireJsonObject(json, "the password policy");
    PasswordPolicy policy;
    policy.maxAgeDays = optionalInt(json, "maxAgeDays").value_or(90);
    policy.minLength = optionalInt(json, "minLength").value_or(12);
    policy.requireUppercase = optionalBool(json, "requireUppercase").value_or(false);
    policy.requireLowercase = optionalBool(json, "requireLowercase").value_or(false);
    policy.requireDigits = optionalBool(json, "requireDigits").value_or(false);
    policy.requireSymbols = optionalBool(json, "requireSymbols").value_or(false);
    policy.passwordChangedAt = optionalString(json, "passwordChangedAt");
    policy.expiresAt = optionalString(json, "expiresAt");
    policy.expired = optionalBool(json, "expired").value_or(false);
    return policy;
}

namespace {

using PwdConnection = std::shared_ptr<detail::PwdApiConnection>;

// Used for the requests and for recognising a version conflict in pwdPolicy, so the two cannot
// drift apart.
const QString kVaultPath = u"/vault"_qs;

// Decides what counts as success and which exception a failure becomes. The path is captured by
// value, so the callback does not depend on the request's lifetime.
ApiPolicy pwdPolicy(const QString &path)
{
    ApiPolicy policy;
    // Status 399 still passes as an answer; 400 is the first to reach raise.
    policy.accepts = [](const platform::HttpResponse &response) { return response.status < 400; };
    policy.raise = [path](const ApiFailure &failure) {
        if (failure.kind == ApiFailureKind::Status) {
            const int status = failure.status();
            // The path is part of the test: a 409 from another address, such as the master
            // password change, becomes a plain PwdApiException below.
            if (status == 409 && path == kVaultPath) {
                const auto json = halvo_base::parseJson(failure.response.body);
                // The conflict exception is useless without the server's state, so a 409 whose
                // body lacks it is reported as a wrongly shaped answer instead.
                if (!json || !json->is_object())
                    throw PwdTypeError(u"The version conflict's answer is not a JSON object"_qs);
                const qint64 version = requireInt(*json, "serverVersion");
                throw PwdConflictException(version, requireString(*json, "serverData"));
            }
            throw PwdApiException(status, pwdErrorMessage(failure.response.body),
                                  failure.reason);
        }
        // The request's description is put in front, so the message tells which call got the
        // malformed answer.
        if (failure.kind == ApiFailureKind::Format)
            throw PwdTypeError(failure.request + u": "_qs + failure.message);
        // Transport failures and refusals reach the caller as ApiError.
    };
    return policy;
}

// For values placed inside a path: an id such as "a/b" must stay one segment and not address a
// different resource.
QString seg(const QString &value)
{
    return halvo_base::encodePathSegment(value);
}

// Without a body argument the request is bare. That differs from a body holding JSON null, which
// would be sent.
ApiRequest pwdRequest(QByteArray verb, QString path, std::optional<Json> body = std::nullopt,
                      halvo_base::QueryItems query = {})
{
    ApiRequest request = body ? ApiRequest::json(std::move(verb), std::move(path), *body)
                              : ApiRequest::bare(std::move(verb), std::move(path));
    request.query = std::move(query);
    // Set after both branches so that bare requests carry the header as well.
    request.contentType = "application/json";
    return request;
}

// Keeps a token that an answer brought, unless its session has ended.
void adoptToken(detail::PwdApiConnection &connection, quint64 session, const QString &token)
{
    // Example: a refresh starts in session 3, then clearToken makes it 4; the late token is
    // dropped because 4 is not 3. The counter is not raised here, so of two overlapping calls in
    // one session the last to finish decides the token.
    if (connection.session == session)
        connection.token = token;
}

// One exchange: the answer object (an empty answer is an empty object).
QCoro::Task<Json> exchangePwd(PwdConnection connection, ApiRequest request)
{
    // The refusal is written for the user: it names the address and what
    // the installation allows.
    if (connection->refusal)
        throw platform::WordedError(("vault request not sent: " + *connection->refusal).toStdString(),
                                    *connection->refusal);
    // The token is read once, at sending: a later setToken does not alter a request already under
    // way.
    if (connection->token)
        request.withBearer(*connection->token);
    // The policy and the request are locals of this coroutine, so the references passed to callApi
    // hold until the exchange is over.
    const ApiPolicy policy = pwdPolicy(request.path);
    const platform::HttpResponse response =
        co_await platform::callApi(*connection->nam, connection->baseUrl, request, policy);
    // Lets calls without a result succeed on an empty body. Where a field is required, the empty
    // object fails later, at that field.
    if (response.body.trimmed().isEmpty())
        co_return Json::object();
    auto json = halvo_base::parseJson(response.body);
    // Valid JSON is not enough: an answer of [] or "ok" fails here, so the callers may use find on
    // the result without checking.
    if (!json || !json->is_object())
        throw PwdTypeError(request.describe() + u" answered with something that is not a JSON object"_qs);
    co_return std::move(*json);
}

// The elements of a strict array, each an object.
QList<Json> objectList(const Json &array, const char *key)
{
    // Elements are copied, so the list stays valid after the answer it came from is gone. One bad
    // element fails the whole list.
    QList<Json> out;
    for (const Json &element : array) {
        if (!element.is_object())
            throw PwdTypeError(u"\"%1\" holds an element that is not a JSON object"_qs.arg(QString::fromLatin1(key)));
        out.append(element);
    }
    return out;
}

// A lenient list: absent or null is empty.
QList<Json> optionalObjectList(const Json &answer, const char *key)
{
    const auto it = answer.find(key);
    // Leniency ends here: a key that is present with a string or an object is still an error.
    if (it == answer.end() || it->is_null())
        return {};
    if (!it->is_array())
        throw PwdTypeError(u"\"%1\" must be an array"_qs.arg(QString::fromLatin1(key)));
    return objectList(*it, key);
}

// Keeps "no value" apart from an empty text: none becomes null, an empty QString becomes "".
Json textOrNull(const std::optional<QString> &value)
{
    return value ? Json(toStdString(*value)) : Json(nullptr);
}

} // namespace

PwdApiClient::PwdApiClient(const QString &baseUrl)
    : m_connection(std::make_shared<detail::PwdApiConnection>())
{
    m_connection->baseUrl = baseUrl;
}

// Gives up just the client's share of the connection; running calls keep theirs and can still
// store a token in it.
PwdApiClient::~PwdApiClient() = default;

QString PwdApiClient::baseUrl() const
{
    return m_connection->baseUrl;
}

// A copy of the current state; a running sign-in or refresh may replace the held token afterwards.
std::optional<QString> PwdApiClient::token() const
{
    return m_connection->token;
}

void PwdApiClient::setToken(std::optional<QString> token)
{
    m_connection->token = std::move(token);
    // Raised even when the same token is set again, so answers to requests made before this call
    // can no longer replace it.
    ++m_connection->session;
}

// Checked when a call starts, so exchanges already under way go on. An empty reason refuses too,
// since the optional then holds a value, and nothing here lifts a refusal.
void PwdApiClient::refuseRequests(QString reason)
{
    m_connection->refusal = std::move(reason);
}

QCoro::Task<bool> PwdApiClient::checkHealth() const
{
    PwdConnection connection = m_connection;
    try {
        ApiRequest request = pwdRequest("GET", u"/health"_qs);
        const Json answer = co_await exchangePwd(connection, std::move(request));
        const auto status = answer.find("status");
        // The comparison is exact: "OK" or true counts as unhealthy.
        co_return status != answer.end() && status->is_string() && status->get<std::string>() == "ok";
    } catch (...) {
        // Also catches a refusal, so a refused address reports false without anything being sent.
        co_return false;
    }
}

QCoro::Task<SaltInfo> PwdApiClient::getSalt(const QString &email) const
{
    PwdConnection connection = m_connection;
    halvo_base::QueryItems query;
    query.append({u"email"_qs, email});
    ApiRequest request = pwdRequest("GET", u"/auth/salt"_qs, std::nullopt, query);
    const Json answer = co_await exchangePwd(connection, std::move(request));
    // Braced initializers run from left to right, so a missing "iterations" is reported before a
    // missing "salt".
    co_return SaltInfo{requireInt(answer, "iterations"), requireString(answer, "salt")};
}

QCoro::Task<LoginResult> PwdApiClient::login(const QString &email, const QString &authKeyHash) const
{
    PwdConnection connection = m_connection;
    // Taken before the co_await; read afterwards it would match the current session every time and
    // adoptToken would drop nothing.
    const quint64 session = connection->session;
    ApiRequest request = pwdRequest("POST", u"/auth/login"_qs, Json{{"email", toStdString(email)}, {"authKeyHash", toStdString(authKeyHash)}});
    const Json answer = co_await exchangePwd(connection, std::move(request));
    LoginResult result;
    result.token = requireString(answer, "token");
    const auto totp = answer.find("totpRequired");
    // Absent or not a boolean means no second step is asked for.
    result.totpRequired = totp != answer.end() && totp->is_boolean() && totp->get<bool>();
    // Kept even when totpRequired is true: totpVerify sends this token and then replaces it with
    // the one it receives. The result carries the token even if the session has ended.
    adoptToken(*connection, session, result.token);
    co_return result;
}

QCoro::Task<QString> PwdApiClient::registerAccount(const QString &email, const QString &authKeyHash,
                                                   const QString &saltHex) const
{
    PwdConnection connection = m_connection;
    const quint64 session = connection->session;
    ApiRequest request = pwdRequest("POST", u"/auth/register"_qs, Json{{"email", toStdString(email)}, {"authKeyHash", toStdString(authKeyHash)}, {"salt", toStdString(saltHex)}});
    const Json answer = co_await exchangePwd(connection, std::move(request));
    const QString token = requireString(answer, "token");
    // A missing "token" has thrown by now, so a malformed answer leaves the held token as it was.
    adoptToken(*connection, session, token);
    co_return token;
}

QCoro::Task<QString> PwdApiClient::refresh() const
{
    PwdConnection connection = m_connection;
    const quint64 session = connection->session;
    // Has no body: the account is identified by the bearer token that exchangePwd attaches.
    ApiRequest request = pwdRequest("POST", u"/auth/refresh"_qs);
    const Json answer = co_await exchangePwd(connection, std::move(request));
    const QString token = requireString(answer, "token");
    adoptToken(*connection, session, token);
    co_return token;
}

QCoro::Task<ChangeEmailResult> PwdApiClient::changeEmail(const QString &newEmail, const QString &authKeyHash) const
{
    PwdConnection connection = m_connection;
    const quint64 session = connection->session;
    ApiRequest request = pwdRequest("PUT", u"/auth/change-email"_qs, Json{{"newEmail", toStdString(newEmail)}, {"authKeyHash", toStdString(authKeyHash)}});
    const Json answer = co_await exchangePwd(connection, std::move(request));
    // Filled by position, and both fields are QString: keep this order in step with the struct, or
    // the address would be adopted as the token.
    ChangeEmailResult result{requireString(answer, "email"), requireString(answer, "token")};
    adoptToken(*connection, session, result.token);
    co_return result;
}

QCoro::Task<ChangeMasterPasswordResult> PwdApiClient::changeMasterPassword(const QString &currentAuthKeyHash,
                                                                           const QString &newAuthKeyHash,
                                                                           const QString &newSaltHex,
                                                                           const QString &newEncryptedVault,
                                                                           qint64 expectedVersion) const
{
    PwdConnection connection = m_connection;
    const quint64 session = connection->session;
    // The new hash, the new salt and the re-encrypted vault travel in one request with the version
    // they are based on. The values are sent as given; no key is derived and nothing is encrypted
    // here.
    ApiRequest request = pwdRequest("POST", u"/auth/change-master-password"_qs, Json{{"currentAuthKeyHash", toStdString(currentAuthKeyHash)}, {"newAuthKeyHash", toStdString(newAuthKeyHash)}, {"newSalt", toStdString(newSaltHex)}, {"newEncryptedVault", toStdString(newEncryptedVault)}, {"expectedVersion", expectedVersion}});
    const Json answer = co_await exchangePwd(connection, std::move(request));
    // Both fields are checked before the token is adopted. The version is the caller's to keep for
    // the next putVault; the client does not remember it.
    ChangeMasterPasswordResult result{requireString(answer, "token"), requireInt(answer, "version")};
    adoptToken(*connection, session, result.token);
    co_return result;
}

QCoro::Task<PasswordPolicy> PwdApiClient::getPolicy() const
{
    PwdConnection connection = m_connection;
    ApiRequest request = pwdRequest("GET", u"/auth/policy"_qs);
    const Json answer = co_await exchangePwd(connection, std::move(request));
    co_return PasswordPolicy::fromJson(answer);
}

// The fields are passed on unchecked. The answer is discarded, yet it must be empty or a JSON
// object, or the call fails.
QCoro::Task<void> PwdApiClient::updatePolicy(const Json &fields) const
{
    PwdConnection connection = m_connection;
    ApiRequest request = pwdRequest("PUT", u"/auth/policy"_qs, fields);
    co_await exchangePwd(connection, std::move(request));
}

QCoro::Task<TotpSetupResult> PwdApiClient::totpSetup() const
{
    PwdConnection connection = m_connection;
    ApiRequest request = pwdRequest("POST", u"/totp/setup"_qs);
    const Json answer = co_await exchangePwd(connection, std::move(request));
    TotpSetupResult result;
    // The reference points into answer, which therefore has to outlive the loop.
    const Json &codes = requireArray(answer, "recoveryCodes");
    for (const Json &code : codes) {
        // One code of another type fails the whole setup, so the caller never gets a shortened
        // list of recovery codes.
        if (!code.is_string())
            throw PwdTypeError(u"\"recoveryCodes\" must be an array of strings"_qs);
        result.recoveryCodes.append(halvo_base::toQString(code.get<std::string>()));
    }
    result.secret = requireString(answer, "secret");
    result.uri = requireString(answer, "uri");
    co_return result;
}

QCoro::Task<bool> PwdApiClient::totpConfirm(const QString &code) const
{
    PwdConnection connection = m_connection;
    ApiRequest request = pwdRequest("POST", u"/totp/confirm"_qs, Json{{"code", toStdString(code)}});
    const Json answer = co_await exchangePwd(connection, std::move(request));
    const auto enabled = answer.find("enabled");
    // Unlike the token calls this one is lenient: an empty answer or a missing "enabled" reads as
    // not confirmed, without an exception.
    co_return enabled != answer.end() && enabled->is_boolean() && enabled->get<bool>();
}

QCoro::Task<QString> PwdApiClient::totpVerify(const QString &code) const
{
    PwdConnection connection = m_connection;
    const quint64 session = connection->session;
    ApiRequest request = pwdRequest("POST", u"/totp/verify"_qs, Json{{"code", toStdString(code)}});
    const Json answer = co_await exchangePwd(connection, std::move(request));
    const QString token = requireString(answer, "token");
    // Replaces the token the request was sent with, so later calls use the new one.
    adoptToken(*connection, session, token);
    co_return token;
}

QCoro::Task<void> PwdApiClient::totpDisable() const
{
    PwdConnection connection = m_connection;
    ApiRequest request = pwdRequest("POST", u"/totp/disable"_qs);
    co_await exchangePwd(connection, std::move(request));
}

QCoro::Task<VaultResponse> PwdApiClient::getVault() const
{
    PwdConnection connection = m_connection;
    ApiRequest request = pwdRequest("GET", kVaultPath);
    const Json answer = co_await exchangePwd(connection, std::move(request));
    // An absent "encryptedData" fails, while an empty string is passed on as a new vault.
    co_return VaultResponse{requireString(answer, "encryptedData"), requireInt(answer, "version")};
}

QCoro::Task<qint64> PwdApiClient::putVault(const QString &encryptedData, qint64 expectedVersion) const
{
    PwdConnection connection = m_connection;
    // If the held vault is version 7 and the service answers 409 with "serverVersion" 8, the
    // caller gets a PwdConflictException holding 8 and the server's data. Resolving it and sending
    // again is left to the caller.
    ApiRequest request = pwdRequest("PUT", kVaultPath, Json{{"encryptedData", toStdString(encryptedData)}, {"expectedVersion", expectedVersion}});
    const Json answer = co_await exchangePwd(connection, std::move(request));
    co_return requireInt(answer, "version");
}

QCoro::Task<QList<Tombstone>> PwdApiClient::getTombstones() const
{
    PwdConnection connection = m_connection;
    ApiRequest request = pwdRequest("GET", u"/vault/tombstones"_qs);
    const Json answer = co_await exchangePwd(connection, std::move(request));
    QList<Tombstone> out;
    // The temporary list lives until the loop ends. Both fields are QString and filled by
    // position, so this order has to follow the struct.
    for (const Json &mark : objectList(requireArray(answer, "tombstones"), "tombstones"))
        out.append(Tombstone{requireString(mark, "deleted_at"), requireString(mark, "entry_id")});
    co_return out;
}

// An empty list is not filtered out; the request is sent all the same.
QCoro::Task<void> PwdApiClient::postTombstones(const QStringList &entryIds) const
{
    PwdConnection connection = m_connection;
    ApiRequest request = pwdRequest("POST", u"/vault/tombstones"_qs, Json{{"entryIds", halvo_base::toJsonArray(entryIds)}});
    co_await exchangePwd(connection, std::move(request));
}

QCoro::Task<QList<Json>> PwdApiClient::listEntriesV2() const
{
    PwdConnection connection = m_connection;
    ApiRequest request = pwdRequest("GET", u"/entries-v2"_qs);
    const Json answer = co_await exchangePwd(connection, std::move(request));
    // The key is required, so an answer without "entries" is an error and not an empty list; the
    // agent vault lists below are lenient instead.
    co_return objectList(requireArray(answer, "entries"), "entries");
}

QCoro::Task<Json> PwdApiClient::getEntryV2(const QString &id) const
{
    PwdConnection connection = m_connection;
    ApiRequest request = pwdRequest("GET", u"/entries-v2/"_qs + seg(id));
    // The object is returned as it came, so its fields are unchecked, and an empty body arrives as
    // {}.
    co_return co_await exchangePwd(connection, std::move(request));
}

QCoro::Task<QList<Json>> PwdApiClient::listCredentialGrants() const
{
    PwdConnection connection = m_connection;
    halvo_base::QueryItems query;
    // The filter is fixed, so decided grants have to be looked up some other way.
    query.append({u"status"_qs, u"pending"_qs});
    ApiRequest request = pwdRequest("GET", u"/credential-grants"_qs, std::nullopt, query);
    const Json answer = co_await exchangePwd(connection, std::move(request));
    co_return objectList(requireArray(answer, "grants"), "grants");
}

QCoro::Task<Json> PwdApiClient::requestCredentialGrant(const QString &entryId, const QString &fieldName,
                                                       const QString &granteePublicKey) const
{
    PwdConnection connection = m_connection;
    // The scope and the reason are constants; a caller chooses the entry, the field and the public
    // key.
    ApiRequest request = pwdRequest("POST", u"/credential-grants/request"_qs, Json{{"entry_id", toStdString(entryId)}, {"scope", "once"}, {"grantee_public_key", toStdString(granteePublicKey)}, {"field_name", toStdString(fieldName)}, {"reason", "kavra-app debug test grant"}});
    co_return co_await exchangePwd(connection, std::move(request));
}

QCoro::Task<Json> PwdApiClient::approveCredentialGrant(const QString &grantId, const QString &sealedValue) const
{
    PwdConnection connection = m_connection;
    // sealedValue must already be encrypted for the grantee; it is forwarded unchanged.
    ApiRequest request = pwdRequest("POST", u"/credential-grants/"_qs + seg(grantId) + u"/approve"_qs, Json{{"session_encrypted_value", toStdString(sealedValue)}});
    co_return co_await exchangePwd(connection, std::move(request));
}

QCoro::Task<Json> PwdApiClient::denyCredentialGrant(const QString &grantId, const std::optional<QString> &reason) const
{
    PwdConnection connection = m_connection;
    // Starts as an object and not as null, so that a denial without a reason still sends {}.
    Json body = Json::object();
    // None and an empty text are treated alike: the key is left out.
    if (reason && !reason->isEmpty())
        body["approval_reason"] = toStdString(*reason);
    ApiRequest request = pwdRequest("POST", u"/credential-grants/"_qs + seg(grantId) + u"/deny"_qs, body);
    co_return co_await exchangePwd(connection, std::move(request));
}

QCoro::Task<QList<Json>> PwdApiClient::listAgentVaultSecrets() const
{
    PwdConnection connection = m_connection;
    ApiRequest request = pwdRequest("GET", u"/agent-vault/secrets"_qs);
    const Json answer = co_await exchangePwd(connection, std::move(request));
    co_return optionalObjectList(answer, "secrets");
}

QCoro::Task<QList<Json>> PwdApiClient::listAgentVaultRequests(const std::optional<QString> &status) const
{
    PwdConnection connection = m_connection;
    halvo_base::QueryItems query;
    // No status means no filter at all, whereas an empty text is still sent as a filter value.
    if (status)
        query.append({u"status"_qs, *status});
    ApiRequest request = pwdRequest("GET", u"/agent-vault/requests"_qs, std::nullopt, query);
    const Json answer = co_await exchangePwd(connection, std::move(request));
    co_return optionalObjectList(answer, "requests");
}

QCoro::Task<Json> PwdApiClient::decideAgentVaultRequest(const QString &requestId, const QString &decision) const
{
    PwdConnection connection = m_connection;
    // The decision is forwarded without a check against a list of allowed words, so a misspelt one
    // fails only if the service rejects it.
    ApiRequest request = pwdRequest("POST", u"/agent-vault/requests/"_qs + seg(requestId) + u"/decide"_qs, Json{{"decision", toStdString(decision)}, {"via", "web"}});
    co_return co_await exchangePwd(connection, std::move(request));
}

QCoro::Task<void> PwdApiClient::markAgentVaultSecretRotated(const QString &key) const
{
    PwdConnection connection = m_connection;
    // The key goes into the path, hence the encoding; there is no body, and the answer's content
    // is dropped.
    ApiRequest request = pwdRequest("POST", u"/agent-vault/secrets/"_qs + seg(key) + u"/rotated"_qs);
    co_await exchangePwd(connection, std::move(request));
}

QCoro::Task<Json> PwdApiClient::updateAgentVaultSecretMeta(const QString &key, const std::optional<QString> &description,
                                                           const std::optional<QString> &notes) const
{
    PwdConnection connection = m_connection;
    // Both keys are sent each time: a caller changing just the notes has to pass the current
    // description too, as none goes out as null and not as "leave unchanged".
    ApiRequest request = pwdRequest("PUT", u"/agent-vault/secrets/"_qs + seg(key), Json{{"description", textOrNull(description)}, {"notes", textOrNull(notes)}});
    co_return co_await exchangePwd(connection, std::move(request));
}

} // namespace halvo_pwd_manager
