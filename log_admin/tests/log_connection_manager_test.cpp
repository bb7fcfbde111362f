#include "halvo_auth/services/auth_api_client.h"
#include "halvo_log/services/detached_task.h"
#include "log_admin/services/log_api_client.h"
#include "log_admin/services/log_api_exception.h"
#include "log_admin/state/log_connection_manager.h"
#include "platform/net/http.h"
#include "halvo_pluggable_ui/core/unfinished_loads.h"
#include "testing/fake_auth_service.h"
#include "testing/fake_log_query_server.h"
#include "testing/json_reply.h"
#include "testing/run_task.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using halvo_base::Json;
using log_admin::LogConnectionManager;
using log_admin::LogStateError;
using testing::FakeAuthService;
using testing::ScriptedReply;

namespace {

const QString kEmail = u"ops@halvo.example"_qs;

struct ManagerFixture : ::testing::Test
{
    FakeAuthService service;
    std::shared_ptr<halvo_auth::AuthApiClient> auth =
        std::make_shared<halvo_auth::AuthApiClient>(service.baseUrl().toString());
    QString token;

    ManagerFixture() { service.addUser(kEmail, u"pw"_qs); }

    QString addServer(const QString &name, const QString &key = u"halvolog_1"_qs)
    {
        return service.addConnection(kEmail, u"log_server"_qs, name, u"https://"_qs + name + u".example"_qs,
                                     Json{{"api_key", key.toStdString()}});
    }

    std::unique_ptr<LogConnectionManager> signedInManager()
    {
        token = service.issueToken(kEmail);
        auto manager = std::make_unique<LogConnectionManager>(auth, [this] { return token; });
        EXPECT_TRUE(testing::waitUntil([&] { return !manager->loading(); }));
        return manager;
    }

    QList<testing::RecordedRequest> connectionRequests() const
    {
        QList<testing::RecordedRequest> out;
        for (const auto &request : service.http().requests()) {
            if (request.path.startsWith(u"/me/connections"))
                out.append(request);
        }
        return out;
    }
};

QStringList namesOf(const LogConnectionManager &manager)
{
    QStringList names;
    for (const auto &connection : manager.connections())
        names.append(connection->name());
    return names;
}

} // namespace

TEST_F(ManagerFixture, WithoutTokenNothingIsAskedAndWritesFail)
{
    LogConnectionManager manager(auth, [] { return QString(); });
    QSignalSpy changed(&manager, &LogConnectionManager::changed);
    testing::runTask(manager.reload());
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(manager.connections().isEmpty());
    EXPECT_FALSE(manager.loading());
    EXPECT_FALSE(manager.error());

    for (auto call : std::initializer_list<std::function<QCoro::Task<void>()>>{
             [&]() -> QCoro::Task<void> { co_await manager.add(u"a"_qs, u"https://a"_qs, u"k"_qs); },
             [&] { return manager.edit(u"c"_qs, u"a"_qs, u"https://a"_qs, u"k"_qs); },
             [&] { return manager.remove(u"c"_qs); }}) {
        try {
            testing::runTask(call());
            ADD_FAILURE() << "no failure";
        } catch (const LogStateError &error) {
            EXPECT_STREQ(error.what(), "No halvo_auth session token \u2014 log in first.");
        }
    }
    EXPECT_TRUE(connectionRequests().isEmpty());
}

