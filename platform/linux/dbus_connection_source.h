#pragma once

#include <QDBusConnection>

#include <optional>

namespace platform {

// The connection of a D-Bus client: one it was given, or the session bus,
// looked up when first used. Looking the session bus up waits until it has
// been connected, which the window's start should not.
class DBusConnectionSource
{
public:
    DBusConnectionSource() = default;
    explicit DBusConnectionSource(QDBusConnection connection)
        : m_connection(std::move(connection))
    {
    }

    QDBusConnection &get()
    {
        if (!m_connection)
            m_connection = QDBusConnection::sessionBus();
        return *m_connection;
    }

private:
    std::optional<QDBusConnection> m_connection;
};

} // namespace platform
