#pragma once

#include "platform/interfaces/local_notifications.h"
#include "platform/linux/dbus_connection_source.h"

#include <QDBusConnection>
#include <QHash>

#include <memory>

namespace platform {

// Local notifications through the freedesktop notification service on a
// D-Bus connection (the session bus by default). `initialize` fails when no
// such service answers. Bodies are escaped when the service reads markup, so
// text from agents shows as it is.
class DBusNotifications final : public LocalNotifications
{
public:
    // On the session bus, looked up when first needed.
    explicit DBusNotifications(QString applicationName = QStringLiteral("Halvo AI Kavra"));
    explicit DBusNotifications(QDBusConnection connection,
                               QString applicationName = QStringLiteral("Halvo AI Kavra"));

    QCoro::Task<NotificationResult> initialize() override;
    QCoro::Task<NotificationResult> show(const LocalNotification &notification) override;

private:
    struct State
    {
        DBusConnectionSource connection;
        QString applicationName;
        bool bodyMarkup = false;
        // The service's own ids of what we showed, so a repeat replaces it.
        QHash<quint32, quint32> shown;
    };
    // Shared with the calls in flight, which may outlive this object.
    std::shared_ptr<State> m_state;
};

} // namespace platform
