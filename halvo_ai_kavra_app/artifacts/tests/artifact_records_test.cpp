/*
 * Checks the artifact records without any widgets: reading the index, linking it into a tree,
 * parsing requirement and iteration files, and folding slugs and picking colours. The parsing
 * tests feed literals to plain functions, while the loading tests send a real client to a fake
 * coordinator and run the task to its end. The line between lenient and strict runs through all of
 * it: missing values get defaults and malformed files are skipped, but a wrong type in the index
 * or a failed request fails the whole load.
 */
#include "kavra_admin/services/kavra_api_exception.h"
#include "halvo_ai_kavra_app/artifacts/models/artifact.h"

#include "kavra_admin/services/kavra_api_client.h"
#include "testing/fake_coordinator_service.h"
#include "testing/hostile_yaml.h"
#include "testing/run_task.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using namespace halvo_ai_kavra_app::artifacts;
using halvo_base::Json;
using testing::runTask;

namespace {

// Adds the tenant to each slug, since two tenants may use the same slug: "root@a" and "root@b"
// would otherwise look alike in a comparison.
QStringList slugsOf(const QList<ArtifactRef> &list)
{
    QStringList slugs;
    for (const ArtifactRef &artifact : list)
        slugs << artifact->slug + u'@' + artifact->tenant;
    return slugs;
}

TEST(ArtifactIndex, ReadsEntriesLenientlyButFailsOnWrongTypes)
{
    // Four entries go in and three come out: the text is skipped, while the empty object stays and
    // reads "?" throughout. A title that is missing or null falls back to the slug, as for "app"
    // and "x".
    const QList<ArtifactRef> read = artifactsFromIndex(Json{
        {"artifacts", Json::array({Json{{"tenant", "halvo"}, {"slug", "app"}, {"implementation_status", "partial"}},
                                   "not an object", Json::object(), Json{{"slug", "x"}, {"title", nullptr}}})},
        {"goals", Json::array()}});
    ASSERT_EQ(read.size(), 3);
    EXPECT_EQ(read[0]->title, u"app");
    EXPECT_EQ(read[0]->implementationStatus, u"partial");
    EXPECT_EQ(read[1]->slug, u"?");
    EXPECT_EQ(read[1]->title, u"?");
    EXPECT_EQ(read[1]->tenant, u"?");
    EXPECT_EQ(read[2]->title, u"x");
    EXPECT_TRUE(artifactsFromIndex(Json::object()).isEmpty());
    // Unlike an entry that is no object at all, a wrong type inside an entry, or for the list
    // itself, throws and gives no partial result.
    for (const Json &bad : {Json{{"artifacts", Json::array({Json{{"title", 5}}})}},
                            Json{{"artifacts", Json::array({Json{{"parent_of", Json::array()}}})}},
                            Json{{"artifacts", "x"}}})
        EXPECT_THROW(artifactsFromIndex(bad), ArtifactIndexError) << bad.dump();
}

TEST(ArtifactIndex, AssemblesTheTreeFromTheFlatIndex)
{
    const QList<ArtifactRef> artifacts = artifactsFromIndex(Json{{"artifacts", Json::array({
        Json{{"tenant", "a"}, {"slug", "root"}},
        Json{{"tenant", "a"}, {"slug", "child-1"}, {"parent_of", "root"}},
        Json{{"tenant", "a"}, {"slug", "orphan"}, {"parent_of", "missing"}},
        Json{{"tenant", "a"}, {"slug", "self"}, {"parent_of", "self"}},
        Json{{"tenant", "b"}, {"slug", "root"}},
        Json{{"tenant", "a"}, {"slug", "child-2"}, {"parent_of", "root"}},
        Json{{"tenant", "a"}, {"slug", "grandchild"}, {"parent_of", "child-1"}},
    })}});
    // Fills the children of the records that the flat list already holds, so the checks below can
    // look at them by their index there. Parents are found by slug alone, without the tenant:
    // "child-1" of tenant a ends up below "root" of tenant b, because the later entry wins the
    // slug. An entry whose parent isn't in the index becomes a root, so "orphan" isn't lost.
    const ArtifactTree tree = assembleArtifactTree(artifacts);
    // Both "root" entries are roots; children go to the later one.
    EXPECT_EQ(slugsOf(tree.roots), (QStringList{u"root@a"_s, u"orphan@a"_s, u"self@a"_s, u"root@b"_s}));
    EXPECT_TRUE(artifacts[0]->children.isEmpty());
    EXPECT_EQ(slugsOf(artifacts[4]->children), (QStringList{u"child-1@a"_s, u"child-2@a"_s}));
    EXPECT_EQ(slugsOf(artifacts[1]->children), QStringList{u"grandchild@a"_s});
    EXPECT_EQ(tree.bySlug.value(u"root"_s), artifacts[4]);
    // One naming itself is a root, and no child of itself: it would hold
    // itself and never be freed.
    EXPECT_TRUE(artifacts[3]->children.isEmpty());
}

TEST(ArtifactFiles, RequirementsAndIterationsFromYaml)
{
    // The name needs a capital R, then digits alone, then ".yaml". Leading zeros are allowed.
    for (const auto &[name, matches] : {std::pair{u"R1.yaml"_s, true}, std::pair{u"R012.yaml"_s, true},
                                        std::pair{u"r1.yaml"_s, false}, std::pair{u"R1.yml"_s, false},
                                        std::pair{u"R1a.yaml"_s, false}, std::pair{u"notes.yaml"_s, false}})
        EXPECT_EQ(isRequirementFileName(name), matches) << name.toStdString();

    // The id inside the document wins over the file name: R7b, not R7.
    const auto full = requirementFromYaml(u"R7.yaml"_s, u"id: R7b\nstatement: Works\npriority: 3\nstatus: yes\n"_s);
    ASSERT_TRUE(full);
    EXPECT_EQ(full->id, u"R7b");
    EXPECT_EQ(full->priority, u"3");
    EXPECT_EQ(full->status, u"yes"); // read by its text, never as a boolean
    // A null id counts as missing and is taken from the file name without its ending. Priority and
    // status fall back to P2 and open.
    const auto bare = requirementFromYaml(u"R7.yaml"_s, u"statement: x\nid: ~\n"_s);
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->id, u"R7");
    EXPECT_EQ(bare->priority, u"P2");
    EXPECT_EQ(bare->status, u"open");
    // Plain text, a list and broken YAML all give an empty result instead of an exception, so a
    // caller can skip the file.
    EXPECT_FALSE(requirementFromYaml(u"R1.yaml"_s, u"just text"_s));
    EXPECT_FALSE(requirementFromYaml(u"R1.yaml"_s, u"- a\n- b\n"_s));
    EXPECT_FALSE(requirementFromYaml(u"R1.yaml"_s, u"key: [unclosed"_s));
    // Self-referring and exploding documents are malformed like the above.
    for (const std::string &yaml : {testing::selfReferencingYaml("statement"), testing::yamlAliasBomb(9, "statement"),
                                    testing::yamlLongScalarBomb(3000, 4, "statement")}) {
        EXPECT_FALSE(requirementFromYaml(u"R1.yaml"_s, QString::fromStdString(yaml))) << yaml;
        // The valid title in front makes the start of the document a proper iteration, so the
        // rejection must come from the part that follows.
        EXPECT_FALSE(iterationFromYaml(u"it"_s, QString::fromStdString("title: x\n" + yaml))) << yaml;
    }

