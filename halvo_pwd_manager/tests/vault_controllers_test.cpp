#include "halvo_pwd_manager/crypto/crypto_errors.h"
#include "halvo_pwd_manager/state/pwd_auth_controller.h"
#include "halvo_pwd_manager/state/vault_controller.h"
#include "platform/net/http.h"
#include "testing/fake_vault_service.h"
#include "testing/run_task.h"

#include <gtest/gtest.h>

using namespace halvo_pwd_manager;
using testing::FakeVaultService;
using testing::ScriptedReply;

namespace {

const QString kAna = u"ana@example.org"_qs;
const QString kBo = u"bo@example.org"_qs;
// A wrong master password is said as such, not as a sign-in that expired.
const QString kPasswordRefused =
    u"error:The master password was not accepted. Check it and the e-mail address, and try again."_qs;
// The accounts here derive with few iterations, so the tests run fast.
constexpr int kTestIterations = 1000;

PasswordEntry makeEntry(const QString &id, const QString &title, const QString &updated = u"2026-03-01T10:00:00.000"_qs)
{
    PasswordEntry entry;
    entry.id = id;
    entry.title = title;
    entry.createdAt = *VaultTime::parse(u"2026-03-01T09:00:00.000"_qs);
    entry.updatedAt = *VaultTime::parse(updated);
    return entry;
}

QStringList titles(const QList<PasswordEntry> &entries)
{
    QStringList out;
    for (const auto &entry : entries)
        out << entry.title;
    return out;
}

QString stateText(const PwdAuthState &state)
{
    return std::visit(
        [](const auto &s) -> QString {
            using S = std::decay_t<decltype(s)>;
            if constexpr (std::is_same_v<S, PwdAuthLocked>)
                return u"locked"_qs;
            else if constexpr (std::is_same_v<S, PwdAuthLoading>)
                return s.message;
            else if constexpr (std::is_same_v<S, PwdAuthMfaPending>)
                return u"mfa:"_qs + s.email;
            else if constexpr (std::is_same_v<S, PwdAuthUnlocked>)
                return u"unlocked:"_qs + s.email;
            else
                return u"error:"_qs + s.message;
        },
        state);
}

struct ControllerFixture : ::testing::Test
{
    FakeVaultService service;
    halvo_base::ManualClock clock{QDateTime(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC)};
    std::shared_ptr<PwdApiClient> client = std::make_shared<PwdApiClient>(service.baseUrl().toString());
    std::unique_ptr<PwdAuthController> auth;
    VaultController vault{client};
    QStringList seen; // every state the sign-in controller announced

    ControllerFixture()
    {
        PwdAuthController::Options options;
        options.clock = &clock;
        options.floor.minIterations = kTestIterations;
        options.tick = std::chrono::milliseconds(5);
        auth = std::make_unique<PwdAuthController>(client, std::move(options));
        QObject::connect(auth.get(), &PwdAuthController::changed, [this] { seen << stateText(auth->state()); });
        vault.followSignIn(*auth);
    }

    void run(QCoro::Task<void> task) { testing::runTask(std::move(task), std::chrono::seconds(120)); }
    bool run(QCoro::Task<bool> task) { return testing::runTask(std::move(task), std::chrono::seconds(120)); }

    // Lets the tick see the clock.
    void settle() { testing::letTimePass(std::chrono::milliseconds(40)); }

    // What another device would store.
    QString serverText(const QList<PasswordEntry> &entries, const DerivedKeysPtr &keys)
    {
        CryptoService crypto;
        return Vault{entries, 0}.encrypt(crypto, keys->encryptionKey());
    }
    QStringList serverTitles(const QString &email, const DerivedKeysPtr &keys)
    {
        CryptoService crypto;
        return titles(Vault::decrypt(crypto, keys->encryptionKey(), service.vault(email).encryptedData, 0).entries);
    }
};

} // namespace

