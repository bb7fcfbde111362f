#include "halvo_ai_kavra_app/preferences/services/font_prefs_service.h"
#include "halvo_ai_kavra_app/preferences/services/pinned_plugins_service.h"
#include "halvo_ai_kavra_app/preferences/services/recent_entities_service.h"
#include "kavra_admin/services/kavra_api_client.h"
#include "testing/fake_fleet_content_service.h"
#include "testing/run_task.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace halvo_ai_kavra_app;
using halvo_base::Json;
using testing::ScriptedReply;

namespace {

const QString kPinsPath = u"/api/talvik/user-prefs/pinned-plugins"_qs;
const QString kFontPath = u"/api/talvik/user-prefs/font-prefs"_qs;
const QString kRecentPath = u"/api/talvik/user-prefs/recent-entities"_qs;
const QString kAnna = u"u-anna"_qs;
const QString kBen = u"u-ben"_qs;

class UserPrefsTest : public ::testing::Test
{
protected:
    UserPrefsTest()
    {
        const UserIdGetter getter = [this] { return userId; };
        pins.configure(&client, getter);
        fonts.configure(&client, getter);
        recent.configure(&client, getter);
    }

    // What start-up does when another user signs in.
    void signIn(const QString &id)
    {
        userId = id;
        pins.onUserChanged();
        fonts.onUserChanged();
        recent.onUserChanged();
    }

    QStringList storedPins(const QString &user) const
    {
        const auto document = fleet.document(user, u"pinned-plugins"_qs);
        return document ? halvo_base::readStringList(*document, "ids") : QStringList{u"<none>"_qs};
    }

    RecentEntity entity(int n) const
    {
        return RecentEntity{u"goal"_qs, u"acme"_qs, u"g%1"_qs.arg(n), u"Ziel %1"_qs.arg(n),
                            QDateTime(QDate(2025, 3, 1), QTime(10, n % 60))};
    }

    testing::FakeHttpService http;
    testing::FakeFleetContentService fleet{http};
    kavra_admin::KavraApiClient client{http.baseUrl().toString(), u"fleet-key"_qs};
    QString userId = kAnna;
    PinnedPluginsService pins;
    FontPrefsService fonts;
    RecentEntitiesService recent;
};

} // namespace

TEST(PinnedPlugins, NavMapIsAlwaysPinned)
{
    const QString machines = u"velmora.infrastructure.halvo_ai_kavra_app/kavra-machines"_qs;
    const std::pair<QStringList, QStringList> cases[] = {
        {{u"a"_qs, u"last-interactions"_qs, u"b"_qs}, {u"a"_qs, u"last-interactions"_qs, u"nav-map"_qs, u"b"_qs}},
        {{u"last-interactions"_qs, machines}, {u"last-interactions"_qs, u"nav-map"_qs, machines}},
        {{u"a"_qs}, {u"a"_qs, u"nav-map"_qs}},
        {{u"nav-map"_qs, u"a"_qs}, {u"nav-map"_qs, u"a"_qs}},
    };
    for (const auto &[stored, shown] : cases)
        EXPECT_EQ(PinnedPluginsService::ensureNavMapPinned(stored), shown);
}

TEST_F(UserPrefsTest, PinsFallBackToTheDefaultsWithoutAStoredList)
{
    EXPECT_EQ(testing::runTask(pins.getAll()), PinnedPluginsService::defaultPins()); // 404
    fleet.putDocument(kBen, u"pinned-plugins"_qs, Json{{"ids", Json::array()}});
    signIn(kBen);
    EXPECT_EQ(testing::runTask(pins.getAll()), PinnedPluginsService::defaultPins());
    EXPECT_EQ(PinnedPluginsService::defaultPins().size(), 9);
    // Nothing is stored until the user changes the pins.
    EXPECT_EQ(fleet.writeCount(), 0);
}