    // P1 comes before P2, and a priority outside that scheme ("high") goes last. R1 and R10 share
    // P2 and come out in the order they went in.
    QList<Requirement> list{{u"R1"_s, {}, u"P2"_s, {}}, {u"R2"_s, {}, u"P1"_s, {}}, {u"R10"_s, {}, u"P2"_s, {}},
                            {u"R3"_s, {}, u"high"_s, {}}};
    sortRequirements(list);
    QStringList ids;
    for (const Requirement &r : list)
        ids << r.id;
    EXPECT_EQ(ids, (QStringList{u"R2"_s, u"R1"_s, u"R10"_s, u"R3"_s}));

    // An iteration without id and title takes both from the name that is passed in.
    const auto iteration = iterationFromYaml(u"it-1"_s, u"state: done\n"_s);
    ASSERT_TRUE(iteration);
    EXPECT_EQ(iteration->id, u"it-1");
    EXPECT_EQ(iteration->title, u"it-1");
    EXPECT_EQ(iteration->state, u"done");
}

TEST(ArtifactFiles, LoadsADetailFromTheProjectFiles)
{
    testing::FakeCoordinatorService coordinator;
    auto client = std::make_shared<kavra_admin::KavraApiClient>(coordinator.baseUrl().toString(), u"key"_s);
    auto &files = coordinator.projectFiles();
    const QString base = u"halvo/artifacts/app/"_s;
    // Two of these four files count. R2 has no id and gets it from its name, R3 is skipped as it
    // holds a list, and notes.yaml is skipped by its name although its content would parse.
    files.addFile(base + u"requirements/R1.yaml"_s, "id: R1\nstatement: One\npriority: P2\n");
    files.addFile(base + u"requirements/R2.yaml"_s, "statement: Two\npriority: P1\n");
    files.addFile(base + u"requirements/R3.yaml"_s, "- not a mapping\n");
    files.addFile(base + u"requirements/notes.yaml"_s, "id: N\n");
    // Added before it-1, so that the order of the result can't come from the order of these calls.
    // Below, it-3 has no iteration.yaml and README.md is no folder, so neither becomes an
    // iteration.
    files.addFile(base + u"iterations/it-2/iteration.yaml"_s, "title: Second\nstate: open\n");
    files.addFile(base + u"iterations/it-1/iteration.yaml"_s, "id: I1\ntitle: First\nstate: done\n");
    files.addFile(base + u"iterations/it-3/notes.md"_s, "no iteration file here");
    files.addFile(base + u"iterations/README.md"_s, "a plain file");

    Artifact app;
    app.tenant = u"halvo"_s;
    app.slug = u"app"_s;
    const std::optional<Artifact> detail = runTask(loadArtifactDetail(client, app));
    ASSERT_EQ(detail->requirements.size(), 2);
    // R2 comes first through its P1, although R1 has the lower number.
    EXPECT_EQ(detail->requirements[0].id, u"R2");
    EXPECT_EQ(detail->requirements[1].id, u"R1");
    ASSERT_EQ(detail->iterations.size(), 2);
    // Listing order, unsorted (the fake lists folders by name).
    EXPECT_EQ(detail->iterations[0].id, u"I1");
    EXPECT_EQ(detail->iterations[1].title, u"Second");

    // A missing folder gives no requirements and no failure.
    Artifact other = app;
    // No file was added below this slug, so its folders don't exist on the coordinator.
    other.slug = u"missing"_s;
    const Artifact empty = runTask(loadArtifactDetail(client, other));
    EXPECT_TRUE(empty.requirements.isEmpty());

    // A listing that failed is a failed load, not a folder without files;
    // so is a wanted entry without a text name.
    coordinator.http().on(u"GET"_s, u"/api/talvik/files/halvo/artifacts/app/requirements"_s,
                          testing::ScriptedReply::json(R"({"detail":"down"})", 503));
    EXPECT_THROW(runTask(loadArtifactDetail(client, app)), kavra_admin::KavraApiException);
    // Scripts the same path again, and the new reply must replace the 503: the next check expects
    // a different exception type. A refused request throws KavraApiException, an answer of the
    // wrong shape ArtifactIndexError.
    coordinator.http().on(u"GET"_s, u"/api/talvik/files/halvo/artifacts/app/requirements"_s,
                          testing::ScriptedReply::json(R"([{"type":"file","name":5}])"));
    EXPECT_THROW(runTask(loadArtifactDetail(client, app)), ArtifactIndexError);

    // A 404 page is no word of the coordinator's that a folder is missing,
    // and a listed file whose read failed leaves no shorter list: each is a
    // failed load.
    const testing::ScriptedReply page{404, {{"Content-Type", "text/html"}}, "<html><h1>Not Found</h1></html>"};
    // Covers both stages of a load, listing a folder and reading a file it lists. Were a failed
    // R1.yaml skipped like a malformed one, the detail would show R2 alone and look complete.
    const std::pair<QString, testing::ScriptedReply> failures[]{
        {u"/api/talvik/files/halvo/artifacts/app/requirements"_s, page},
        {u"/api/talvik/files/halvo/artifacts/app/iterations"_s, page},
        {u"/api/talvik/files/halvo/artifacts/app/requirements/R1.yaml"_s, page},
        {u"/api/talvik/files/halvo/artifacts/app/requirements/R1.yaml"_s, testing::ScriptedReply::json("{}", 500)},
        {u"/api/talvik/files/halvo/artifacts/app/iterations/it-1/iteration.yaml"_s,
         testing::ScriptedReply::json("{}", 500)},
    };
    for (const auto &[path, reply] : failures) {
        SCOPED_TRACE(path.toStdString() + " " + std::to_string(reply.status));
        // Leaves a single failing route per row. With the earlier routes still in place, an old
        // failure would throw and hide that the new one doesn't.
        coordinator.http().clearRoutes();
        coordinator.http().on(u"GET"_s, path, reply);
        EXPECT_THROW(runTask(loadArtifactDetail(client, app)), kavra_admin::KavraApiException);
    }
}

