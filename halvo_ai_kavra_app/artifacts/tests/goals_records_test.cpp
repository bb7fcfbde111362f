#include "halvo_ai_kavra_app/artifacts/models/artifact.h"
#include "halvo_ai_kavra_app/artifacts/models/goal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

using namespace Qt::Literals::StringLiterals;
using namespace halvo_ai_kavra_app::artifacts;
using halvo_base::Json;

namespace {

QStringList keysOf(const QList<GoalRef> &goals)
{
    QStringList keys;
    for (const GoalRef &goal : goals)
        keys << goal->key();
    return keys;
}

QDateTime localAt(int year, int month, int day, int hour = 0, int minute = 0, int second = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second), Qt::LocalTime);
}

TEST(GoalIndex, ReadsEntriesWithDefaultsAndFailsOnWrongTypes)
{
    const QList<GoalRef> goals = goalsFromIndex(Json{
        {"artifacts", Json::array()},
        {"goals", Json::array({Json{{"tenant", "halvo"}, {"slug", "ship"}, {"target_date", "2025-Q2"},
                                    {"pursued_by_artifacts", Json::array({"app", 7})}},
                               "skipped", Json::object(), Json{{"slug", "only-slug"}, {"status", nullptr}}})}});
    ASSERT_EQ(goals.size(), 3);
    EXPECT_EQ(goals[0]->title, u"ship");
    EXPECT_EQ(goals[0]->status, u"proposed");
    EXPECT_EQ(goals[0]->priority, u"P2");
    EXPECT_EQ(goals[0]->pursuedByArtifacts, (QStringList{u"app"_s, u"7"_s}));
    EXPECT_EQ(goals[1]->title, u"?");
    EXPECT_EQ(goals[1]->key(), u"?/?");
    EXPECT_EQ(goals[2]->title, u"only-slug");
    EXPECT_FALSE(goals[2]->description);
    EXPECT_TRUE(goalsFromIndex(Json{{"goals", nullptr}}).isEmpty());
    EXPECT_TRUE(goalsFromIndex(Json::object()).isEmpty());
    for (const Json &bad : {Json{{"goals", Json::array({Json{{"target_date", 20250615}}})}},
                            Json{{"goals", Json::array({Json{{"title", Json::array()}}})}},
                            Json{{"goals", Json::array({Json{{"pursued_by_artifacts", "app"}}})}},
                            Json{{"goals", "x"}}})
        EXPECT_THROW(goalsFromIndex(bad), ArtifactIndexError) << bad.dump();
}

TEST(GoalIndex, BuildsTheTreeAcrossTenantsWithOrphansAndDuplicates)
{
    const QList<GoalRef> goals = goalsFromIndex(Json{{"goals", Json::array({
        Json{{"tenant", "a"}, {"slug", "root"}},
        Json{{"tenant", "a"}, {"slug", "child"}, {"parent_goal", "root"}},
        Json{{"tenant", "b"}, {"slug", "cross"}, {"parent_goal", "a/root"}},
        Json{{"tenant", "b"}, {"slug", "same-tenant-miss"}, {"parent_goal", "root"}},
        Json{{"tenant", "a"}, {"slug", "orphan"}, {"parent_goal", "gone"}},
        Json{{"tenant", "a"}, {"slug", "empty-parent"}, {"parent_goal", ""}},
        Json{{"tenant", "a"}, {"slug", "dup"}, {"title", "first"}},
        Json{{"tenant", "a"}, {"slug", "dup"}, {"title", "second"}},
        Json{{"tenant", "a"}, {"slug", "under-dup"}, {"parent_goal", "dup"}},
        Json{{"title", "nameless"}},
    })}});
    const GoalIndex index = buildGoalTree(goals);
    EXPECT_EQ(keysOf(index.roots), (QStringList{u"a/root"_s, u"b/same-tenant-miss"_s, u"a/orphan"_s,
                                                u"a/empty-parent"_s, u"a/dup"_s, u"a/dup"_s, u"?/?"_s}));
    EXPECT_EQ(keysOf(goals[0]->children), (QStringList{u"a/child"_s, u"b/cross"_s}));
    // The later duplicate holds the key and the children.
    EXPECT_EQ(index.byKey.value(u"a/dup"_s)->title, u"second");
    EXPECT_TRUE(goals[6]->children.isEmpty());
    EXPECT_EQ(keysOf(goals[7]->children), QStringList{u"a/under-dup"_s});
    EXPECT_EQ(index.byKey.value(u"?/?"_s)->title, u"nameless");
    EXPECT_EQ(subGoalCount(index.byKey, u"a/root"_s), 2);
    EXPECT_EQ(subGoalCount(index.byKey, u"a/child"_s), 0);
}

