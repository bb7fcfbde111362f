/*
 * Fills the user administration fake with five accounts, a short change history and the matrix of
 * roles and permissions. The accounts are entered in their final state, and the history tells
 * separately how two of them got there, so both have to be edited together. Roles are linked by
 * name alone across accounts, history and matrix.
 */
#include "testing/stand_in/stand_in_users.h"

#include "halvo_base/time/timestamps.h"
#include "testing/fake_users_service.h"

#include <QDateTime>

namespace testing {

void seedStandInUsers(FakeUsersService &users, const QString &demoUserId, const QString &demoEmail,
                      const QString &demoPassword)
{
    using Json = FakeUsersService::Json;
    // Read once, so the distances between all times below are exact.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // Turns an age in seconds into a UTC text: ago(25 * 60) lies 25 minutes before `now`.
    const auto ago = [&](qint64 seconds) { return halvo_base::formatUtcIso(now.addSecs(-seconds)).toStdString(); };
    // Starts from an explicit array, so even a single name gives a list such as ["admin"] and not
    // a plain string.
    const auto roles = [](std::initializer_list<const char *> names) {
        Json list = Json::array();
        for (const char *name : names)
            list.push_back(name);
        return list;
    };

    // Id, address and password come from the caller, which lets this record match the account used
    // to sign in. It is the only user added with a password.
    users.addUser(Json{{"slug", "demo"}, {"user_id", demoUserId.toStdString()}, {"email", demoEmail.toStdString()},
                       {"display_name", "Demo Operator"}, {"status", "active"}, {"roles", roles({"admin"})},
                       {"last_activity", ago(40)}},
                  demoPassword);
    users.addUser(Json{{"slug", "anna-beispiel"}, {"user_id", "u-anna"}, {"email", "anna.beispiel@halvo.example"},
                       {"display_name", "Anna Beispiel"}, {"status", "active"}, {"roles", roles({"operator"})},
                       {"last_activity", ago(25 * 60)}});
    users.addUser(Json{{"slug", "joerg-mueller"}, {"user_id", "u-joerg"}, {"email", "joerg.mueller@halvo.example"},
                       {"display_name", "Jörg Müller"}, {"status", "active"}, {"roles", roles({"viewer"})},
                       {"last_activity", ago(3 * 86400)}});
    // The one account with two roles. Its last activity, 70 days ago, precedes the change to
    // "inactive" recorded below at 30 days.
    users.addUser(Json{{"slug", "kai-alt"}, {"user_id", "u-kai"}, {"email", "kai.alt@halvo.example"},
                       {"display_name", "Kai Alt"}, {"status", "inactive"}, {"roles", roles({"operator", "viewer"})},
                       {"last_activity", ago(70 * 86400)}});
    // Leaves out id, display name, status and last activity, so readers must cope with their
    // absence; the role list is there but empty.
    users.addUser(Json{{"slug", "build-bot"}, {"email", "build-bot@halvo.example"}, {"roles", Json::array()}});

    // The new value equals the role given to this user above.
    users.addAuditEntry(u"anna-beispiel"_qs, Json{{"field", "roles"}, {"old", roles({"viewer"})},
                                                 {"new", roles({"operator"})}, {"changed_by", "demo"}, {"ts", ago(2 * 86400)}});
    // The change was made under a name that is not the slug of any user here, so `changed_by`
    // cannot always be resolved to an account.
    users.addAuditEntry(u"anna-beispiel"_qs, Json{{"field", "display_name"}, {"old", nullptr},
                                                 {"new", "Anna Beispiel"}, {"changed_by", "operator-api-key"},
                                                 {"ts", ago(5 * 3600)}});
    // Both values are null: the entry tells that the password changed without holding either one.
    users.addAuditEntry(u"anna-beispiel"_qs, Json{{"field", "password"}, {"old", nullptr}, {"new", nullptr},
                                                 {"changed_by", "anna-beispiel"}, {"ts", ago(20 * 60)}});
    users.addAuditEntry(u"kai-alt"_qs, Json{{"field", "status"}, {"old", "active"}, {"new", "inactive"},
                                           {"changed_by", "demo"}, {"ts", ago(30 * 86400)}});

    // The order of this list is kept because it is an array; the rows below are looked up by name,
    // so each must use exactly these six names.
    const Json permissions = Json::array({"users.manage", "fleet.view", "fleet.control", "agents.run",
                                          "vault.read", "settings.edit"});
    Json matrix = Json::object();
    matrix["admin"] = Json{{"users.manage", true}, {"fleet.view", true}, {"fleet.control", true},
                           {"agents.run", true}, {"vault.read", true}, {"settings.edit", true}};
    matrix["operator"] = Json{{"users.manage", false}, {"fleet.view", true}, {"fleet.control", true},
                              {"agents.run", true}, {"vault.read", true}, {"settings.edit", false}};
    matrix["viewer"] = Json{{"users.manage", false}, {"fleet.view", true}, {"fleet.control", false},
                            {"agents.run", false}, {"vault.read", false}, {"settings.edit", false}};
    // Roles, permissions and rows are handed over together. A new role needs both an entry in
    // `roles` and a row in `matrix`.
    users.setMatrix(Json{{"roles", roles({"admin", "operator", "viewer"})}, {"permissions", permissions}, {"matrix", matrix}});
}

} // namespace testing
