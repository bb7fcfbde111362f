#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <typeindex>
#include <unordered_map>

namespace gateway_admin {

// A lookup of a type that nobody registered.
class LocatorError : public std::logic_error
{
public:
    using std::logic_error::logic_error;
};

// A typed registry of the gateway administration's shared objects: each type
// maps to one instance, given at registration (singleton) or made on its
// first lookup and then kept (lazy singleton). Registering a type twice is a
// LocatorError; `reset` removes every registration. UI thread only.
class ServiceLocator
{
public:
    template <typename T>
    void registerSingleton(std::shared_ptr<T> instance)
    {
        add(typeid(T), Entry{{}, std::static_pointer_cast<void>(std::move(instance))}, typeid(T).name());
    }

    template <typename T>
    void registerLazySingleton(std::function<std::shared_ptr<T>()> factory)
    {
        add(typeid(T),
            Entry{[factory = std::move(factory)]() -> std::shared_ptr<void> { return factory(); }, {}},
            typeid(T).name());
    }

    // The instance; a LocatorError when the type is not registered.
    template <typename T>
    std::shared_ptr<T> get()
    {
        return std::static_pointer_cast<T>(instance(typeid(T), typeid(T).name()));
    }

    template <typename T>
    bool isRegistered() const
    {
        return m_entries.count(typeid(T)) > 0;
    }

    void reset() { m_entries.clear(); }
    std::size_t registrationCount() const { return m_entries.size(); }

private:
    struct Entry
    {
        std::function<std::shared_ptr<void>()> factory;
        std::shared_ptr<void> instance;
    };
    void add(std::type_index type, Entry entry, const char *name);
    std::shared_ptr<void> instance(std::type_index type, const char *name);

    std::unordered_map<std::type_index, Entry> m_entries;
};

// The gateway administration's process-wide locator.
ServiceLocator &getIt();

// Where the gateway is and its administration key (from the key store).
struct GatewaySettings
{
    QString baseUrl;
    QString apiKey;
};

// Fills getIt(): one GatewayHttpClient from the settings, then lazy
// singletons of the five contracts (ServicesContract, AgentsContract,
// RequestsContract, GrantsContract, UsageContract) over it, each made on
// first use as its HTTP service. Called once at start-up; called again it
// first removes every registration, so each contract is registered once.
void configureDependencies(const GatewaySettings &settings);

} // namespace gateway_admin
