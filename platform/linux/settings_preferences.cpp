#include "platform/linux/settings_preferences.h"

#include "platform/private_files.h"

#include <QFileInfo>
#include <QSettings>

namespace platform {

namespace {

// The settings hold the user's texts (the transcript history, the unsent
// texts): their folder and file are the user's alone. QSettings replaces the
// file keeping its rights, so the file is made private before it writes.
std::unique_ptr<QSettings> privateSettings(std::unique_ptr<QSettings> settings)
{
    const QString file = settings->fileName();
    makePrivateFolder(QFileInfo(file).path());
    makePrivateFile(file);
    return settings;
}

} // namespace

SettingsPreferences::SettingsPreferences()
    : m_settings(privateSettings(std::make_unique<QSettings>()))
{
}

SettingsPreferences::SettingsPreferences(const QString &iniFile)
    : m_settings(privateSettings(std::make_unique<QSettings>(iniFile, QSettings::IniFormat)))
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
