#pragma once

#include "platform/interfaces/biometrics.h"

namespace platform {

// The desktop offers no biometric confirmation to applications: the device
// reports no support, and a check never confirms.
class UnavailableBiometrics final : public Biometrics
{
public:
    QCoro::Task<bool> authenticate(const QString &reason) override;
    QCoro::Task<bool> isDeviceSupported() override;
    QCoro::Task<bool> canCheckBiometrics() override;
};

} // namespace platform
