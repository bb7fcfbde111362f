#include "halvo_ai_kavra_app/map/state/nav_map_state.h"

#include "kavra_admin/services/kavra_api_client.h"
#include "testing/fake_http_service.h"
#include "testing/run_task.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace halvo_ai_kavra_app::map;
using testing::RecordedRequest;
using testing::ScriptedReply;

namespace {

ScriptedReply jsonReply(const Json &body, int status = 200)
{
    return ScriptedReply::json(QByteArray::fromStdString(body.dump()), status);
}

} // namespace

TEST(NavMapData, IndexAndWorkstreamParsing)
{
    const Json index = Json::parse(R"({"artifacts": [
        {"tenant": "t", "slug": "b", "title": "beta"}, {"tenant": "t", "slug": "a", "title": "Alpha"},
        {"tenant": "t", "title": "no slug"}, {"tenant": "u", "slug": "c"}, 7],
      "goals": [{"slug": "g", "pursued_by_artifacts": ["a", "", 3]}, {"title": "no slug"}]})");
    const ArtifactsIndex parsed = parseArtifactsIndex(index);
    ASSERT_EQ(parsed.artifacts.size(), 3);
    EXPECT_EQ(parsed.artifacts[0].title, u"Alpha"_qs);
    EXPECT_EQ(parsed.artifacts[1].title, u"beta"_qs);
    EXPECT_EQ(parsed.artifacts[2].title, u"c"_qs); // the slug stands in for a title
    ASSERT_EQ(parsed.goals.size(), 1);
    EXPECT_EQ(parsed.goals[0].priority, u"P2"_qs);
    EXPECT_EQ(parsed.goals[0].title, u"g"_qs);
    EXPECT_EQ(parsed.goals[0].pursuedBy, (QStringList{u"a"_qs, u"3"_qs}));
    EXPECT_THROW(parseArtifactsIndex(Json::parse(R"({"artifacts": [{"slug": "a", "title": 5}]})")), std::exception);
    EXPECT_THROW(parseArtifactsIndex(Json::parse(R"({"artifacts": {}})")), std::exception);
    EXPECT_TRUE(parseArtifactsIndex(Json::object()).artifacts.isEmpty());

    const Json ws = Json::parse(R"({"workstreams": [
        {"artifact_slug": "met", "open_count": 0, "met_count": 2},
        {"artifact_slug": "zero", "open_count": 0, "met_count": 0},
        {"artifact_slug": "zero-worker", "open_count": 0, "met_count": 0, "worker_active": true},
        {"artifact_slug": "busy", "open_count": 2.7, "met_count": 5, "worker_active": true,
         "artifact_title": "Busy", "top_3_open": [{"statement": "do it"}, "x", {"priority": "P1", "statement": "now"}]},
        {"title": "no slug"},
        {"artifact_slug": "met", "open_count": 1, "title": "Met again"}]})");
    const ActiveWorkstreams streams = parseActiveWorkstreams(ws);
    EXPECT_EQ(streams.entries.size(), 5);
    EXPECT_EQ(streams.info[u"zero"_qs].status, WsStatus::Open);
    EXPECT_EQ(streams.info[u"zero-worker"_qs].status, WsStatus::InProgress);
    EXPECT_EQ(streams.info[u"busy"_qs].status, WsStatus::InProgress);
    EXPECT_EQ(streams.info[u"busy"_qs].openCount, 2);
    EXPECT_EQ(streams.info[u"busy"_qs].topOpen.size(), 2);
    EXPECT_EQ(streams.info[u"busy"_qs].topOpen[0].first, u"P4"_qs);
    EXPECT_EQ(streams.entries[3].title, u"Busy"_qs);
    // A later entry with the same slug replaces the info, both stay listed.
    EXPECT_EQ(streams.info[u"met"_qs].status, WsStatus::Open);
    EXPECT_EQ(streams.entries[4].title, u"Met again"_qs);
    EXPECT_EQ(streams.entries[1].title, u"zero"_qs);
}

// Counts are read as the shared reader reads integers: a number beyond the
// range of an int was converted straight to int (undefined behaviour).
TEST(NavMapData, WorkstreamCountsOutsideTheRangeOfAnIntReadAsZero)
{
    const struct
    {
        const char *count;
        int expected;
    } cases[] = {
        {"3.7", 3},          {"-2", -2},          {"2147483647", 2147483647}, {"2147483648", 0},
        {"-2147483649", 0},  {"1e300", 0},        {"4294967297", 0},          {"18446744073709551615", 0},
    };
    for (const auto &c : cases) {
        const Json ws = Json::parse(std::string(R"({"workstreams": [{"artifact_slug": "a", "open_count": )") + c.count
                                    + R"(, "met_count": )" + c.count + "}]}");
        const WsInfo info = parseActiveWorkstreams(ws).info.value(u"a"_qs);
        EXPECT_EQ(info.openCount, c.expected) << c.count;
        EXPECT_EQ(info.metCount, c.expected) << c.count;
    }
    EXPECT_THROW(parseActiveWorkstreams(Json::parse(R"({"workstreams": [{"artifact_slug": "a", "open_count": "3"}]})")),
                 std::exception);
}

