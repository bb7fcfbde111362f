#include "testing/fake_todos_service.h"

#include <QDateTime>
#include <QRegularExpression>

namespace testing {

namespace {

using TodoJson = FakeTodosService::Json;

ScriptedReply todosReply(const TodoJson &body, int status = 200)
{
    return ScriptedReply::json(QByteArray::fromStdString(body.dump()), status);
}

std::string todoNow()
{
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toStdString();
}

TodoJson tenantsAnswer(const QStringList &tenants)
{
    TodoJson list = TodoJson::array();
    for (const QString &name : tenants)
        list.push_back(name.toStdString());
    return TodoJson{{"tenants", list}};
}

} // namespace

void FakeTodosService::addTodo(const QString &slug, const Json &todo)
{
    m_todos[slug].append(todo);
}

std::optional<FakeTodosService::Json> FakeTodosService::todo(const QString &slug, const QString &id) const
{
    for (const Json &entry : m_todos.value(slug)) {
        if (entry.contains("id") && entry["id"].is_string() && QString::fromStdString(entry["id"]) == id)
            return entry;
    }
    return std::nullopt;
}

// Lowercases the name and turns each run of other characters into one hyphen, then drops hyphens
// at the ends: "North & South!" becomes "north-south-" and then "north-south". Letters outside a-z
// count as separators, and a name without usable characters ends up empty.
QString FakeTodosService::normaliseTenant(const QString &name)
{
    QString slug = name.trimmed().toLower();
    slug.replace(QRegularExpression(QStringLiteral("[^a-z0-9]+")), QStringLiteral("-"));
    while (slug.startsWith(u'-'))
        slug.remove(0, 1);
    while (slug.endsWith(u'-'))
        slug.chop(1);
    return slug;
}

std::optional<ScriptedReply> FakeTodosService::handle(const RecordedRequest &request)
{
    // Empty parts are skipped, so a trailing or doubled slash makes no difference.
    const QStringList parts = request.path.split(u'/', Qt::SkipEmptyParts);
    // api talvik users <slug> todos|tenants [id]
    if (parts.size() < 5 || parts.at(0) != u"api" || parts.at(1) != u"talvik" || parts.at(2) != u"users")
        return std::nullopt;
    const QString slug = parts.at(3);
    const QString what = parts.at(4);
    if (what == u"tenants" && parts.size() == 5) {
        if (request.method == u"GET")
            return todosReply(tenantsAnswer(m_tenants.value(slug)));
        if (request.method == u"POST") {
            // Parsing without exceptions turns malformed text into a discarded value, which is no
            // object and so ends in the 422 below.
            const Json body = Json::parse(request.body.toStdString(), nullptr, false);
            const QString name = body.is_object() && body.contains("name") && body["name"].is_string()
                                     ? normaliseTenant(QString::fromStdString(body["name"]))
                                     : QString();
            if (name.isEmpty())
                return todosReply(Json{{"detail", "name required"}}, 422);
            QStringList &tenants = m_tenants[slug];
            // Removing before appending keeps names unique and puts the latest one last: posting
            // "a" to [a, b] gives [b, a].
            tenants.removeAll(name);
            tenants.append(name);
            return todosReply(tenantsAnswer(tenants));
        }
        return std::nullopt;
    }
    if (what != u"todos")
        return std::nullopt;
    QList<Json> &todos = m_todos[slug];
    if (parts.size() == 5) {
        if (request.method == u"GET") {
            const QUrlQuery query = request.query();
            bool ok = false;
            int limit = query.queryItemValue(QStringLiteral("limit")).toInt(&ok);
            if (!ok)
                limit = 50;
            const int offset = query.queryItemValue(QStringLiteral("offset")).toInt();
            Json list = Json::array();
            for (int i = offset; i < todos.size() && int(list.size()) < limit; ++i)
                list.push_back(todos.at(i));
            return todosReply(Json{{"todos", list}});
        }
        if (request.method == u"POST") {
            Json body = Json::parse(request.body.toStdString(), nullptr, false);
            if (!body.is_object() || !body.contains("title"))
                return todosReply(Json{{"detail", "title required"}}, 422);
            Json todo{{"id", "t" + std::to_string(m_nextId++)}};
            // The body is copied over the generated id, so a body with its own "id" keeps that
            // one; the counter moves on either way.
            for (auto it = body.begin(); it != body.end(); ++it)
                todo[it.key()] = it.value();
            if (!todo.contains("state"))
                todo["state"] = "open";
            // Set after the copy, so time stamps sent by the client do not survive.
            todo["created_at"] = todoNow();
            todo["updated_at"] = todoNow();
            todos.append(todo);
            return todosReply(todo, 201);
        }
        return std::nullopt;
    }
    if (parts.size() != 6)
        return std::nullopt;
    const QString id = parts.at(5);
    for (Json &todo : todos) {
        if (!todo.contains("id") || todo["id"].is_null())
            continue;
        // An id that is not a string is compared by its JSON text, so a stored number 7 answers to
        // the path part "7".
        const QString stored = todo["id"].is_string() ? QString::fromStdString(todo["id"].get<std::string>())
                                                      : QString::fromStdString(todo["id"].dump());
        if (stored != id)
            continue;
        if (request.method == u"PATCH") {
            const Json body = Json::parse(request.body.toStdString(), nullptr, false);
            if (!body.is_object())
                return todosReply(Json{{"detail", "object required"}}, 422);
            // Merges at the top level only: a nested object is replaced whole, and a null is
            // stored as null instead of removing the field.
            for (auto it = body.begin(); it != body.end(); ++it)
                todo[it.key()] = it.value();
            todo["updated_at"] = todoNow();
            return todosReply(todo);
        }
        if (request.method == u"DELETE") {
            todo["state"] = "cancelled";
            todo["updated_at"] = todoNow();
            return todosReply(Json{{"ok", true}, {"id", id.toStdString()}});
        }
        return std::nullopt;
    }
    return todosReply(Json{{"detail", "no such todo"}}, 404);
}

} // namespace testing
