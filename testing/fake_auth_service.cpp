/*
 * Answers login, permission, grant, audit and connection requests from memory. Except for login,
 * handle() first resolves the bearer token to a user and then passes a copy of that user and the
 * parsed body to one handler per route. Helpers such as addGrant() and addConnection() call those
 * same handlers, so state set up in code is validated like state sent over HTTP. All generated ids
 * share one counter, and the handlers that register permissions or create and revoke grants also
 * write audit entries.
 */
#include "testing/fake_auth_service.h"

#include "testing/json_reply.h"

#include <QUrlQuery>

namespace testing {
namespace {

using Json = FakeAuthService::Json;

std::string str(const QString &text)
{
    return text.toStdString();
}

// A missing key, a null and a value that is not a string all read as empty, and so does any key of
// a null Json. One isEmpty() check therefore covers every way a required field can be absent.
QString qstr(const Json &json, const char *key)
{
    const auto it = json.find(key);
    if (it == json.end() || !it->is_string())
        return {};
    return QString::fromStdString(it->get<std::string>());
}

ScriptedReply authError(const char *message, int status)
{
    return jsonReply(Json{{"error", message}}, status);
}

// Uses the system's clock with whole seconds, so entries made in quick succession can carry equal
// stamps.
std::string nowText()
{
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODate).toStdString();
}

// Broken JSON and anything but an object become a null Json instead of an error. Handlers then
// find their required fields empty and answer 400 themselves.
Json parseBody(const QByteArray &body)
{
    Json json = Json::parse(body.toStdString(), nullptr, false);
    return json.is_object() ? json : Json();
}

} // namespace

FakeAuthService::FakeAuthService(QObject *parent)
    : QObject(parent)
{
    m_http.onAny([this](const RecordedRequest &request) { return handle(request); });
}

FakeAuthService::~FakeAuthService() = default;

// Adds a user without checking for duplicates; with two equal emails, lookups by email find the
// first. The counter moves on only when no id is given.
QString FakeAuthService::addUser(const QString &email, const QString &password,
                                 const std::optional<QString> &displayName, const QString &id)
{
    User user{id.isEmpty() ? u"user-%1"_qs.arg(m_nextId++) : id, email, password, displayName};
    m_users.append(user);
    return user.id;
}

// The counter makes each token different, for example "session-user-1-2", and earlier tokens of
// the user stay valid. An unknown email gives an empty string.
QString FakeAuthService::issueToken(const QString &email)
{
    const User *user = userByEmail(email);
    if (!user)
        return {};
    const QString token = u"session-%1-%2"_qs.arg(user->id).arg(m_nextId++);
    m_tokens.insert(token, user->id);
    return token;
}

// Removes the token, so the next request that carries it gets the same 401 as one with a made-up
// token. Removing an unknown token does nothing.
void FakeAuthService::expireToken(const QString &token)
{
    m_tokens.remove(token);
}

// Goes through createGrant() and so leaves an audit entry, with "system" as the actor. All three
// texts have to be non-empty: otherwise no grant is added, and the id read from the end of the
// list would not belong to a new one.
QString FakeAuthService::addGrant(const QString &permissionKey, const QString &grantType, const QString &grantValue,
                                  const std::optional<QDateTime> &expiresAt)
{
    Json body{{"permission_key", str(permissionKey)}, {"grant_type", str(grantType)},
              {"grant_value", str(grantValue)}};
    if (expiresAt)
        body["expires_at"] = expiresAt->toUTC().toString(Qt::ISODate).toStdString();
    // A local user that is not in the user list, so nobody can log in as it.
    User system{u"system"_qs, u"system@localhost"_qs, {}, {}};
    createGrant(system, body);
    return qstr(m_grants.last(), "id");
}

// Drops the handler's reply, so an unknown id passes without notice and changes nothing.
void FakeAuthService::revoke(const QString &grantId)
{
    User system{u"system"_qs, u"system@localhost"_qs, {}, {}};
    revokeGrant(system, grantId);
}

// An unknown email gives an empty string. The type, name and URL have to be non-empty, since the
// id is read from the last connection after createConnection() has appended it.
QString FakeAuthService::addConnection(const QString &email, const QString &serviceType, const QString &name,
                                       const QString &url, const Json &config)
{
    const User *user = userByEmail(email);
    if (!user)
        return {};
    createConnection(*user, Json{{"service_type", str(serviceType)}, {"name", str(name)}, {"url", str(url)},
                                 {"config", config}});
    return qstr(m_connections.last(), "id");
}

