#pragma once

#include <QString>
#include <qcoro/qcorotask.h>

namespace platform {

// The device owner's local authentication by biometrics (fingerprint, face).
// Implementations may fail with an exception (nothing enrolled, locked out,
// the request refused); callers turn every outcome into a plain yes or no.
class Biometrics
{
public:
    virtual ~Biometrics() = default;
    // Asks the owner to confirm with a biometric check only (no fallback to a
    // password), showing `reason`. True only when the check passed; a
    // cancelled prompt answers false.
    virtual QCoro::Task<bool> authenticate(const QString &reason) = 0;
    // Whether the device supports local authentication at all.
    virtual QCoro::Task<bool> isDeviceSupported() = 0;
    // Whether biometric hardware is present and can run a check.
    virtual QCoro::Task<bool> canCheckBiometrics() = 0;
};

} // namespace platform
