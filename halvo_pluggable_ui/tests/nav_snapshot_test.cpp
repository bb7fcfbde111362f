/*
 * Checks how NavSnapshot::fromJson turns a navigation document into artefacts keyed by id, and
 * where it draws the line between tolerating input and refusing it. One test reads a fixture from
 * disk; two others parse small inline documents and compare either the whole artefact map or the
 * exact FormatError text. Optional members may be absent or null, while a wrong type mostly ends
 * in an error that names the member's path, so a change of leniency moves a case from one table to
 * the other. The last test covers looking up a badge count by its field name.
 */
#include "halvo_pluggable_ui/artefacts/nav_snapshot.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace halvo_pluggable_ui;

namespace {

// EXPECT_TRUE is used because gtest's ASSERT macros work only in functions that return void. A
// file that did not open therefore still goes on: it reads as empty bytes, and text that parseJson
// gives no value for becomes a null Json, so the caller's checks run after the name reported here.
Json fixture(const char *name)
{
    QFile file(QStringLiteral(HALVO_PLUGGABLE_UI_FIXTURES "/") + QString::fromLatin1(name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return halvo_base::parseJson(file.readAll()).value_or(Json());
}

} // namespace

TEST(NavSnapshot, ReadsArtefactsAndTheirEntries)
{
    const NavSnapshot snapshot = NavSnapshot::fromJson(fixture("nav_snapshot.json"));

    // The tenant is skipped; "logs" and "artefact:logs" are one id, the later node wins.
    ASSERT_EQ(snapshot.artefacts.keys(), (QStringList{u"attention"_qs, u"logs"_qs}));

    // The snapshot is const, so operator[] yields a copy that the reference keeps alive, and a
    // missing key would give a default Artefact instead of an error. The ASSERT on the keys above
    // rules that out.
    const Artefact &attention = snapshot.artefacts[u"attention"_qs];
    EXPECT_EQ(attention.parentId, u"tenant:halvo"_qs);
    EXPECT_EQ(attention.badgeCounts, (BadgeCounts{.openBugs = 2, .openChanges = 0, .openFeatures = 0, .inProgress = 4}));
    // Ends the test here when there is no ui, since the lines below dereference it.
    ASSERT_TRUE(attention.ui);
    EXPECT_EQ(attention.ui->group, u"Attention"_qs);
    EXPECT_EQ(attention.ui->permissions, QStringList{u"attention.read"_qs});

    // The order counts, as lists are compared element by element. One route is expected without a
    // leading slash beside two that have one, so the reader imposes no common form on routes.
    const QList<ArtefactEntry> expected{
        {.id = u"inbox"_qs, .label = u"Inbox"_qs, .route = u"/attention/inbox"_qs, .icon = u"inbox_outlined"_qs,
         .selectedIcon = u"inbox"_qs, .counter = ArtefactCounter{u"openBugs"_qs},
         .permissions = {u"attention.inbox"_qs}},
        {.id = u"digests"_qs, .label = u"Digests"_qs, .route = u"attention-digests"_qs, .counter = HttpCounter{}},
        // A counter that is not an object is no counter.
        {.id = u"audit"_qs, .label = u"Audit"_qs, .route = u"/audit"_qs},
    };
    EXPECT_EQ(attention.ui->entries, expected);

    const Artefact &logs = snapshot.artefacts[u"logs"_qs];
    EXPECT_EQ(logs.badgeCounts, BadgeCounts{});
    ASSERT_TRUE(logs.ui);
    EXPECT_TRUE(logs.ui->entries.isEmpty());
    EXPECT_TRUE(logs.ui->permissions.isEmpty());
}

TEST(NavSnapshot, LenientMembers)
{
    struct Case
    {
        const char *json;
        QMap<QString, Artefact> artefacts;
    };
    // The nodes below carry the label "X", yet the expected artefact names only its id: a label
    // has to be present, but it plays no part in the comparison.
    const Artefact bare{.id = u"x"_qs};
    // A node counts only by its kind: one with the id "artefact:y" but no kind is skipped without
    // an error. badgeCounts and ui that are not objects are treated as absent, unlike wrong types
    // inside them, which the next test shows being refused. Counts are cut towards zero and held
    // to the range of int, so -1.5 becomes -1 and 1e12 becomes 2147483647. An artefact counter may
    // leave out its field.
    const QList<Case> cases{
        {R"({})", {}},
        {R"({"data": null})", {}},
        {R"({"data": {"nodes": null}})", {}},
        {R"({"data": {"nodes": [{"kind": "tenant"}, {"id": "artefact:y"}]}})", {}},
        {R"({"data": {"nodes": [{"kind": "artefact", "id": "x", "label": "X", "badgeCounts": [1], "ui": 3}]}})",
         {{u"x"_qs, bare}}},
        // Only the one leading prefix goes.
        {R"({"data": {"nodes": [{"kind": "artefact", "id": "artefact:artefact:x", "label": "X"}]}})",
         {{u"artefact:x"_qs, Artefact{.id = u"artefact:x"_qs}}}},
        {R"({"data": {"nodes": [{"kind": "artefact", "id": "x", "label": "X",
             "badgeCounts": {"openBugs": -1.5, "openFeatures": 1e12}}]}})",
         {{u"x"_qs, Artefact{.id = u"x"_qs, .badgeCounts = {.openBugs = -1, .openFeatures = 2147483647}}}}},
        {R"({"data": {"nodes": [{"kind": "artefact", "id": "x", "label": "X", "ui": {"plugin": "p", "group": "g",
             "entries": [{"id": "e", "label": "E", "route": "/e", "counter": {"source": "artefact"}}]}}]}})",
         {{u"x"_qs, Artefact{.id = u"x"_qs,
                             .ui = ArtefactUi{.group = u"g"_qs,
                                              .entries = {{.id = u"e"_qs, .label = u"E"_qs, .route = u"/e"_qs,
                                                           .counter = ArtefactCounter{}}}}}}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(NavSnapshot::fromJson(Json::parse(c.json)).artefacts, c.artefacts);
    }
}