// Goes from the token to the user id and from there to the email. A token whose user id is not in
// the list gives nullopt, just as an unknown token does.
std::optional<QString> FakeAuthService::tokenOwner(const QString &token) const
{
    const auto it = m_tokens.constFind(token);
    if (it == m_tokens.constEnd())
        return std::nullopt;
    for (const User &user : m_users) {
        if (user.id == *it)
            return user.email;
    }
    return std::nullopt;
}

const FakeAuthService::User *FakeAuthService::userByEmail(const QString &email) const
{
    for (const User &user : m_users) {
        if (user.email.compare(email, Qt::CaseInsensitive) == 0)
            return &user;
    }
    return nullptr;
}

// Returns null for a missing header, another scheme or an unknown token, which handle() answers
// alike with 401. The result points into the user list.
const FakeAuthService::User *FakeAuthService::userOf(const RecordedRequest &request) const
{
    const QByteArray authorization = request.header("Authorization");
    if (!authorization.startsWith("Bearer "))
        return nullptr;
    // "Bearer " is seven characters long, so the rest is the token itself.
    const auto it = m_tokens.constFind(QString::fromUtf8(authorization.mid(7)));
    if (it == m_tokens.constEnd())
        return nullptr;
    for (const User &user : m_users) {
        if (user.id == *it)
            return &user;
    }
    return nullptr;
}

// Leaves the password out, and omits "display_name" when it is not set instead of sending null.
Json FakeAuthService::userJson(const User &user) const
{
    Json json{{"id", str(user.id)}, {"email", str(user.email)}};
    if (user.displayName)
        json["display_name"] = str(*user.displayName);
    return json;
}

// Appends at the end, which listAudit() relies on for its order. Each entry has the same keys: a
// missing actor, permission or grant is stored as null, not left out.
void FakeAuthService::audit(const User *actor, const QString &action, const QString &permissionKey,
                            const QString &grantId, const Json &detail)
{
    Json entry{{"id", str(u"audit-%1"_qs.arg(m_nextId++))}, {"ts", nowText()}};
    entry["actor_user_id"] = actor ? Json(str(actor->id)) : Json();
    entry["actor_email"] = actor ? Json(str(actor->email)) : Json();
    entry["action"] = str(action);
    entry["permission_key"] = permissionKey.isEmpty() ? Json() : Json(str(permissionKey));
    entry["grant_id"] = grantId.isEmpty() ? Json() : Json(str(grantId));
    entry["detail"] = detail;
    m_audit.append(entry);
}

// The token is checked before the route, so an unknown path answers 401 without a valid token and
// 404 with one. A known path with an unsupported method ends in the 404 too.
ScriptedReply FakeAuthService::handle(const RecordedRequest &request)
{
    const QString &method = request.method;
    const QString &path = request.path;
    // Has to come before the token check, since a client logging in has no token yet.
    if (method == u"POST" && path == u"/auth/login")
        return login(request);

    const User *user = userOf(request);
    if (!user)
        return authError("Invalid or expired token", 401);
    // Copied: a handler may add users or grants while it runs.
    const User caller = *user;
    const Json body = parseBody(request.body);

    if (method == u"GET" && path == u"/auth/me")
        return jsonReply(Json{{"user", userJson(caller)}});
    if (method == u"GET" && path == u"/permissions")
        return jsonReply(Json{{"permissions", m_permissions}});
    if (method == u"POST" && path == u"/permissions/register")
        return registerPermission(caller, body);
    if (method == u"GET" && path == u"/grants")
        return listGrants(request);
    if (method == u"POST" && path == u"/grants")
        return createGrant(caller, body);
    // The prefix "/grants/" has eight characters, so "/grants/grant-3" leaves "grant-3". The
    // sixteen used for connections below is the length of "/me/connections/".
    if (method == u"DELETE" && path.startsWith(u"/grants/"))
        return revokeGrant(caller, path.mid(8));
    if (method == u"GET" && path == u"/audit")
        return listAudit(request);
    if (method == u"GET" && path == u"/me/connections")
        return listConnections(caller, request);
    if (method == u"POST" && path == u"/me/connections")
        return createConnection(caller, body);
    if (method == u"PATCH" && path.startsWith(u"/me/connections/"))
        return updateConnection(caller, path.mid(16), body);
    if (method == u"DELETE" && path.startsWith(u"/me/connections/"))
        return deleteConnection(caller, path.mid(16));
    return authError("Not found", 404);
}

ScriptedReply FakeAuthService::login(const RecordedRequest &request)
{
    const Json body = parseBody(request.body);
    const User *user = userByEmail(qstr(body, "email"));
    // An unknown email and a wrong password give the same answer, so a client cannot tell which of
    // the two was wrong.
    if (!user || user->password != qstr(body, "password"))
        return authError("Invalid email or password", 401);
    // Issuing a token changes the token table, not the user list, so the user pointer is still
    // valid below. The "expires_in" value is only reported; the token works until expireToken()
    // removes it.
    const QString token = issueToken(user->email);
    return jsonReply(Json{{"access_token", str(token)},
                          {"token_type", "bearer"},
                          {"expires_in", 3600},
                          {"user", userJson(*user)}});
}

