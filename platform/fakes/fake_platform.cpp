#include "platform/fakes/fake_platform.h"

#include <qcoro/qcorotimer.h>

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

QCoro::Task<OpenFileResult> FakeFileDialogs::openFiles(QWidget *, OpenFileRequest request)
{
    requests.append(std::move(request));
    if (openFor.count() > 0)
        co_await QCoro::sleepFor(openFor);
    if (results.isEmpty())
        co_return OpenFileResult{};
    co_return results.takeFirst();
}

PlatformServices FakePlatform::services() const
{
    return PlatformServices{preferences, keyStore, clipboard, urlOpener, fileDialogs};
}

} // namespace platform
