/*
 * Makes provided objects on demand and keeps them in one list. A read finds the object there, or
 * runs its override or default factory, which may read further providers through the same
 * container before its own object is appended.
 */
#include "halvo_pluggable_ui/core/provider_container.h"

#include <algorithm>

namespace halvo_pluggable_ui {

ProviderContainer::ProviderContainer(std::vector<ProviderOverride> overrides)
{
    // A later override of the same provider wins, as a later entry in a list would.
    for (auto &o : overrides)
        m_overrides.insert_or_assign(o.m_name, std::move(o.m_make));
}

ProviderContainer::~ProviderContainer()
{
    // A vector's own destruction order is unspecified, hence the explicit popping.
    while (!m_created.empty())
        m_created.pop_back();
}

bool ProviderContainer::isCreated(const std::string &name) const
{
    return std::any_of(m_created.begin(), m_created.end(), [&](const Created &c) { return c.name == name; });
}

const std::any &ProviderContainer::instance(const std::string &name, const std::function<std::any()> &byDefault)
{
    for (const Created &c : m_created) {
        if (c.name == name)
            return c.value;
    }
    if (std::find(m_creating.begin(), m_creating.end(), name) != m_creating.end())
        throw ProviderError("provider \"" + name + "\" depends on itself");

    m_creating.push_back(name);
    std::any value;
    try {
        const auto o = m_overrides.find(name);
        value = o != m_overrides.end() ? o->second(*this) : byDefault();
    } catch (...) {
        m_creating.pop_back();
        throw;
    }
    m_creating.pop_back();
    // Appended after the factory returns, so everything it read stands earlier. The reference
    // returned lasts until the next append; readShared copies the pointer out at once.
    m_created.push_back({name, std::move(value)});
    return m_created.back().value;
}

} // namespace halvo_pluggable_ui
