#pragma once

#include <any>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace halvo_pluggable_ui {

class ProviderContainer;

// A provider whose default cannot work: the application has to override it.
class UnimplementedError : public std::logic_error
{
public:
    using std::logic_error::logic_error;
};

// Misuse of the container: a provider read with another type than it was
// created with, or a factory that (through others) reads its own provider.
class ProviderError : public std::logic_error
{
public:
    using std::logic_error::logic_error;
};

// One replacement of a provider's factory, handed to a ProviderContainer when
// it is created. Made by Provider<T>::overrideWith / overrideWithValue.
class ProviderOverride
{
public:
    const std::string &name() const { return m_name; }

private:
    template <typename T>
    friend class Provider;
    friend class ProviderContainer;

    using Make = std::function<std::any(ProviderContainer &)>;
    ProviderOverride(std::string name, Make make)
        : m_name(std::move(name))
        , m_make(std::move(make))
    {
    }

    std::string m_name;
    Make m_make;
};

// A typed key for one application-wide object: its name and the factory that
// makes it when the object is first read. Providers are declared once, as
// constants next to the type they provide:
//
//   extern const Provider<AuthNotifier> authProvider;               // header
//   const Provider<AuthNotifier> authProvider{"authProvider", make}; // source
//
// A factory may read other providers through the container it is given.
template <typename T>
class Provider
{
public:
    using Factory = std::function<std::shared_ptr<T>(ProviderContainer &)>;

    Provider(std::string name, Factory factory)
        : m_name(std::move(name))
        , m_factory(std::move(factory))
    {
    }

    const std::string &name() const { return m_name; }

    // Replaces the factory in the container that receives the override; the
    // factory may make any subclass of T.
    ProviderOverride overrideWith(Factory factory) const
    {
        return ProviderOverride(m_name, [factory = std::move(factory)](ProviderContainer &container) {
            return std::any(std::shared_ptr<T>(factory(container)));
        });
    }

    // Hands the container an object made beforehand.
    ProviderOverride overrideWithValue(std::shared_ptr<T> value) const
    {
        return overrideWith([value = std::move(value)](ProviderContainer &) { return value; });
    }

private:
    friend class ProviderContainer;

    std::any make(ProviderContainer &container) const { return std::any(std::shared_ptr<T>(m_factory(container))); }

    std::string m_name;
    Factory m_factory;
};

// Holds the application's provided objects: each is made on its first read
// (by the override given at creation, else the provider's own factory) and
// kept until the container goes, which destroys them newest first so that an
// object never outlives one it was made from. Used on the UI thread only.
class ProviderContainer
{
public:
    explicit ProviderContainer(std::vector<ProviderOverride> overrides = {});
    ~ProviderContainer();
    ProviderContainer(const ProviderContainer &) = delete;
    ProviderContainer &operator=(const ProviderContainer &) = delete;

    template <typename T>
    T &read(const Provider<T> &provider)
    {
        return *readShared(provider);
    }

    template <typename T>
    std::shared_ptr<T> readShared(const Provider<T> &provider)
    {
        const std::any &held = instance(provider.name(), [&] { return provider.make(*this); });
        const auto *value = std::any_cast<std::shared_ptr<T>>(&held);
        if (!value)
            throw ProviderError("provider \"" + provider.name() + "\" was read with another type than it holds");
        if (!*value)
            throw ProviderError("provider \"" + provider.name() + "\" made no object");
        return *value;
    }

    // Whether the provider's object has been made in this container.
    bool isCreated(const std::string &name) const;

private:
    const std::any &instance(const std::string &name, const std::function<std::any()> &byDefault);

    struct Created
    {
        std::string name;
        std::any value;
    };

    std::map<std::string, ProviderOverride::Make> m_overrides;
    std::vector<Created> m_created; // in order of creation
    std::vector<std::string> m_creating;
};

} // namespace halvo_pluggable_ui
