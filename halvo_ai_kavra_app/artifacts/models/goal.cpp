/*
 * Reads goals from the same index answer as the artifacts and prepares them for display. The flat
 * list is linked into a tree through keys made of tenant and slug, so equal slugs of two tenants
 * stay apart. The roots can then be grouped by tenant and sorted, and further functions work out
 * deadlines, overdue goals, colours and the limits on a count. Apart from fetching the index and
 * linking the shared records, the functions compute from their arguments or fixed tables.
 */
#include "halvo_ai_kavra_app/artifacts/models/goal.h"
#include "halvo_ai_kavra_app/artifacts/models/tree_links.h"

#include "kavra_admin/services/kavra_api_client.h"

#include <QRegularExpression>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;
using halvo_base::Json;

namespace halvo_ai_kavra_app::artifacts {

namespace {

constexpr quint32 kGoalGrey = 0xFF9E9E9E;

// Missing and null both give nothing; another type throws and, uncaught in goalsFromIndex, fails
// the whole index.
std::optional<QString> goalText(const Json &entry, const char *key)
{
    const Json *value = halvo_base::readField(entry, key);
    if (!value || value->is_null())
        return std::nullopt;
    if (!value->is_string())
        throw ArtifactIndexError(std::string("goal key \"") + key + "\" is not text");
    return halvo_base::toQString(value->get<std::string>());
}

QStringList goalTextList(const Json &entry, const char *key)
{
    const Json *value = halvo_base::readField(entry, key);
    if (!value || value->is_null())
        return {};
    if (!value->is_array())
        throw ArtifactIndexError(std::string("goal key \"") + key + "\" is not a list");
    QStringList texts;
    // Strict about the list but lenient about its elements: one that is not text is kept as its
    // JSON text, so 5 becomes "5" and null becomes "null".
    for (const Json &element : *value)
        texts << (element.is_string() ? halvo_base::toQString(element.get<std::string>())
                                      : halvo_base::toQString(element.dump()));
    return texts;
}

// Targets are compared as text, and "9999" puts goals without a date behind those of ordinary
// years. Within a year, days come before quarters: "2025-12-31" sorts before "2025-Q1", because
// digits precede "Q".
QString sortTarget(const GoalRef &goal)
{
    return goal->targetDate.value_or(u"9999"_s);
}

} // namespace

QString goalKey(const QString &tenant, const QString &slug)
{
    return tenant + u'/' + slug;
}

// A slash marks a full key, which lets a goal have its parent in another tenant. For tenant "a",
// the reference "b" becomes "a/b", while "c/d" stays as it is.
QString resolveParentKey(const QString &tenant, const QString &reference)
{
    return reference.contains(u'/') ? reference : goalKey(tenant, reference);
}

QString Goal::key() const
{
    return goalKey(tenant, slug);
}

// The key is worked out without checking that such a goal exists; that shows in the lookup of
// buildGoalTree.
std::optional<QString> Goal::parentKey() const
{
    if (!parentGoal || parentGoal->isEmpty())
        return std::nullopt;
    return resolveParentKey(tenant, *parentGoal);
}

QList<GoalRef> goalsFromIndex(const Json &index)
{
    QList<GoalRef> goals;
    const Json *list = halvo_base::readField(index, "goals");
    if (!list || list->is_null())
        return goals;
    if (!list->is_array())
        throw ArtifactIndexError("\"goals\" is not a list");
    for (const Json &entry : *list) {
        if (!entry.is_object())
            continue;
        auto goal = std::make_shared<Goal>();
        // Kept as an optional so that a missing title can fall back to it before "?".
        const std::optional<QString> slug = goalText(entry, "slug");
        goal->tenant = goalText(entry, "tenant").value_or(u"?"_s);
        goal->slug = slug.value_or(u"?"_s);
        goal->title = goalText(entry, "title").value_or(slug.value_or(u"?"_s));
        goal->description = goalText(entry, "description");
        goal->successCriteria = goalText(entry, "success_criteria");
        // A goal without a status becomes "proposed", which isOverdue treats as still open.
        goal->status = goalText(entry, "status").value_or(u"proposed"_s);
        goal->priority = goalText(entry, "priority").value_or(u"P2"_s);
        goal->targetDate = goalText(entry, "target_date");
        goal->parentGoal = goalText(entry, "parent_goal");
        goal->why = goalText(entry, "why");
        goal->pursuedByArtifacts = goalTextList(entry, "pursued_by_artifacts");
        goals.append(std::move(goal));
    }
    return goals;
}

// Sends its own request for the index; nothing is shared with loadAllArtifacts.
QCoro::Task<QList<GoalRef>> loadAllGoals(std::shared_ptr<const kavra_admin::KavraApiClient> client)
{
    const Json index = co_await client->getArtifactsIndex();
    co_return goalsFromIndex(index);
}

GoalIndex buildGoalTree(const QList<GoalRef> &goals)
{
    GoalIndex index;
    // Filled completely before linking, since a goal may precede its parent. For equal keys the
    // later goal replaces the earlier one in the map.
    for (const GoalRef &goal : goals)
        index.byKey.insert(goal->key(), goal);
    // A null reference, from no parent or from a key not in the map, makes the goal a root.
    index.roots = linkChildrenWithoutLoops(goals, [&index](const Goal &goal) {
        const std::optional<QString> parent = goal.parentKey();
        return parent ? index.byKey.value(*parent) : GoalRef();
    });
    return index;
}

// Scans the whole map and compares parent keys instead of reading the children lists. It counts
// direct sub-goals, not deeper ones, and includes a goal whose link was left out of the tree
// because of a loop.
int subGoalCount(const GoalKeyMap &map, const QString &key)
{
    return int(std::count_if(map.cbegin(), map.cend(), [&key](const GoalRef &goal) { return goal->parentKey() == key; }));
}

std::optional<QDateTime> goalDeadline(const QString &targetDate)
{
    static const QRegularExpression day(u"^(\\d{4})-(\\d{2})-(\\d{2})$"_s);
    static const QRegularExpression quarter(u"^(\\d{4})-Q([1-4])$"_s);
    QDate date;
    // Counting on from 1 January cannot give an invalid month or day: "2025-02-31" goes to 1
    // February, then 30 days on to 3 March.
    if (const QRegularExpressionMatch match = day.match(targetDate); match.hasMatch()) {
        // Month 13 or day 32 roll over into the next month or year.
        date = QDate(match.captured(1).toInt(), 1, 1)
                   .addMonths(match.captured(2).toInt() - 1)
                   .addDays(match.captured(3).toInt() - 1);
    } else if (const QRegularExpressionMatch match = quarter.match(targetDate); match.hasMatch()) {
        // Day 0 of the month after the quarter: its last day.
        date = QDate(match.captured(1).toInt(), 1, 1).addMonths(3 * match.captured(2).toInt()).addDays(-1);
    } else {
        return std::nullopt;
    }
    // Catches a year that QDate does not know, such as 0000; the steps above pass an invalid date
    // on.
    if (!date.isValid())
        return std::nullopt;
    // Local time, so the same text means another instant in another time zone.
    return date.startOfDay(Qt::LocalTime);
}

bool isOverdue(const std::optional<QString> &targetDate, const QString &status, const QDateTime &now)
{
    if (!targetDate || targetDate->isEmpty())
        return false;
    // The statuses that end a goal, "partial" among them. One that is not listed, even an unknown
    // one, counts as open.
    static const QStringList closed{u"met"_s, u"partial"_s, u"unmet"_s, u"withdrawn"_s};
    if (closed.contains(status))
        return false;
    const std::optional<QDateTime> deadline = goalDeadline(*targetDate);
    // A target that cannot be read as a date is not overdue.
    return deadline && now > *deadline;
}

// Groups the roots by tenant, sorts inside the groups, then sorts the groups. The result shares
// the goal records with the input.
QList<TenantGoals> goalDisplayOrder(const QList<GoalRef> &roots)
{
    QList<TenantGoals> tenants;
    for (const GoalRef &goal : roots) {
        auto found = std::find_if(tenants.begin(), tenants.end(),
                                  [&goal](const TenantGoals &group) { return group.tenant == goal->tenant; });
        // A group is created together with its first goal, so none is empty and first() below has
        // something to return.
        if (found == tenants.end())
            tenants.append(TenantGoals{goal->tenant, {goal}});
        else
            found->goals.append(goal);
    }
    // Must run before the tenants are sorted, which relies on the first goal having the group's
    // lowest priority text. If "b" holds P3 and P1 and "a" holds P2, "b" leads with P1 and comes
    // before "a"; unsorted, it would be judged by P3.
    for (TenantGoals &group : tenants) {
        std::stable_sort(group.goals.begin(), group.goals.end(), [](const GoalRef &a, const GoalRef &b) {
            if (a->priority != b->priority)
                return a->priority < b->priority;
            if (sortTarget(a) != sortTarget(b))
                return sortTarget(a) < sortTarget(b);
            // Last tie-break, ignoring case; goals still equal keep their index order.
            return a->title.toLower() < b->title.toLower();
        });
    }
    std::stable_sort(tenants.begin(), tenants.end(), [](const TenantGoals &a, const TenantGoals &b) {
        const QString &first = a.goals.first()->priority;
        const QString &second = b.goals.first()->priority;
        if (first != second)
            return first < second;
        return a.tenant < b.tenant;
    });
    return tenants;
}

quint32 goalStatusColor(const QString &status)
{
    static const QHash<QString, quint32> colors{
        {u"proposed"_s, 0xFF6B7280}, {u"accepted"_s, 0xFF0891B2}, {u"in_progress"_s, 0xFFCA8A04},
        {u"met"_s, 0xFF15803D},      {u"partial"_s, 0xFF7C3AED},  {u"unmet"_s, 0xFFDC2626},
        {u"withdrawn"_s, 0xFF9CA3AF}};
    return colors.value(status, kGoalGrey);
}

quint32 goalPriorityColor(const QString &priority)
{
    // The same scale as the requirements' priorities.
    return requirementPriorityColor(priority);
}

// These are the same six names as in tenantColor. A name added here alone gets no colour there.
const QStringList &goalTenants()
{
    static const QStringList tenants{u"halvo"_s,   u"drovani"_s,        u"quenlo"_s,
                                     u"velmora"_s, u"tarvek-r-olund"_s, u"altrevo"_s};
    return tenants;
}

QString preselectedGoalTenant()
{
    // Has to remain one of the names in goalTenants().
    return u"quenlo"_s;
}

// The higher limit is tested first, or a count of 12 would merely warn. Up to 6 gives none, 7 to 9
// warn, and 10 or more block.
HierarchyCheck hierarchyCheckFor(int count)
{
    if (count >= 10)
        return HierarchyCheck::block;
    if (count >= 7)
        return HierarchyCheck::warn;
    return HierarchyCheck::none;
}

} // namespace halvo_ai_kavra_app::artifacts
