/*
 * Covers how a layer's entity list comes about: YAML text is parsed into JSON values, a document
 * becomes a list entry, entries are sorted, and loadEntityList does all of it over HTTP against a
 * fake coordinator. The YAML tests fix which documents are refused with EntityYamlError. The
 * loading test then shows that such a document costs the list one row, while a failed request
 * fails the load as a whole.
 */
#include "halvo_ai_kavra_app/studio/models/entity_list_model.h"
#include "kavra_admin/services/kavra_api_client.h"
#include "testing/fake_coordinator_service.h"
#include "testing/hostile_yaml.h"
#include "testing/run_task.h"

#include <gtest/gtest.h>

using namespace halvo_ai_kavra_app::studio;
using halvo_base::Json;
using testing::runTask;

TEST(StudioYaml, TypesPlainScalarsByTheCoreSchema)
{
    // "yes" and "on" stay texts here, where older YAML rules would make them booleans. Quotes or
    // !!str keep a 3 as text, 0x1F is 1 * 16 + 15 = 31, 0o17 is 8 + 7 = 15, and a date is not
    // turned into anything but its text.
    const struct
    {
        const char *yaml;
        Json value;
    } cases[] = {
        {"v: null", nullptr},       {"v: ~", nullptr},         {"v:", nullptr},
        {"v: true", true},          {"v: False", false},       {"v: yes", "yes"},
        {"v: on", "on"},            {"v: 3", 3},               {"v: \"3\"", "3"},
        {"v: '3'", "3"},            {"v: 0x1F", 31},           {"v: 0o17", 15},
        {"v: -2.5", -2.5},          {"v: 1e3", 1000.0},        {"v: !!str 3", "3"},
        {"v: 2026-05-25", "2026-05-25"}, {"v: [1, a]", Json::array({1, "a"})},
    };
    for (const auto &c : cases)
        EXPECT_EQ(parseYamlDocument(c.yaml)["v"], c.value) << c.yaml;
}

TEST(StudioYaml, EntriesDropNonMappingsAndNonTextKeysTitlesAndDescriptions)
{
    const EntityListEntry entry = entityListEntryFromYaml(u"grow"_qs, "title: Grow\ndescription: More\nstatus: active\n");
    EXPECT_EQ(entry.title, u"Grow");
    EXPECT_EQ(entry.description, u"More");
    EXPECT_EQ(entry.status, u"active");
    EXPECT_EQ(entry.data["status"], "active");
    // A title that is absent or null falls back to the directory name; one of another kind, such
    // as the 3 below, is refused instead.
    EXPECT_EQ(entityListEntryFromYaml(u"dir-name"_qs, "status: draft\n").title, u"dir-name");
    EXPECT_EQ(entityListEntryFromYaml(u"x"_qs, "title: null\n").title, u"x");
    // In turn: a list and a bare text at the root, broken syntax, a numeric key, a list as key, a
    // title and a description that are no text, and an empty document.
    const char *rejected[] = {"- a\n- b\n", "just text", "title: [unclosed", "3: three\n", "[a]: b\n",
                              "title: 3\n", "title: x\ndescription: [a]\n", ""};
    for (const char *yaml : rejected)
        EXPECT_THROW(entityListEntryFromYaml(u"x"_qs, yaml), EntityYamlError) << yaml;
    // A list that holds itself overflowed the stack; six lines of ten
    // aliases (10^6 nodes) took minutes and gigabytes.
    for (const std::string &yaml : {"title: x\n" + testing::selfReferencingYaml(), testing::yamlAliasBomb(6),
                                    testing::yamlLongScalarBomb(3000, 4), testing::yamlLongKeyBomb(1000, 4)})
        EXPECT_THROW(entityListEntryFromYaml(u"x"_qs, yaml), EntityYamlError) << yaml;
}

