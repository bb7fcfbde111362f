/*
 * Runs each key-store operation as one QtKeychain job and awaits its finished signal. The job's
 * error becomes a KeyStoreStatus in statusFor(), and settle() then checks the bus to tell a
 * failing store from an absent one. The arguments and m_service are used only before the first
 * wait, so a suspended call depends on neither the caller's strings nor this object.
 */
#include "platform/linux/keychain_key_store.h"

#include <qt6keychain/keychain.h>
#include <qcoro/qcorosignal.h>
#include <qcoro/qcorodbuspendingreply.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingReply>

namespace platform {
namespace {

// Errors not listed here become Error, the one status that settle() may still change to
// Unavailable.
KeyStoreStatus statusFor(QKeychain::Error error)
{
    switch (error) {
    case QKeychain::NoError:
        return KeyStoreStatus::Ok;
    case QKeychain::EntryNotFound:
        return KeyStoreStatus::NotFound;
    case QKeychain::NoBackendAvailable:
    case QKeychain::NotImplemented:
    case QKeychain::AccessDeniedByUser:
    case QKeychain::AccessDenied:
        return KeyStoreStatus::Unavailable;
    default:
        return KeyStoreStatus::Error;
    }
}

// Whether any Secret Service provider owns its name on the session bus.
QCoro::Task<bool> secretServicePresent()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        co_return false;
    // Asks the bus itself, which does not start a provider; the first owned name is enough. A
    // failed query counts as a name without an owner.
    for (const char *name : {"org.freedesktop.secrets", "org.kde.kwalletd6", "org.kde.kwalletd5"}) {
        QDBusMessage query = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                                            QStringLiteral("/org/freedesktop/DBus"),
                                                            QStringLiteral("org.freedesktop.DBus"),
                                                            QStringLiteral("NameHasOwner"));
        query << QString::fromLatin1(name);
        QDBusPendingReply<bool> reply = bus.asyncCall(query);
        co_await reply;
        if (reply.isValid() && reply.value())
            co_return true;
    }
    co_return false;
}

// A failure without any Secret Service on the bus is reported as Unavailable.
QCoro::Task<KeyStoreStatus> settle(KeyStoreStatus status)
{
    // The bus is asked only for Error; Ok, NotFound and Unavailable pass straight through.
    if (status == KeyStoreStatus::Error && !co_await secretServicePresent())
        co_return KeyStoreStatus::Unavailable;
    co_return status;
}

template <typename JobT>
void prepare(JobT *job, const QString &key)
{
    // The coroutine's unique_ptr owns the job and its error is read after it has finished, so the
    // job must not delete itself.
    job->setAutoDelete(false);
    // Makes a missing secure store an error instead of a reason to store plain text.
    job->setInsecureFallback(false);
    job->setKey(key);
}

} // namespace

KeychainKeyStore::KeychainKeyStore(QString service)
    : m_service(std::move(service))
{
}

QCoro::Task<KeyStoreRead> KeychainKeyStore::read(const QString &key)
{
    auto job = std::make_unique<QKeychain::ReadPasswordJob>(m_service);
    prepare(job.get(), key);
    job->start();
    co_await qCoro(job.get(), &QKeychain::Job::finished);
    KeyStoreRead result;
    result.status = co_await settle(statusFor(job->error()));
    // The text is taken only on Ok; otherwise the value keeps its default.
    if (result.status == KeyStoreStatus::Ok)
        result.value = job->textData();
    co_return result;
}

QCoro::Task<KeyStoreStatus> KeychainKeyStore::write(const QString &key, const QString &value)
{
    auto job = std::make_unique<QKeychain::WritePasswordJob>(m_service);
    prepare(job.get(), key);
    job->setTextData(value);
    job->start();
    co_await qCoro(job.get(), &QKeychain::Job::finished);
    co_return co_await settle(statusFor(job->error()));
}

QCoro::Task<KeyStoreStatus> KeychainKeyStore::remove(const QString &key)
{
    auto job = std::make_unique<QKeychain::DeletePasswordJob>(m_service);
    prepare(job.get(), key);
    job->start();
    co_await qCoro(job.get(), &QKeychain::Job::finished);
    const KeyStoreStatus status = co_await settle(statusFor(job->error()));
    // A key that is already gone counts as removed, so removing it twice gives Ok both times.
    co_return status == KeyStoreStatus::NotFound ? KeyStoreStatus::Ok : status;
}

} // namespace platform