TEST_F(ControllerFixture, RegisterTotpConflictsDeletionAutoLockAndAnotherAccount)
{
    run(auth->registerAccount(kAna, u"correct horse"_qs));
    EXPECT_EQ(seen, (QStringList{u"Generating keys..."_qs, u"Creating account..."_qs, u"unlocked:"_qs + kAna}));
    run(vault.loadVault(auth->unlockedKeys()));
    ASSERT_TRUE(vault.vault());
    EXPECT_TRUE(vault.entries().isEmpty());
    EXPECT_TRUE(run(vault.addEntry(makeEntry(u"e1"_qs, u"Bank"_qs), auth->unlockedKeys())));
    EXPECT_EQ(vault.vault()->serverVersion, 1);

    // Sign in again through a second factor; a wrong code keeps the pending keys.
    auth->lock();
    service.enableTotp(kAna);
    seen.clear();
    run(auth->unlock(kAna, u"correct horse"_qs));
    EXPECT_EQ(seen, (QStringList{u"Fetching salt..."_qs, u"Deriving keys..."_qs, u"Authenticating..."_qs,
                                 u"mfa:"_qs + kAna}));
    EXPECT_FALSE(auth->autoLockDeadline());
    EXPECT_FALSE(auth->refreshDeadline());
    run(auth->submitTotp(u"000000"_qs));
    EXPECT_EQ(stateText(auth->state()), u"mfa:"_qs + kAna);
    EXPECT_EQ(auth->totpError(), u"The code was not accepted. Enter the current code from your authenticator app."_qs);
    auth->clearTotpError();
    run(auth->submitTotp(service.totpCode(kAna)));
    ASSERT_TRUE(auth->isUnlocked());
    const DerivedKeysPtr keys = auth->unlockedKeys();
    // The vault kept over a lock by the same account stays.
    EXPECT_EQ(titles(vault.entries()), QStringList{u"Bank"_qs});

    // Another device wrote meanwhile: the save merges once and writes again.
    service.setVault(kAna, serverText({makeEntry(u"e1"_qs, u"Bank"_qs), makeEntry(u"e2"_qs, u"Mail"_qs)}, keys), 5);
    EXPECT_TRUE(run(vault.addEntry(makeEntry(u"e3"_qs, u"Shop"_qs), keys)));
    EXPECT_EQ(titles(vault.entries()), (QStringList{u"Bank"_qs, u"Mail"_qs, u"Shop"_qs}));
    EXPECT_EQ(vault.vault()->serverVersion, 6);
    EXPECT_FALSE(vault.error());
    EXPECT_EQ(serverTitles(kAna, keys), (QStringList{u"Bank"_qs, u"Mail"_qs, u"Shop"_qs}));

    // A deletion whose save meets a conflict does not come back.
    service.setVault(kAna, serverText({makeEntry(u"e1"_qs, u"Bank"_qs), makeEntry(u"e2"_qs, u"Mail"_qs),
                                       makeEntry(u"e3"_qs, u"Shop"_qs)},
                                      keys),
                     9);
    EXPECT_TRUE(run(vault.deleteEntry(u"e2"_qs, keys)));
    EXPECT_EQ(titles(vault.entries()), (QStringList{u"Bank"_qs, u"Shop"_qs}));
    EXPECT_EQ(serverTitles(kAna, keys), (QStringList{u"Bank"_qs, u"Shop"_qs}));
    EXPECT_TRUE(testing::waitUntil([&] { return service.tombstoneIds(kAna) == QStringList{u"e2"_qs}; }));

    // Activity postpones the auto-lock; 180 s without it lock and zero the keys.
    clock.advanceSecs(179);
    auth->resetActivity();
    clock.advanceSecs(179);
    settle();
    EXPECT_TRUE(auth->isUnlocked());
    clock.advanceSecs(2);
    EXPECT_TRUE(testing::waitUntil([&] { return std::holds_alternative<PwdAuthLocked>(auth->state()); }));
    EXPECT_TRUE(keys->isDisposed());
    EXPECT_FALSE(client->token());
    service.http().clearRequests();
    EXPECT_THROW(testing::runTask(client->getVault()), PwdApiException);
    EXPECT_FALSE(service.http().lastRequest()->hasHeader("Authorization"));
    EXPECT_EQ(vault.entries().size(), 2); // kept for the same account

    // Another account unlocks: it sees only its own entries.
    service.addAccount(kBo, u"bo's secret"_qs, 2000);
    run(auth->unlock(kBo, u"bo's secret"_qs));
    ASSERT_TRUE(auth->isUnlocked());
    EXPECT_TRUE(vault.entries().isEmpty());
    EXPECT_FALSE(vault.vault());
    run(vault.loadVault(auth->unlockedKeys()));
    EXPECT_TRUE(vault.entries().isEmpty());
    EXPECT_FALSE(vault.error());
    EXPECT_TRUE(run(vault.addEntry(makeEntry(u"b1"_qs, u"Bo's bank"_qs), auth->unlockedKeys())));
    EXPECT_EQ(serverTitles(kBo, auth->unlockedKeys()), QStringList{u"Bo's bank"_qs});
    EXPECT_EQ(service.vault(kAna).version, 10);
}

