#pragma once

#include <QString>

#include <memory>

namespace platform {
class Preferences;
}

namespace halvo_ai_kavra_app {

// The persistent id of this installation: a random version-4 UUID kept in
// the preferences, made on first use and the same after every restart. One
// instance is shared by everything that sends the id.
class DeviceIdentity
{
public:
    static constexpr const char *kPreferenceKey = "halvo_device_id_v1";

    explicit DeviceIdentity(std::shared_ptr<platform::Preferences> preferences);

    // The id: the cached one, else the stored one, else a new one that is
    // stored. Never empty.
    QString ensure();
    // The id once `ensure` has run, else an empty text.
    QString cached() const { return m_cached; }

private:
    std::shared_ptr<platform::Preferences> m_preferences;
    QString m_cached;
};

} // namespace halvo_ai_kavra_app
