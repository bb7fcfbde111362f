/*
 * Turns the coordinator's to-do JSON into records, arranges these for display and builds the JSON
 * bodies for adding and editing. Reading an answer fills each record once, including the sort keys
 * that the later ordering relies on. The list is then split into sections, and the open tasks can
 * be split further by project; both work on positions in one shared list, not on copies of the
 * records. Editing takes a separate path: the editor's values come from the kept raw object, not
 * from the defaulted record, and go back as a patch.
 */
#include "halvo_ai_kavra_app/artifacts/models/todo.h"

#include "halvo_base/time/local_zone.h"
#include "halvo_base/time/timestamps.h"

#include <QHash>

#include <algorithm>
#include <cmath>
#include <numeric>

using namespace Qt::Literals::StringLiterals;
using halvo_base::Json;

namespace halvo_ai_kavra_app::artifacts {

namespace todo_json {

std::optional<QString> textOf(const Json &object, std::string_view key)
{
    const Json *value = halvo_base::readField(object, key);
    // A missing key and an explicit null both give nothing, so callers choose their default with
    // value_or. An empty text is a value and does not trigger the default.
    if (!value || value->is_null())
        return std::nullopt;
    if (value->is_string())
        return halvo_base::toQString(value->get<std::string>());
    // A number 7 becomes "7", so an id sent as a number still reads as text.
    return QString::fromUtf8(halvo_base::dumpJson(*value));
}

std::optional<int> wholeNumberOf(const Json &object, std::string_view key)
{
    // Integers and reals (truncated) are read alike, and both are bounded:
    // 4294967297 is no urgency of 1.
    constexpr qint64 kLimit = 1000000000;
    const std::optional<qint64> number = halvo_base::readOptionalInt(object, key);
    // The range check must come before the narrowing below. The limit itself is accepted and fits
    // a 32-bit int; anything beyond it counts as not set and is not clamped.
    if (!number || *number > kLimit || *number < -kLimit)
        return std::nullopt;
    return int(*number);
}

std::optional<QDateTime> timeOf(const Json &object, std::string_view key)
{
    std::optional<QString> text = textOf(object, key);
    if (!text)
        return std::nullopt;
    QString iso = text->trimmed();
    // "2025-01-31 10:00" is read like "2025-01-31T10:00".
    if (iso.size() > 10 && iso.at(10) == u' ')
        iso[10] = u'T';
    // Text that cannot be parsed gives nothing, just like a missing key. The size check above
    // keeps a bare date of ten characters from being read past its end.
    return halvo_base::parseTimestamp(iso, halvo_base::ZonelessAs::Local);
}

QStringList tagsOf(const Json &object, std::string_view key)
{
    const Json *value = halvo_base::readField(object, key);
    QStringList tags;
    if (!value || value->is_null())
        return tags;
    if (!value->is_array())
        throw TodoFormatError("\"" + std::string(key) + "\" is not a list");
    for (const Json &element : *value) {
        // textOf reads by key, so each element is wrapped in a one-key object to get the same text
        // rules. A null element becomes an empty name and keeps its place: [1, null] gives "1" and
        // "".
        const Json holder = Json{{"v", element}};
        tags.append(textOf(holder, "v").value_or(QString()));
    }
    return tags;
}

} // namespace todo_json

namespace {

// The words of the to-do vocabularies as shared literals: a to-do is copied
// into its section and group on every redraw, and a literal is copied
// without touching a reference count.
QString interned(QString word)
{
    static const QString known[] = {u"todo"_s,   u"idea"_s,        u"recurring"_s, u"appointment"_s,
                                     u"observation"_s, u"open"_s, u"in-progress"_s, u"done"_s,
                                     u"snoozed"_s, u"cancelled"_s,  u"P1"_s,        u"P2"_s,
                                     u"P3"_s,     u"P4"_s,          u"P9"_s};
    for (const QString &literal : known) {
        if (literal == word)
            return literal;
    }
    // A word outside the vocabulary is kept as it came; the table only swaps storage and checks
    // nothing.
    return word;
}

std::optional<QString> interned(std::optional<QString> word)
{
    // An absent word stays absent, which effectivePriority needs to tell a missing priority from a
    // stored one.
    if (word)
        return interned(std::move(*word));
    return word;
}

} // namespace

Todo Todo::fromJson(const Json &object, const QDateTime &now)
{
    using namespace todo_json;
    Todo todo;
    todo.id = textOf(object, "id").value_or(QString());
    todo.type = interned(textOf(object, "type").value_or(u"todo"_s));
    todo.title = textOf(object, "title").value_or(u"(no title)"_s);
    // All missing or unreadable times of one answer get the same `now`, so such to-dos tie when
    // sorted by creation or change.
    todo.createdAt = timeOf(object, "created_at").value_or(now);
    todo.updatedAt = timeOf(object, "updated_at").value_or(now);
    todo.dueAt = timeOf(object, "due_at");
    todo.priority = interned(textOf(object, "priority"));
    todo.tags = tagsOf(object, "tags");
    todo.state = interned(textOf(object, "state").value_or(u"open"_s));
    todo.urgency = wholeNumberOf(object, "urgency");
    todo.importance = wholeNumberOf(object, "importance");
    todo.deadline = timeOf(object, "deadline");
    todo.project = textOf(object, "project");
    // The whole object is copied once here; copies of the to-do then share it. Keys this reader
    // does not know are kept in it as well.
    todo.raw = std::make_shared<const Json>(object);
    // The derived values come last because they read fields set above: the priority needs urgency,
    // importance and the stored priority, the milliseconds need the parsed times. Code that
    // changes one of these fields later must renew its derived value too, since sorting looks only
    // at the latter.
    todo.effective = effectivePriority(todo);
    todo.createdMs = todo.createdAt.toMSecsSinceEpoch();
    todo.updatedMs = todo.updatedAt.toMSecsSinceEpoch();
    if (todo.dueAt)
        todo.dueMs = todo.dueAt->toMSecsSinceEpoch();
    if (todo.deadline)
        todo.deadlineMs = todo.deadline->toMSecsSinceEpoch();
    return todo;
}

const Json &Todo::rawJson() const
{
    // A default-constructed to-do has no raw object. The static gives the returned reference
    // something lasting to point at.
    static const Json empty = Json::object();
    return raw ? *raw : empty;
}

QList<Todo> todosFromAnswer(const Json &answer, const QDateTime &now)
{
    if (!answer.is_object())
        throw TodoFormatError("the answer is not a JSON object");
    QList<Todo> todos;
    const Json *list = halvo_base::readField(answer, "todos");
    if (!list || list->is_null())
        return todos;
    if (!list->is_array())
        throw TodoFormatError("\"todos\" is not a list");
    for (const Json &entry : *list) {
        // An entry that is not an object costs only itself; its neighbours are still read.
        if (entry.is_object())
            todos.append(Todo::fromJson(entry, now));
    }
    return todos;
}

QString effectivePriority(const Todo &todo)
{
    // Both values are needed, and 4 is the lowest that counts as high. Urgency 3 with importance 4
    // gives "P2", urgency 5 with importance 3 gives "P3". With only one of them set, the stored
    // priority is returned unchanged.
    if (todo.urgency && todo.importance) {
        const bool urgent = *todo.urgency >= 4;
        const bool important = *todo.importance >= 4;
        if (urgent && important)
            return u"P1"_s;
        if (important)
            return u"P2"_s;
        if (urgent)
            return u"P3"_s;
        return u"P4"_s;
    }
    return todo.priority.value_or(u"P9"_s);
}

QDateTime endOfWeek(const QDateTime &now)
{
    const QDateTime local = halvo_base::toLocalZone(now);
    // dayOfWeek() runs from 1 for Monday to 7 for Sunday, so a Wednesday adds 4 days and a Sunday
    // none. addDays on the local time keeps the clock time across a daylight-saving change.
    return local.addDays(7 - local.date().dayOfWeek());
}

bool byDeadline(const Todo &a, const Todo &b)
{
    // Two equal deadlines return false both ways, so neither priority nor creation breaks the tie
    // and a stable sort keeps the list order. When only one to-do has a deadline, that one goes
    // first.
    if (a.deadlineMs || b.deadlineMs) {
        if (a.deadlineMs && b.deadlineMs)
            return *a.deadlineMs < *b.deadlineMs;
        return bool(a.deadlineMs);
    }
    // The comparison is textual, which puts "P1" before "P4" and the fallback "P9" after both.
    if (QStringView(a.effective) != QStringView(b.effective))
        return a.effective < b.effective;
    return a.createdMs > b.createdMs;
}

QString todoViewModeName(TodoViewMode mode)
{
    return mode == TodoViewMode::flatByDeadline ? u"flatByDeadline"_s : u"groupedByProject"_s;
}

TodoViewMode todoViewModeFromName(const std::optional<QString> &name)
{
    // A missing name, as before anything was stored, also ends in the grouped view.
    return name && *name == u"flatByDeadline" ? TodoViewMode::flatByDeadline : TodoViewMode::groupedByProject;
}

namespace {

// Positions in a list of to-dos: the sections are made of positions, sorted
// through the records they point at.
using Positions = QList<qsizetype>;

template <typename Less>
Positions sortedBy(Positions positions, const QList<Todo> &todos, Less less, qsizetype limit = -1)
{
    std::stable_sort(positions.begin(), positions.end(),
                     [&](qsizetype a, qsizetype b) { return less(todos[a], todos[b]); });
    // The cut comes after sorting, so the limit keeps the first members in the new order. A
    // negative limit keeps them all.
    if (limit >= 0 && positions.size() > limit)
        positions.resize(limit);
    return positions;
}

} // namespace

TodoSelection::TodoSelection(QList<Todo> todos)
    : m_todos(std::move(todos))
{
    // Positions 0 to size - 1 select every to-do in its own order.
    m_positions.resize(m_todos.size());
    std::iota(m_positions.begin(), m_positions.end(), qsizetype(0));
}

TodoSelection::TodoSelection(QList<Todo> todos, QList<qsizetype> positions)
    : m_todos(std::move(todos))
    , m_positions(std::move(positions))
{
}

QList<TodoSection> sectionedList(const QList<Todo> &todos, const QDateTime &now)
{
    const qint64 weekEnd = endOfWeek(now).toMSecsSinceEpoch();
    const qint64 nowMs = now.toMSecsSinceEpoch();
    Positions open;
    Positions week;
    Positions overdue;
    Positions ideas;
    Positions recurring;
    Positions done;
    for (Positions *positions : {&open, &week, &overdue, &ideas, &recurring, &done})
        positions->reserve(todos.size());
    // Views: the comparisons run for every to-do on every redraw.
    constexpr QStringView doneState = u"done";
    constexpr QStringView taskType = u"todo";
    constexpr QStringView ideaType = u"idea";
    constexpr QStringView recurringType = u"recurring";
    for (qsizetype i = 0; i < todos.size(); ++i) {
        const Todo &todo = todos[i];
        // Done comes first and ends the turn, so a finished to-do with an old due time never shows
        // as overdue.
        if (QStringView(todo.state) == doneState) {
            done.append(i);
            continue;
        }
        // Other states, such as "snoozed" or "cancelled", appear in no section.
        if (!todo.isActive())
            continue;
        const QStringView type = todo.type;
        const bool task = type == taskType;
        // A task with a due time is left to the time sections. Ideas and recurring to-dos are
        // placed by time and by type, so an overdue idea shows in two sections.
        if (task && !todo.dueMs)
            open.append(i);
        if (todo.dueMs) {
            // A to-do due exactly now is not overdue yet, and one due exactly at the week's end
            // still counts. A later one joins neither list.
            if (*todo.dueMs < nowMs)
                overdue.append(i);
            else if (*todo.dueMs <= weekEnd)
                week.append(i);
        }
        if (!task && type == ideaType)
            ideas.append(i);
        if (!task && type == recurringType)
            recurring.append(i);
    }
    QList<TodoSection> sections;
    const auto add = [&](TodoSectionKind kind, const QString &title, const QString &icon, Positions members,
                         bool errorColour = false) {
        if (!members.isEmpty())
            sections.append(TodoSection{kind, title, icon, TodoSelection(todos, std::move(members)), errorColour});
    };
    add(TodoSectionKind::openTasks, u"Offene Aufgaben"_s, u"radio_button_off"_s, sortedBy(open, todos, byDeadline));
    // Only to-dos with a due time entered `week`, so the comparison may dereference dueMs
    // unchecked.
    add(TodoSectionKind::thisWeek, u"Heute / Diese Woche"_s, u"event"_s,
        sortedBy(week, todos, [](const Todo &a, const Todo &b) { return *a.dueMs < *b.dueMs; }));
    // Overdue and recurring to-dos are not sorted and stay in the order of the loaded list.
    add(TodoSectionKind::overdue, u"Überfällig"_s, u"warning_amber"_s, overdue, true);
    add(TodoSectionKind::ideas, u"Ideen-Inbox"_s, u"lightbulb_outline"_s,
        sortedBy(ideas, todos, [](const Todo &a, const Todo &b) { return a.createdMs > b.createdMs; }));
    add(TodoSectionKind::recurring, u"Wiederkehrend"_s, u"repeat"_s, recurring);
    // Of all finished to-dos, the 12 changed last are kept, newest first.
    add(TodoSectionKind::recentlyDone, u"Kürzlich erledigt"_s, u"task_alt"_s,
        sortedBy(done, todos, [](const Todo &a, const Todo &b) { return a.updatedMs > b.updatedMs; }, 12));
    return sections;
}

QList<TodoGroup> groupByProject(const TodoSelection &openTasks)
{
    QList<TodoGroup> groups;
    QList<Positions> members;
    QHash<QString, qsizetype> index;
    const QString noProject = u"Ohne Projekt"_s;
    const QList<Todo> &todos = openTasks.list();
    for (const qsizetype position : openTasks.positions()) {
        const Todo &todo = todos[position];
        // A missing and an empty project share one group. Both branches are existing strings, so
        // the reference binds without a copy.
        const QString &key = todo.project && !todo.project->isEmpty() ? *todo.project : noProject;
        auto found = index.constFind(key);
        if (found == index.constEnd()) {
            // `groups` and `members` grow together, and `index` maps a key to the place it has in
            // both. The size is read before the append, so it is the new group's place.
            found = index.insert(key, groups.size());
            groups.append(TodoGroup{key, std::nullopt, {}, std::nullopt});
            members.append(Positions());
        }
        // Taken only after a possible append, which may move the groups in memory and leave an
        // older reference dangling.
        TodoGroup &group = groups[*found];
        members[*found].append(position);
        // The milliseconds decide and the matching time is stored with them, so the two always
        // belong to the same to-do. The input order is not relied on for this.
        if (todo.deadlineMs && (!group.earliestMs || *todo.deadlineMs < *group.earliestMs)) {
            group.earliestMs = todo.deadlineMs;
            group.earliestDeadline = todo.deadline;
        }
    }
    // The selections are made once all members are known. Within a group the to-dos keep the order
    // they had in `openTasks`.
    for (qsizetype i = 0; i < groups.size(); ++i)
        groups[i].todos = TodoSelection(todos, std::move(members[i]));
    // Sorting must follow the loop above, since `index` and `members` refer to groups by their
    // place before the sort.
    std::stable_sort(groups.begin(), groups.end(), [](const TodoGroup &a, const TodoGroup &b) {
        if (a.earliestMs && b.earliestMs)
            return *a.earliestMs < *b.earliestMs;
        if (a.earliestMs || b.earliestMs)
            return bool(a.earliestMs);
        return a.key < b.key;
    });
    return groups;
}

QString titleCase(const QString &key)
{
    QStringList words;
    QString part;
    const auto flush = [&] {
        // Empty parts are dropped, so doubled or leading separators leave no extra blanks: "a--b"
        // gives "A B". Only the first letter changes; the rest of a word keeps its case.
        if (!part.isEmpty())
            words.append(part.left(1).toUpper() + part.mid(1));
        part.clear();
    };
    for (const QChar c : key) {
        if (c == u'-' || c == u'_')
            flush();
        else
            part.append(c);
    }
    // The last word has no separator behind it and would be lost without this call.
    flush();
    return words.join(u' ');
}

QString formatDueShort(const QDateTime &time)
{
    return halvo_base::toLocalZone(time).toString(u"dd.MM. HH:mm"_s);
}

QString formatDueChosen(const QDateTime &time)
{
    const QDateTime local = halvo_base::toLocalZone(time);
    // The year is written as a plain number, without padding; formatDeadline does the same.
    return QString::number(local.date().year()) + local.toString(u"-MM-dd HH:mm"_s);
}

QString formatDeadline(const QDateTime &time)
{
    const QDateTime local = halvo_base::toLocalZone(time);
    return local.toString(u"dd.MM."_s) + QString::number(local.date().year()) + local.toString(u" HH:mm"_s);
}

Json buildAddBody(const QString &title, const QString &type, const std::optional<QString> &priority,
                  const std::optional<QDateTime> &dueAt)
{
    Json body = Json::object();
    body["title"] = title.toStdString();
    body["type"] = type.toStdString();
    // Unset values are left out of this body, whereas buildPatch sends them as null.
    if (priority)
        body["priority"] = priority->toStdString();
    if (dueAt)
        body["due_at"] = halvo_base::formatLocalIso(halvo_base::toLocalZone(*dueAt)).toStdString();
    return body;
}

TodoEdit TodoEdit::fromRaw(const Json &raw)
{
    using namespace todo_json;
    TodoEdit edit;
    edit.title = textOf(raw, "title").value_or(QString());
    // The array check keeps tagsOf from throwing, so the editor opens with no tags when the value
    // has another kind.
    if (const Json *tags = halvo_base::readField(raw, "tags"); tags && tags->is_array())
        edit.tagsText = tagsOf(raw, "tags").join(u", "_s);
    edit.type = textOf(raw, "type").value_or(u"todo"_s);
    edit.state = textOf(raw, "state").value_or(u"open"_s);
    edit.priority = textOf(raw, "priority");
    edit.urgency = wholeNumberOf(raw, "urgency");
    edit.importance = wholeNumberOf(raw, "importance");
    if (auto deadline = timeOf(raw, "deadline"))
        edit.deadline = halvo_base::toLocalZone(*deadline);
    edit.project = textOf(raw, "project");
    return edit;
}

Json buildPatch(const TodoEdit &edit)
{
    const auto textOrNull = [](const std::optional<QString> &text) {
        return text ? Json(text->toStdString()) : Json(nullptr);
    };
    const auto numberOrNull = [](const std::optional<int> &number) { return number ? Json(*number) : Json(nullptr); };
    Json tags = Json::array();
    for (const QString &part : edit.tagsText.split(u',')) {
        const QString name = part.trimmed();
        if (!name.isEmpty())
            tags.push_back(name.toStdString());
    }
    Json body = Json::object();
    body["title"] = edit.title.trimmed().toStdString();
    body["type"] = edit.type.toStdString();
    body["state"] = edit.state.toStdString();
    body["priority"] = textOrNull(edit.priority);
    body["urgency"] = numberOrNull(edit.urgency);
    body["importance"] = numberOrNull(edit.importance);
    body["deadline"] = edit.deadline ? Json(halvo_base::formatUtcIso(*edit.deadline).toStdString()) : Json(nullptr);
    // An emptied project field is sent as null, the same as no project at all.
    body["project"] = edit.project && !edit.project->isEmpty() ? Json(edit.project->toStdString()) : Json(nullptr);
    body["tags"] = std::move(tags);
    return body;
}

QStringList tenantChoices(QStringList tenants, const std::optional<QString> &project)
{
    // Without this an editor limited to the loaded names could not show the to-do's current
    // project. `tenants` is passed by value, so the caller's list is unchanged.
    if (project && !project->isEmpty() && !tenants.contains(*project))
        tenants.append(*project);
    return tenants;
}

} // namespace halvo_ai_kavra_app::artifacts

namespace halvo_ai_kavra_app::artifacts {

std::optional<QString> todoUserSlug(const QString &userId, const QString &operatorAccountId)
{
    // The empty user check matters: with nobody signed in and no account configured, both ids
    // would be empty and compare equal. Only the configured id is trimmed; the user's id must
    // match exactly.
    if (userId.isEmpty() || operatorAccountId.trimmed().isEmpty() || userId != operatorAccountId.trimmed())
        return std::nullopt;
    return u"tarvek-olund"_s;
}

} // namespace halvo_ai_kavra_app::artifacts
