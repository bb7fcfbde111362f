#include "platform/fakes/fake_platform.h"

namespace platform {

QCoro::Task<KeyStoreRead> FakeKeyStore::read(const QString &key)
{
    if (!available)
        co_return KeyStoreRead{KeyStoreStatus::Unavailable, {}};
    const auto it = entries.constFind(key);
    if (it == entries.constEnd())
        co_return KeyStoreRead{KeyStoreStatus::NotFound, {}};
    co_return KeyStoreRead{KeyStoreStatus::Ok, *it};
}

QCoro::Task<KeyStoreStatus> FakeKeyStore::write(const QString &key, const QString &value)
{
    if (!available)
        co_return KeyStoreStatus::Unavailable;
    entries.insert(key, value);
    co_return KeyStoreStatus::Ok;
}

QCoro::Task<KeyStoreStatus> FakeKeyStore::remove(const QString &key)
{
    if (!available)
        co_return KeyStoreStatus::Unavailable;
    entries.remove(key);
    co_return KeyStoreStatus::Ok;
}

QCoro::Task<NotificationResult> FakeLocalNotifications::initialize()
{
    ++initializeCalls;
    co_return NotificationResult{initError};
}

QCoro::Task<NotificationResult> FakeLocalNotifications::show(const LocalNotification &notification)
{
    if (showError.isEmpty())
        shown.append(notification);
    co_return NotificationResult{showError};
}

PlatformServices FakePlatform::services() const
{
    return PlatformServices{preferences, keyStore, clipboard, urlOpener, localNotifications, pushChannel};
}

} // namespace platform
