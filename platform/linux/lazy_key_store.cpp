#include "platform/linux/lazy_key_store.h"

#include "platform/linux/module_loader.h"

namespace platform {
namespace {

using Make = std::shared_ptr<KeyStore> (*)(const QString &service);

class LazyKeyStore final : public KeyStore
{
public:
    LazyKeyStore(QString moduleFile, QString service)
        : m_moduleFile(std::move(moduleFile))
        , m_service(std::move(service))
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
    KeyStore *engine()
    {
        if (!m_tried) {
            m_tried = true;
            if (auto make = reinterpret_cast<Make>(resolveModuleSymbol(m_moduleFile, "halvo_keystore_make")))
                m_store = make(m_service);
        }
        return m_store.get();
    }

    QString m_moduleFile;
    QString m_service;
    bool m_tried = false;
    std::shared_ptr<KeyStore> m_store;
};

} // namespace

std::shared_ptr<KeyStore> lazyKeyStore(const QString &moduleFile, const QString &service)
{
    return std::make_shared<LazyKeyStore>(moduleFile, service);
}

} // namespace platform