TEST_F(ManagerFixture, ReloadNotifiesAtStartAndEndAndKeepsTheListOnFailure)
{
    addServer(u"alpha"_qs);
    addServer(u"beta"_qs);
    service.addConnection(kEmail, u"vault_server"_qs, u"vault"_qs, u"https://v"_qs);
    auto manager = signedInManager();
    EXPECT_EQ(namesOf(*manager), (QStringList{u"alpha"_qs, u"beta"_qs}));
    EXPECT_EQ(connectionRequests().last().query().queryItemValue(u"type"_qs), u"log_server"_qs);

    QSignalSpy changed(manager.get(), &LogConnectionManager::changed);
    bool loadingAtStart = false;
    QObject::connect(manager.get(), &LogConnectionManager::changed, [&] {
        if (changed.count() == 1)
            loadingAtStart = manager->loading();
    });
    const auto before = manager->connections();
    service.http().on(u"GET"_qs, u"/me/connections"_qs, ScriptedReply::json(R"({"error":"down"})", 503));
    testing::runTask(manager->reload());
    EXPECT_EQ(changed.count(), 2);
    EXPECT_TRUE(loadingAtStart);
    EXPECT_FALSE(manager->loading());
    EXPECT_EQ(manager->error(), u"The service is not available right now."_qs);
    EXPECT_EQ(namesOf(*manager), (QStringList{u"alpha"_qs, u"beta"_qs}));

    // An unreadable row keeps the rows before it; the next good reload clears the error.
    service.http().on(u"GET"_qs, u"/me/connections"_qs,
                      ScriptedReply::json(R"({"connections":[{"id":"x","name":"first","url":"https://f"},
                                                             {"id":"y","name":7,"url":"https://g"}]})"));
    testing::runTask(manager->reload());
    EXPECT_EQ(namesOf(*manager), (QStringList{u"first"_qs}));
    EXPECT_TRUE(manager->error());
    service.http().on(u"GET"_qs, u"/me/connections"_qs,
                      ScriptedReply::json(R"([{"id":"z","name":"only","url":"https://o","config":"{\"api_key\":\"k\"}"}])"));
    testing::runTask(manager->reload());
    EXPECT_EQ(namesOf(*manager), (QStringList{u"only"_qs}));
    EXPECT_EQ(manager->connections().first()->apiKey(), u"k"_qs);
    EXPECT_FALSE(manager->error());
    // The copy taken before is its own.
    EXPECT_EQ(before.size(), 2);
}

TEST_F(ManagerFixture, AddEditRemoveGoThroughTheServiceAndTheActiveId)
{
    const QString alpha = addServer(u"alpha"_qs);
    auto manager = signedInManager();
    QSignalSpy changed(manager.get(), &LogConnectionManager::changed);

    const auto added = testing::runTask(manager->add(u"beta"_qs, u"https://beta"_qs, u"halvolog_b"_qs));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(namesOf(*manager), (QStringList{u"alpha"_qs, u"beta"_qs}));
    EXPECT_FALSE(manager->activeConnection());
    const Json created = Json::parse(connectionRequests().last().body.toStdString());
    EXPECT_EQ(created["service_type"], "log_server");
    EXPECT_EQ(created["config"], (Json{{"api_key", "halvolog_b"}}));

    // The client is cached until the credentials change.
    const auto connection = manager->getById(alpha);
    const auto client = connection->apiClient();
    EXPECT_EQ(connection->apiClient(), client);
    testing::runTask(manager->edit(alpha, u"alpha2"_qs, u"https://alpha2"_qs, u"halvolog_new"_qs));
    const Json patch = Json::parse(connectionRequests().last().body.toStdString());
    EXPECT_EQ(patch, (Json{{"name", "alpha2"}, {"url", "https://alpha2"}, {"config", {{"api_key", "halvolog_new"}}}}));
    EXPECT_NE(connection->apiClient(), client);
    EXPECT_EQ(connection->apiClient()->baseUrl(), u"https://alpha2"_qs);
    EXPECT_EQ(connection->apiClient()->apiKey(), u"halvolog_new"_qs);
    EXPECT_EQ(manager->getById(alpha)->name(), u"alpha2"_qs);

    // An id not in the list is stored; it resolves once such a connection is there.
    manager->setActive(u"later"_qs);
    EXPECT_FALSE(manager->activeConnection());
    manager->setActive(added->id());
    EXPECT_EQ(manager->activeConnection(), added);
    testing::runTask(manager->remove(alpha));
    EXPECT_EQ(manager->activeId(), added->id());
    testing::runTask(manager->remove(added->id()));
    EXPECT_FALSE(manager->activeId());
    EXPECT_TRUE(manager->connections().isEmpty());

    // A refusal changes nothing and reaches the caller.
    const int before = changed.count();
    EXPECT_THROW(testing::runTask(manager->remove(u"nope"_qs)), halvo_auth::AuthApiException);
    EXPECT_EQ(changed.count(), before);
}

// A manager that goes while an addition waits for the service (the user
// signs out) is not touched when the answer comes; the caller still gets the
// connection, under the installation's rule for plain http.
TEST_F(ManagerFixture, AnAdditionOutlivesItsManager)
{
    auto manager = std::make_unique<LogConnectionManager>(
        auth, [this] { return token; }, log_admin::LogConnectionOptions{.allowInsecureHttp = false});
    token = service.issueToken(kEmail);
    QCoro::Task<std::shared_ptr<const log_admin::LogConnection>> adding =
        manager->add(u"beta"_qs, u"http://logs.example.org"_qs, u"halvolog_b"_qs);
    manager.reset();
    const auto added = testing::runTask(std::move(adding));
    ASSERT_TRUE(added);
    EXPECT_EQ(added->name(), u"beta"_qs);
    EXPECT_THROW(testing::runTask(added->apiClient()->queryLogs()), log_admin::LogApiException);
}

TEST_F(ManagerFixture, TheReloadStartedLastWinsOverAnEarlierOneThatAnswersLater)
{
    auto manager = signedInManager();
    // The first reload (the user before) answers late; the second at once.
    const auto row = [](const char *id, const char *name) {
        return Json{{"id", id}, {"name", name}, {"url", "https://logs.example"},
                    {"service_type", "log_server"}, {"config", Json{{"api_key", "k"}}}};
    };
    ScriptedReply late = testing::jsonReply(Json{{"connections", Json::array({row("c-old", "earlier user")})}});
    late.delayMs = 400;
    service.http().onSequence(u"GET"_qs, u"/me/connections"_qs,
                              {late, testing::jsonReply(Json{{"connections", Json::array({row("c-new", "current")})}})});
    const auto before = connectionRequests().size();
    halvo_log::runDetached(manager->reload());
    ASSERT_TRUE(testing::waitUntil([&] { return connectionRequests().size() == before + 1; }));
    testing::runTask(manager->reload());
    EXPECT_EQ(namesOf(*manager), QStringList{u"current"_qs});
    // The first answer is in too, and was dropped.
    ASSERT_TRUE(testing::waitUntil([] { return halvo_pluggable_ui::unfinishedLoads() == 0; }));
    EXPECT_EQ(namesOf(*manager), QStringList{u"current"_qs});
    EXPECT_FALSE(manager->loading());
}

// The servers come from the authentication service and carry the log key:
// the installation's rule for plain http holds for them as for its own
// addresses, and an address made of a scheme typed wrong gets nothing.
TEST_F(ManagerFixture, LogServersFollowTheInstallationsHttpRule)
{
    testing::FakeLogQueryServer logServer;
    const QString loopback = logServer.baseUrl().toString(QUrl::StripTrailingSlash);
    const struct
    {
        QString url;
        bool allowInsecureHttp;
        QString refusal; // a part of the reason; empty when the query goes out
    } cases[] = {
        {u"http://logs.example.org"_qs, false, u"allow_insecure_http"_qs},
        {u"HTTP://10.0.0.5:9000"_qs, false, u"allow_insecure_http"_qs},
        {u"https://https:/logs.example.org"_qs, false, u"no proper host"_qs},
        {u"https://https//logs.example.org"_qs, true, u"no proper host"_qs},
        {loopback, false, QString()}, // plain http, but on this computer
        {loopback, true, QString()},
    };
    const platform::ScopedDefaultBounds quick({std::chrono::seconds(2), std::chrono::seconds(2),
                                               std::chrono::seconds(3), 1024 * 1024});
    int sent = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.url.toStdString());
        const QString id = service.addConnection(kEmail, u"log_server"_qs, c.url, c.url,
                                                 Json{{"api_key", "halvolog_secret"}});
        token = service.issueToken(kEmail);
        LogConnectionManager manager(auth, [this] { return token; },
                                     log_admin::LogConnectionOptions{.allowInsecureHttp = c.allowInsecureHttp});
        ASSERT_TRUE(testing::waitUntil([&] { return !manager.loading(); }));
        const auto connection = manager.getById(id);
        ASSERT_TRUE(connection);
        const auto client = connection->apiClient();
        if (c.refusal.isEmpty()) {
            EXPECT_NO_THROW(testing::runTask(client->queryLogs()));
            ++sent;
        } else {
            try {
                testing::runTask(client->queryLogs());
                ADD_FAILURE() << "the query went out";
            } catch (const log_admin::LogApiException &error) {
                EXPECT_TRUE(error.body().contains(c.refusal)) << error.body().toStdString();
                EXPECT_FALSE(error.body().contains(u"halvolog_secret"_qs));
            } catch (const std::exception &error) {
                ADD_FAILURE() << "not refused: " << error.what();
            }
            EXPECT_FALSE(testing::runTask(client->validateConnection()));
        }
    }
    EXPECT_EQ(logServer.http().requestsTo(u"GET"_qs, u"/api/query/logs"_qs).size(), sent);
}