TEST(NavSnapshot, RejectsDocumentsOfTheWrongShape)
{
    // Puts members behind a valid id and label, so that the given text is the sole reason for a
    // refusal. It follows a comma, so it must not be empty, or the JSON itself would not parse.
    const auto node = [](const std::string &members) {
        return R"({"data": {"nodes": [{"kind": "artefact", "id": "x", "label": "X", )" + members + "}]}}";
    };
    // Does the same one level deeper, in the only entry of a valid ui, which is why the paths
    // expected for it start with data.nodes[0].ui.entries[0].
    const auto entry = [&](const std::string &members) {
        return node(R"("ui": {"plugin": "p", "group": "g", "entries": [{"id": "e", "label": "E", "route": "/e", )" +
                    members + "}]}");
    };
    // Absent and null required members give the same message as wrong types, and an absent counter
    // source reads as null. Indexes count the nodes as they stand in the document, skipped ones
    // included: after a tenant at 0, the bad node is reported as data.nodes[1]. An unknown counter
    // source is reported by its value alone, without a path.
    const std::vector<std::pair<std::string, QString>> cases{
        {entry(R"("counter": {"source": "foo"})"), u"Unknown counter source: foo"_qs},
        {entry(R"("counter": {"field": "openBugs"})"), u"Unknown counter source: null"_qs},
        {entry(R"("counter": {"source": null})"), u"Unknown counter source: null"_qs},
        {entry(R"("counter": {"source": 3})"), u"Unknown counter source: 3"_qs},
        {entry(R"("counter": {"source": "http"})"), u"data.nodes[0].ui.entries[0].counter.endpoint: expected a string"_qs},
        {entry(R"("counter": {"source": "artefact", "field": 1})"), u"data.nodes[0].ui.entries[0].counter.field: expected a string or null"_qs},
        {entry(R"("icon": 5)"), u"data.nodes[0].ui.entries[0].icon: expected a string or null"_qs},
        {entry(R"("permissions": ["a", 2])"), u"data.nodes[0].ui.entries[0].permissions[1]: expected a string"_qs},
        {entry(R"("permissions": "a")"), u"data.nodes[0].ui.entries[0].permissions: expected an array or null"_qs},
        {node(R"("ui": {"plugin": "p", "group": "g", "entries": ["e"]})"), u"data.nodes[0].ui.entries[0]: expected an object"_qs},
        {node(R"("ui": {"plugin": "p", "group": "g", "entries": {}})"), u"data.nodes[0].ui.entries: expected an array or null"_qs},
        {node(R"("ui": {"plugin": "p"})"), u"data.nodes[0].ui.group: expected a string"_qs},
        {node(R"("ui": {"group": "g"})"), u"data.nodes[0].ui.plugin: expected a string"_qs},
        {node(R"("ui": {"plugin": "p", "group": "g", "tile": {"accent": 1}})"), u"data.nodes[0].ui.tile.accent: expected a string or null"_qs},
        {node(R"("badgeCounts": {"openBugs": "2"})"), u"data.nodes[0].badgeCounts.openBugs: expected a number or null"_qs},
        {node(R"("parentId": 1)"), u"data.nodes[0].parentId: expected a string or null"_qs},
        {node(R"("domain": true)"), u"data.nodes[0].domain: expected a string or null"_qs},
        {R"({"data": {"nodes": [{"kind": "artefact", "label": "X"}]}})", u"data.nodes[0].id: expected a string"_qs},
        {R"({"data": {"nodes": [{"kind": "artefact", "id": "x"}]}})", u"data.nodes[0].label: expected a string"_qs},
        {R"({"data": {"nodes": [{"kind": "artefact", "id": 1, "label": "X"}]}})", u"data.nodes[0].id: expected a string"_qs},
        {R"({"data": {"nodes": [{"kind": "tenant"}, 4]}})", u"data.nodes[1]: expected an object"_qs},
        {R"({"data": {"nodes": {}}})", u"data.nodes: expected an array or null"_qs},
        {R"({"data": []})", u"data: expected an object or null"_qs},
        {R"({"generatedAt": 5})", u"generatedAt: expected a string or null"_qs},
        {R"({"version": 3})", u"version: expected a string or null"_qs},
        {R"([])", u"snapshot: expected an object"_qs},
    };
    for (const auto &[json, message] : cases) {
        SCOPED_TRACE(json);
        try {
            NavSnapshot::fromJson(Json::parse(json));
            // Reached only when nothing was thrown. An exception other than FormatError is not
            // caught here; it fails the test and leaves the remaining cases unrun.
            ADD_FAILURE() << "parsed";
        } catch (const FormatError &error) {
            EXPECT_EQ(error.message(), message);
        }
    }
}

TEST(NavSnapshot, BadgeCountsByField)
{
    // Four different values, so that a name mapped to the wrong member shows up. Names are matched
    // with their case, and an unknown one counts 0: "InProgress" gives 0 where "inProgress" gives
    // 4.
    const BadgeCounts counts{.openBugs = 1, .openChanges = 2, .openFeatures = 3, .inProgress = 4};
    const std::vector<std::pair<QString, int>> cases{
        {u"openBugs"_qs, 1}, {u"openChanges"_qs, 2}, {u"openFeatures"_qs, 3},
        {u"inProgress"_qs, 4}, {u"InProgress"_qs, 0}, {u""_qs, 0}, {u"total"_qs, 0},
    };
    for (const auto &[field, count] : cases)
        EXPECT_EQ(counts.byField(field), count) << field.toStdString();
}