TEST(ArtifactForms, SlugFoldingAndCheck)
{
    // A run of characters that don't fit becomes one hyphen, and none is left at the ends: "  a__b
    // " gives "a-b" and "!!!" gives nothing.
    const std::pair<const char16_t *, const char16_t *> cases[] = {
        {u"Online Academy", u"online-academy"}, {u"Über Größe!", u"ueber-groesse"}, {u"Café Müller", u"caf-mueller"},
        {u"!!!", u""},                          {u"  a__b  ", u"a-b"},
    };
    for (const auto &[title, slug] : cases)
        EXPECT_EQ(autoSlugify(QString::fromUtf16(title)), QString::fromUtf16(slug));
    // Blanks around the slug are ignored, so callers must trim before they send it. The empty slug
    // that "!!!" folds to is not valid.
    for (const auto &[slug, valid] : {std::pair{u"online-academy"_s, true}, std::pair{u"  ok1  "_s, true},
                                      std::pair{u"Upper"_s, false}, std::pair{u"-lead"_s, false},
                                      std::pair{u"under_score"_s, false}, std::pair{u""_s, false}})
        EXPECT_EQ(isValidSlug(slug), valid) << slug.toStdString();

    EXPECT_EQ(tenantColor(u"tarvek-r-olund"_s), quint32(0xFF65A30D));
    // A tenant without a colour gives no value, so the caller has to handle that case. A missing
    // status and an unfamiliar priority get a shared fallback colour instead.
    EXPECT_EQ(tenantColor(u"unknown"_s), std::nullopt);
    EXPECT_EQ(implementationStatusColor(u"implemented"_s), quint32(0xFF15803D));
    EXPECT_EQ(implementationStatusColor(std::nullopt), quint32(0xFF9E9E9E));
    EXPECT_EQ(requirementPriorityColor(u"P1"_s), quint32(0xFFDC2626));
    EXPECT_EQ(requirementPriorityColor(u"high"_s), quint32(0xFF9E9E9E));
}