TEST_F(UserPrefsTest, ToggleRemovesAndAppendsAndStores)
{
    fleet.putDocument(kAnna, u"pinned-plugins"_qs, Json{{"ids", {"screen-agent", "last-interactions", "todos"}}});
    const QStringList shown{u"screen-agent"_qs, u"last-interactions"_qs, u"nav-map"_qs, u"todos"_qs};
    EXPECT_EQ(testing::runTask(pins.getAll()), shown);
    EXPECT_EQ(storedPins(kAnna).size(), 3); // the nav map is added in memory only

    testing::runTask(pins.toggle(u"screen-agent"_qs));
    EXPECT_EQ(storedPins(kAnna), shown.mid(1));
    testing::runTask(pins.toggle(u"screen-agent"_qs));
    EXPECT_EQ(storedPins(kAnna), shown.mid(1) + QStringList{u"screen-agent"_qs});
    EXPECT_EQ(http.requestsTo(u"GET"_qs, kPinsPath).size(), 1); // cached for the user
}

TEST_F(UserPrefsTest, PinsBelongToTheirUser)
{
    fleet.putDocument(kAnna, u"pinned-plugins"_qs, Json{{"ids", {"a-only", "nav-map"}}});
    fleet.putDocument(kBen, u"pinned-plugins"_qs, Json{{"ids", {"b-only", "nav-map"}}});

    // A read while signed out is not kept for the user who signs in next.
    userId.clear();
    EXPECT_EQ(testing::runTask(pins.getAll()), PinnedPluginsService::defaultPins());
    EXPECT_TRUE(http.requests().isEmpty());
    signIn(kAnna);
    EXPECT_EQ(testing::runTask(pins.getAll()), (QStringList{u"a-only"_qs, u"nav-map"_qs}));

    signIn(kBen);
    EXPECT_EQ(testing::runTask(pins.getAll()), (QStringList{u"b-only"_qs, u"nav-map"_qs}));
    testing::runTask(pins.toggle(u"x"_qs));
    EXPECT_EQ(storedPins(kBen), (QStringList{u"b-only"_qs, u"nav-map"_qs, u"x"_qs}));
    EXPECT_EQ(storedPins(kAnna), (QStringList{u"a-only"_qs, u"nav-map"_qs}));

    // Even without the sign-out call, a cached list is never served to another user.
    userId = kAnna;
    EXPECT_EQ(testing::runTask(pins.getAll()), (QStringList{u"a-only"_qs, u"nav-map"_qs}));
}

TEST_F(UserPrefsTest, PinReadsAndWritesThatFail)
{
    // A failed read is no list, and not kept: the next read asks again. A
    // 404 page of whatever stands between is such a failure, not the fleet's
    // word that nothing is stored.
    http.onSequence(u"GET"_qs, kPinsPath,
                    {ScriptedReply::text("down", 503), ScriptedReply::text("<html>404 Not Found</html>", 404),
                     ScriptedReply::json(R"({"ids":["mine","nav-map"]})")});
    EXPECT_THROW(testing::runTask(pins.getAll()), UserPrefNotRead);
    EXPECT_THROW(testing::runTask(pins.getAll()), UserPrefNotRead);
    EXPECT_EQ(testing::runTask(pins.getAll()), (QStringList{u"mine"_qs, u"nav-map"_qs}));

    // A failed store reaches the caller; the new list stays in memory.
    http.on(u"PUT"_qs, kPinsPath, ScriptedReply::text("nope", 500));
    EXPECT_THROW(testing::runTask(pins.setAll({u"only"_qs})), kavra_admin::KavraApiException);
    EXPECT_EQ(testing::runTask(pins.getAll()), QStringList{u"only"_qs});
}

