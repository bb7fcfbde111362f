#pragma once

#include <QString>
#include <qcoro/qcorotask.h>

#include <memory>

namespace platform {
class Biometrics;
}

namespace halvo_auth {

// Confirms an action with the device owner's biometric check and turns every
// outcome into a plain yes or no: none of its operations fails. Each user
// holds an instance of its own.
class BiometricService
{
public:
    // Without biometrics (null) nothing is available and nothing confirms.
    explicit BiometricService(std::shared_ptr<platform::Biometrics> biometrics);

    // True only when the owner passed the check; a refused, cancelled or
    // failing check answers false (a failure is written to the debug console).
    QCoro::Task<bool> authenticate(const QString &reason) const;
    // Whether the device supports local authentication at all.
    QCoro::Task<bool> isAvailable() const;
    // Whether the device can run a biometric check.
    QCoro::Task<bool> canCheckBiometrics() const;

private:
    std::shared_ptr<platform::Biometrics> m_biometrics;
};

} // namespace halvo_auth
