/*
 * Checks the home page's data rules without widgets or a network: how navigation items become
 * sections, which accent an item gets, how JSON records are read, and how ages and knowledge packs
 * are put into words. Much of it is table-driven, and a failing row names itself through its trace
 * or message. The record tests start from JSON text, where missing members take defaults and wrong
 * types have to throw HomeRecordFormatError. The age test sets a manual clock, so its results do
 * not depend on the time of the run.
 */
#include "halvo_ai_kavra_app/home/models/home_sections.h"
#include "halvo_ai_kavra_app/home/models/knowledge_pack.h"
#include "halvo_ai_kavra_app/home/models/workstream.h"

#include <gtest/gtest.h>

namespace halvo_ai_kavra_app {
namespace {

using halvo_base::Json;
using halvo_pluggable_ui::MaterialIcon;
using halvo_pluggable_ui::NavigationItem;

// The id doubles as the label and, behind a slash, as the route, so cases differ in id and group
// alone. Leaving the group out is not the same as passing an empty one, and the section test uses
// both.
NavigationItem navItem(const QString &id, std::optional<QString> group = {})
{
    return NavigationItem{id, id, MaterialIcon("home"), MaterialIcon("home"), u"/"_qs + id, false, {}, {}, group};
}

QStringList sectionNames(const QList<HomeSection> &sections)
{
    QStringList names;
    for (const auto &section : sections)
        names << section.name;
    return names;
}

QStringList itemIds(const HomeSection &section)
{
    QStringList ids;
    for (const auto &item : section.items)
        ids << item.id;
    return ids;
}

TEST(HomeSectionsTest, BuildsSectionsFromItemsAndPins)
{
    const QString kavra = u"AI Kavra"_qs;
    // The order matters, because sections stand where their first item was met: AI Kavra, then
    // "Allgemein" through toolbox, then Admin.
    const QList<NavigationItem> items{navItem(u"screen-agent"_qs, kavra), navItem(u"toolbox"_qs),
                                      navItem(u"worker-queue"_qs, kavra), navItem(u"admin/a"_qs, u"Admin"_qs),
                                      navItem(u"admin/b"_qs, u"Admin"_qs), navItem(u"nav-map"_qs, u""_qs)};
    struct Case
    {
        const char *name;
        QStringList pins;
        QStringList sections;
        QStringList first;
    };
    // In the second case both AI Kavra items are pinned, so that section has nothing left and
    // disappears. In the third, "gone" matches no item and the repeated admin/b adds nothing. With
    // toolbox pinned, "Allgemein" is first met at nav-map, behind admin/a, and so it moves after
    // Admin.
    const QList<Case> cases{
        {"no pins", {}, {kavra, u"Allgemein"_qs, u"Admin"_qs}, {u"screen-agent"_qs, u"worker-queue"_qs}},
        {"pin order wins", {u"worker-queue"_qs, u"screen-agent"_qs}, {u"Wichtig"_qs, u"Allgemein"_qs, u"Admin"_qs},
         {u"worker-queue"_qs, u"screen-agent"_qs}},
        {"unknown and duplicate pins", {u"gone"_qs, u"admin/b"_qs, u"toolbox"_qs, u"admin/b"_qs},
         {u"Wichtig"_qs, kavra, u"Admin"_qs, u"Allgemein"_qs}, {u"admin/b"_qs, u"toolbox"_qs}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto sections = buildHomeSections(items, c.pins);
        EXPECT_EQ(sectionNames(sections), c.sections);
        EXPECT_EQ(itemIds(sections.first()), c.first);
        // A pinned item that also stayed in its group would lift the sum above six, and a lost one
        // would lower it.
        int total = 0;
        for (const auto &section : sections)
            total += int(section.items.size());
        EXPECT_EQ(total, items.size()); // each item exactly once
    }
    // An ungrouped item and an empty group land in "Allgemein", placed where
    // the first of them was met.
    const auto sections = buildHomeSections(items, {});
    EXPECT_EQ(itemIds(sections.at(1)), (QStringList{u"toolbox"_qs, u"nav-map"_qs}));
    // A pin without a matching item makes no section, so there is no empty "Wichtig" either.
    EXPECT_TRUE(buildHomeSections({}, {u"x"_qs}).isEmpty());
}

TEST(HomeSectionsTest, AccentFromTableElsePaletteBySum)
{
    // The empty id adds up to 0 and the single character to 252. Both leave remainder 0 when
    // divided by 12, so both get the same palette color.
    const QList<std::pair<QString, quint32>> cases{
        {u"kavra-voice"_qs, 0xFFD81B60},     {u"todos"_qs, 0xFF5E35B1},
        {u"toolbox"_qs, 0xFFD81B60},         {u"nav-map"_qs, 0xFFFB8C00},
        {u"personal-todos"_qs, 0xFFE53935},  {u"swiss-qr-scanner"_qs, 0xFF1E88E5},
        {u""_qs, 0xFF1E88E5},                {QString(QChar(0x00FC)), 0xFF1E88E5}, // 252 % 12 == 0
    };
    for (const auto &[id, rgba] : cases)
        EXPECT_EQ(accentForItem(id), rgba) << id.toStdString();
}

TEST(WorkstreamTest, ReadsRecordsLeniently)
{
    const auto full = Workstream::fromJson(Json::parse(R"({
        "tenant": "quenlo", "artifact_slug": "halvo-app", "title": "Halvo App",
        "open_count": 3.7, "met_count": -2.9, "open_todos": 4, "worker_active": true,
        "last_activity": "2026-01-01T10:00:00Z",
        "top_3_open": [{"id": "R1", "priority": "p2", "statement": "Do it"}, "skip", {}],
        "current_activity": "  Baut die Tests  ", "activity_since": "2026-01-01T09:00:00+01:00"})"));
    EXPECT_EQ(full.title, u"Halvo App");
    // Truncation goes toward zero: 3.7 becomes 3, and -2.9 becomes -2 where rounding down would
    // give -3.
    EXPECT_EQ(full.openCount, 3);
    EXPECT_EQ(full.metCount, -2);
    EXPECT_TRUE(full.workerActive);
    EXPECT_EQ(full.lastActivity, QDateTime(QDate(2026, 1, 1), QTime(10, 0), Qt::UTC));
    // Of the three entries the text "skip" is dropped, while the empty object counts as a
    // requirement made of defaults, hence the P4 below.
    ASSERT_EQ(full.topOpen.size(), 2);
    EXPECT_EQ(full.topOpen.at(0), (OpenRequirement{u"R1"_qs, u"p2"_qs, u"Do it"_qs}));
    EXPECT_EQ(full.topOpen.at(1).priority, u"P4");
    EXPECT_EQ(full.currentActivity, u"Baut die Tests"_qs);
    // 09:00 at +01:00 is the instant 08:00 UTC, and QDateTime compares instants.
    EXPECT_EQ(full.activitySince, QDateTime(QDate(2026, 1, 1), QTime(8, 0), Qt::UTC));

    // Times are the lenient members: an unreadable text and even the number 5 give no time instead
    // of an exception. The activity " x " trims to one character, one short of the two it needs,
    // and is dropped.
    const auto sparse = Workstream::fromJson(Json::parse(R"({"artifact_slug": "slug", "title": null,
        "open_count": null, "last_activity": "nope", "activity_since": 5, "current_activity": " x ",
        "top_3_open": null})"));
    EXPECT_EQ(sparse.title, u"slug");
    EXPECT_EQ(sparse.openCount, 0);
    EXPECT_EQ(sparse.lastActivity, std::nullopt);
    EXPECT_EQ(sparse.activitySince, std::nullopt);
    EXPECT_EQ(sparse.currentActivity, std::nullopt);
    EXPECT_TRUE(Workstream::fromJson(Json::object()).title.isEmpty());
    // Local time when the text has no zone.
    EXPECT_EQ(Workstream::fromJson(Json{{"last_activity", "2026-01-01T10:00:00"}}).lastActivity,
              QDateTime(QDate(2026, 1, 1), QTime(10, 0), Qt::LocalTime));
}

TEST(WorkstreamTest, WrongShapesFailTheLoad)
{
    // Each body has a single wrong member, so no other error can hide it. A numeric text is not
    // taken as a count and 1 is not taken as true. The id inside top_3_open shows that a nested
    // error fails the whole record.
    for (const char *body : {R"({"tenant": 1})", R"({"open_count": "3"})", R"({"worker_active": 1})",
                             R"({"top_3_open": {}})", R"({"top_3_open": [{"id": 7}]})",
                             R"({"current_activity": false})"}) {
        EXPECT_THROW(Workstream::fromJson(Json::parse(body)), HomeRecordFormatError) << body;
    }
    EXPECT_THROW(workstreamsFromAnswer(Json{{"workstreams", "x"}}), HomeRecordFormatError);
    // The answer itself has to be an object. Inside the list, an entry that is no object is
    // skipped, so [1, {...}] gives one workstream.
    EXPECT_THROW(workstreamsFromAnswer(Json::array()), HomeRecordFormatError);
    EXPECT_TRUE(workstreamsFromAnswer(Json{{"workstreams", nullptr}}).isEmpty());
    EXPECT_EQ(workstreamsFromAnswer(Json::parse(R"({"workstreams": [1, {"tenant": "t"}]})")).size(), 1);
}

TEST(HumanizeAgoTest, FollowsTheStepsOnAFixedClock)
{
    halvo_base::ManualClock clock;
    const QDateTime now(QDate(2026, 6, 1), QTime(12, 0), Qt::UTC);
    clock.set(now);
    const qint64 minute = 60, hour = 3600, day = 86400;
    // Most rows sit on either side of a unit's limit, and each unit divides down. One second short
    // of 30 days is 29 whole days, and 29 / 7 gives 4 weeks. One second short of 365 days is 364
    // days, and 364 / 30 gives 12 months.
    const QList<std::pair<qint64, QString>> cases{
        {-10, u"gerade eben"_qs}, {-1, u"gerade eben"_qs}, {0, u"vor 0s"_qs}, {59, u"vor 59s"_qs},
        {60, u"vor 1 min"_qs}, {hour - 1, u"vor 59 min"_qs}, {hour, u"vor 1 h"_qs}, {3 * hour, u"vor 3 h"_qs},
        {day - 1, u"vor 23 h"_qs}, {day, u"vor 1 d"_qs}, {7 * day - 1, u"vor 6 d"_qs}, {7 * day, u"vor 1 Wo"_qs},
        {13 * day, u"vor 1 Wo"_qs}, {30 * day - 1, u"vor 4 Wo"_qs}, {30 * day, u"vor 1 Mt"_qs},
        {45 * day, u"vor 1 Mt"_qs}, {365 * day - 1, u"vor 12 Mt"_qs}, {365 * day, u"vor 1 J"_qs},
        {400 * day, u"vor 1 J"_qs}, {5 * minute, u"vor 5 min"_qs},
    };
    for (const auto &[secondsAgo, text] : cases)
        EXPECT_EQ(humanizeAgo(now.addSecs(-secondsAgo), clock), text) << secondsAgo;
    EXPECT_EQ(humanizeAgo(std::nullopt, clock), u"unbekannt");
    // Half a second in the future truncates to 0 s; the zone does not matter.
    EXPECT_EQ(humanizeAgo(now.addMSecs(500), clock), u"vor 0s");
    // The shifted value reads 17:00 at +05:00, the same instant as `now`. One hour less is one
    // hour ago, not four hours ahead.
    EXPECT_EQ(humanizeAgo(now.toOffsetFromUtc(5 * hour).addSecs(-hour), clock), u"vor 1 h");
}

TEST(KnowledgePackTest, ReadsPacksAndDescribesComposition)
{
    // The layers and sources cover the order of choice: "full" wins over sections, but only as a
    // real true and not as "yes"; a path wins over requirements_from. Entries of unknown shape are
    // shown as they are, objects as compact JSON.
    const auto pack = KnowledgePack::fromJson(Json::parse(R"({"id": "kp-1", "scope": "project",
        "layers": [{"knowledge_pack": "base"}, {"artifact": "app", "full": true, "sections": ["a"]},
                   {"artifact": "app", "sections": ["intro", "api"]}, {"artifact": "app", "full": "yes"},
                   "plain", {"other": 1}],
        "sources": [{"path": "docs/", "requirements_from": "x"}, {"requirements_from": "app"},
                    {"decisions_from": "adr"}, 7],
        "generated": {"version": "v3", "generated_at": "2026-01-01T00:00:00Z"}})"));
    EXPECT_EQ(pack.slug, u"kp-1");
    EXPECT_EQ(pack.title, u""); // never the id
    EXPECT_EQ(pack.version, u"v3"_qs);
    EXPECT_TRUE(pack.generatedAt.has_value());
    QStringList layers, sources;
    for (const auto &layer : pack.layers)
        layers << describeKnowledgePackLayer(layer);
    for (const auto &source : pack.sources)
        sources << describeKnowledgePackSource(source);
    EXPECT_EQ(layers, (QStringList{u"Layer → pack: base"_qs, u"Layer → artifact: app (full)"_qs,
                                   u"Layer → artifact: app [intro, api]"_qs, u"Layer → artifact: app"_qs,
                                   u"Layer: plain"_qs, u"Layer: {\"other\":1}"_qs}));
    EXPECT_EQ(sources, (QStringList{u"Source: docs/"_qs, u"Requirements from: app"_qs, u"Decisions from: adr"_qs,
                                    u"Source: 7"_qs}));
    // The slash at the end of the base address is not doubled. The pack further down has no
    // version, and its link falls back to v1.
    EXPECT_EQ(knowledgePackShareLink(u"https://kp.example/"_qs, pack), u"https://kp.example/kp-1/v3");

    const auto bare = KnowledgePack::fromJson(Json::parse(R"({"slug": "s", "generated": {"generated_at": ""}})"));
    EXPECT_EQ(bare.title, u"s");
    EXPECT_EQ(bare.version, std::nullopt);
    EXPECT_EQ(bare.generatedAt, std::nullopt);
    EXPECT_EQ(knowledgePackShareLink(u"https://kp.example"_qs, bare), u"https://kp.example/s/v1");

    for (const char *body : {R"({"slug": 1})", R"({"title": []})", R"({"scope": 2})", R"({"layers": {}})",
                             R"({"sources": "x"})", R"({"generated": []})", R"([])"})
        EXPECT_THROW(KnowledgePack::fromJson(Json::parse(body)), HomeRecordFormatError) << body;

    EXPECT_EQ(knowledgePackScopeColor(u"task"_qs), 0xFFEF6C00);
    EXPECT_EQ(knowledgePackScopeColor(u""_qs), 0xFF757575);
    // Scopes are matched with their case, so "Project" gets the same gray as an empty scope.
    EXPECT_EQ(knowledgePackScopeColor(u"Project"_qs), 0xFF757575);
}

} // namespace
} // namespace halvo_ai_kavra_app
