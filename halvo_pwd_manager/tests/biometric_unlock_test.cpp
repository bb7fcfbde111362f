/*
 * Checks the unlock by biometrics on fakes: an e-mail and master password are put into a key store
 * by `enroll` and handed back by `unlock` once the user confirms. The fakes record the prompts and
 * can be told to refuse, fail or be unavailable.
 */
#include "halvo_pwd_manager/services/biometric_unlock_service.h"
#include "platform/fakes/fake_platform.h"
#include "platform/linux/unavailable_biometrics.h"
#include "testing/run_task.h"

#include <gtest/gtest.h>

using namespace halvo_pwd_manager;
using platform::FakeBiometrics;

TEST(BiometricUnlock, StoresThePairUnderTheVaultsKeysAndHandsItBackOnlyWhenConfirmed)
{
    auto biometrics = std::make_shared<FakeBiometrics>();
    auto store = std::make_shared<platform::FakeKeyStore>();
    BiometricUnlockService service(u"v7"_qs, biometrics, store);
    EXPECT_TRUE(testing::runTask(service.canUseBiometrics()));
    EXPECT_FALSE(testing::runTask(service.isEnrolled()));
    EXPECT_FALSE(testing::runTask(service.unlock(u"Unlock vault"_qs)));
    // Without an enrolled pair `unlock` gives up before it prompts, so no reason was recorded.
    EXPECT_TRUE(biometrics->reasons.isEmpty());

    testing::runTask(service.enroll(u"ana@example.org"_qs, u"master"_qs));
    // The entry names carry the id given to the service, here "v7", which keeps the pairs of
    // several vaults apart.
    EXPECT_EQ(store->entries.value(u"pwd.biometric.v7.email"_qs), u"ana@example.org"_qs);
    EXPECT_EQ(store->entries.value(u"pwd.biometric.v7.master"_qs), u"master"_qs);
    const auto pair = testing::runTask(service.unlock(u"Unlock vault"_qs));
    ASSERT_TRUE(pair);
    EXPECT_EQ(pair->email, u"ana@example.org"_qs);
    EXPECT_EQ(pair->masterPassword, u"master"_qs);
    EXPECT_EQ(biometrics->reasons, QStringList{u"Unlock vault"_qs});

    // A refusal and a failing sensor look alike to the caller: no pair, no exception.
    for (auto outcome : {FakeBiometrics::Outcome::Refuse, FakeBiometrics::Outcome::Fail}) {
        biometrics->outcome = outcome;
        EXPECT_FALSE(testing::runTask(service.unlock(u"again"_qs)));
    }
    biometrics->outcome = FakeBiometrics::Outcome::Confirm;
    // Half a pair is worth nothing: with the password gone, even a confirmed prompt yields no
    // result.
    store->entries.remove(u"pwd.biometric.v7.master"_qs);
    EXPECT_FALSE(testing::runTask(service.unlock(u"again"_qs)));

    // Queries turn a failure into "no", while `enroll` throws, since the caller must learn that
    // nothing was stored.
    biometrics->queriesFail = true;
    EXPECT_FALSE(testing::runTask(service.canUseBiometrics()));
    store->available = false;
    EXPECT_FALSE(testing::runTask(service.isEnrolled()));
    EXPECT_THROW(testing::runTask(service.enroll(u"a"_qs, u"b"_qs)), PwdKeyStoreError);
}

TEST(BiometricUnlock, TheLinuxDesktopOffersNoBiometrics)
{
    BiometricUnlockService service(u"v1"_qs, std::make_shared<platform::UnavailableBiometrics>(),
                                   std::make_shared<platform::FakeKeyStore>());
    EXPECT_FALSE(testing::runTask(service.canUseBiometrics()));
}
