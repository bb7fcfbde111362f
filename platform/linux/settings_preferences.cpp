#include "platform/linux/settings_preferences.h"

#include <QSettings>

namespace platform {

SettingsPreferences::SettingsPreferences()
    : m_settings(std::make_unique<QSettings>())
{
}

SettingsPreferences::SettingsPreferences(const QString &iniFile)
    : m_settings(std::make_unique<QSettings>(iniFile, QSettings::IniFormat))
{
}

SettingsPreferences::~SettingsPreferences() = default;

QVariant SettingsPreferences::value(const QString &key, const QVariant &fallback) const
{
    return m_settings->value(key, fallback);
}

void SettingsPreferences::setValue(const QString &key, const QVariant &value)
{
    m_settings->setValue(key, value);
}

void SettingsPreferences::remove(const QString &key)
{
    m_settings->remove(key);
}

bool SettingsPreferences::contains(const QString &key) const
{
    return m_settings->contains(key);
}

QStringList SettingsPreferences::keys() const
{
    return m_settings->allKeys();
}

void SettingsPreferences::sync()
{
    m_settings->sync();
}

} // namespace platform
