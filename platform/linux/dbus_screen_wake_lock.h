#pragma once

#include "platform/interfaces/screen_wake_lock.h"

#include <QDBusConnection>
#include <QString>

#include <memory>

namespace platform {

// The freedesktop screensaver's Inhibit and UnInhibit on the session bus,
// called without waiting. The first hold inhibits, the last release gives the
// cookie back (also when the answer to Inhibit comes after the release).
// Without a session bus, or without the service, nothing happens.
class DBusScreenWakeLock final : public ScreenWakeLock
{
public:
    // On the session bus, looked up when first needed.
    explicit DBusScreenWakeLock(QString applicationName = QStringLiteral("Halvo AI Kavra"));
    explicit DBusScreenWakeLock(QDBusConnection connection,
                                QString applicationName = QStringLiteral("Halvo AI Kavra"));
    ~DBusScreenWakeLock() override;

    void acquire(const QString &reason) override;
    void release() override;

    struct Shared;

private:
    std::shared_ptr<Shared> m_shared;
};

} // namespace platform
