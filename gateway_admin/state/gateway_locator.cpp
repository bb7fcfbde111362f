/*
 * Keeps one entry per type in a single registry and fills it with the gateway client and the five
 * contract services. configureDependencies has to run before a contract is looked up, since an
 * unregistered type throws; each service is built at its first lookup and then kept.
 */
#include "gateway_admin/state/gateway_locator.h"

#include "gateway_admin/services/http_gateway_services.h"

namespace gateway_admin {

void ServiceLocator::add(std::type_index type, Entry entry, const char *name)
{
    // emplace would silently keep the old entry, so a second registration has to be refused here.
    if (m_entries.count(type))
        throw LocatorError(std::string("already registered: ") + name);
    m_entries.emplace(type, std::move(entry));
}

std::shared_ptr<void> ServiceLocator::instance(std::type_index type, const char *name)
{
    const auto it = m_entries.find(type);
    if (it == m_entries.end())
        throw LocatorError(std::string("not registered in the gateway locator: ") + name);
    Entry &entry = it->second;
    // A factory that throws leaves the instance empty, so the next lookup tries again.
    if (!entry.instance && entry.factory)
        entry.instance = entry.factory();
    return entry.instance;
}

ServiceLocator &getIt()
{
    static ServiceLocator locator;
    return locator;
}

void configureDependencies(const GatewaySettings &settings)
{
    ServiceLocator &locator = getIt();
    // ServicesContract stands for the whole set: registering over it would throw. A service still
    // held from before keeps its old client, address and key.
    if (locator.isRegistered<ServicesContract>())
        locator.reset();
    auto client = std::make_shared<GatewayHttpClient>(settings.baseUrl, settings.apiKey);
    locator.registerSingleton<GatewayHttpClient>(client);
    locator.registerLazySingleton<ServicesContract>([client] { return std::make_shared<HttpServicesService>(client); });
    locator.registerLazySingleton<AgentsContract>([client] { return std::make_shared<HttpAgentsService>(client); });
    locator.registerLazySingleton<RequestsContract>([client] { return std::make_shared<HttpRequestsService>(client); });
    locator.registerLazySingleton<GrantsContract>([client] { return std::make_shared<HttpGrantsService>(client); });
    locator.registerLazySingleton<UsageContract>([client] { return std::make_shared<HttpUsageService>(client); });
}

} // namespace gateway_admin
