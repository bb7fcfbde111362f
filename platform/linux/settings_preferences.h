#pragma once

#include "platform/interfaces/preferences.h"

#include <memory>

class QSettings;

namespace platform {

// Preferences over QSettings: the user's configuration file by default, or a
// given INI file (tests use a temporary one). The file and its folder are
// private to the user (0600, 0700).
class SettingsPreferences final : public Preferences
{
public:
    SettingsPreferences();
    explicit SettingsPreferences(const QString &iniFile);
    ~SettingsPreferences() override;

    QVariant value(const QString &key, const QVariant &fallback = {}) const override;
    void setValue(const QString &key, const QVariant &value) override;
    void remove(const QString &key) override;
    bool contains(const QString &key) const override;
    QStringList keys() const override;
    void sync();

private:
    std::unique_ptr<QSettings> m_settings;
};

} // namespace platform
