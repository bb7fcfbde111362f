/*
 * Runs the sign-in controller and the vault controller against a fake vault service through
 * changes of the master password and the e-mail. Each test unlocks, stores entries, attempts a
 * change and then compares keys, session and entries with those before. The two controllers share
 * one client, so the token the sign-in obtains also serves the vault's requests.
 */
#include "halvo_pwd_manager/state/pwd_auth_controller.h"
#include "halvo_pwd_manager/state/vault_controller.h"
#include "testing/fake_vault_service.h"
#include "testing/run_task.h"

#include <gtest/gtest.h>

using namespace halvo_pwd_manager;
using testing::FakeVaultService;
using testing::ScriptedReply;

namespace {

const QString kChangeEmail = u"ana@example.org"_qs;
const QString kOldMaster = u"old master pw"_qs;
const QString kNewMaster = u"new master pw"_qs;

// The order of the members matters: the client needs the service's address, and both controllers
// need the client. Destruction runs the other way round, so the service goes last.
struct AccountChangeFixture : ::testing::Test
{
    FakeVaultService service;
    std::shared_ptr<PwdApiClient> client = std::make_shared<PwdApiClient>(service.baseUrl().toString());
    // The accounts here derive with 1000 iterations, so the tests run fast.
    PwdAuthController auth{client, PwdAuthController::Options{.floor = {.minIterations = 1000}}};
    VaultController vault{client};

    AccountChangeFixture()
    {
        // Connected before the first unlock, so that the vault controller learns the account
        // before it loads anything.
        vault.followSignIn(auth);
        service.addAccount(kChangeEmail, kOldMaster, 1000);
    }

    // Drives a coroutine to its end from the plain test body, with a limit of 120 seconds.
    void run(QCoro::Task<void> task) { testing::runTask(std::move(task), std::chrono::seconds(120)); }
    bool run(QCoro::Task<bool> task) { return testing::runTask(std::move(task), std::chrono::seconds(120)); }

    // A failed ASSERT leaves only this helper, not the test that called it; the test goes on with
    // its next line.
    void unlockWithEntries(const QString &email, const QString &password)
    {
        run(auth.unlock(email, password));
        ASSERT_TRUE(auth.isUnlocked());
        run(vault.loadVault(auth.unlockedKeys()));
        ASSERT_TRUE(vault.vault());
    }
    static PasswordEntry entry(const QString &id, const QString &title)
    {
        PasswordEntry e;
        e.id = id;
        e.title = title;
        // The password is derived from the id, "e1" giving "s3cret-e1", so a mix-up between
        // entries would show in `titles`.
        e.password = u"s3cret-"_qs + id;
        e.createdAt = e.updatedAt = *VaultTime::parse(u"2026-03-01T09:00:00.000"_qs);
        return e;
    }
    // Joins title and password, as in "Bank:s3cret-e1", so that comparing two lists covers the
    // decrypted secrets as well.
    QStringList titles() const
    {
        QStringList out;
        for (const auto &e : vault.entries())
            out << e.title + u":"_qs + e.password.value_or(QString());
        return out;
    }
};

} // namespace

TEST_F(AccountChangeFixture, MasterPasswordChangeReopensTheSameEntriesOnlyWithTheNewPassword)
{
    unlockWithEntries(kChangeEmail, kOldMaster);
    ASSERT_TRUE(run(vault.addEntry(entry(u"e1"_qs, u"Bank"_qs), auth.unlockedKeys())));
    ASSERT_TRUE(run(vault.addEntry(entry(u"e2"_qs, u"Mail"_qs), auth.unlockedKeys())));
    const QStringList before = titles();
    // Holding the shared pointer keeps the object alive after the change, so that its disposal can
    // be observed.
    const DerivedKeysPtr oldKeys = auth.unlockedKeys();

    // A wrong current password: refused, nothing changes.
    service.http().clearRequests();
    EXPECT_FALSE(run(auth.changeMasterPassword(u"wrong"_qs, kNewMaster, *vault.vault())));
    // Compares pointers: a refused change must keep the very same key object, not an equal copy.
    EXPECT_EQ(auth.unlockedKeys(), oldKeys);
    EXPECT_FALSE(oldKeys->isDisposed());
    EXPECT_EQ(auth.unlockedEmail(), kChangeEmail);

    EXPECT_TRUE(run(auth.changeMasterPassword(kOldMaster, kNewMaster, *vault.vault())));
    // One change request; the old keys are zeroed, the new ones in force.
    EXPECT_EQ(service.http().requestsTo(u"POST"_qs, u"/auth/change-master-password"_qs).size(), 2);
    EXPECT_TRUE(oldKeys->isDisposed());
    ASSERT_TRUE(auth.isUnlocked());
    const DerivedKeysPtr newKeys = auth.unlockedKeys();
    EXPECT_NE(newKeys, oldKeys);
    EXPECT_EQ(newKeys->salt().size(), 32);
    run(vault.loadVault(newKeys));
    EXPECT_EQ(titles(), before);

    // Lock, unlock with the new password: the same entries.
    auth.lock();
    EXPECT_TRUE(newKeys->isDisposed());
    unlockWithEntries(kChangeEmail, kNewMaster);
    EXPECT_EQ(titles(), before);

    // The old password no longer opens.
    auth.lock();
    // `unlock` reports a wrong password through the state and not by throwing, so the state is
    // what gets checked.
    run(auth.unlock(kChangeEmail, kOldMaster));
    EXPECT_FALSE(auth.isUnlocked());
    EXPECT_TRUE(std::holds_alternative<PwdAuthError>(auth.state()));
}