TEST_F(ControllerFixture, SignInFailuresEndInTheErrorStateWithAClearText)
{
    service.addAccount(kAna, u"pw"_qs, 1000);
    const struct
    {
        const char *name;
        std::function<void()> arrange;
        QString email;
        QString password;
        QString expected;
    } cases[] = {
        {"wrong password", [] {}, kAna, u"nope"_qs, kPasswordRefused},
        {"unknown account", [] {}, kBo, u"pw"_qs,
         u"error:What was asked for was not found on the server. The service gives as its reason: User not found"_qs},
        {"zero iterations", [&] { service.setIterations(kAna, 0); }, kAna, u"pw"_qs,
         u"error:The vault server asked for 0 key derivation iterations; only 1000 to 10000000 can be used."_qs},
        {"negative iterations", [&] { service.setIterations(kAna, -3); }, kAna, u"pw"_qs,
         u"error:The vault server asked for -3 key derivation iterations; only 1000 to 10000000 can be used."_qs},
        {"iterations below the floor", [&] { service.setIterations(kAna, 999); }, kAna, u"pw"_qs,
         u"error:The vault server asked for 999 key derivation iterations; only 1000 to 10000000 can be used."_qs},
        {"oversized iterations", [&] { service.setIterations(kAna, 4'294'967'297LL); }, kAna, u"pw"_qs,
         u"error:The vault server asked for 4294967297 key derivation iterations; only 1000 to 10000000 can be used."_qs},
        {"salt shorter than 16 bytes",
         [&] {
             service.http().on(u"GET"_qs, u"/auth/salt"_qs,
                               ScriptedReply::json(R"({"salt":"000102030405060708090a0b0c0d0e","iterations":1000})"));
         },
         kAna, u"pw"_qs, u"error:The vault server's salt is 15 bytes long; at least 16 are needed."_qs},
        {"salt that is not hexadecimal",
         [&] { service.http().on(u"GET"_qs, u"/auth/salt"_qs, ScriptedReply::json(R"({"salt":"zz","iterations":1000})")); },
         kAna, u"pw"_qs, u"error:The vault data is not in the expected form."_qs},
        {"answer without a salt",
         [&] { service.http().on(u"GET"_qs, u"/auth/salt"_qs, ScriptedReply::json(R"({"iterations":1000})")); }, kAna,
         u"pw"_qs, u"error:The vault service sent an unexpected answer."_qs},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        service.http().clearRequests();
        run(auth->unlock(c.email, c.password));
        EXPECT_EQ(stateText(auth->state()), c.expected);
        EXPECT_FALSE(auth->autoLockDeadline());
        EXPECT_FALSE(client->token());
        // A refused derivation sends no auth key hash.
        if (c.expected.contains(u"iterations"_qs) || c.expected.contains(u"salt"_qs))
            EXPECT_TRUE(service.http().requestsTo(u"POST"_qs, u"/auth/login"_qs).isEmpty());
    }
    // Registering an existing account fails the same way.
    service.http().on(u"POST"_qs, u"/auth/register"_qs, ScriptedReply::json(R"({"error":"Email already registered"})", 409));
    run(auth->registerAccount(kAna, u"pw"_qs));
    EXPECT_EQ(stateText(auth->state()).toStdString(), u"error:This does not match the state on the server: it already exists or was "
                                        u"changed meanwhile. The service gives as its reason: Email already registered"_qs.toStdString());
}

TEST_F(ControllerFixture, WithoutOptionsACheapDerivationIsRefusedBeforeAnythingIsSent)
{
    // The count and salt a server names are the work an offline attack of
    // the auth key hash has to do: below the floor nothing is derived or sent.
    service.addAccount(kAna, u"pw"_qs, 1);
    PwdAuthController strict(client);
    run(strict.unlock(kAna, u"pw"_qs));
    EXPECT_EQ(stateText(strict.state()),
              u"error:The vault server asked for 1 key derivation iterations; only 100000 to 10000000 can be used."_qs);
    EXPECT_TRUE(service.http().requestsTo(u"POST"_qs, u"/auth/login"_qs).isEmpty());
    EXPECT_EQ(KeyDerivationFloor{}.minSaltBytes, 16);
}

TEST_F(ControllerFixture, OnlyTheCurrentAttemptsAnswerLeavesASessionToken)
{
    service.addAccount(kAna, u"pw"_qs, kTestIterations);
    ScriptedReply lateLogin = ScriptedReply::json(R"({"token":"late-login"})");
    lateLogin.delayMs = 1500;
    ScriptedReply lateRefresh = ScriptedReply::json(R"({"token":"late-refresh"})");
    lateRefresh.delayMs = 1500;
    const ScriptedReply refused = ScriptedReply::json(R"({"error":"Invalid credentials"})", 401);

    // An earlier unlock's login answers after a newer unlock failed.
    service.http().onSequence(u"POST"_qs, u"/auth/login"_qs, {lateLogin, refused});
    auto first = auth->unlock(kAna, u"pw"_qs);
    ASSERT_TRUE(testing::waitForRequests(service.http(), u"POST"_qs, u"/auth/login"_qs, 1));
    run(auth->unlock(kAna, u"typo"_qs));
    run(std::move(first));
    EXPECT_EQ(stateText(auth->state()), kPasswordRefused);
    EXPECT_FALSE(client->token());
    service.http().clearRoutes();

    // A refresh of the old session answers during a new unlock: after a
    // failed one no token stays, after a good one the new session's stays.
    const struct
    {
        const char *name;
        QString password;
        QString expected;
    } unlocks[] = {
        {"failed unlock", u"typo"_qs, kPasswordRefused},
        {"good unlock", u"pw"_qs, u"unlocked:"_qs + kAna},
    };
    for (const auto &c : unlocks) {
        SCOPED_TRACE(c.name);
        run(auth->unlock(kAna, u"pw"_qs));
        ASSERT_TRUE(auth->isUnlocked());
        service.http().clearRequests();
        service.http().on(u"POST"_qs, u"/auth/refresh"_qs, lateRefresh);
        auto refresh = client->refresh();
        ASSERT_TRUE(testing::waitForRequests(service.http(), u"POST"_qs, u"/auth/refresh"_qs, 1));
        service.http().clearRoutes();
        run(auth->unlock(kAna, c.password));
        const std::optional<QString> current = client->token();
        testing::runTask(std::move(refresh));
        EXPECT_EQ(stateText(auth->state()), c.expected);
        EXPECT_EQ(client->token(), current);
        EXPECT_NE(client->token(), u"late-refresh"_qs);
    }
}

// A server that takes the sign-in and never answers: the call ends at its
// bound and the sign-in leaves "Authenticating..." with the error, instead of
// waiting for good.
TEST_F(ControllerFixture, ASignInThatGetsNoAnswerEndsInAnErrorAtItsBound)
{
    using namespace std::chrono_literals;
    const platform::ScopedDefaultBounds shortBounds({1s, 1s, 1500ms, 1024 * 1024});
    service.addAccount(kAna, u"pw"_qs, 1000);
    ScriptedReply silent = ScriptedReply::json("{}");
    silent.delayMs = 120'000;
    service.http().on(u"POST"_qs, u"/auth/login"_qs, silent);
    // Far below the wait of a sign-in without bounds.
    testing::runTask(auth->unlock(kAna, u"pw"_qs), 20s);
    ASSERT_EQ(seen.size(), 4);
    EXPECT_EQ(seen.mid(0, 3), (QStringList{u"Fetching salt..."_qs, u"Deriving keys..."_qs, u"Authenticating..."_qs}));
    EXPECT_TRUE(seen.at(3).startsWith(u"error:"_qs)) << seen.at(3).toStdString();
    EXPECT_FALSE(auth->isUnlocked());
    EXPECT_FALSE(auth->autoLockDeadline());
}

TEST_F(ControllerFixture, RefreshRenewsTheSessionAndAFailedOneLocksQuietly)
{
    service.addAccount(kAna, u"pw"_qs, 1000);
    run(auth->unlock(kAna, u"pw"_qs));
    ASSERT_TRUE(auth->isUnlocked());
    const QString first = client->token().value();

    // Activity keeps the vault open; the session is renewed every 2700 s.
    for (int minute = 0; minute < 45; ++minute) {
        clock.advanceSecs(60);
        auth->resetActivity();
    }
    EXPECT_TRUE(testing::waitUntil([&] { return client->token() && *client->token() != first; }));
    EXPECT_TRUE(auth->isUnlocked());
    EXPECT_EQ(service.http().requestsTo(u"POST"_qs, u"/auth/refresh"_qs).size(), 1);

    service.revokeTokens(kAna);
    for (int minute = 0; minute < 45; ++minute) {
        clock.advanceSecs(60);
        auth->resetActivity();
    }
    EXPECT_TRUE(testing::waitUntil([&] { return std::holds_alternative<PwdAuthLocked>(auth->state()); }));
    EXPECT_FALSE(client->token());

    // Locked: activity starts no timer, and lock may be repeated.
    auth->resetActivity();
    EXPECT_FALSE(auth->autoLockDeadline());
    auth->lock();
    EXPECT_EQ(stateText(auth->state()), u"locked"_qs);
    // A second factor cannot be submitted without a pending sign-in.
    run(auth->submitTotp(u"123456"_qs));
    EXPECT_EQ(stateText(auth->state()), u"locked"_qs);
}

TEST_F(ControllerFixture, ALockDuringTheSecondFactorZeroesThePendingKeysAndKeepsNoToken)
{
    service.addAccount(kAna, u"pw"_qs, 1000);
    const QString code = service.enableTotp(kAna);
    run(auth->unlock(kAna, u"pw"_qs));
    const auto *pending = std::get_if<PwdAuthMfaPending>(&auth->state());
    ASSERT_TRUE(pending);
    const DerivedKeysPtr keys = pending->keys;

    ScriptedReply slow = ScriptedReply::json(R"({"token":"late-token"})");
    slow.delayMs = 200;
    service.http().on(u"POST"_qs, u"/totp/verify"_qs, slow);
    auto verify = auth->submitTotp(code);
    EXPECT_EQ(stateText(auth->state()), u"Verifying TOTP..."_qs);
    auth->lock();
    run(std::move(verify));
    EXPECT_EQ(stateText(auth->state()), u"locked"_qs);
    EXPECT_TRUE(keys->isDisposed());
    EXPECT_FALSE(client->token());
}

TEST_F(ControllerFixture, VaultFilterSaveFailuresAndMergeFailures)
{
    service.addAccount(kAna, u"pw"_qs, 1000);
    run(auth->unlock(kAna, u"pw"_qs));
    const DerivedKeysPtr keys = auth->unlockedKeys();

    // Nothing loaded: nothing is sent.
    service.http().clearRequests();
    EXPECT_FALSE(run(vault.addEntry(makeEntry(u"x"_qs, u"X"_qs), keys)));
    EXPECT_TRUE(service.http().requests().isEmpty());

    run(vault.loadVault(keys));
    PasswordEntry mail = makeEntry(u"m"_qs, u"webmail"_qs);
    PasswordEntry git = makeEntry(u"g"_qs, u"Forge"_qs);
    git.url = u"https://WEBMAIL.example"_qs;
    PasswordEntry hidden = makeEntry(u"h"_qs, u"Other"_qs);
    hidden.password = u"webmail"_qs;
    for (const auto &entry : {mail, git, hidden})
        ASSERT_TRUE(run(vault.addEntry(entry, keys)));
    vault.setSearchQuery(u"WebMail"_qs);
    EXPECT_EQ(titles(vault.filteredEntries()), (QStringList{u"webmail"_qs, u"Forge"_qs}));
    vault.setSearchQuery({});
    EXPECT_EQ(vault.filteredEntries().size(), 3);

    // A refused write: the change stays local, the error says so, no mark is sent.
    service.http().on(u"PUT"_qs, u"/vault"_qs, ScriptedReply::json(R"({"error":"Disk full"})", 507));
    EXPECT_FALSE(run(vault.deleteEntry(u"m"_qs, keys)));
    // A failing server's own account stays in the log.
    EXPECT_EQ(vault.error(), u"Failed to save.\nAn error occurred on the server."_qs);
    EXPECT_EQ(vault.entries().size(), 2);
    settle();
    EXPECT_TRUE(service.http().requestsTo(u"POST"_qs, u"/vault/tombstones"_qs).isEmpty());

    // A conflict whose server copy is under another key cannot be merged.
    CryptoService other;
    const auto otherKeys = CryptoService::deriveKeys(u"else"_qs, QByteArray(32, 'x'), 1);
    service.http().on(u"PUT"_qs, u"/vault"_qs,
                      ScriptedReply::json(QByteArray(R"({"error":"Version conflict","serverVersion":40,"serverData":")")
                                              + other.encrypt(otherKeys->encryptionKey(), u"[]"_qs).toLatin1() + "\"}",
                                          409));
    EXPECT_FALSE(run(vault.updateEntry(makeEntry(u"g"_qs, u"Forge 2"_qs), keys)));
    ASSERT_TRUE(vault.error());
    EXPECT_TRUE(vault.error()->startsWith(u"Merge failed.\n"_qs)) << vault.error()->toStdString();

    // Without deletion marks the merge still happens.
    service.http().on(u"PUT"_qs, u"/vault"_qs, ScriptedReply::json(R"({"version":1})"));
    service.http().on(u"GET"_qs, u"/vault/tombstones"_qs, ScriptedReply::text("down", 500));
    const QString serverCopy = serverText({makeEntry(u"s"_qs, u"From server"_qs)}, keys);
    service.http().onSequence(
        u"PUT"_qs, u"/vault"_qs,
        {ScriptedReply::json(QByteArray(R"({"error":"Version conflict","serverVersion":50,"serverData":")")
                                 + serverCopy.toLatin1() + "\"}",
                             409),
         ScriptedReply::json(R"({"version":51})")});
    EXPECT_TRUE(run(vault.addEntry(makeEntry(u"n"_qs, u"New"_qs), keys)));
    EXPECT_EQ(titles(vault.entries()), (QStringList{u"From server"_qs, u"Forge 2"_qs, u"Other"_qs, u"New"_qs}));
    EXPECT_EQ(vault.vault()->serverVersion, 51);
    EXPECT_FALSE(vault.error());

    // A lock meanwhile never lets a save encrypt under zeroed keys.
    auth->lock();
    EXPECT_FALSE(run(vault.addEntry(makeEntry(u"late"_qs, u"Late"_qs), keys)));
    EXPECT_EQ(vault.error(), u"Failed to save.\nThe vault is locked."_qs);

    // A failed load keeps nothing after clear.
    service.http().on(u"GET"_qs, u"/vault"_qs, ScriptedReply::json(R"({"encryptedData":"!!","version":1})"));
    run(vault.loadVault(keys));
    EXPECT_TRUE(vault.error());
    vault.clear();
    EXPECT_FALSE(vault.error());
    EXPECT_FALSE(vault.vault());
    EXPECT_FALSE(vault.isLoading());
}
