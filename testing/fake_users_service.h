#pragma once

#include "testing/fake_http_service.h"

#include <QList>
#include <QMap>
#include <QString>
#include <nlohmann/json.hpp>

#include <optional>

namespace testing {

// The coordinator's user administration, stateful. Serves:
//
//   GET   /api/talvik/users                               {"users": [...]}
//   POST  /api/talvik/users                               create ("email", "slug", "display_name"?, "roles")
//   GET   /api/talvik/users/<slug>                        the user itself, 404 unknown
//   PATCH /api/talvik/users/<slug>                        "email", "display_name", "roles", "status"
//   POST  /api/talvik/users/<slug>/deactivate             status "inactive"
//   POST  /api/talvik/users/<slug>/password               {"new_password"}
//   POST  /api/talvik/users/<slug>/change-password        {"current_password", "new_password"}, 403 on a wrong one
//   GET   /api/talvik/users/<slug>/audit-log              {"entries": [...]}
//   GET   /api/talvik/users/roles-permissions/matrix      {"roles", "permissions", "matrix"}
//   POST  /api/talvik/users/roles-permissions/matrix      {"matrix": ...}
//
// Every change appends to the user's audit log ("field", "old", "new",
// "changed_by" = the actor, "ts"); a password change is logged without its
// values. Passwords shorter than 8 characters are refused with 422. Other
// routes under /users/ (to-dos, tenants) are left to the caller.
class FakeUsersService
{
public:
    using Json = nlohmann::ordered_json;

    std::optional<ScriptedReply> handle(const RecordedRequest &request);
    // Only requests with this bearer key are served when one is set.
    void requireApiKey(const QString &key) { m_apiKey = key; }

    // A user object as the coordinator lists it (at least "slug").
    void addUser(const Json &user, const QString &password = {});
    void addAuditEntry(const QString &slug, const Json &entry);
    void setMatrix(const Json &answer) { m_matrix = answer; }
    // Who the audit log names as author of the changes made over the API.
    void setActor(const QString &actor) { m_actor = actor; }

    std::optional<Json> user(const QString &slug) const;
    QList<Json> users() const { return m_users; }
    QList<Json> auditLog(const QString &slug) const { return m_audit.value(slug); }
    const Json &matrix() const { return m_matrix; }
    std::optional<QString> password(const QString &slug) const;

private:
    Json *find(const QString &slug);
    void audit(const QString &slug, const std::string &field, const Json &oldValue, const Json &newValue);
    ScriptedReply userRoute(const QString &slug, const QString &action, const RecordedRequest &request);

    QString m_apiKey;
    QString m_actor = QStringLiteral("operator-api-key");
    QList<Json> m_users;
    QMap<QString, QString> m_passwords;
    QMap<QString, QList<Json>> m_audit;
    Json m_matrix = Json{{"roles", Json::array()}, {"permissions", Json::array()}, {"matrix", Json::object()}};
    int m_nextId = 1;
};

} // namespace testing
