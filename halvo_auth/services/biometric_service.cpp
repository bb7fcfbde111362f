/*
 * Forwards three questions to the platform's biometrics and answers false for a missing backend or
 * for anything thrown.
 */
#include "halvo_auth/services/biometric_service.h"

#include "platform/interfaces/biometrics.h"

#include <QDebug>

#include <exception>

namespace halvo_auth {

BiometricService::BiometricService(std::shared_ptr<platform::Biometrics> biometrics)
    : m_biometrics(std::move(biometrics))
{
}

QCoro::Task<bool> BiometricService::authenticate(const QString &reason) const
{
    // The null check and the copy below both run before the first suspension, while the service
    // still exists.
    if (!m_biometrics)
        co_return false;
    // Held here so that the check survives the service going first.
    const auto biometrics = m_biometrics;
    try {
        // Awaited inside the try on purpose: the task's exception surfaces at co_await, so handing
        // the task on unawaited would let it escape.
        co_return co_await biometrics->authenticate(reason);
    } catch (const std::exception &error) {
        qDebug().noquote() << u"BiometricService.authenticate error: "_qs + QString::fromUtf8(error.what());
    } catch (...) {
        qDebug().noquote() << u"BiometricService.authenticate error: unknown"_qs;
    }
    co_return false;
}

QCoro::Task<bool> BiometricService::isAvailable() const
{
    if (!m_biometrics)
        co_return false;
    const auto biometrics = m_biometrics;
    // Failures are swallowed without a debug line here, unlike in authenticate.
    try {
        co_return co_await biometrics->isDeviceSupported();
    } catch (...) {
    }
    co_return false;
}

QCoro::Task<bool> BiometricService::canCheckBiometrics() const
{
    if (!m_biometrics)
        co_return false;
    const auto biometrics = m_biometrics;
    try {
        co_return co_await biometrics->canCheckBiometrics();
    } catch (...) {
    }
    co_return false;
}

} // namespace halvo_auth
