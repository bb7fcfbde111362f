/*
 * Forwards key-store calls to a store made by a module's entry function. Each call asks m_store
 * for that store and answers Unavailable when it gets null. A counter shared with the calls'
 * coroutine frames tells how many are still unanswered.
 */
#include "platform/linux/lazy_key_store.h"

#include "platform/linux/module_loader.h"

namespace platform {
namespace {

using KeyStoreEntry = std::shared_ptr<KeyStore> (*)(const QString &service);

class LazyKeyStore final : public KeyStore
{
public:
    // The cast is unchecked: the signature of halvo_keystore_make in the module must match
    // KeyStoreEntry, or calling it is undefined behaviour.
    LazyKeyStore(QString moduleFile, QString service)
        : m_store(std::move(moduleFile), "halvo_keystore_make",
                  [service = std::move(service)](void *entry) { return reinterpret_cast<KeyStoreEntry>(entry)(service); })
    {
    }

    QCoro::Task<KeyStoreRead> read(const QString &key) override
    {
        // Lives in the coroutine frame across the inner co_await, so the count falls only when the
        // forwarded call is over: with two reads waiting callsUnderway() gives 2, and 1 after the
        // first ends.
        const Underway underway(m_underway);
        KeyStore *store = engine();
        if (!store)
            co_return KeyStoreRead{KeyStoreStatus::Unavailable, {}};
        co_return co_await store->read(key);
    }
    QCoro::Task<KeyStoreStatus> write(const QString &key, const QString &value) override
    {
        const Underway underway(m_underway);
        KeyStore *store = engine();
        if (!store)
            co_return KeyStoreStatus::Unavailable;
        co_return co_await store->write(key, value);
    }
    QCoro::Task<KeyStoreStatus> remove(const QString &key) override
    {
        const Underway underway(m_underway);
        KeyStore *store = engine();
        if (!store)
            co_return KeyStoreStatus::Unavailable;
        co_return co_await store->remove(key);
    }

    int callsUnderway() const override { return *m_underway; }

private:
    // Counts a call from its start to its answer; the count outlives the
    // store, as a call's frame may.
    struct Underway
    {
        explicit Underway(std::shared_ptr<int> count)
            : count(std::move(count))
        {
            // Needs this->, as the plain name is the parameter, which is empty after the move.
            ++*this->count;
        }
        ~Underway() { --*count; }
        // Not copyable, since a copy would count down twice for one count up.
        Underway(const Underway &) = delete;
        Underway &operator=(const Underway &) = delete;
        std::shared_ptr<int> count;
    };

    KeyStore *engine() { return m_store.get(); }

    ModulePart<KeyStore> m_store;
    std::shared_ptr<int> m_underway = std::make_shared<int>(0);
};

} // namespace

std::shared_ptr<KeyStore> lazyKeyStore(const QString &moduleFile, const QString &service)
{
    return std::make_shared<LazyKeyStore>(moduleFile, service);
}

} // namespace platform