// A change after a read that failed stores nothing over the user's value and
// says why; once a read answers, the change goes over what was read.
TEST_F(UserPrefsTest, AChangeAfterAFailedReadStoresNothing)
{
    struct Case
    {
        const char *what;
        QString path;
        QString document;
        Json stored;
        std::function<QCoro::Task<void>()> read;
        std::function<QCoro::Task<void>()> change;
        QString storedAfterRead;
    };
    const QList<Case> cases{
        {"pins, flipped", kPinsPath, u"pinned-plugins"_qs, Json{{"ids", {"mine", "nav-map"}}},
         [this]() -> QCoro::Task<void> { co_await pins.getAll(); }, [this] { return pins.toggle(u"todos"_qs); },
         uR"({"ids":["mine","nav-map","todos"]})"_qs},
        {"fonts, a family picked", kFontPath, u"font-prefs"_qs, Json{{"textScale", 1.6}},
         [this] { return fonts.load(); }, [this] { return fonts.setFontFamily(u"Mono"_qs); },
         uR"({"textScale":1.6,"fontFamily":"Mono"})"_qs},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        fleet.putDocument(kAnna, c.document, c.stored);
        http.on(u"GET"_qs, c.path, ScriptedReply::text("down", 503));
        try {
            testing::runTask(c.read()); // the pins' read fails, the fonts' marks itself
        } catch (const UserPrefNotRead &) {
        }
        try {
            testing::runTask(c.change());
            ADD_FAILURE() << "the change went through";
        } catch (const UserPrefNotRead &refused) {
            EXPECT_TRUE(refused.words().contains(u"nicht gelesen"_qs)) << refused.words().toStdString();
        }
        EXPECT_TRUE(http.requestsTo(u"PUT"_qs, c.path).isEmpty());
        EXPECT_EQ(fleet.document(kAnna, c.document)->dump(), c.stored.dump());

        // Read again, it is the user's value the change goes over.
        http.clearRoutes();
        testing::runTask(c.read());
        testing::runTask(c.change());
        EXPECT_EQ(fleet.document(kAnna, c.document)->dump(), c.storedAfterRead.toStdString());
    }
    EXPECT_FALSE(fonts.readFailed());
}

TEST_F(UserPrefsTest, FontPrefsLoadSetAndBelongToTheirUser)
{
    QSignalSpy changed(&fonts, &FontPrefsService::changed);
    fleet.putDocument(kAnna, u"font-prefs"_qs, Json{{"fontFamily", "Inter"}});
    testing::runTask(fonts.load());
    EXPECT_EQ(fonts.prefs(), (FontPrefs{1.0, u"Inter"_qs}));
    EXPECT_EQ(changed.size(), 1);

    testing::runTask(fonts.setTextScale(1.25));
    EXPECT_EQ(fleet.document(kAnna, u"font-prefs"_qs)->dump(), R"({"textScale":1.25,"fontFamily":"Inter"})");
    testing::runTask(fonts.setFontFamily(std::nullopt));
    EXPECT_EQ(fleet.document(kAnna, u"font-prefs"_qs)->dump(), R"({"textScale":1.25})");

    // The next user starts from the defaults and stores none of Anna's values.
    signIn(kBen);
    EXPECT_EQ(fonts.prefs(), FontPrefs{});
    testing::runTask(fonts.load()); // nothing stored: kept
    testing::runTask(fonts.setFontFamily(u"Mono"_qs));
    EXPECT_EQ(fleet.document(kBen, u"font-prefs"_qs)->dump(), R"({"textScale":1.0,"fontFamily":"Mono"})");

    // A failed store reaches the caller (the screen says it) and keeps the
    // value; an empty document changes nothing.
    http.on(u"PUT"_qs, kFontPath, ScriptedReply::dropped());
    EXPECT_ANY_THROW(testing::runTask(fonts.setTextScale(2)));
    EXPECT_EQ(fonts.prefs().textScale, 2.0);
    http.on(u"GET"_qs, kFontPath, ScriptedReply::json("{}"));
    testing::runTask(fonts.load());
    EXPECT_EQ(fonts.prefs(), (FontPrefs{2.0, u"Mono"_qs}));
}

