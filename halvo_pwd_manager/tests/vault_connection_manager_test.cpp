#include "halvo_auth/services/auth_api_client.h"
#include "halvo_pwd_manager/state/vault_connection_manager.h"
#include "testing/fake_auth_service.h"
#include "testing/fake_vault_service.h"
#include "testing/run_task.h"

#include <gtest/gtest.h>

using namespace halvo_pwd_manager;
using testing::FakeAuthService;
using testing::FakeVaultService;
using testing::ScriptedReply;
using Json = nlohmann::ordered_json;

namespace {

struct ManagerFixture : ::testing::Test
{
    FakeAuthService auth;
    FakeVaultService vaultService;
    QString userId = auth.addUser(u"ana@example.org"_qs, u"pw"_qs);
    std::optional<QString> token;
    std::unique_ptr<VaultConnectionManager> manager;
    int notifications = 0;

    void makeManager()
    {
        manager = std::make_unique<VaultConnectionManager>(
            std::make_shared<halvo_auth::AuthApiClient>(auth.baseUrl().toString()), [this] { return token; },
            VaultConnectionOptions{.floor = {.minIterations = 1000}});
        QObject::connect(manager.get(), &VaultConnectionManager::changed, [this] { ++notifications; });
    }
    void run(QCoro::Task<void> task) { testing::runTask(std::move(task)); }
    QString vaultUrl() const { return vaultService.baseUrl().toString(QUrl::StripTrailingSlash); }

    QStringList names() const
    {
        QStringList out;
        for (const auto &connection : manager->connections())
            out << connection->name() + u"="_qs + connection->savedEmail().value_or(u"-"_qs);
        return out;
    }
    int connectionRequests() const
    {
        int count = 0;
        for (const auto &request : auth.http().requests())
            count += request.path.startsWith(u"/me/connections"_qs) ? 1 : 0;
        return count;
    }
};

} // namespace

TEST_F(ManagerFixture, ReloadReadsConfigAsObjectOrTextAndKeepsTheListOnFailure)
{
    auth.addConnectionForUser(userId, u"vault_server"_qs, u"Home"_qs, vaultUrl(), Json{{"savedEmail", "ana@home.org"}});
    auth.addConnectionForUser(userId, u"vault_server"_qs, u"Team"_qs, vaultUrl(), Json(R"({"savedEmail":"ana@team.org"})"));
    auth.addConnectionForUser(userId, u"vault_server"_qs, u"Broken config"_qs, vaultUrl(), Json("{not json"));
    auth.addConnectionForUser(userId, u"vault_server"_qs, u"Array config"_qs, vaultUrl(), Json("[1]"));
    auth.addConnectionForUser(userId, u"log_server"_qs, u"Logs"_qs, u"http://127.0.0.1:1"_qs);

    // Signed out: the first reload asks nothing.
    makeManager();
    EXPECT_TRUE(manager->connections().isEmpty());
    EXPECT_EQ(connectionRequests(), 0);

    token = auth.issueToken(u"ana@example.org"_qs);
    run(manager->reload());
    EXPECT_EQ(names(), (QStringList{u"Home=ana@home.org"_qs, u"Team=ana@team.org"_qs, u"Broken config=-"_qs,
                                    u"Array config=-"_qs}));
    const VaultConnectionPtr home = manager->connections().first();
    EXPECT_EQ(home->apiClient()->baseUrl(), vaultUrl());
    EXPECT_EQ(home->toJson().dump(),
              Json({{"id", home->id().toStdString()}, {"name", "Home"}, {"url", vaultUrl().toStdString()},
                    {"savedEmail", "ana@home.org"}})
                  .dump());
    EXPECT_EQ(auth.http().requests().last().query().queryItemValue(u"type"_qs), u"vault_server"_qs);

    // A malformed record or a refusal leaves the list as it is; signed out
    // nothing is asked.
    auth.http().on(u"GET"_qs, u"/me/connections"_qs,
                   ScriptedReply::json(R"({"connections":[{"id":"x","name":3,"url":"u"}]})"));
    run(manager->reload());
    EXPECT_EQ(manager->connections().first(), home);
    auth.http().on(u"GET"_qs, u"/me/connections"_qs, ScriptedReply::json(R"({"error":"down"})", 500));
    run(manager->reload());
    EXPECT_EQ(manager->connections().size(), 4);
    token.reset();
    const int before = connectionRequests();
    const int notified = notifications;
    run(manager->reload());
    EXPECT_EQ(connectionRequests(), before);
    EXPECT_EQ(notifications, notified + 1);
    EXPECT_EQ(manager->connections().first(), home);
}

