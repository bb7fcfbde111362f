/*
 * Builds the servers, the connection manager and the provider that the vault grant tests share.
 * SetUp registers the connections with the auth service first, then reloads the manager to fetch
 * them, and creates the provider last because it refers to the manager. A test then unlocks the
 * vaults it needs, adds grants on the fake servers and works through the provider. Static helpers
 * build grant records and read back what a server holds.
 */
#pragma once

#include "halvo_ai_kavra_app/vault/grants_polling_service.h"
#include "halvo_ai_kavra_app/vault/kavra_app_credential_grants_provider.h"
#include "halvo_auth/services/auth_api_client.h"
#include "halvo_pwd_manager/crypto/session_key_box.h"
#include "halvo_pwd_manager/state/vault_connection_manager.h"
#include "testing/fake_auth_service.h"
#include "testing/fake_vault_service.h"
#include "testing/run_task.h"

#include <gtest/gtest.h>
#include <qcoro/qcorosignal.h>

// Two vault servers of one user on loopback and a third that refuses every
// connection, all three listed by the vault connection manager, with the
// credential-grant provider over them.
namespace vault_grants_tests {

using halvo_ai_kavra_app::KavraAppCredentialGrantsProvider;
using halvo_pwd_manager::CryptoService;
using halvo_pwd_manager::VaultConnectionManager;
using halvo_pwd_manager::VaultConnectionPtr;
using testing::FakeAuthService;
using testing::FakeVaultService;
using Json = nlohmann::ordered_json;


inline const QString kAna = u"ana@example.org"_qs;
inline const QString kPassword = u"vault pw"_qs;

inline std::string s(const QString &text)
{
    return text.toStdString();
}

// The order of the members matters: userId and token are initialised from auth, so auth stands
// above them. The provider refers to the manager and is declared after it, so it is destroyed
// first.
struct GrantsFixture : ::testing::Test
{
    FakeAuthService auth;
    FakeVaultService home;
    FakeVaultService team;
    QString userId = auth.addUser(kAna, u"pw"_qs);
    std::optional<QString> token = auth.issueToken(kAna);
    std::unique_ptr<VaultConnectionManager> manager;
    std::unique_ptr<KavraAppCredentialGrantsProvider> provider;

    void SetUp() override
    {
        home.addAccount(kAna, kPassword, 1000);
        team.addAccount(kAna, kPassword, 1000);
        auth.addConnectionForUser(userId, u"vault_server"_qs, u"Home"_qs, url(home));
        auth.addConnectionForUser(userId, u"vault_server"_qs, u"Team"_qs, url(team));
        // Refuses every connection.
        auth.addConnectionForUser(userId, u"vault_server"_qs, u"Down"_qs, u"http://127.0.0.1:1"_qs);
        // The token is read from the fixture at each call, so a test can change it after setup.
        // The iteration floor is set to 1000, the same figure the accounts above are added with.
        manager = std::make_unique<VaultConnectionManager>(
            std::make_shared<halvo_auth::AuthApiClient>(auth.baseUrl().toString()), [this] { return token; },
            halvo_pwd_manager::VaultConnectionOptions{.floor = {.minIterations = 1000}});
        testing::runTask(manager->reload());
        // A fatal failure here leaves SetUp before the provider exists, and GoogleTest then skips
        // the test body, so no test meets a null provider.
        ASSERT_EQ(manager->connections().size(), 3);
        provider = std::make_unique<KavraAppCredentialGrantsProvider>(*manager);
    }

    static QString url(const FakeVaultService &service) { return service.baseUrl().toString(QUrl::StripTrailingSlash); }
    // The indexes follow the order in SetUp: 0 is Home, 1 is Team and 2 is Down.
    const VaultConnectionPtr &vault(int index) const { return manager->connections().at(index); }
    void unlock(int index) { testing::runTask(vault(index)->authController().unlock(kAna, kPassword)); }
    void unlockAll()
    {
        unlock(0);
        unlock(1);
        // No unlock can succeed against a server that refuses connections, so this client is
        // simply handed a token.
        vault(2)->apiClient()->setToken(u"token-of-a-vault-that-is-down"_qs);
    }
    // The vault must be unlocked first, since its encryption key is taken from the unlocked keys.
    QString encryptFor(int index, const QString &plain)
    {
        CryptoService crypto;
        return crypto.encrypt(vault(index)->authController().unlockedKeys()->encryptionKey(), plain);
    }
    // Without a field the record keeps "fieldName" as JSON null. The key is present from the
    // start, so setting it later does not move it in the ordered object.
    static Json grant(const QString &id, const QString &entryId, const std::optional<QString> &field,
                      const QString &requestedAt, const QString &publicKey)
    {
        Json out{{"id", s(id)},           {"grantedToType", "agent"}, {"grantedToId", "agent-7"},
                 {"entryId", s(entryId)}, {"fieldName", nullptr},     {"scope", "once"},
                 {"reason", "deploy"},    {"status", "pending"},      {"granteePublicKey", s(publicKey)},
                 {"requestedAt", s(requestedAt)}};
        if (field)
            out["fieldName"] = s(*field);
        return out;
    }
    // The grant as the pending list shows it; only its id when the list
    // does not hold it.
    grants_admin::PendingCredentialGrant shown(const QString &grantId)
    {
        for (const auto &each : testing::runTask(provider->listPending()).grants) {
            if (each.grantId == grantId)
                return each;
        }
        grants_admin::PendingCredentialGrant bare;
        bare.grantId = grantId;
        return bare;
    }
    // Runs the task to its end and turns a thrown std::exception into its text. Success gives "no
    // error" rather than an empty string, so it can't be confused with an exception that has an
    // empty message.
    static QString errorOf(QCoro::Task<void> task)
    {
        try {
            testing::runTask(std::move(task));
        } catch (const std::exception &error) {
            return QString::fromStdString(error.what());
        }
        return u"no error"_qs;
    }
    // The result is empty both when the server has no such grant and when the grant carries no
    // sealed value, so a test that must tell these apart needs another check.
    static QString sealedValueOf(const FakeVaultService &service, const QString &grantId)
    {
        for (const Json &each : service.grants(kAna)) {
            if (each.value("id", "") == s(grantId))
                return QString::fromStdString(each.value("sessionEncryptedValue", ""));
        }
        return {};
    }
};

// Completes when the service's running tick has published its answer.
inline QCoro::Task<void> tickDone(halvo_ai_kavra_app::GrantsPollingService *service)
{
    // This waits for the next emission and does not see one already past, so start it while the
    // tick is still running.
    co_await qCoro(service, &halvo_ai_kavra_app::GrantsPollingService::pendingGrantsChanged);
}

} // namespace vault_grants_tests