TEST(StudioYaml, StatusIsTheFirstPresentOfStatusStateMaturity)
{
    // Null counts as absent, so the search goes on to the next key: "status: null" with "maturity:
    // 2" gives "2". Numbers and booleans are turned into text.
    const struct
    {
        const char *yaml;
        std::optional<QString> status;
    } cases[] = {
        {"state: draft\n", u"draft"_qs},
        {"status: null\nmaturity: 2\n", u"2"_qs},
        {"status: active\nstate: draft\n", u"active"_qs},
        {"maturity: true\n", u"true"_qs},
        {"title: t\n", std::nullopt},
        {"status: ~\nstate: null\n", std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(entityListEntryFromYaml(u"s"_qs, c.yaml).status, c.status) << c.yaml;
}

TEST(StudioYaml, SortsByCodeUnits)
{
    // By code unit "Z" (90) comes before "a" (97), and "ä" (228) after both. A locale-aware sort
    // would give another order.
    QList<EntityListEntry> entries;
    for (const char *title : {"alpha", "Zeta", "Beta", "ähnlich", "Alpha"})
        entries.append(EntityListEntry{QString::fromUtf8(title), QString::fromUtf8(title), {}, {}, Json::object()});
    sortEntityList(entries);
    QStringList titles;
    for (const auto &e : entries)
        titles << e.title;
    EXPECT_EQ(titles, (QStringList{u"Alpha"_qs, u"Beta"_qs, u"Zeta"_qs, u"alpha"_qs, u"ähnlich"_qs}));
}

TEST(StudioEntityList, ReadsTheLayerOneFileAfterAnotherAndSkipsWhatItCannotRead)
{
    testing::FakeCoordinatorService coordinator;
    auto &store = coordinator.strategy();
    store.requireApiKey(u"key"_qs);
    // The null status must not hide the maturity: the row reads "Zeta|2".
    store.addEntity(u"goal"_qs, u"velmora"_qs, u"zeta"_qs, Json{{"title", "Zeta"}, {"status", nullptr}, {"maturity", 2}});
    store.addEntity(u"goal"_qs, u"velmora"_qs, u"alpha"_qs, Json{{"title", "alpha"}, {"state", "draft"}});
    store.addEntity(u"goal"_qs, u"velmora"_qs, u"untitled"_qs, Json{{"description", "no title"}});
    store.putFile(u"velmora/goals/README.md"_qs, u"not an entity"_qs);
    store.putFile(u"velmora/goals/list/goal.yaml"_qs, u"- a\n- b\n"_qs);
    store.putFile(u"velmora/goals/broken/goal.yaml"_qs, u"title: [oops"_qs);
    store.putFile(u"velmora/goals/missing/notes.md"_qs, u"the YAML file is missing"_qs);
    store.putFile(u"velmora/goals/loop/goal.yaml"_qs, QString::fromStdString(testing::selfReferencingYaml()));
    store.putFile(u"velmora/goals/bomb/goal.yaml"_qs, QString::fromStdString(testing::yamlAliasBomb(9)));
    store.addEntity(u"output"_qs, u"velmora"_qs, u"field-guide"_qs, Json{{"title", "Field guide"}});
    auto client = std::make_shared<const kavra_admin::KavraApiClient>(coordinator.baseUrl().toString(), u"key"_qs);

    // The layer holds eight directories and a loose README. Three directories give rows; the
    // others hold a list, broken syntax, no YAML file, a self-reference and an alias bomb, and
    // must neither fail the load nor stall it.
    const auto entries = runTask(loadEntityList(client, u"velmora"_qs, u"goals"_qs, u"goal.yaml"_qs));
    QStringList shown;
    for (const auto &e : entries)
        shown << e.title + u'|' + e.status.value_or(u"-"_qs);
    // "Zeta" precedes "alpha" because the loaded list is sorted by code units too, and "untitled"
    // shows its directory name.
    EXPECT_EQ(shown, (QStringList{u"Zeta|2"_qs, u"alpha|draft"_qs, u"untitled|-"_qs}));
    // One listing, then one read per entity directory.
    const auto &requests = coordinator.http().requests();
    ASSERT_GE(requests.size(), 8);
    EXPECT_EQ(requests.at(0).path, u"/api/talvik/files/velmora/goals");

    // Outputs name their file after the directory, so "<slug>.yaml" has to become
    // "field-guide.yaml" in the request.
    const auto outputs = runTask(loadEntityList(client, u"velmora"_qs, u"knowledge-base/outputs"_qs, u"<slug>.yaml"_qs));
    ASSERT_EQ(outputs.size(), 1);
    EXPECT_EQ(coordinator.http().requests().last().path, u"/api/talvik/files/velmora/knowledge-base/outputs/field-guide/field-guide.yaml");

    // A layer that does not exist is empty; other failures reach the caller.
    EXPECT_TRUE(runTask(loadEntityList(client, u"velmora"_qs, u"plans"_qs, u"plan.yaml"_qs)).isEmpty());
    // The scripted reply takes precedence over the store, which still holds the layer.
    coordinator.http().on(u"GET"_qs, u"/api/talvik/files/velmora/goals"_qs, testing::ScriptedReply::json("{}", 500));
    EXPECT_THROW(runTask(loadEntityList(client, u"velmora"_qs, u"goals"_qs, u"goal.yaml"_qs)),
                 kavra_admin::KavraApiException);

    // A 404 page is no word of the coordinator's that the layer is empty, and
    // a read of one entity's file that failed leaves no shorter list: both
    // fail the load.
    const testing::ScriptedReply page{404, {{"Content-Type", "text/html"}}, "<html><h1>Not Found</h1></html>"};
    // The directory without its YAML file was merely skipped above. Here the HTML body marks the
    // 404 as coming from something other than the coordinator, so it may not be read as "not
    // there".
    const std::pair<QString, testing::ScriptedReply> failures[]{
        {u"/api/talvik/files/velmora/goals"_qs, page},
        {u"/api/talvik/files/velmora/goals/alpha/goal.yaml"_qs, page},
        {u"/api/talvik/files/velmora/goals/alpha/goal.yaml"_qs, testing::ScriptedReply::json("{}", 500)},
    };
    for (const auto &[path, reply] : failures) {
        SCOPED_TRACE(path.toStdString() + " " + std::to_string(reply.status));
        // Drops the reply of the case before, and the 500 from above, so that each failure stems
        // from its own route alone.
        coordinator.http().clearRoutes();
        coordinator.http().on(u"GET"_qs, path, reply);
        EXPECT_THROW(runTask(loadEntityList(client, u"velmora"_qs, u"goals"_qs, u"goal.yaml"_qs)),
                     kavra_admin::KavraApiException);
    }
}
