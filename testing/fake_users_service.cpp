/*
 * Keeps users, passwords, audit entries and a permission matrix in memory and answers the HTTP
 * requests that read or change them. handle() first decides whether a path belongs here at all,
 * then serves the user list and the matrix itself and passes single-user paths to userRoute(). The
 * slug is the link between the three stores: it finds the user object, the password and the audit
 * list. Changes made over HTTP go through audit(), while the add and set methods store their data
 * without logging it.
 */
#include "testing/fake_users_service.h"

#include "testing/json_reply.h"

#include <QDateTime>

namespace testing {

namespace {

const QString kUsersRoot = QStringLiteral("/api/talvik/users");

std::string usersText(const QString &text)
{
    return text.toStdString();
}

// A missing or non-string slug gives a null QString rather than an exception, so a lookup can run
// over whatever objects were added.
QString usersSlugOf(const nlohmann::ordered_json &user)
{
    const auto it = user.find("slug");
    return it != user.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

ScriptedReply usersDetail(const char *detail, int status)
{
    return jsonReply(nlohmann::ordered_json{{"detail", detail}}, status);
}

// Parsing runs with exceptions off, so broken JSON comes back as a discarded value. That, an empty
// body, an array or a plain value all end as nullopt, and callers need only one test.
std::optional<nlohmann::ordered_json> usersBody(const RecordedRequest &request)
{
    auto body = nlohmann::ordered_json::parse(request.body.toStdString(), nullptr, false);
    if (body.is_discarded() || !body.is_object())
        return std::nullopt;
    return body;
}

// Keeps "not sent" apart from "sent but empty": a missing or non-string key gives nullopt, while
// "" gives an empty string.
std::optional<QString> usersPassword(const nlohmann::ordered_json &body, const char *key)
{
    const auto it = body.find(key);
    if (it == body.end() || !it->is_string())
        return std::nullopt;
    return QString::fromStdString(it->get<std::string>());
}

} // namespace

void FakeUsersService::addUser(const Json &user, const QString &password)
{
    m_users.append(user);
    // A user added without a password has no entry at all, so password() answers nullopt for it.
    if (!password.isEmpty())
        m_passwords.insert(usersSlugOf(user), password);
}

void FakeUsersService::addAuditEntry(const QString &slug, const Json &entry)
{
    // The entry is stored as given, and the indexing creates the list on the first entry for a
    // slug.
    m_audit[slug].append(entry);
}

std::optional<FakeUsersService::Json> FakeUsersService::user(const QString &slug) const
{
    for (const Json &user : m_users) {
        if (usersSlugOf(user) == slug)
            return user;
    }
    return std::nullopt;
}

std::optional<QString> FakeUsersService::password(const QString &slug) const
{
    const auto it = m_passwords.constFind(slug);
    return it == m_passwords.constEnd() ? std::nullopt : std::optional<QString>(*it);
}

// The pointer leads into m_users, so use it only until the list is next appended to, as that can
// move the elements.
FakeUsersService::Json *FakeUsersService::find(const QString &slug)
{
    for (Json &user : m_users) {
        if (usersSlugOf(user) == slug)
            return &user;
    }
    return nullptr;
}

void FakeUsersService::audit(const QString &slug, const std::string &field, const Json &oldValue,
                             const Json &newValue)
{
    m_audit[slug].append(Json{{"field", field},
                              {"old", oldValue},
                              {"new", newValue},
                              {"changed_by", usersText(m_actor)},
                              {"ts", usersText(QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs))}});
}

std::optional<ScriptedReply> FakeUsersService::handle(const RecordedRequest &request)
{
    // The slash is part of the prefix, so a path such as "/api/talvik/users-old" is not taken.
    // nullopt means the request is not this service's to answer.
    if (request.path != kUsersRoot && !request.path.startsWith(kUsersRoot + u'/'))
        return std::nullopt;
    // "/api/talvik/users/anna/audit-log" gives ["anna", "audit-log"], and a trailing slash changes
    // nothing because empty parts are dropped.
    const QStringList rest = request.path.mid(kUsersRoot.size()).split(u'/', Qt::SkipEmptyParts);
    // To-dos and tenants of a user are other services' routes.
    if (rest.size() >= 2 && (rest.at(1) == u"todos" || rest.at(1) == u"tenants"))
        return std::nullopt;
    // This check follows the nullopt returns, so a path left to another service is never answered
    // with 401 here.
    if (!m_apiKey.isEmpty() && request.header("Authorization") != "Bearer " + m_apiKey.toUtf8())
        return usersDetail("unauthorized", 401);

    if (rest.isEmpty()) {
        if (request.method == u"GET") {
            Json list = Json::array();
            for (const Json &user : m_users)
                list.push_back(user);
            return jsonReply(Json{{"users", list}});
        }
        if (request.method != u"POST")
            return usersDetail("method not allowed", 405);
        const auto body = usersBody(request);
        if (!body || !body->contains("email") || !(*body)["email"].is_string() || !body->contains("slug")
            || !(*body)["slug"].is_string())
            return usersDetail("email and slug are required", 422);
        const QString slug = QString::fromStdString((*body)["slug"].get<std::string>());
        // Tested before the id is built, so a refused slug does not use up a number from m_nextId.
        if (find(slug))
            return usersDetail("slug already taken", 409);
        Json user{{"slug", usersText(slug)},
                  {"user_id", "u-new-" + std::to_string(m_nextId++)},
                  {"email", (*body)["email"]},
                  {"display_name", body->value("display_name", Json())},
                  {"status", "active"},
                  {"roles", body->value("roles", Json::array())}};
        // The builder above puts null where no display name was sent. Erasing it leaves the key
        // out instead of showing a null.
        if (user["display_name"].is_null())
            user.erase("display_name");
        m_users.append(user);
        audit(slug, "created", Json(), user["email"]);
        return jsonReply(user, 201);
    }

    // Has to come before userRoute(), which would take "roles-permissions" for a slug and answer
    // 404.
    if (rest.size() == 2 && rest.at(0) == u"roles-permissions" && rest.at(1) == u"matrix") {
        if (request.method == u"GET")
            return jsonReply(m_matrix);
        if (request.method != u"POST")
            return usersDetail("method not allowed", 405);
        const auto body = usersBody(request);
        if (!body || !body->contains("matrix") || !(*body)["matrix"].is_object())
            return usersDetail("matrix is required", 422);
        // Replaces just this one key, so "roles" and "permissions" from setMatrix() survive the
        // POST.
        m_matrix["matrix"] = (*body)["matrix"];
        return jsonReply(Json{{"ok", true}});
    }

    if (rest.size() > 2)
        return usersDetail("not found", 404);
    return userRoute(rest.at(0), rest.size() == 2 ? rest.at(1) : QString(), request);
}

ScriptedReply FakeUsersService::userRoute(const QString &slug, const QString &action, const RecordedRequest &request)
{
    // The user is looked up before method and action, so an unknown slug gets 404 whatever is
    // asked of it.
    Json *user = find(slug);
    if (!user)
        return usersDetail("user not found", 404);
    const QString method = request.method;

    if (action.isEmpty() && method == u"GET")
        return jsonReply(*user);
    if (action == u"audit-log" && method == u"GET") {
        Json entries = Json::array();
        // value() hands back an empty list for a user without history and adds nothing to the map.
        for (const Json &entry : m_audit.value(slug))
            entries.push_back(entry);
        return jsonReply(Json{{"entries", entries}});
    }
    if (action.isEmpty() && method == u"PATCH") {
        const auto body = usersBody(request);
        if (!body)
            return usersDetail("body must be an object", 422);
        // Other keys in the body are ignored, so the slug that ties the stores together cannot be
        // changed here.
        for (const char *key : {"email", "display_name", "roles", "status"}) {
            // The body is const, and indexing a const JSON object with an absent key is undefined,
            // so this test must stay ahead of the lookup below.
            if (!body->contains(key))
                continue;
            // A copy, taken before the assignment, so the log gets the old value. Sending the
            // value already stored logs nothing.
            const Json before = user->value(key, Json());
            const Json &after = (*body)[key];
            if (before != after)
                audit(slug, key, before, after);
            (*user)[key] = after;
        }
        return jsonReply(*user);
    }
    if (action == u"deactivate" && method == u"POST") {
        // A user without a status counts as active, so the first deactivation is logged as
        // "active" to "inactive". Repeating it adds no entry.
        const Json before = user->value("status", Json("active"));
        (*user)["status"] = "inactive";
        if (before != Json("inactive"))
            audit(slug, "status", before, "inactive");
        return jsonReply(*user);
    }
    if ((action == u"password" || action == u"change-password") && method == u"POST") {
        const auto body = usersBody(request);
        const std::optional<QString> next = body ? usersPassword(*body, "new_password") : std::nullopt;
        // The current password is judged first, so a wrong one together with a too short new one
        // gives 403, not 422.
        if (action == u"change-password") {
            const std::optional<QString> current = body ? usersPassword(*body, "current_password") : std::nullopt;
            if (!current || m_passwords.value(slug) != *current)
                return usersDetail("current password does not match", 403);
        }
        if (!next || next->size() < 8)
            return usersDetail("new password too short", 422);
        m_passwords.insert(slug, *next);
        audit(slug, "password", Json(), Json());
        return jsonReply(Json{{"ok", true}});
    }
    return usersDetail("not found", 404);
}

} // namespace testing
