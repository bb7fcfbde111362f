#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

namespace platform {

// Key-value application preferences: settings, device identity, local
// queues, last-seen marks and view choices.
class Preferences
{
public:
    virtual ~Preferences() = default;
    virtual QVariant value(const QString &key, const QVariant &fallback = {}) const = 0;
    virtual void setValue(const QString &key, const QVariant &value) = 0;
    virtual void remove(const QString &key) = 0;
    virtual bool contains(const QString &key) const = 0;
    virtual QStringList keys() const = 0;

    QString string(const QString &key, const QString &fallback = {}) const
    {
        const QVariant v = value(key);
        return v.isValid() ? v.toString() : fallback;
    }
};

} // namespace platform
