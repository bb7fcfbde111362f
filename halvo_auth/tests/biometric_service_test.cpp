#include "halvo_auth/services/biometric_service.h"
#include "platform/fakes/fake_platform.h"
#include "testing/run_task.h"

#include <gtest/gtest.h>

using halvo_auth::BiometricService;
using platform::FakeBiometrics;

TEST(BiometricService, EveryOutcomeIsAPlainAnswer)
{
    struct Case
    {
        FakeBiometrics::Outcome outcome;
        bool confirmed;
    };
    for (const Case c : {Case{FakeBiometrics::Outcome::Confirm, true}, Case{FakeBiometrics::Outcome::Refuse, false},
                         Case{FakeBiometrics::Outcome::Fail, false}}) {
        auto fake = std::make_shared<FakeBiometrics>();
        fake->outcome = c.outcome;
        const BiometricService service(fake);
        bool answer = !c.confirmed;
        EXPECT_NO_THROW(answer = testing::runTask(service.authenticate(u"Unlock"_qs)));
        EXPECT_EQ(answer, c.confirmed);
        EXPECT_EQ(fake->reasons, QStringList{u"Unlock"_qs});
    }
}

TEST(BiometricService, FailingQueriesAndMissingBiometricsAnswerNo)
{
    auto failing = std::make_shared<FakeBiometrics>();
    failing->queriesFail = true;
    const BiometricService service(failing);
    EXPECT_FALSE(testing::runTask(service.isAvailable()));
    EXPECT_FALSE(testing::runTask(service.canCheckBiometrics()));

    const BiometricService none(nullptr);
    EXPECT_FALSE(testing::runTask(none.isAvailable()));
    EXPECT_FALSE(testing::runTask(none.authenticate(u"Unlock"_qs)));
}
