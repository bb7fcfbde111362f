/*
 * Looks up the installation's id in memory, then in the preferences, and creates one only when
 * both are empty; without preferences a new id lasts just as long as the DeviceIdentity object.
 */
#include "halvo_ai_kavra_app/coordinator/services/device_identity.h"

#include "halvo_base/ids/ids.h"
#include "platform/interfaces/preferences.h"

namespace halvo_ai_kavra_app {

DeviceIdentity::DeviceIdentity(std::shared_ptr<platform::Preferences> preferences)
    : m_preferences(std::move(preferences))
{
}

QString DeviceIdentity::ensure()
{
    if (!m_cached.isEmpty())
        return m_cached;
    QString id = m_preferences ? m_preferences->string(QString::fromLatin1(kPreferenceKey)) : QString();
    if (id.isEmpty()) {
        id = halvo_base::uuidV4();
        if (m_preferences)
            m_preferences->setValue(QString::fromLatin1(kPreferenceKey), id);
    }
    m_cached = id;
    return m_cached;
}

} // namespace halvo_ai_kavra_app