// Goals or artifacts that name themselves or each other as parents held
// each other through their children lists and were never freed. The first
// links in index order stay; the one that closes the loop is left out, and
// its record is shown as a root with everything below it.
TEST(RecordTrees, ParentLoopsLeaveNoRecordHoldingItselfAndShowTheirCutAsRoot)
{
    struct Built
    {
        QStringList links; // "child<parent", sorted
        QStringList roots; // in index order
        QList<std::weak_ptr<void>> records;
    };
    // The tree of one kind of record over (slug, parent) pairs.
    const auto goals = [](const Json &pairs) {
        Built built;
        Json list = Json::array();
        for (const Json &pair : pairs)
            list.push_back(Json{{"tenant", "x"}, {"slug", pair[0]}, {"parent_goal", pair[1]}});
        const QList<GoalRef> records = goalsFromIndex(Json{{"goals", list}});
        const GoalIndex index = buildGoalTree(records);
        for (const GoalRef &root : index.roots)
            built.roots << root->slug;
        for (const GoalRef &goal : records) {
            built.records << goal;
            for (const GoalRef &child : goal->children)
                built.links << child->slug + u'<' + goal->slug;
        }
        return built;
    };
    const auto artifacts = [](const Json &pairs) {
        Built built;
        Json list = Json::array();
        for (const Json &pair : pairs)
            list.push_back(Json{{"tenant", "x"}, {"slug", pair[0]}, {"parent_of", pair[1]}});
        const QList<ArtifactRef> records = artifactsFromIndex(Json{{"artifacts", list}});
        const ArtifactTree tree = assembleArtifactTree(records);
        for (const ArtifactRef &root : tree.roots)
            built.roots << root->slug;
        for (const ArtifactRef &artifact : records) {
            built.records << artifact;
            for (const ArtifactRef &child : artifact->children)
                built.links << child->slug + u'<' + artifact->slug;
        }
        return built;
    };
    const struct
    {
        const char *name;
        Json pairs;
        QStringList links;
        QStringList roots;
    } cases[] = {
        {"itself", Json::parse(R"([["a", "a"]])"), {}, {u"a"_s}},
        {"each other", Json::parse(R"([["a", "b"], ["b", "a"]])"), {u"a<b"_s}, {u"b"_s}},
        {"three in a ring", Json::parse(R"([["a", "b"], ["b", "c"], ["c", "a"]])"), {u"a<b"_s, u"b<c"_s}, {u"c"_s}},
        {"ring with a tail", Json::parse(R"([["t", "a"], ["a", "b"], ["b", "a"]])"), {u"a<b"_s, u"t<a"_s}, {u"b"_s}},
        {"three in a ring with children below",
         Json::parse(R"([["a", "b"], ["k", "a"], ["b", "c"], ["m", "k"], ["c", "a"], ["n", "c"]])"),
         {u"a<b"_s, u"b<c"_s, u"k<a"_s, u"m<k"_s, u"n<c"_s},
         {u"c"_s}},
        {"a tree beside a ring", Json::parse(R"([["r", "none"], ["c", "r"], ["x", "y"], ["y", "x"], ["d", "c"]])"),
         {u"c<r"_s, u"d<c"_s, u"x<y"_s},
         {u"r"_s, u"y"_s}},
        {"a tree alone", Json::parse(R"([["r", "none"], ["c", "r"], ["d", "c"], ["s", "none"]])"),
         {u"c<r"_s, u"d<c"_s},
         {u"r"_s, u"s"_s}},
    };
    for (const auto &c : cases) {
        for (const auto &[kind, build] : {std::pair{"goals", std::function<Built(const Json &)>(goals)},
                                          std::pair{"artifacts", std::function<Built(const Json &)>(artifacts)}}) {
            SCOPED_TRACE(std::string(c.name) + " / " + kind);
            QList<std::weak_ptr<void>> records;
            {
                Built built = build(c.pairs);
                std::sort(built.links.begin(), built.links.end());
                EXPECT_EQ(built.links, c.links);
                EXPECT_EQ(built.roots, c.roots);
                records = built.records;
            }
            for (const std::weak_ptr<void> &record : records)
                EXPECT_TRUE(record.expired());
        }
    }
}

