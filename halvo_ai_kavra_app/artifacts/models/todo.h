#pragma once

#include "halvo_base/json/json_reader.h"
#include "halvo_base/time/clock.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <iterator>
#include <memory>
#include <optional>
#include <stdexcept>

namespace halvo_ai_kavra_app::artifacts {

// An answer of the to-do routes that cannot be read: not an object, or a
// "todos" or "tags" value of the wrong kind.
class TodoFormatError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// One personal to-do as the coordinator sends it. Read leniently: missing
// values take their defaults, only a "tags" value that is not a list fails.
struct Todo
{
    QString id;
    QString type = QStringLiteral("todo");
    QString title = QStringLiteral("(no title)");
    QDateTime createdAt;
    QDateTime updatedAt;
    std::optional<QDateTime> dueAt;
    std::optional<QString> priority;
    QStringList tags;
    QString state = QStringLiteral("open");
    std::optional<int> urgency;
    std::optional<int> importance;
    std::optional<QDateTime> deadline;
    std::optional<QString> project;
    // The object as read (shared, so that copies stay cheap); the editor
    // takes its own values from it.
    std::shared_ptr<const halvo_base::Json> raw;
    const halvo_base::Json &rawJson() const;

    // Sort keys taken once when read: the effective priority and the times
    // in milliseconds since the epoch.
    QString effective = QStringLiteral("P9");
    qint64 createdMs = 0;
    qint64 updatedMs = 0;
    std::optional<qint64> dueMs;
    std::optional<qint64> deadlineMs;

    // `now` stands in for a missing or unreadable creation or change time.
    static Todo fromJson(const halvo_base::Json &object, const QDateTime &now);

    bool isActive() const
    {
        constexpr QStringView open = u"open";
        constexpr QStringView inProgress = u"in-progress";
        return QStringView(state) == open || QStringView(state) == inProgress;
    }
};

namespace todo_json {
// The text form of a value: a text as it stands, a number in decimal,
// anything else as compact JSON; none for a missing key or null.
std::optional<QString> textOf(const halvo_base::Json &object, std::string_view key);
// A whole number as it stands, a real number truncated towards zero; any
// other value (a text "4" too) none.
std::optional<int> wholeNumberOf(const halvo_base::Json &object, std::string_view key);
// An ISO 8601 time (date, optional time after "T" or a blank, optional
// fraction and zone); without a zone it is local wall-clock time.
std::optional<QDateTime> timeOf(const halvo_base::Json &object, std::string_view key);
// The names of a "tags" value: absent or null empty, a list's elements in
// text form; anything else throws TodoFormatError.
QStringList tagsOf(const halvo_base::Json &object, std::string_view key);
} // namespace todo_json

// The answer of the list route: its "todos" list (absent or null empty),
// entries that are not objects skipped. Throws TodoFormatError for an answer
// that is not an object, a "todos" that is not a list or a bad "tags".
QList<Todo> todosFromAnswer(const halvo_base::Json &answer, const QDateTime &now);

// "P1" to "P4" from urgency and importance (both 1 to 5) when both are set,
// else the stored priority, else "P9".
QString effectivePriority(const Todo &todo);

// The end of the current week: now plus (7 - weekday) days at the same
// clock time, in local time (on a Sunday, now itself).
QDateTime endOfWeek(const QDateTime &now);

// Open-task order: deadlines first (earliest first), then the effective
// priority as text, then the later creation first. True when a goes first.
bool byDeadline(const Todo &a, const Todo &b);

// How the open tasks are shown; stored under "todos_view_mode" by name.
enum class TodoViewMode { groupedByProject, flatByDeadline };
QString todoViewModeName(TodoViewMode mode);
// Exactly "flatByDeadline" selects the flat list; anything else groups.
TodoViewMode todoViewModeFromName(const std::optional<QString> &name);
inline constexpr const char *kTodoViewModeKey = "todos_view_mode";

// Some to-dos of a loaded list in an order of their own. The list is shared,
// not copied (the list is redrawn whole on every change, and a to-do is a
// large record): it holds the list as it was when the selection was made,
// and the positions of its members in it.
class TodoSelection
{
public:
    class const_iterator
    {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = Todo;
        using difference_type = qsizetype;
        using pointer = const Todo *;
        using reference = const Todo &;

