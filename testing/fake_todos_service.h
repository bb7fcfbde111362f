#pragma once

#include "testing/fake_http_service.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <nlohmann/json.hpp>

#include <optional>

namespace testing {

// The users' personal to-dos and tenant lists on the coordinator:
//
//   GET    /api/talvik/users/<slug>/todos?limit=N&offset=M  {"todos": [...]}
//   POST   /api/talvik/users/<slug>/todos                   adds; the new to-do
//   PATCH  /api/talvik/users/<slug>/todos/<id>               sets the keys given
//   DELETE /api/talvik/users/<slug>/todos/<id>               marks it "cancelled"
//   GET    /api/talvik/users/<slug>/tenants                  {"tenants": [...]}
//   POST   /api/talvik/users/<slug>/tenants {"name"}         normalises the name,
//                                                            appends it, answers the list
//
// Unknown to-dos answer 404. New to-dos get the id "t<n>", "state" "open" and
// the creation and change time; a change sets "updated_at".
class FakeTodosService
{
public:
    using Json = nlohmann::ordered_json;

    std::optional<ScriptedReply> handle(const RecordedRequest &request);

    // A stored to-do, taken as it is (it should hold an "id").
    void addTodo(const QString &slug, const Json &todo);
    QList<Json> todos(const QString &slug) const { return m_todos.value(slug); }
    std::optional<Json> todo(const QString &slug, const QString &id) const;
    void setTenants(const QString &slug, const QStringList &tenants) { m_tenants.insert(slug, tenants); }
    QStringList tenants(const QString &slug) const { return m_tenants.value(slug); }

    // "Acme Holding AG" -> "acme-holding-ag".
    static QString normaliseTenant(const QString &name);

private:
    QHash<QString, QList<Json>> m_todos;
    QHash<QString, QStringList> m_tenants;
    int m_nextId = 1;
};

} // namespace testing
