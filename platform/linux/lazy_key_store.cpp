#include "platform/linux/lazy_key_store.h"

#include "platform/linux/module_loader.h"

namespace platform {
namespace {

using KeyStoreEntry = std::shared_ptr<KeyStore> (*)(const QString &service);

class LazyKeyStore final : public KeyStore
{
public:
    LazyKeyStore(QString moduleFile, QString service)
        : m_store(std::move(moduleFile), "halvo_keystore_make",
                  [service = std::move(service)](void *entry) { return reinterpret_cast<KeyStoreEntry>(entry)(service); })
    {
    }

    QCoro::Task<KeyStoreRead> read(const QString &key) override
    {
        KeyStore *store = engine();
        if (!store)
            co_return KeyStoreRead{KeyStoreStatus::Unavailable, {}};
        co_return co_await store->read(key);
    }
    QCoro::Task<KeyStoreStatus> write(const QString &key, const QString &value) override
    {
        KeyStore *store = engine();
        if (!store)
            co_return KeyStoreStatus::Unavailable;
        co_return co_await store->write(key, value);
    }
    QCoro::Task<KeyStoreStatus> remove(const QString &key) override
    {
        KeyStore *store = engine();
        if (!store)
            co_return KeyStoreStatus::Unavailable;
        co_return co_await store->remove(key);
    }

private:
    KeyStore *engine() { return m_store.get(); }

    ModulePart<KeyStore> m_store;
};

} // namespace

std::shared_ptr<KeyStore> lazyKeyStore(const QString &moduleFile, const QString &service)
{
    return std::make_shared<LazyKeyStore>(moduleFile, service);
}

} // namespace platform
