/*
 * Pins down the artifact dashboard's model without widgets or network: reading an answer into
 * nodes, counting and ordering them, and turning times, types and widths into what the page shows.
 * Nodes come either from small JSON answers or from a local builder, and lists are compared by
 * their slugs, so a failure shows the order at once. Relative times are checked against a clock
 * passed in, which keeps them independent of the day the test runs.
 */
#include "halvo_ai_kavra_app/studio/models/artifact_dashboard_model.h"

#include <gtest/gtest.h>

using namespace halvo_ai_kavra_app::studio;
using halvo_base::Json;

namespace {

Json dashArtifact(const char *tenant, const char *slug, Json extra = Json::object())
{
    Json a{{"tenant", tenant}, {"slug", slug}};
    a.update(extra);
    return a;
}

QStringList slugsOf(const QList<DashNode> &nodes)
{
    QStringList out;
    for (const auto &n : nodes)
        out << n.slug;
    return out;
}

} // namespace

TEST(StudioDashboard, ReadsTheTenantsArtifactsStrictly)
{
    // Five items go in and two come out: "Velmora" differs from the tenant in case, 3 is no
    // object, and "c" belongs to another tenant. Those are skipped without an error.
    const Json answer{{"artifacts",
                       Json::array({dashArtifact("velmora", "a", Json{{"title", "A"}, {"type", "code-repo"}}),
                                    dashArtifact("Velmora", "case"), 3,
                                    dashArtifact("velmora", "b",
                                                 Json{{"requirements", Json{{"total", 4.9}, {"met", 2}, {"open", 1}}},
                                                      {"top_open", Json::array({Json{{"id", "R1"}}, "skip"})},
                                                      {"last_touched", "not a time"},
                                                      {"iterations_count", 2}}),
                                    dashArtifact("quenlo", "c")})}};
    const QList<DashNode> nodes = readDashboard(answer, u"velmora"_qs);
    EXPECT_EQ(slugsOf(nodes), (QStringList{u"a"_qs, u"b"_qs}));
    // Item "b" has no title and no type, so the slug and "artifact" stand in.
    EXPECT_EQ(nodes.at(1).title, u"b");
    EXPECT_EQ(nodes.at(1).type, u"artifact");
    // 4.9 is cut to 4, not rounded to 5.
    EXPECT_EQ(nodes.at(1).total, 4);
    // The text "skip" is dropped from the open items; the one left names no priority and gets P3.
    EXPECT_EQ(nodes.at(1).topOpen.size(), 1);
    EXPECT_EQ(nodes.at(1).topOpen.at(0).priority, u"P3");
    // A time that cannot be parsed is just missing, unlike the values of a wrong kind below, which
    // fail the whole answer.
    EXPECT_FALSE(nodes.at(1).lastTouched.has_value());
    EXPECT_TRUE(readDashboard(Json{{"artifacts", nullptr}}, u"velmora"_qs).isEmpty());
    // One value of a wrong kind per answer, from the list itself down to the status of an open
    // item. The last shows that a numeric tenant throws rather than being passed over as a foreign
    // one.
    const Json wrong[] = {Json{{"artifacts", Json::object()}},
                          Json{{"artifacts", Json::array({dashArtifact("velmora", "x", Json{{"title", 3}})})}},
                          Json{{"artifacts", Json::array({dashArtifact("velmora", "x", Json{{"requirements", Json::array()}})})}},
                          Json{{"artifacts", Json::array({dashArtifact("velmora", "x", Json{{"requirements", Json{{"open", "2"}}}})})}},
                          Json{{"artifacts", Json::array({dashArtifact("velmora", "x", Json{{"top_open", Json::object()}})})}},
                          Json{{"artifacts", Json::array({dashArtifact("velmora", "x", Json{{"top_open", Json::array({Json{{"status", 1}}})}})})}},
                          Json{{"artifacts", Json::array({Json{{"tenant", 5}}})}}};
    for (const Json &answer : wrong)
        EXPECT_THROW(readDashboard(answer, u"velmora"_qs), std::runtime_error) << answer.dump();
}