TEST(NavMapData, MatchingAndSynthesis)
{
    EXPECT_EQ(prettyTenant(u"north-west_hub"_qs), u"North West Hub"_qs);
    EXPECT_EQ(prettyTenant(u"-a__b-"_qs), u"A B"_qs);
    EXPECT_EQ(normaliseSlug(u"My_Tool-2.x é"_qs), u"mytool2x"_qs);

    const QList<MapArtifact> artifacts{{u"t"_qs, u"x_ray"_qs, u"Xray Scanner"_qs},
                                       {u"t"_qs, u"X-Ray"_qs, u"Other"_qs},
                                       {u""_qs, u"lonely"_qs, u"Lonely"_qs}};
    EXPECT_EQ(matchEntity(artifacts, u"X-Ray"_qs, {})->title, u"Other"_qs); // exact slug first
    EXPECT_EQ(matchEntity(artifacts, u"xray"_qs, {})->slug, u"x_ray"_qs);
    EXPECT_EQ(matchEntity(artifacts, {}, u"xray scanner!"_qs)->slug, u"x_ray"_qs);
    EXPECT_FALSE(matchEntity(artifacts, u"nothing"_qs, u"nope"_qs));

    const Json asset = Json::parse(R"({"data": {"nodes": [
        {"id": "group.sub.My_Tool", "kind": "artefact", "label": "Tool", "ui": {"tile": {"icon": "dns", "accent": "#112233"}}},
        {"id": "tenant:t", "kind": "tenant", "label": "T"}]}})");
    const auto tile = matchSnapshotTile(asset, MapArtifact{u"t"_qs, u"my-tool"_qs, u"Whatever"_qs});
    ASSERT_TRUE(tile);
    EXPECT_EQ(tile->icon, u"dns"_qs);
    EXPECT_EQ(tile->accent, u"#112233"_qs);
    EXPECT_TRUE(matchSnapshotTile(asset, MapArtifact{u"t"_qs, u"zzz"_qs, u"tool"_qs}));
    EXPECT_FALSE(matchSnapshotTile(asset, MapArtifact{u"t"_qs, u"zzz"_qs, u"zzz"_qs}));

    const Json synth = synthSnapshotFromIndex(asset, {{u"north_hub"_qs, u"my-tool"_qs, u"A"_qs},
                                                      {u""_qs, u"lonely"_qs, u"B"_qs},
                                                      {u"north_hub"_qs, u"z"_qs, u"C"_qs}});
    EXPECT_EQ(synth["scope"], "all-tenants");
    const Json &nodes = synth["data"]["nodes"];
    ASSERT_EQ(nodes.size(), 3u);
    EXPECT_EQ(nodes[0], Json::parse(R"({"id": "tenant:north_hub", "kind": "tenant", "label": "North Hub"})"));
    EXPECT_EQ(nodes[1]["id"], "artefact:north_hub.my-tool");
    EXPECT_EQ(nodes[1]["parentId"], "tenant:north_hub");
    EXPECT_EQ(nodes[1]["ui"]["tile"]["icon"], "dns");
    EXPECT_FALSE(nodes[2].contains("ui"));
}

class NavMapStateTest : public ::testing::Test
{
protected:
    QString writeSnapshot(const QByteArray &content)
    {
        const QString path = dir.filePath(u"snapshot.json"_qs);
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(content);
        return path;
    }

    QTemporaryDir dir;
    testing::FakeHttpService service;
    std::shared_ptr<const kavra_admin::KavraApiClient> client =
        std::make_shared<kavra_admin::KavraApiClient>(service.baseUrl().toString(), u"key"_qs);
};

TEST_F(NavMapStateTest, SnapshotLoadErrors)
{
    NavMapState missing(client, dir.filePath(u"absent.json"_qs));
    testing::runTask(missing.loadSnapshot());
    // In words; the file system's and the parser's own texts go to the log.
    const QString words = u"Die Karte konnte nicht geladen werden: Ihre Daten sind nicht lesbar."_qs;
    EXPECT_EQ(missing.loadError(), std::optional<QString>(words));

    for (const QByteArray &content : {QByteArray("[1, 2]"), QByteArray("{not json")}) {
        NavMapState state(client, writeSnapshot(content));
        testing::runTask(state.loadSnapshot());
        EXPECT_EQ(state.loadError(), std::optional<QString>(words));
        EXPECT_FALSE(state.assetSnapshot());
    }

    NavMapState good(client, writeSnapshot(R"({"scope": "x", "data": {"nodes": []}})"));
    testing::runTask(good.loadSnapshot());
    EXPECT_FALSE(good.loadError());
    EXPECT_TRUE(good.assetSnapshot());
}

