/*
 * Runs enrolment and unlocking as coroutines over a biometrics and a key store interface, either
 * of which may be null. enroll writes two entries named after the vault; unlock asks isEnrolled
 * first, then prompts, then reads both entries back. Each method copies the shared pointers and
 * builds its entry names before it first suspends, so it needs no member afterwards if the service
 * is destroyed during a wait.
 */
#include "halvo_pwd_manager/services/biometric_unlock_service.h"

#include "platform/interfaces/biometrics.h"
#include "platform/interfaces/key_store.h"

#include <QDebug>

namespace halvo_pwd_manager {

namespace {

// The entry's value; none when it is absent; PwdKeyStoreError when the key
// store fails.
QCoro::Task<std::optional<QString>> readBiometricEntry(std::shared_ptr<platform::KeyStore> store, QString key)
{
    const platform::KeyStoreRead read = co_await store->read(key);
    // Absence is tested before the general check; otherwise NotFound would count as a failure and
    // throw.
    if (read.status == platform::KeyStoreStatus::NotFound)
        co_return std::nullopt;
    if (read.status != platform::KeyStoreStatus::Ok)
        throw PwdKeyStoreError(u"The key store could not read "_qs + key);
    co_return read.value;
}

// The arguments come by value, so the coroutine owns them while the write is pending. The error
// names the entry, not the value.
QCoro::Task<void> writeBiometricEntry(std::shared_ptr<platform::KeyStore> store, QString key, QString value)
{
    const platform::KeyStoreStatus status = co_await store->write(key, value);
    if (status != platform::KeyStoreStatus::Ok)
        throw PwdKeyStoreError(u"The key store could not write "_qs + key);
}

} // namespace

BiometricUnlockService::BiometricUnlockService(QString vaultId, std::shared_ptr<platform::Biometrics> biometrics,
                                               std::shared_ptr<platform::KeyStore> keyStore)
    : m_vaultId(std::move(vaultId))
    , m_biometrics(std::move(biometrics))
    , m_keyStore(std::move(keyStore))
{
}

QString BiometricUnlockService::emailKey() const
{
    return u"pwd.biometric."_qs + m_vaultId + u".email"_qs;
}

QString BiometricUnlockService::masterKey() const
{
    return u"pwd.biometric."_qs + m_vaultId + u".master"_qs;
}

QCoro::Task<bool> BiometricUnlockService::canUseBiometrics() const
{
    auto biometrics = m_biometrics;
    if (!biometrics)
        co_return false;
    // The co_await belongs inside the try: a task handed on without being awaited here would carry
    // its failure past the catch.
    try {
        if (!co_await biometrics->isDeviceSupported())
            co_return false;
        co_return co_await biometrics->canCheckBiometrics();
    } catch (...) {
        co_return false;
    }
}

QCoro::Task<bool> BiometricUnlockService::isEnrolled() const
{
    auto store = m_keyStore;
    if (!store)
        co_return false;
    try {
        const auto email = co_await readBiometricEntry(store, emailKey());
        co_return email && !email->isEmpty();
    } catch (...) {
        co_return false;
    }
}

QCoro::Task<void> BiometricUnlockService::enroll(QString email, QString masterPassword) const
{
    auto store = m_keyStore;
    if (!store)
        throw PwdKeyStoreError(u"No key store is available"_qs);
    const QString emailEntry = emailKey();
    const QString masterEntry = masterKey();
    co_await writeBiometricEntry(store, emailEntry, email);
    co_await writeBiometricEntry(store, masterEntry, masterPassword);
}

QCoro::Task<std::optional<BiometricCredentials>> BiometricUnlockService::unlock(QString reason) const
{
    auto biometrics = m_biometrics;
    auto store = m_keyStore;
    const QString emailEntry = emailKey();
    const QString masterEntry = masterKey();
    // Covers a null key store too, because isEnrolled answers false for one; store can be
    // dereferenced below.
    if (!biometrics || !co_await isEnrolled())
        co_return std::nullopt;
    bool confirmed = false;
    try {
        confirmed = co_await biometrics->authenticate(reason);
    } catch (const std::exception &error) {
        qDebug().noquote() << u"BiometricUnlockService.unlock error: "_qs + QString::fromUtf8(error.what());
        co_return std::nullopt;
    }
    if (!confirmed)
        co_return std::nullopt;
    // Both reads stand outside the try above, so a key store failure reaches the caller. The
    // e-mail is read again because an entry can vanish while the prompt is open.
    const auto email = co_await readBiometricEntry(store, emailEntry);
    const auto master = co_await readBiometricEntry(store, masterEntry);
    if (!email || !master)
        co_return std::nullopt;
    // Filled by position: both fields are QString, so reordering the struct would swap them
    // without a compile error.
    co_return BiometricCredentials{*email, *master};
}

} // namespace halvo_pwd_manager