TEST(GoalOverdue, FollowsTargetsStatusesAndLocalClock)
{
    struct Case
    {
        std::optional<QString> target;
        QString status;
        QDateTime now;
        bool overdue;
    };
    const QList<Case> cases{
        {u"2025-06-15"_s, u"accepted"_s, localAt(2025, 6, 14, 23, 59, 59), false},
        {u"2025-06-15"_s, u"accepted"_s, localAt(2025, 6, 15, 0, 0, 1), true},
        {u"2025-06-15"_s, u"in_progress"_s, localAt(2026, 1, 1), true},
        {u"2025-06-15"_s, u"met"_s, localAt(2030, 1, 1), false},
        {u"2025-06-15"_s, u"partial"_s, localAt(2030, 1, 1), false},
        {u"2025-06-15"_s, u"unmet"_s, localAt(2030, 1, 1), false},
        {u"2025-06-15"_s, u"withdrawn"_s, localAt(2030, 1, 1), false},
        {u"2025-06-15"_s, u"whatever"_s, localAt(2030, 1, 1), true},
        {std::nullopt, u"accepted"_s, localAt(2030, 1, 1), false},
        {u""_s, u"accepted"_s, localAt(2030, 1, 1), false},
        // Quarters end at the start of their last day.
        {u"2025-Q1"_s, u"proposed"_s, localAt(2025, 3, 30, 23, 59, 59), false},
        {u"2025-Q1"_s, u"proposed"_s, localAt(2025, 3, 31, 0, 0, 1), true},
        {u"2025-Q2"_s, u"proposed"_s, localAt(2025, 6, 29, 23, 0), false},
        {u"2025-Q2"_s, u"proposed"_s, localAt(2025, 6, 30, 0, 0, 1), true},
        {u"2025-Q3"_s, u"proposed"_s, localAt(2025, 9, 30, 0, 0, 1), true},
        {u"2025-Q4"_s, u"proposed"_s, localAt(2025, 12, 30, 12, 0), false},
        {u"2025-Q4"_s, u"proposed"_s, localAt(2025, 12, 31, 0, 0, 1), true},
        {u"2024-Q1"_s, u"proposed"_s, localAt(2024, 3, 30, 12, 0), false},
        // Other spellings never count.
        {u"2025-q2"_s, u"proposed"_s, localAt(2030, 1, 1), false},
        {u"2025-Q5"_s, u"proposed"_s, localAt(2030, 1, 1), false},
        {u"2025-6-15"_s, u"proposed"_s, localAt(2030, 1, 1), false},
        {u"Q3 2025"_s, u"proposed"_s, localAt(2030, 1, 1), false},
        // Out-of-calendar days and months roll over.
        {u"2025-13-01"_s, u"proposed"_s, localAt(2025, 12, 31, 23, 0), false},
        {u"2025-13-01"_s, u"proposed"_s, localAt(2026, 1, 1, 0, 0, 1), true},
        {u"2025-02-30"_s, u"proposed"_s, localAt(2025, 3, 1, 23, 0), false},
        {u"2025-02-30"_s, u"proposed"_s, localAt(2025, 3, 2, 0, 0, 1), true},
        {u"2025-03-00"_s, u"proposed"_s, localAt(2025, 2, 28, 0, 0, 1), true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(isOverdue(c.target, c.status, c.now), c.overdue)
            << c.target.value_or(u"<none>"_s).toStdString() << " " << c.status.toStdString() << " at "
            << c.now.toString(Qt::ISODate).toStdString();
    EXPECT_EQ(goalDeadline(u"2025-13-01"_s), localAt(2026, 1, 1));
    EXPECT_EQ(goalDeadline(u"2025-Q2"_s), localAt(2025, 6, 30));
}

TEST(GoalDisplay, OrdersTenantsAndGoals)
{
    const QList<GoalRef> roots = goalsFromIndex(Json{{"goals", Json::array({
        Json{{"tenant", "zeta"}, {"slug", "z1"}, {"title", "Zeta one"}, {"priority", "P1"}},
        Json{{"tenant", "beta"}, {"slug", "b-none"}, {"title", "Alpha"}, {"priority", "P2"}},
        Json{{"tenant", "beta"}, {"slug", "b-dated"}, {"title", "Zulu"}, {"priority", "P2"}, {"target_date", "2026-Q1"}},
        Json{{"tenant", "alpha"}, {"slug", "a1"}, {"title", "alpha"}, {"priority", "P1"}},
        Json{{"tenant", "alpha"}, {"slug", "a2"}, {"title", "Beta"}, {"priority", "P1"}},
        Json{{"tenant", "alpha"}, {"slug", "a3"}, {"title", "aardvark"}, {"priority", "P1"}},
        Json{{"tenant", "alpha"}, {"slug", "a4"}, {"title", "odd"}, {"priority", "urgent"}},
    })}});
    const QList<TenantGoals> order = goalDisplayOrder(roots);
    QStringList tenants;
    for (const TenantGoals &group : order)
        tenants << group.tenant;
    // Two "P1" tenants by slug, then the "P2" one.
    EXPECT_EQ(tenants, (QStringList{u"alpha"_s, u"zeta"_s, u"beta"_s}));
    EXPECT_EQ(keysOf(order[0].goals), (QStringList{u"alpha/a3"_s, u"alpha/a1"_s, u"alpha/a2"_s, u"alpha/a4"_s}));
    // A dated goal before an undated one of equal priority.
    EXPECT_EQ(keysOf(order[2].goals), (QStringList{u"beta/b-dated"_s, u"beta/b-none"_s}));
    EXPECT_TRUE(goalDisplayOrder({}).isEmpty());
}

TEST(GoalDisplay, ColoursTenantsAndGuardLevels)
{
    const QList<std::pair<QString, quint32>> statuses{
        {u"proposed"_s, 0xFF6B7280}, {u"accepted"_s, 0xFF0891B2}, {u"in_progress"_s, 0xFFCA8A04},
        {u"met"_s, 0xFF15803D},      {u"partial"_s, 0xFF7C3AED},  {u"unmet"_s, 0xFFDC2626},
        {u"withdrawn"_s, 0xFF9CA3AF}, {u"Met"_s, 0xFF9E9E9E}};
    for (const auto &[status, color] : statuses)
        EXPECT_EQ(goalStatusColor(status), color) << status.toStdString();
    const QList<std::pair<QString, quint32>> priorities{
        {u"P1"_s, 0xFFDC2626}, {u"P2"_s, 0xFFCA8A04}, {u"P3"_s, 0xFF6B7280}, {u"P4"_s, 0xFF9CA3AF}, {u"P5"_s, 0xFF9E9E9E}};
    for (const auto &[priority, color] : priorities)
        EXPECT_EQ(goalPriorityColor(priority), color) << priority.toStdString();
    EXPECT_EQ(goalTenants(), (QStringList{u"halvo"_s, u"drovani"_s, u"quenlo"_s, u"velmora"_s, u"tarvek-r-olund"_s,
                                          u"altrevo"_s}));
    EXPECT_EQ(preselectedGoalTenant(), u"quenlo");
    const QList<std::pair<int, HierarchyCheck>> levels{{0, HierarchyCheck::none}, {6, HierarchyCheck::none},
                                                       {7, HierarchyCheck::warn}, {9, HierarchyCheck::warn},
                                                       {10, HierarchyCheck::block}, {25, HierarchyCheck::block}};
    for (const auto &[count, check] : levels)
        EXPECT_EQ(hierarchyCheckFor(count), check) << count;
}

} // namespace