TEST_F(NavMapStateTest, LoadsKeepOldDataOnFailure)
{
    NavMapState state(client, writeSnapshot("{}"));
    service.onSequence(u"GET"_qs, u"/api/talvik/artifacts/index"_qs,
                       {jsonReply(Json::parse(R"({"artifacts": [{"tenant": "t", "slug": "a", "title": "A"}],
                                                  "goals": [{"slug": "g"}]})")),
                        jsonReply(Json{{"detail", "down"}}, 500),
                        jsonReply(Json::parse(R"({"artifacts": [{"slug": "b", "title": 5}]})"))});
    testing::runTask(state.loadIndex());
    ASSERT_EQ(state.data().artifacts.size(), 1);
    testing::runTask(state.loadIndex());
    testing::runTask(state.loadIndex());
    EXPECT_EQ(state.data().artifacts.size(), 1);
    EXPECT_EQ(state.data().goals.size(), 1);

    service.on(u"GET"_qs, u"/api/talvik/workstreams/active"_qs,
               jsonReply(Json::parse(R"({"workstreams": [{"artifact_slug": "a", "open_count": 1}]})")));
    testing::runTask(state.loadWorkstreams());
    EXPECT_EQ(state.data().workstreams.size(), 1);
    const auto requests = service.requestsTo(u"GET"_qs, u"/api/talvik/workstreams/active"_qs);
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].query().queryItemValue(u"limit"_qs), u"50"_qs);
}

TEST_F(NavMapStateTest, RelationshipsOfAFormerCentreAreDropped)
{
    NavMapState state(client, writeSnapshot("{}"));
    service.onHandler(u"GET"_qs, u"/api/talvik/artifacts/relationships"_qs, [](const RecordedRequest &request) {
        const QString key = request.query().queryItemValue(u"source"_qs, QUrl::FullyDecoded);
        if (key.isEmpty())
            return jsonReply(Json{{"relationships", Json::array()}});
        return jsonReply(Json{{"relationships", Json::array({Json{{"source", key.toStdString()}, {"target", "goal/t/g"}}})}});
    });
    const MapArtifact a{u"t"_qs, u"a"_qs, u"A"_qs};
    const MapArtifact b{u"t"_qs, u"b"_qs, u"B"_qs};
    state.selectCentre(b);
    EXPECT_EQ(state.viewId(), u"artifacts-first"_qs);
    testing::runTask(state.loadRelationships(a)); // answers after the centre moved on
    testing::runTask(state.loadRelationships(b));
    ASSERT_EQ(state.data().relationships.size(), 1);
    EXPECT_EQ(state.data().relationships[0]["source"], "artifact/t/b");

    // A failing load keeps what is shown and clears the loading mark.
    service.on(u"GET"_qs, u"/api/talvik/artifacts/relationships"_qs, jsonReply(Json{{"detail", "x"}}, 502));
    testing::runTask(state.loadRelationships(b));
    EXPECT_EQ(state.data().relationships.size(), 1);
}

TEST_F(NavMapStateTest, ViewChangesStartTheirLoads)
{
    NavMapState state(client, writeSnapshot("{}"));
    service.on(u"GET"_qs, u"/api/talvik/artifacts/index"_qs, jsonReply(Json::object()));
    service.on(u"GET"_qs, u"/api/talvik/workstreams/active"_qs, jsonReply(Json::object()));
    state.selectView(u"no-such-view"_qs);
    EXPECT_EQ(state.viewId(), u"tenants-as-continents"_qs);
    state.selectView(u"goal-cluster"_qs);
    state.selectView(u"risk-hotspots"_qs);
    EXPECT_EQ(state.viewId(), u"risk-hotspots"_qs);
    EXPECT_FALSE(state.fitted());
    testing::runTask(state.loadIndex()); // lets the started loads finish too
    testing::runTask(state.loadWorkstreams());
    EXPECT_GE(service.requestsTo(u"GET"_qs, u"/api/talvik/artifacts/index"_qs).size(), 2);
    EXPECT_GE(service.requestsTo(u"GET"_qs, u"/api/talvik/workstreams/active"_qs).size(), 2);
}

// The index loaded twice: the load started last is shown, also when the
// first one answers after it.
TEST_F(NavMapStateTest, TheIndexLoadStartedLastWins)
{
    NavMapState state(client, writeSnapshot("{}"));
    ScriptedReply slow = jsonReply(Json::parse(R"({"artifacts": [{"tenant": "t", "slug": "old", "title": "Old"}]})"));
    slow.delayMs = 800;
    service.onSequence(u"GET"_qs, u"/api/talvik/artifacts/index"_qs,
                       {slow, jsonReply(Json::parse(R"({"artifacts": [{"tenant": "t", "slug": "new", "title": "New"}]})"))});
    QCoro::Task<void> first = state.loadIndex();
    ASSERT_TRUE(testing::waitForRequests(service, u"GET"_qs, u"/api/talvik/artifacts/index"_qs, 1));
    testing::runTask(state.loadIndex());
    testing::runTask(std::move(first));
    ASSERT_EQ(state.data().artifacts.size(), 1);
    EXPECT_EQ(state.data().artifacts[0].slug, u"new"_qs);
}