// Registering a known key again is harmless: the stored permission comes back with "created"
// false, its tier and description stay as they were, and no audit entry is written.
ScriptedReply FakeAuthService::registerPermission(const User &user, const Json &body)
{
    const QString key = qstr(body, "key");
    if (key.isEmpty() || qstr(body, "tier").isEmpty())
        return authError("key and tier are required", 400);
    for (const Json &permission : m_permissions) {
        if (qstr(permission, "key") == key)
            return jsonReply(Json{{"permission", permission}, {"created", false}});
    }
    // Reached only with a non-empty key and tier, which proves that the body is an object; value()
    // would throw on a null body. Optional fields default to null.
    Json permission{{"key", str(key)},
                    {"tier", body["tier"]},
                    {"description", body.value("description", Json())},
                    {"registered_by_service", body.value("service", Json())},
                    {"created_at", nowText()}};
    m_permissions.append(permission);
    audit(&user, u"permission_registered"_qs, key, {}, Json::object());
    return jsonReply(Json{{"permission", permission}, {"created", true}}, 201);
}

// Stores the permission directly, without the duplicate check and the audit entry of
// registerPermission().
void FakeAuthService::addPermission(const QString &key, const QString &tier, const std::optional<QString> &description,
                                    const std::optional<QString> &service)
{
    m_permissions.append(Json{{"key", str(key)},
                              {"tier", str(tier)},
                              {"description", description ? Json(str(*description)) : Json()},
                              {"registered_by_service", service ? Json(str(*service)) : Json()},
                              {"created_at", nowText()}});
}

// Keeps the entry as given, including its own time and actor, and adds only a missing id. Its
// place in the list, not its "ts", decides where listAudit() shows it.
void FakeAuthService::addAuditEntry(Json entry)
{
    if (!entry.contains("id"))
        entry["id"] = str(u"audit-%1"_qs.arg(m_nextId++));
    m_audit.append(std::move(entry));
}

// Returns revoked and expired grants as well; "revoked_at" and "expires_at" tell them apart.
ScriptedReply FakeAuthService::listGrants(const RecordedRequest &request)
{
    const QUrlQuery query = request.query();
    // Full decoding matters for values with reserved characters, which are compared with the
    // stored plain text.
    const QString permission = query.queryItemValue(u"permission"_qs, QUrl::FullyDecoded);
    const QString userId = query.queryItemValue(u"user"_qs, QUrl::FullyDecoded);
    QString userEmail;
    for (const User &user : m_users) {
        if (user.id == userId)
            userEmail = user.email;
    }
    Json list = Json::array();
    for (const Json &grant : m_grants) {
        if (!permission.isEmpty() && qstr(grant, "permission_key") != permission)
            continue;
        const QString value = qstr(grant, "grant_value");
        if (!userId.isEmpty() && value != userId && (userEmail.isEmpty() || value != userEmail))
            continue;
        list.push_back(grant);
    }
    return jsonReply(Json{{"grants", list}});
}

// Checks that the fields are filled but not that the permission is registered or the user exists.
// A refused request uses up no id and writes no audit entry.
ScriptedReply FakeAuthService::createGrant(const User &user, const Json &body)
{
    const QString key = qstr(body, "permission_key");
    if (key.isEmpty() || qstr(body, "grant_type").isEmpty() || qstr(body, "grant_value").isEmpty())
        return authError("permission_key, grant_type and grant_value are required", 400);
    const QString id = u"grant-%1"_qs.arg(m_nextId++);
    // The null "revoked_at" marks an active grant; revokeGrant() later fills it in.
    Json grant{{"id", str(id)},
               {"permission_key", str(key)},
               {"grant_type", body["grant_type"]},
               {"grant_value", body["grant_value"]},
               {"granted_by", str(user.email)},
               {"granted_at", nowText()},
               {"expires_at", body.value("expires_at", Json())},
               {"reason", body.value("reason", Json())},
               {"revoked_at", Json()}};
    m_grants.append(grant);
    audit(&user, u"grant_created"_qs, key, id, Json{{"grant_type", grant["grant_type"]}});
    return jsonReply(Json{{"grant", grant}}, 201);
}