TEST_F(AccountChangeFixture, RefusedChangesLeaveStateAndKeysAsTheyWere)
{
    unlockWithEntries(kChangeEmail, kOldMaster);
    ASSERT_TRUE(run(vault.addEntry(entry(u"e1"_qs, u"Bank"_qs), auth.unlockedKeys())));
    const DerivedKeysPtr keys = auth.unlockedKeys();
    const std::optional<QString> token = client->token();

    // A vault written elsewhere since it was loaded: version conflict.
    Vault stale = *vault.vault();
    // One version behind what the service holds, as if another device had saved in between.
    stale.serverVersion -= 1;
    EXPECT_FALSE(run(auth.changeMasterPassword(kOldMaster, kNewMaster, stale)));
    // A refusal of the e-mail change (address taken).
    service.addAccount(u"bo@example.org"_qs, u"other"_qs, 1000);
    EXPECT_FALSE(run(auth.changeEmail(kOldMaster, u"bo@example.org"_qs)));
    // Wrong password for the e-mail change.
    EXPECT_FALSE(run(auth.changeEmail(u"wrong"_qs, u"ana@new.org"_qs)));
    EXPECT_EQ(auth.unlockedKeys(), keys);
    EXPECT_FALSE(keys->isDisposed());
    EXPECT_EQ(auth.unlockedEmail(), kChangeEmail);
    EXPECT_EQ(client->token(), token);
    // The session still works and the password still opens the vault.
    run(vault.loadVault(keys));
    // `loadVault` keeps the earlier vault when it fails, so the entries alone would not reveal a
    // failure; the unset error does.
    EXPECT_FALSE(vault.error());
    // Not unlocked: nothing is asked.
    auth.lock();
    service.http().clearRequests();
    EXPECT_FALSE(run(auth.changeEmail(kOldMaster, u"ana@new.org"_qs)));
    EXPECT_FALSE(run(auth.changeMasterPassword(kOldMaster, kNewMaster, Vault{})));
    // Covers both refused calls: while locked, neither sends a request.
    EXPECT_TRUE(service.http().requests().isEmpty());
    // The old password must still open the account after all the refusals above.
    unlockWithEntries(kChangeEmail, kOldMaster);
}

TEST_F(AccountChangeFixture, EmailChangeKeepsKeysAndVault)
{
    unlockWithEntries(kChangeEmail, kOldMaster);
    ASSERT_TRUE(run(vault.addEntry(entry(u"e1"_qs, u"Bank"_qs), auth.unlockedKeys())));
    const DerivedKeysPtr keys = auth.unlockedKeys();

    EXPECT_TRUE(run(auth.changeEmail(kOldMaster, u"ana@new.org"_qs)));
    EXPECT_EQ(auth.unlockedEmail(), u"ana@new.org"_qs);
    // The e-mail change keeps the same key object, so the vault needs no new encryption.
    EXPECT_EQ(auth.unlockedKeys(), keys);
    EXPECT_FALSE(keys->isDisposed());
    // The same account's vault stays shown, and the new session works.
    EXPECT_EQ(titles(), QStringList{u"Bank:s3cret-e1"_qs});
    run(vault.loadVault(keys));
    EXPECT_FALSE(vault.error());
    // The client must now hold a token issued to the new address.
    EXPECT_EQ(service.tokenOwner(*client->token()), u"ana@new.org"_qs);

    auth.lock();
    unlockWithEntries(u"ana@new.org"_qs, kOldMaster);
    // After the lock the vault was loaded again under the new e-mail with the unchanged master
    // password.
    EXPECT_EQ(titles(), QStringList{u"Bank:s3cret-e1"_qs});
}
