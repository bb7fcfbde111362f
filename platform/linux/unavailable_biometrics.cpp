#include "platform/linux/unavailable_biometrics.h"

namespace platform {

QCoro::Task<bool> UnavailableBiometrics::authenticate(const QString &)
{
    co_return false;
}

QCoro::Task<bool> UnavailableBiometrics::isDeviceSupported()
{
    co_return false;
}

QCoro::Task<bool> UnavailableBiometrics::canCheckBiometrics()
{
    co_return false;
}

} // namespace platform