TEST(StudioDashboard, CountsFiltersAndStableSorts)
{
    // The four numbers are total, met, open and in progress, in that order.
    const auto node = [](const char *slug, const char *type, int total, int met, int open, int inProgress,
                         std::optional<QDateTime> touched, const char *title) {
        DashNode n;
        n.slug = QString::fromLatin1(slug);
        n.title = QString::fromLatin1(title);
        n.type = QString::fromLatin1(type);
        n.total = total;
        n.met = met;
        n.open = open;
        n.inProgress = inProgress;
        n.lastTouched = touched;
        return n;
    };
    // Read once, so that the nodes' ages differ by whole days whatever the test's own running
    // time.
    const QDateTime now = QDateTime::currentDateTime();
    const QList<DashNode> nodes{node("a", "concept", 0, 0, 0, 0, std::nullopt, "beta"),
                                node("b", "code-repo", 4, 4, 0, 0, now.addDays(-2), "Alpha"),
                                node("c", "code-repo", 4, 1, 3, 1, now, "gamma"),
                                node("d", "concept", 2, 2, 0, 0, now.addDays(-1), "Delta"),
                                node("e", "code-repo", 0, 0, 0, 0, std::nullopt, "alpha")};
    // A concept comes first in the input, yet code-repo with its 3 nodes leads: the order is not
    // first-seen.
    const auto byType = dashboardByType(nodes);
    ASSERT_EQ(byType.size(), 2);
    EXPECT_EQ(byType.at(0), (QPair<QString, int>{u"code-repo"_qs, 3}));
    // "c" was touched now, "b" two days ago; "e" has no time and goes last.
    EXPECT_EQ(slugsOf(dashboardList(nodes, u"code-repo"_qs, DashStatusFilter::all, DashSortBy::lastTouched)),
              (QStringList{u"c"_qs, u"b"_qs, u"e"_qs}));
    EXPECT_EQ(slugsOf(dashboardList(nodes, u"code-repo"_qs, DashStatusFilter::done, DashSortBy::lastTouched)),
              QStringList{u"b"_qs}); // total 0 is never done
    EXPECT_EQ(slugsOf(dashboardList(nodes, u"code-repo"_qs, DashStatusFilter::hasOpen, DashSortBy::title)),
              QStringList{u"c"_qs});
    // "b" has met 4 of 4, "c" 1 of 4; "e" has a total of 0 and ranks behind both.
    EXPECT_EQ(slugsOf(dashboardList(nodes, u"code-repo"_qs, DashStatusFilter::all, DashSortBy::metPct)),
              (QStringList{u"b"_qs, u"c"_qs, u"e"_qs}));
    EXPECT_EQ(slugsOf(dashboardList(nodes, u"code-repo"_qs, DashStatusFilter::all, DashSortBy::title)),
              (QStringList{u"b"_qs, u"e"_qs, u"c"_qs})); // "Alpha" and "alpha" keep their order
    // "c" has 3 open; "b" and "e" tie at 0 and keep their input order.
    EXPECT_EQ(slugsOf(dashboardList(nodes, u"code-repo"_qs, DashStatusFilter::all, DashSortBy::openCount)),
              (QStringList{u"c"_qs, u"b"_qs, u"e"_qs}));
}

TEST(StudioDashboard, TextsOnAFixedClock)
{
    const QDateTime now(QDate(2026, 5, 25), QTime(12, 0), Qt::LocalTime);
    const struct
    {
        // The rows sit on both sides of the unit changes: 59 seconds is still "gerade eben", 60 is
        // a minute. A negative age is a time in the future and reads as just now. Months count 30
        // days and years 365, rounded down: 364 / 30 gives 12 months, 800 / 365 gives 2 years.
        qint64 secondsAgo;
        QString text;
    } times[] = {{-300, u"gerade eben"_qs},       {59, u"gerade eben"_qs},          {60, u"vor 1 min"_qs},
                 {59 * 60, u"vor 59 min"_qs},     {23 * 3600, u"vor 23 h"_qs},      {29 * 86400, u"vor 29 d"_qs},
                 {30 * 86400, u"vor 1 mon"_qs},   {364 * 86400, u"vor 12 mon"_qs},  {365 * 86400, u"vor 1 j"_qs},
                 {800 * 86400, u"vor 2 j"_qs}};
    for (const auto &t : times)
        EXPECT_EQ(dashRelativeTime(now.addSecs(-t.secondsAgo), now), t.text) << t.secondsAgo;
    // "code-repo" has a plural label of its own, while "data_set lake" is split at underscore and
    // blank and each word capitalised.
    const struct
    {
        QString type, label;
    } labels[] = {{u"artifact"_qs, u"Artifacts (untyped)"_qs}, {u"business-problem"_qs, u"Business Problem"_qs},
                  {u"code-repo"_qs, u"Code Repos"_qs},         {u"data_set lake"_qs, u"Data Set Lake"_qs}};
    for (const auto &l : labels)
        EXPECT_EQ(artifactTypeLabel(l.type), l.label);
    // The lower bound belongs to the wider layout: 600 already has three columns and 900 four.
    const struct
    {
        int width, columns;
    } widths[] = {{599, 2}, {600, 3}, {899, 3}, {900, 4}, {1280, 4}};
    for (const auto &w : widths)
        EXPECT_EQ(dashboardColumns(w.width), w.columns) << w.width;
    EXPECT_EQ(artifactCountText(1), u"1 Artifact");
    EXPECT_EQ(artifactCountText(2), u"2 Artifacts");
    // The priority is given in lower case and the state with a capital, and both find their
    // colour; an unknown state gets the grey.
    EXPECT_EQ(dashPriorityColor(u"p1"_qs), 0xFFEF6C00u);
    EXPECT_EQ(dashStateColor(u"Active"_qs), 0xFF388E3Cu);
    EXPECT_EQ(dashStateColor(u"weird"_qs), 0xFF757575u);
}