TEST_F(UserPrefsTest, FontLoadOfAFormerUserIsDropped)
{
    fleet.putDocument(kAnna, u"font-prefs"_qs, Json{{"textScale", 1.5}});
    fleet.setReplyDelayMs(100);
    auto loading = fonts.load();
    signIn(kBen);
    testing::runTask(std::move(loading));
    EXPECT_EQ(fonts.prefs(), FontPrefs{});
}

TEST_F(UserPrefsTest, RecentEntitiesKeepTenMostRecentFirst)
{
    for (int n = 1; n <= 11; ++n)
        testing::runTask(recent.record(entity(n)));
    auto entries = testing::runTask(recent.getAll());
    ASSERT_EQ(entries.size(), 10);
    EXPECT_EQ(entries.first().slug, u"g11"_qs);
    EXPECT_EQ(entries.last().slug, u"g2"_qs);

    testing::runTask(recent.record(entity(5)));
    entries = testing::runTask(recent.getAll());
    EXPECT_EQ(entries.size(), 10);
    EXPECT_EQ(entries.first().slug, u"g5"_qs);

    // What is stored reads back for the same user, in order, and not for another.
    const Json stored = *fleet.document(kAnna, u"recent-entities"_qs);
    EXPECT_EQ(stored["entries"][0].dump(),
              R"({"entityType":"goal","tenant":"acme","slug":"g5","title":"Ziel 5","visitedAt":"2025-03-01T10:05:00.000"})");
    RecentEntitiesService fresh;
    fresh.configure(&client, [this] { return userId; });
    EXPECT_EQ(testing::runTask(fresh.getAll()), entries);
    signIn(kBen);
    EXPECT_TRUE(testing::runTask(recent.getAll()).isEmpty());
    testing::runTask(recent.record(entity(42)));
    EXPECT_EQ(fleet.document(kBen, u"recent-entities"_qs)->at("entries").size(), 1u);
    EXPECT_EQ(fleet.document(kAnna, u"recent-entities"_qs)->at("entries").size(), 10u);
}

TEST_F(UserPrefsTest, AnUnreadableRecentEntryGivesAnEmptyList)
{
    Json entry = entity(1).toJson();
    entry.erase("visitedAt");
    fleet.putDocument(kAnna, u"recent-entities"_qs, Json{{"entries", {entity(2).toJson(), entry}}});
    EXPECT_TRUE(testing::runTask(recent.getAll()).isEmpty());
    EXPECT_EQ(http.requestsTo(u"GET"_qs, kRecentPath).size(), 1);
    EXPECT_TRUE(testing::runTask(recent.getAll()).isEmpty());
    EXPECT_EQ(http.requestsTo(u"GET"_qs, kRecentPath).size(), 1); // kept as read
}

TEST_F(UserPrefsTest, AReadOutlivesTheServiceThatSentIt)
{
    // The client's requests may end after the services that sent them (the
    // application's end): what comes back then touches no service.
    http.holdWhere([](const testing::RecordedRequest &request) { return request.path.contains(u"/user-prefs/"_qs); });
    auto gone = std::make_unique<PinnedPluginsService>();
    auto goneRecent = std::make_unique<RecentEntitiesService>();
    const UserIdGetter getter = [this] { return userId; };
    gone->configure(&client, getter);
    goneRecent->configure(&client, getter);
    int ended = 0;
    const auto await = [](auto task, int &done) -> QCoro::Task<void> {
        co_await std::move(task);
        ++done;
    };
    QCoro::Task<void> toggled = await(gone->toggle(u"a"_qs), ended);
    QCoro::Task<void> recorded = await(goneRecent->record(entity(1)), ended);
    ASSERT_TRUE(testing::waitUntil([&] { return http.held().size() == 2; }));
    gone.reset();
    goneRecent.reset();
    http.release();
    ASSERT_TRUE(testing::waitUntil([&] { return ended == 2; }));
    // Nothing was stored by a service that was no longer there.
    EXPECT_EQ(storedPins(kAnna), QStringList{u"<none>"_qs});
}
