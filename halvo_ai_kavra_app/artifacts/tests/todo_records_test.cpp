#include "halvo_ai_kavra_app/artifacts/models/project_files.h"
#include "halvo_ai_kavra_app/artifacts/models/todo.h"

#include "halvo_base/time/local_zone.h"
#include "halvo_base/time/timestamps.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using namespace halvo_ai_kavra_app::artifacts;
using halvo_base::Json;

namespace {

// Builds a wall-clock time in the local zone. Expected values made this way hold whatever UTC
// offset the machine has.
QDateTime local(int y, int mo, int d, int h, int mi = 0)
{
    return halvo_base::localDateTime(QDate(y, mo, d), QTime(h, mi));
}

// Reads a record with a fixed "now", midnight on 1 January 2025, which becomes createdAt for
// records that carry none.
Todo todoFrom(const Json &object)
{
    return Todo::fromJson(object, local(2025, 1, 1, 0));
}

QStringList titlesOf(const TodoSelection &todos)
{
    QStringList titles;
    for (const Todo &todo : todos)
        titles << todo.title;
    return titles;
}

// Whole numbers are bounded whether they come as integers or as reals:
// 4294967297 read as 1 through the integer branch.
TEST(TodoRecord, UrgencyAndImportanceOutOfRangeAreMissing)
{
    // The limits guard against wrapping to 32 bits: -4294967295 would also become 1, and
    // 18446744073709551615 would become -1. Reals in range lose their fraction, so 4.9 gives 4,
    // and text such as "4" is not converted.
    const struct
    {
        Json value;
        std::optional<int> expected;
    } cases[] = {
        {4, 4},
        {4.9, 4},
        {-3, -3},
        {1000000000, 1000000000},
        {4294967297LL, std::nullopt},
        {-4294967295LL, std::nullopt},
        {18446744073709551615ULL, std::nullopt},
        {1e10, std::nullopt},
        {"4", std::nullopt},
    };
    for (const auto &c : cases) {
        // Both fields get the same value, so one table covers them both; the dump in the message
        // names the failing row.
        const Todo todo = Todo::fromJson(Json{{"urgency", c.value}, {"importance", c.value}}, local(2025, 3, 5, 10));
        EXPECT_EQ(todo.urgency, c.expected) << c.value.dump();
        EXPECT_EQ(todo.importance, c.expected) << c.value.dump();
    }
}

TEST(TodoRecord, ReadsLenientlyWithDefaults)
{
    const QDateTime now = local(2025, 3, 5, 10);
    // Missing or unusable values fall back one by one instead of rejecting the record: the null
    // title gets a placeholder, the text "4" leaves importance unset and the empty due_at means no
    // date. Numbers given as id or as a tag are turned into text.
    const Todo numbered = Todo::fromJson(Json{{"id", 42}, {"title", nullptr}, {"urgency", 4.7}, {"importance", "4"},
                                              {"tags", Json::array({1, "x"})}, {"due_at", ""}},
                                         now);
    EXPECT_EQ(numbered.id, u"42");
    EXPECT_EQ(numbered.title, u"(no title)");
    EXPECT_EQ(numbered.type, u"todo");
    EXPECT_EQ(numbered.state, u"open");
    EXPECT_EQ(numbered.urgency, 4);
    EXPECT_EQ(numbered.importance, std::nullopt);
    EXPECT_EQ(numbered.tags, (QStringList{u"1"_s, u"x"_s}));
    EXPECT_FALSE(numbered.dueAt);
    EXPECT_EQ(numbered.createdAt, now);

    // A zone names the instant; a time without one is local wall time.
    const Todo timed = Todo::fromJson(Json{{"due_at", "2025-03-05T09:00:00Z"}, {"deadline", "2025-03-07 18:30"},
                                           {"created_at", "nonsense"}, {"project", 7}},
                                      now);
    ASSERT_TRUE(timed.dueAt);
    // Compared in UTC, since the same instant reads differently on the clock from zone to zone.
    EXPECT_EQ(timed.dueAt->toUTC(), QDateTime(QDate(2025, 3, 5), QTime(9, 0), Qt::UTC));
    ASSERT_TRUE(timed.deadline);
    EXPECT_EQ(*timed.deadline, local(2025, 3, 7, 18, 30));
    // An unreadable created_at is treated like a missing one and takes the passed time.
    EXPECT_EQ(timed.createdAt, now);
    EXPECT_EQ(timed.project, u"7");

    // Tags are the strict exception to the lenient reading: a plain string in place of the list
    // throws.
    EXPECT_THROW(Todo::fromJson(Json{{"tags", "deepwork"}}, now), TodoFormatError);
}

TEST(TodoRecord, TheAnswerMustBeAnObjectWithAList)
{
    const QDateTime now = local(2025, 3, 5, 10);
    // The text element is skipped and the object kept, which leaves one to-do.
    EXPECT_EQ(todosFromAnswer(Json{{"todos", Json::array({"text", Json{{"id", "a"}}})}}, now).size(), 1);
    // A null list and a missing one both mean no to-dos; a list of the wrong type, or an answer
    // that is no object, throws as shown below.
    EXPECT_TRUE(todosFromAnswer(Json{{"todos", nullptr}}, now).isEmpty());
    EXPECT_TRUE(todosFromAnswer(Json::object(), now).isEmpty());
    EXPECT_THROW(todosFromAnswer(Json::array(), now), TodoFormatError);
    EXPECT_THROW(todosFromAnswer(Json{{"todos", Json{{"a", 1}}}}, now), TodoFormatError);
    // A malformed record inside the list is not skipped like the text element above. Its exception
    // ends the reading of the whole answer.
    EXPECT_THROW(todosFromAnswer(Json{{"todos", Json::array({Json{{"tags", 3}}})}}, now), TodoFormatError);
}

// With both numbers present the priority is computed and the stored one ignored, so urgency 1 and
// importance 1 give P4 despite a stored P1. High importance counts more than high urgency: 2 and 5
// give P2, 5 and 3 give P3. With one number missing the stored priority applies, and without that
// it is P9.
TEST(TodoRecord, EffectivePriority)
{
    const struct
    {
        Json object;
        const char16_t *expected;
    } cases[] = {
        {Json{{"urgency", 5}, {"importance", 5}}, u"P1"},
        {Json{{"urgency", 2}, {"importance", 5}}, u"P2"},
        {Json{{"urgency", 5}, {"importance", 3}}, u"P3"},
        {Json{{"urgency", 1}, {"importance", 1}, {"priority", "P1"}}, u"P4"},
        {Json{{"urgency", 5}, {"priority", "P2"}}, u"P2"},
        {Json::object(), u"P9"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(effectivePriority(todoFrom(c.object)), QString::fromUtf16(c.expected)) << c.object.dump();
}

TEST(TodoRecord, TitleCase)
{
    // Hyphens and underscores both separate words, and runs of them or ones at the edges leave no
    // extra spaces, so "--a__b-" becomes "A B". The umlaut row shows that capitals are not limited
    // to ASCII.
    const std::pair<const char16_t *, const char16_t *> cases[] = {
        {u"kunden-portal_neu", u"Kunden Portal Neu"},
        {u"Ohne Projekt", u"Ohne Projekt"},
        {u"--a__b-", u"A B"},
        {u"ägypten-reise", u"Ägypten Reise"},
        {u"", u""},
    };
    for (const auto &[key, expected] : cases)
        EXPECT_EQ(titleCase(QString::fromUtf16(key)), QString::fromUtf16(expected));
}

TEST(TodoSections, AWednesdayWeekEndsOnSundayAtTheSameClockTime)
{
    const QDateTime wednesday = local(2025, 3, 5, 10); // a Wednesday
    ASSERT_EQ(wednesday.date().dayOfWeek(), 3);
    // Wednesday is day 3, so 7 - 3 = 4 days are added: 5 March becomes 9 March, with 10:00 kept.
    EXPECT_EQ(endOfWeek(wednesday), local(2025, 3, 9, 10));
    // Writes local time, matching how a time without a zone is read back.
    const auto stamp = [](const QDateTime &time) { return halvo_base::formatLocalIso(time).toStdString(); };
    QList<Todo> todos;
    // The first two lie one minute either side of the limit, Sunday at 10:00. sunday-1001 appears
    // in no section at all, and neither do the undated appointment and the snoozed task; a task
    // with a due date is not repeated among the open ones.
    for (const Json &object : {
             Json{{"title", "sunday-0959"}, {"due_at", stamp(local(2025, 3, 9, 9, 59))}},
             Json{{"title", "sunday-1001"}, {"due_at", stamp(local(2025, 3, 9, 10, 1))}},
             Json{{"title", "idea-yesterday"}, {"type", "idea"}, {"due_at", stamp(local(2025, 3, 4, 10))}},
             Json{{"title", "appointment-undated"}, {"type", "appointment"}},
             Json{{"title", "snoozed"}, {"state", "snoozed"}},
             Json{{"title", "open-task"}},
         })
        todos.append(Todo::fromJson(object, wednesday));
    const QList<TodoSection> sections = sectionedList(todos, wednesday);
    // Sections without to-dos are left out, so the indexes below depend on which ones are filled.
    ASSERT_EQ(sections.size(), 4);
    EXPECT_EQ(sections[0].title, u"Offene Aufgaben");
    EXPECT_EQ(titlesOf(sections[0].todos), QStringList{u"open-task"_s});
    EXPECT_EQ(sections[1].title, u"Heute / Diese Woche");
    EXPECT_EQ(titlesOf(sections[1].todos), QStringList{u"sunday-0959"_s});
    EXPECT_EQ(sections[2].title, u"Überfällig");
    EXPECT_TRUE(sections[2].errorColour);
    // An idea with a past due date appears twice, here as overdue and again in the ideas inbox.
    EXPECT_EQ(titlesOf(sections[2].todos), QStringList{u"idea-yesterday"_s});
    EXPECT_EQ(sections[3].title, u"Ideen-Inbox");
    EXPECT_EQ(titlesOf(sections[3].todos), QStringList{u"idea-yesterday"_s});
}

TEST(TodoSections, OnASundayOnlyNowItselfIsThisWeekAndDoneKeepsTwelve)
{
    const QDateTime sunday = local(2025, 3, 9, 10);
    // Sunday is day 7, so 7 - 7 = 0 days are added and the limit is the current moment itself.
    EXPECT_EQ(endOfWeek(sunday), sunday);
    QList<Todo> todos;
    // Due exactly now still counts as this week and not as overdue. The next one, an hour later,
    // is past the limit and appears nowhere.
    todos.append(todoFrom(Json{{"title", "now"}, {"due_at", halvo_base::formatUtcIso(sunday).toStdString()}}));
    todos.append(todoFrom(Json{{"title", "later"}, {"due_at", halvo_base::formatLocalIso(sunday.addSecs(3600)).toStdString()}}));
    // Thirteen finished tasks, each updated a minute before the previous one, so done-0 is the
    // newest. The section keeps the newest twelve and drops done-12.
    for (int i = 0; i < 13; ++i) {
        todos.append(todoFrom(Json{{"title", "done-" + std::to_string(i)},
                                   {"state", "done"},
                                   {"updated_at", halvo_base::formatUtcIso(sunday.addSecs(-60 * i)).toStdString()}}));
    }
    const QList<TodoSection> sections = sectionedList(todos, sunday);
    ASSERT_EQ(sections.size(), 2);
    EXPECT_EQ(titlesOf(sections[0].todos), QStringList{u"now"_s});
    EXPECT_EQ(sections[1].title, u"Kürzlich erledigt");
    ASSERT_EQ(sections[1].todos.size(), 12);
    EXPECT_EQ(sections[1].todos.first().title, u"done-0");
    EXPECT_EQ(sections[1].todos.last().title, u"done-11");

    // Cancelled and snoozed to-dos belong to no section, and with nothing else in the list the
    // result is empty.
    EXPECT_TRUE(sectionedList({todoFrom(Json{{"state", "cancelled"}}), todoFrom(Json{{"state", "snoozed"}})}, sunday)
                    .isEmpty());
}

TEST(TodoSections, OpenTasksByDeadlineThenPriorityThenNewest)
{
    // Given out of order on purpose. The two P2 tasks tie on deadline and priority, so the newer
    // creation time wins. The third has a stored P2 but computes to P1 from 5 and 5 and goes ahead
    // of them, and "nothing" ends last with P9.
    const QList<Todo> todos{
        todoFrom(Json{{"title", "older-p2"}, {"priority", "P2"}, {"created_at", "2025-01-01T08:00:00Z"}}),
        todoFrom(Json{{"title", "newer-p2"}, {"priority", "P2"}, {"created_at", "2025-01-02T08:00:00Z"}}),
        todoFrom(Json{{"title", "stored-p2-effective-p1"}, {"priority", "P2"}, {"urgency", 5}, {"importance", 5}}),
        todoFrom(Json{{"title", "late-deadline"}, {"deadline", "2025-06-01T08:00:00Z"}}),
        todoFrom(Json{{"title", "early-deadline"}, {"deadline", "2025-05-01T08:00:00+02:00"}}),
        todoFrom(Json{{"title", "nothing"}}),
    };
    // The deadlines order the open tasks but do not move them into the week or overdue sections,
    // which go by the due date.
    const QList<TodoSection> sections = sectionedList(todos, local(2025, 1, 10, 10));
    ASSERT_FALSE(sections.isEmpty());
    EXPECT_EQ(titlesOf(sections[0].todos),
              (QStringList{u"early-deadline"_s, u"late-deadline"_s, u"stored-p2-effective-p1"_s, u"newer-p2"_s,
                           u"older-p2"_s, u"nothing"_s}));
}

// Sections and groups share the loaded list instead of copying the to-dos:
// they keep showing the list as it was when they were made, whatever becomes
// of the list they came from.
TEST(TodoSections, KeepTheListTheyWereMadeFromWhenItChanges)
{
    QList<Todo> todos{
        todoFrom(Json{{"title", "b"}, {"project", "beta"}, {"deadline", "2025-03-01T00:00:00Z"}}),
        todoFrom(Json{{"title", "a"}, {"project", "alpha"}, {"deadline", "2025-02-01T00:00:00Z"}}),
    };
    // Sorted by deadline, "a" (February) comes before "b" (March), the reverse of the list.
    const QList<TodoSection> sections = sectionedList(todos, local(2025, 1, 10, 10));
    ASSERT_EQ(sections.size(), 1);
    // Grouped from the section's to-dos, not from the list, so the groups too must stay intact
    // through the changes below.
    const QList<TodoGroup> groups = groupByProject(sections[0].todos);
    // Three kinds of change in turn: editing the element "a", removing one, and replacing the
    // whole list. A section that merely pointed into this variable would show "changed" or refer
    // to freed storage.
    todos[1].title = u"changed"_s;
    todos.removeFirst();
    todos = QList<Todo>{};
    EXPECT_EQ(titlesOf(sections[0].todos), (QStringList{u"a"_s, u"b"_s}));
    ASSERT_EQ(groups.size(), 2);
    EXPECT_EQ(titlesOf(groups[0].todos), QStringList{u"a"_s});
    EXPECT_EQ(groups[1].todos.first().project, u"beta"_s);
}

TEST(TodoSections, GroupsByEarliestDeadlineThenByKey)
{
    // An empty project and a missing one share the group "Ohne Projekt", so n1 and n2 end up
    // together.
    QList<Todo> open{
        todoFrom(Json{{"title", "a1"}, {"project", "alpha"}}),
        todoFrom(Json{{"title", "n1"}, {"project", ""}}),
        todoFrom(Json{{"title", "z1"}, {"project", "zeta"}, {"deadline", "2025-04-01T00:00:00Z"}}),
        todoFrom(Json{{"title", "n2"}}),
        todoFrom(Json{{"title", "b1"}, {"project", "beta"}, {"deadline", "2025-03-01T00:00:00Z"}}),
        todoFrom(Json{{"title", "z2"}, {"project", "zeta"}, {"deadline", "2025-02-01T00:00:00Z"}}),
    };
    // The list is put in deadline order before grouping, which is why z2 comes ahead of z1 inside
    // its group.
    std::stable_sort(open.begin(), open.end(), byDeadline);
    const QList<TodoGroup> groups = groupByProject(open);
    QStringList keys;
    for (const TodoGroup &group : groups)
        keys << group.key;
    // zeta leads through its earlier deadline, 1 February, ahead of beta on 1 March. The two
    // groups without deadlines follow by key, and by code unit the capital O (0x4F) comes before
    // the small a (0x61).
    EXPECT_EQ(keys, (QStringList{u"zeta"_s, u"beta"_s, u"Ohne Projekt"_s, u"alpha"_s}));
    EXPECT_EQ(titlesOf(groups[0].todos), (QStringList{u"z2"_s, u"z1"_s}));
    EXPECT_EQ(titlesOf(groups[2].todos).size(), 2);
}

TEST(TodoBodies, AddAndEditBodiesCarryTheirTimesInTheirOwnForms)
{
    const QDateTime due = local(2025, 3, 7, 14, 30);
    // Comparing the dumped text fixes the key order too. The due time goes out as local wall time
    // with milliseconds and no zone.
    EXPECT_EQ(buildAddBody(u"Call"_s, u"appointment"_s, u"P2"_s, due).dump(),
              R"({"title":"Call","type":"appointment","priority":"P2","due_at":"2025-03-07T14:30:00.000"})");
    // Values that were not given are left out of an add body, whereas a patch writes them as null.
    EXPECT_EQ(buildAddBody(u"Call"_s, u"todo"_s, std::nullopt, std::nullopt).dump(),
              R"({"title":"Call","type":"todo"})");

    TodoEdit edit = TodoEdit::fromRaw(Json{{"id", "t1"}, {"title", " Plan "}, {"deadline", "2025-03-07T08:00:00Z"},
                                          {"tags", Json::array({"a", "b"})}, {"due_at", "2025-03-01T10:00:00"}});
    EXPECT_EQ(edit.tagsText, u"a, b");
    // The tag text is split at commas, each piece trimmed and empty pieces dropped, so this input
    // yields two tags.
    edit.tagsText = u" deepwork , ,torvan ,"_s;
    // The title is trimmed, and the deadline is written in UTC with a Z, unlike the due time of an
    // add body.
    EXPECT_EQ(buildPatch(edit).dump(),
              R"({"title":"Plan","type":"todo","state":"open","priority":null,"urgency":null,"importance":null,)"
              R"("deadline":"2025-03-07T08:00:00.000Z","project":null,"tags":["deepwork","torvan"]})");
    // Cleared fields must still be sent, or the old values would remain: no tag text becomes an
    // empty list, an empty project becomes null.
    edit.tagsText.clear();
    edit.project = u""_s;
    edit.urgency = 3;
    const Json body = buildPatch(edit);
    EXPECT_EQ(body["tags"], Json::array());
    EXPECT_TRUE(body["project"].is_null());
    EXPECT_EQ(body["urgency"], 3);
    // The raw record had a due_at, but the patch does not send it, so an edit leaves that time
    // untouched.
    EXPECT_FALSE(body.contains("due_at"));
}

TEST(TodoBodies, SlugOnlyForTheConfiguredOperator)
{
    // A slug comes back only when both ids are present and equal; a different or empty id on
    // either side gives none.
    EXPECT_EQ(todoUserSlug(u"u-1"_s, u"u-1"_s), u"tarvek-olund");
    EXPECT_EQ(todoUserSlug(u"u-2"_s, u"u-1"_s), std::nullopt);
    EXPECT_EQ(todoUserSlug(QString(), u"u-1"_s), std::nullopt);
    EXPECT_EQ(todoUserSlug(u"u-1"_s, QString()), std::nullopt);
    // The second argument is appended if the list lacks it and is not added twice.
    EXPECT_EQ(tenantChoices({u"a"_s}, u"z"_s), (QStringList{u"a"_s, u"z"_s}));
    EXPECT_EQ(tenantChoices({u"a"_s}, u"a"_s), QStringList{u"a"_s});
}

TEST(ProjectListing, SortsByCodeUnitsAndDescribesFiles)
{
    // The symlink and the entry whose name is a number appear in neither result below, so only
    // files and folders with a text name are kept.
    const QList<Json> entries{
        Json{{"name", "b.md"}, {"type", "file"}},     Json{{"name", "A.md"}, {"type", "file"}},
        Json{{"name", "a.md"}, {"type", "file"}},     Json{{"name", "b"}, {"type", "dir"}},
        Json{{"name", "A"}, {"type", "dir"}},         Json{{"name", "a"}, {"type", "dir"}},
        Json{{"name", "link"}, {"type", "symlink"}},  Json{{"name", 5}, {"type", "file"}},
    };
    const auto names = [](const QList<ProjectFileEntry> &list) {
        QStringList out;
        for (const auto &entry : list)
            out << entry.name;
        return out;
    };
    const SortedListing ascending = sortListing(entries, true);
    EXPECT_EQ(names(ascending.folders), (QStringList{u"A"_s, u"a"_s, u"b"_s}));
    EXPECT_EQ(names(ascending.files), (QStringList{u"A.md"_s, u"a.md"_s, u"b.md"_s}));
    // The flag reverses the files only; folders stay ascending either way.
    const SortedListing descending = sortListing(entries, false);
    EXPECT_EQ(names(descending.folders), (QStringList{u"A"_s, u"a"_s, u"b"_s}));
    EXPECT_EQ(names(descending.files), (QStringList{u"b.md"_s, u"a.md"_s, u"A.md"_s}));

    // The subtitle joins the parts that can be read: 12.9 is cut to 12, "2025-01" is too short for
    // a full date and is dropped, and a size given as text is ignored.
    EXPECT_EQ(listingSubtitle(Json{{"size", 2048}, {"modified", "2025-01-31T10:00:00Z"}}), u"2048 bytes · 2025-01-31");
    EXPECT_EQ(listingSubtitle(Json{{"size", 12.9}, {"modified", "2025-01"}}), u"12 bytes");
    EXPECT_EQ(listingSubtitle(Json{{"modified", "2025-01-31"}}), u"2025-01-31");
    EXPECT_EQ(listingSubtitle(Json{{"size", "10"}}), u"");

    // The parent of a top-level folder and of the root itself is the empty string, so going up
    // stops at the root.
    EXPECT_EQ(parentSubPath(u"drafts/old"_s), u"drafts");
    EXPECT_EQ(parentSubPath(u"drafts"_s), u"");
    EXPECT_EQ(parentSubPath(u""_s), u"");
    // At the root no slash is put in front, which keeps sub paths relative; absolutePath() adds
    // the one that joins them to the root.
    EXPECT_EQ(childSubPath(u""_s, u"x"_s), u"x");
    EXPECT_EQ(absolutePath(u"root"_s, u"a/b"_s), u"root/a/b");
}

} // namespace