        const_iterator() = default;
        const_iterator(const Todo *todos, const qsizetype *at)
            : m_todos(todos)
            , m_at(at)
        {
        }
        const Todo &operator*() const { return m_todos[*m_at]; }
        const Todo *operator->() const { return &m_todos[*m_at]; }
        const_iterator &operator++()
        {
            ++m_at;
            return *this;
        }
        const_iterator operator++(int)
        {
            const_iterator before = *this;
            ++m_at;
            return before;
        }
        bool operator==(const const_iterator &other) const { return m_at == other.m_at; }

    private:
        const Todo *m_todos = nullptr;
        const qsizetype *m_at = nullptr;
    };

    TodoSelection() = default;
    // The whole list in its order.
    TodoSelection(QList<Todo> todos);
    // The members at `positions` of `todos`, in that order.
    TodoSelection(QList<Todo> todos, QList<qsizetype> positions);

    qsizetype size() const { return m_positions.size(); }
    bool isEmpty() const { return m_positions.isEmpty(); }
    const Todo &operator[](qsizetype i) const { return m_todos[m_positions[i]]; }
    const Todo &at(qsizetype i) const { return (*this)[i]; }
    const Todo &first() const { return (*this)[0]; }
    const Todo &last() const { return (*this)[size() - 1]; }
    const_iterator begin() const { return {m_todos.constData(), m_positions.constData()}; }
    const_iterator end() const { return {m_todos.constData(), m_positions.constData() + m_positions.size()}; }

    // The shared list and the members' positions in it.
    const QList<Todo> &list() const { return m_todos; }
    const QList<qsizetype> &positions() const { return m_positions; }

private:
    QList<Todo> m_todos;
    QList<qsizetype> m_positions;
};

enum class TodoSectionKind { openTasks, thisWeek, overdue, ideas, recurring, recentlyDone };

struct TodoSection
{
    TodoSectionKind kind;
    QString title;
    QString icon;
    TodoSelection todos;
    // Only "Überfällig" is drawn in the error colour.
    bool errorColour = false;
};

// The list's sections in their order, each only when it has members.
QList<TodoSection> sectionedList(const QList<Todo> &todos, const QDateTime &now);

// One project group of the open tasks.
struct TodoGroup
{
    QString key; // the project, or "Ohne Projekt"
    std::optional<QDateTime> earliestDeadline;
    TodoSelection todos;
    std::optional<qint64> earliestMs;
};

// The open tasks (already in byDeadline order) grouped by project: groups
// with a deadline first by their earliest one, then the rest by key.
QList<TodoGroup> groupByProject(const TodoSelection &openTasks);

// "kunden-portal_neu" -> "Kunden Portal Neu".
QString titleCase(const QString &key);

// Time texts of the list and the editor, all in local time.
QString formatDueShort(const QDateTime &time);     // DD.MM. HH:mm
QString formatDueChosen(const QDateTime &time);    // YYYY-MM-DD HH:mm
QString formatDeadline(const QDateTime &time);     // DD.MM.YYYY HH:mm

// The add body: "title", "type", and "priority" and "due_at" when set;
// "due_at" as local wall-clock time without zone, with milliseconds.
halvo_base::Json buildAddBody(const QString &title, const QString &type, const std::optional<QString> &priority,
                              const std::optional<QDateTime> &dueAt);

// What the editor holds of one to-do.
struct TodoEdit
{
    QString title;
    QString tagsText;
    QString type = QStringLiteral("todo");
    QString state = QStringLiteral("open");
    std::optional<QString> priority;
    std::optional<int> urgency;
    std::optional<int> importance;
    std::optional<QDateTime> deadline; // local
    std::optional<QString> project;

    static TodoEdit fromRaw(const halvo_base::Json &raw);
};

// The editor's body: always its nine keys in order, nulls included;
// "deadline" in UTC with milliseconds and "Z". Never "due_at".
halvo_base::Json buildPatch(const TodoEdit &edit);

// The tenant list offered by the editor: the loaded names, with the current
// project appended when it is set and missing.
QStringList tenantChoices(QStringList tenants, const std::optional<QString> &project);

} // namespace halvo_ai_kavra_app::artifacts

namespace halvo_ai_kavra_app::artifacts {

// The slug of the to-do routes for a signed-in user: the operator's account
// (an installation setting) maps to "tarvek-olund"; anyone else, nobody
// signed in or no configured account has none.
std::optional<QString> todoUserSlug(const QString &userId, const QString &operatorAccountId);

} // namespace halvo_ai_kavra_app::artifacts