TEST_F(ManagerFixture, AddEditRemoveAndTheRememberedEmail)
{
    makeManager();
    // Signed out: refused before any request.
    try {
        run([&]() -> QCoro::Task<void> { co_await manager->add(u"Home"_qs, vaultUrl()); }());
        ADD_FAILURE() << "add without a token";
    } catch (const VaultConnectionStateError &error) {
        EXPECT_STREQ(error.what(), "No halvo_auth session token — log in first.");
    }
    EXPECT_EQ(connectionRequests(), 0);

    token = auth.issueToken(u"ana@example.org"_qs);
    const VaultConnectionPtr added = testing::runTask(manager->add(u"Home"_qs, vaultUrl()));
    ASSERT_TRUE(added);
    EXPECT_EQ(manager->connections(), QList<VaultConnectionPtr>{added});
    ASSERT_EQ(auth.connections().size(), 1);
    EXPECT_EQ(auth.connections().first().value("service_type", ""), "vault_server");

    // The remembered e-mail, locally and on the service.
    run(manager->updateSavedEmail(added->id(), u"ana@home.org"_qs));
    EXPECT_EQ(added->savedEmail(), u"ana@home.org"_qs);
    EXPECT_EQ(auth.connections().first()["config"], Json({{"savedEmail", "ana@home.org"}}));

    // Edit: the vault locks (a new connection), the e-mail stays.
    vaultService.addAccount(u"ana@home.org"_qs, u"master password"_qs, 1000);
    run(added->authController().unlock(u"ana@home.org"_qs, u"master password"_qs));
    ASSERT_TRUE(added->authController().isUnlocked());
    const DerivedKeysPtr keys = added->authController().unlockedKeys();
    run(manager->edit(added->id(), u"Home vault"_qs, vaultUrl() + u"/"_qs));
    EXPECT_TRUE(keys->isDisposed());
    EXPECT_FALSE(added->authController().isUnlocked());
    const VaultConnectionPtr edited = manager->getById(added->id());
    ASSERT_TRUE(edited);
    EXPECT_NE(edited, added);
    EXPECT_FALSE(edited->authController().isUnlocked());
    EXPECT_EQ(edited->name(), u"Home vault"_qs);
    EXPECT_EQ(edited->savedEmail(), u"ana@home.org"_qs);
    EXPECT_EQ(Json::parse(auth.http().requests().last().body.toStdString()),
              Json({{"name", "Home vault"}, {"url", (vaultUrl() + u"/"_qs).toStdString()}}));
    // The service kept the config it was not sent.
    EXPECT_EQ(auth.connections().first()["config"], Json({{"savedEmail", "ana@home.org"}}));

    run(manager->updateSavedEmail(edited->id(), std::nullopt));
    EXPECT_EQ(Json::parse(auth.http().requests().last().body.toStdString()), Json({{"config", Json::object()}}));

    // A refused change reaches the caller and leaves the list unchanged.
    const VaultConnectionPtr spare = testing::runTask(manager->add(u"Spare"_qs, vaultUrl()));
    auth.http().on(u"DELETE"_qs, u"/me/connections/"_qs + spare->id(), ScriptedReply::json(R"({"error":"no"})", 403));
    auth.http().on(u"PATCH"_qs, u"/me/connections/"_qs + spare->id(), ScriptedReply::json(R"({"error":"no"})", 403));
    EXPECT_THROW(run(manager->remove(spare->id())), halvo_auth::AuthApiException);
    EXPECT_THROW(run(manager->edit(spare->id(), u"Renamed"_qs, vaultUrl())), halvo_auth::AuthApiException);
    EXPECT_EQ(manager->connections(), (QList<VaultConnectionPtr>{edited, spare}));
    EXPECT_EQ(spare->name(), u"Spare"_qs);

    // Remove of the active connection clears it.
    manager->setActive(edited->id());
    EXPECT_EQ(manager->activeConnection(), edited);
    run(manager->remove(edited->id()));
    EXPECT_EQ(manager->connections(), QList<VaultConnectionPtr>{spare});
    EXPECT_FALSE(manager->activeId());
    EXPECT_FALSE(manager->activeConnection());
    EXPECT_EQ(auth.connections().size(), 1);

    manager->setActive(u"nowhere"_qs);
    EXPECT_FALSE(manager->activeConnection());
}

TEST_F(ManagerFixture, PlainHttpVaultsOfOtherComputersRefuseToUnlock)
{
    // The addresses come from the authentication service; the installation's
    // rule for plain http holds for them as for its own addresses.
    const struct
    {
        QString url;
        QString refusal; // a part of the reason; empty when it unlocks
    } cases[] = {
        {u"http://vault.example.org"_qs, u"allow_insecure_http"_qs},
        {u"HTTP://vault.example.org:8443"_qs, u"allow_insecure_http"_qs},
        {u"http://10.0.0.5:8443"_qs, u"allow_insecure_http"_qs},
        // Saved from a scheme typed wrong: https in form, a host named "https".
        {u"https://https:/vault.example.org"_qs, u"no proper host"_qs},
        {u"https://http:/vault.example.org"_qs, u"no proper host"_qs},
        {u"https://https//vault.example.org"_qs, u"no proper host"_qs},
        {vaultUrl(), QString()}, // http, but on this computer
    };
    vaultService.addAccount(u"ana@example.org"_qs, u"pw"_qs, 1000);
    for (const auto &c : cases)
        auth.addConnectionForUser(userId, u"vault_server"_qs, c.url, c.url);
    token = auth.issueToken(u"ana@example.org"_qs);
    makeManager();
    run(manager->reload());
    ASSERT_EQ(manager->connections().size(), std::size(cases));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.url.toStdString());
        VaultConnectionPtr connection;
        for (const auto &each : manager->connections())
            connection = each->name() == c.url ? each : connection;
        ASSERT_TRUE(connection);
        run(connection->authController().unlock(u"ana@example.org"_qs, u"pw"_qs));
        const auto *error = std::get_if<PwdAuthError>(&connection->authController().state());
        if (!c.refusal.isEmpty()) {
            ASSERT_TRUE(error);
            EXPECT_TRUE(error->message.contains(c.refusal)) << error->message.toStdString();
            EXPECT_FALSE(testing::runTask(connection->apiClient()->checkHealth()));
        } else {
            EXPECT_TRUE(connection->authController().isUnlocked());
        }
    }
}