// Marks the grant instead of removing it, so it still appears in listings. Revoking it again moves
// the time forward and logs a second entry.
ScriptedReply FakeAuthService::revokeGrant(const User &user, const QString &id)
{
    for (Json &grant : m_grants) {
        if (qstr(grant, "id") != id)
            continue;
        grant["revoked_at"] = nowText();
        audit(&user, u"grant_revoked"_qs, qstr(grant, "permission_key"), id, Json::object());
        return ScriptedReply::empty(204);
    }
    return authError("Grant not found", 404);
}

ScriptedReply FakeAuthService::listAudit(const RecordedRequest &request)
{
    const QUrlQuery query = request.query();
    const QString action = query.queryItemValue(u"action"_qs, QUrl::FullyDecoded);
    const QString actor = query.queryItemValue(u"actor"_qs, QUrl::FullyDecoded);
    bool limitOk = false;
    int limit = query.queryItemValue(u"limit"_qs).toInt(&limitOk);
    // A missing, unreadable, zero or negative limit falls back to 100.
    if (!limitOk || limit <= 0)
        limit = 100;
    Json entries = Json::array();
    // Walks from the end so that the latest entries come first, and counts only matches towards
    // the limit.
    for (auto it = m_audit.crbegin(); it != m_audit.crend() && int(entries.size()) < limit; ++it) {
        if (!action.isEmpty() && qstr(*it, "action") != action)
            continue;
        // The actor may be given as a user id or an email; one match is enough.
        if (!actor.isEmpty() && qstr(*it, "actor_user_id") != actor && qstr(*it, "actor_email") != actor)
            continue;
        entries.push_back(*it);
    }
    return jsonReply(Json{{"entries", entries}});
}

ScriptedReply FakeAuthService::listConnections(const User &user, const RecordedRequest &request)
{
    const QString type = request.query().queryItemValue(u"type"_qs, QUrl::FullyDecoded);
    Json list = Json::array();
    for (const Json &connection : m_connections) {
        // Ownership is kept in a separate hash, so the connection's JSON never has to name its
        // owner.
        if (m_connectionOwners.value(qstr(connection, "id")) != user.id)
            continue;
        if (!type.isEmpty() && qstr(connection, "service_type") != type)
            continue;
        list.push_back(connection);
    }
    return jsonReply(Json{{"connections", list}});
}

// The check comes first because value() below needs an object. The answer reads the new connection
// from the end of the list, where addConnectionForUser() puts it.
ScriptedReply FakeAuthService::createConnection(const User &user, const Json &body)
{
    if (qstr(body, "service_type").isEmpty() || qstr(body, "name").isEmpty() || qstr(body, "url").isEmpty())
        return authError("service_type, name and url are required", 400);
    addConnectionForUser(user.id, qstr(body, "service_type"), qstr(body, "name"), qstr(body, "url"),
                  body.value("config", Json::object()));
    return jsonReply(Json{{"connection", m_connections.last()}}, 201);
}

// Writes the connection and its owner together. Without the owner, the connection would be missing
// from the user's list and could be neither changed nor deleted. The user id is not checked here.
QString FakeAuthService::addConnectionForUser(const QString &userId, const QString &serviceType, const QString &name,
                                       const QString &url, const Json &config)
{
    const QString id = u"conn-%1"_qs.arg(m_nextId++);
    m_connections.append(Json{{"id", str(id)},
                              {"service_type", str(serviceType)},
                              {"name", str(name)},
                              {"url", str(url)},
                              {"config", config},
                              {"created_at", nowText()}});
    m_connectionOwners.insert(id, userId);
    return id;
}

ScriptedReply FakeAuthService::updateConnection(const User &user, const QString &id, const Json &body)
{
    // Another user's connection answers like an unknown one: a missing id yields an empty owner,
    // which differs from the caller's id.
    if (m_connectionOwners.value(id) != user.id)
        return authError("Connection not found", 404);
    for (Json &connection : m_connections) {
        if (qstr(connection, "id") != id)
            continue;
        // Merges top-level keys, so a new "config" replaces the old one as a whole. The id is
        // skipped because the owner hash is keyed by it. A body that was not an object has no keys
        // and leaves the connection unchanged.
        for (const auto &[key, value] : body.items()) {
            if (key != "id")
                connection[key] = value;
        }
        return jsonReply(Json{{"connection", connection}});
    }
    return authError("Connection not found", 404);
}

ScriptedReply FakeAuthService::deleteConnection(const User &user, const QString &id)
{
    if (m_connectionOwners.value(id) != user.id)
        return authError("Connection not found", 404);
    // The connection and its owner entry go together, so a second delete finds no owner and
    // answers 404.
    m_connections.removeIf([&](const Json &connection) { return qstr(connection, "id") == id; });
    m_connectionOwners.remove(id);
    return ScriptedReply::empty(204);
}

} // namespace testing
