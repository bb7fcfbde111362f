#pragma once

#include "platform/net/failure_words.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <stdexcept>

namespace platform {
class Biometrics;
class KeyStore;
}

namespace halvo_pwd_manager {

// The key store could not be written or read.
class PwdKeyStoreError : public platform::WordedError
{
public:
    explicit PwdKeyStoreError(const QString &message)
        : WordedError(message.toStdString(), {u"Der Schlüsselspeicher des Systems ist nicht verfügbar."_qs,
                                              u"The system's key store is not available."_qs})
    {
    }
};

struct BiometricCredentials
{
    QString email;
    QString masterPassword;
};

// Keeps one vault's e-mail and master password in the system key store
// ("pwd.biometric.<vault id>.email" and ".master") so that a later unlock
// can be confirmed by the device owner instead of typed. It never unlocks by
// itself: its caller hands the pair to PwdAuthController::unlock. Where the
// desktop has no biometric check (Linux), nothing is offered.
class BiometricUnlockService
{
public:
    BiometricUnlockService(QString vaultId, std::shared_ptr<platform::Biometrics> biometrics,
                           std::shared_ptr<platform::KeyStore> keyStore);

    const QString &vaultId() const { return m_vaultId; }
    QString emailKey() const;
    QString masterKey() const;

    // The device supports local authentication and biometrics; any failure
    // answers false.
    QCoro::Task<bool> canUseBiometrics() const;
    // The e-mail entry exists and is not empty; any failure answers false.
    QCoro::Task<bool> isEnrolled() const;
    // Writes the e-mail, then the master password; PwdKeyStoreError when the
    // key store refuses.
    QCoro::Task<void> enroll(QString email, QString masterPassword) const;
    // After the owner confirmed with `reason`, the stored pair; none when not
    // enrolled, not confirmed, the prompt failed or an entry is missing.
    // PwdKeyStoreError when reading the entries fails.
    QCoro::Task<std::optional<BiometricCredentials>> unlock(QString reason) const;

private:
    QString m_vaultId;
    std::shared_ptr<platform::Biometrics> m_biometrics;
    std::shared_ptr<platform::KeyStore> m_keyStore;
};

} // namespace halvo_pwd_manager
