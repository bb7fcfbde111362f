/*
 * Turns a count of holds into one Inhibit at the screensaver service. The first acquire() sends
 * the call, its answer brings a cookie, and the last release() sends that cookie back. As the
 * answer comes later through the event loop, the count, the cookie and the pending flag sit in
 * Shared, which the answer's handler reaches through a weak pointer.
 */
#include "platform/linux/dbus_screen_wake_lock.h"

#include "platform/linux/dbus_connection_source.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

#include <optional>

namespace platform {

namespace {
const QString kService = QStringLiteral("org.freedesktop.ScreenSaver");
const QString kPath = QStringLiteral("/org/freedesktop/ScreenSaver");
const QString kInterface = QStringLiteral("org.freedesktop.ScreenSaver");
} // namespace

struct DBusScreenWakeLock::Shared
{
    DBusConnectionSource connection;
    QString applicationName;
    int holds = 0;
    // The cookie of the inhibit in force, once its answer came.
    std::optional<uint> cookie;
    // True from sending Inhibit until its answer, while there is no cookie yet but a second call
    // must not go out.
    bool inhibiting = false;

    void uninhibit()
    {
        if (!cookie)
            return;
        QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("UnInhibit"));
        call << *cookie;
        // Cleared here so that one cookie is given back only once.
        cookie.reset();
        connection.get().asyncCall(call);
    }
};

DBusScreenWakeLock::DBusScreenWakeLock(QString applicationName)
    : m_shared(std::make_shared<Shared>(Shared{DBusConnectionSource(), std::move(applicationName)}))
{
}

DBusScreenWakeLock::DBusScreenWakeLock(QDBusConnection connection, QString applicationName)
    : m_shared(std::make_shared<Shared>(Shared{DBusConnectionSource(std::move(connection)), std::move(applicationName)}))
{
}

DBusScreenWakeLock::~DBusScreenWakeLock()
{
    m_shared->holds = 0;
    m_shared->uninhibit();
}

void DBusScreenWakeLock::acquire(const QString &reason)
{
    Shared &shared = *m_shared;
    // The count rises even when no call follows, so each release still pairs with an acquire. For
    // acquire, release, acquire before the first answer, the count goes 1, 0, 1 and the pending
    // call serves the last hold: its answer finds one hold and keeps the cookie.
    if (++shared.holds > 1 || shared.inhibiting || shared.cookie || !shared.connection.get().isConnected())
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Inhibit"));
    call << shared.applicationName << reason;
    shared.inhibiting = true;
    auto *watcher = new QDBusPendingCallWatcher(shared.connection.get().asyncCall(call));
    std::weak_ptr<Shared> weak = m_shared;
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [weak](QDBusPendingCallWatcher *done) {
        done->deleteLater();
        const std::shared_ptr<Shared> shared = weak.lock();
        if (!shared)
            return;
        // Cleared before the error check, so that after a refusal a later first hold can ask
        // again.
        shared->inhibiting = false;
        QDBusPendingReply<uint> reply = *done;
        if (reply.isError())
            return;
        shared->cookie = reply.value();
        // Released while the answer was on its way: give it back at once.
        if (shared->holds == 0)
            shared->uninhibit();
    });
}

void DBusScreenWakeLock::release()
{
    Shared &shared = *m_shared;
    if (shared.holds == 0)
        return;
    if (--shared.holds == 0)
        shared.uninhibit();
}

} // namespace platform