// Tests the fake itself, because other tests rely on it: what it creates must be readable through
// the same client and parser as ordinary data.
TEST(ArtifactFake, AddsSubArtifactsAndWritesTheNextRequirementFile)
{
    testing::FakeCoordinatorService coordinator;
    coordinator.artifacts().addArtifactEntry(Json{{"tenant", "halvo"}, {"slug", "app"}, {"title", "App"}});
    // The file makes R4 the highest number in use, so the next requirement must be R5. Counting
    // the files would give R2.
    coordinator.projectFiles().addFile(u"halvo/artifacts/app/requirements/R4.yaml"_s, "id: R4\n");
    auto client = std::make_shared<kavra_admin::KavraApiClient>(coordinator.baseUrl().toString(), u"key"_s);
    runTask(client->createSubArtifact(u"halvo"_s, u"app"_s, u"voice"_s, u"Voice"_s, std::nullopt));
    const Json answer = runTask(client->addArtifactRequirement(u"app"_s, u"Must talk"_s, u"P1"_s, std::nullopt));
    EXPECT_EQ(answer["id"], "R5");
    const auto written = coordinator.projectFiles().file(u"halvo/artifacts/app/requirements/R5.yaml"_s);
    ASSERT_TRUE(written);
    // Reads the written file with the app's own parser, which shows that the fake writes the
    // format the app loads.
    const auto requirement = requirementFromYaml(u"R5.yaml"_s, QString::fromUtf8(*written));
    ASSERT_TRUE(requirement);
    EXPECT_EQ(requirement->statement, u"Must talk");
    EXPECT_EQ(requirement->priority, u"P1");
    const ArtifactTree tree = assembleArtifactTree(runTask(loadAllArtifacts(client)));
    // Two artifacts but one root: the new one carries its parent in the index and is linked below
    // "app".
    ASSERT_EQ(tree.roots.size(), 1);
    EXPECT_EQ(slugsOf(tree.roots[0]->children), QStringList{u"voice@halvo"_s});
}

} // namespace
