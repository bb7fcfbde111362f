/*
 * Sends notifications as asynchronous D-Bus calls and turns each answer into a NotificationResult,
 * with an error text when the bus or the service fails. initialize() should come first: it learns
 * whether the service reads markup, and show() escapes bodies by that flag, which is false until
 * then. Both coroutines hold their own reference to the shared state and touch no member after a
 * wait.
 */
#include "platform/linux/dbus_notifications.h"

#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <qcoro/qcorodbuspendingcall.h>
#include <qcoro/qcorodbuspendingreply.h>

namespace platform {
namespace {

const QString kNotifyService = QStringLiteral("org.freedesktop.Notifications");
const QString kNotifyPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kNotifyInterface = QStringLiteral("org.freedesktop.Notifications");

QDBusMessage method(const QString &name)
{
    return QDBusMessage::createMethodCall(kNotifyService, kNotifyPath, kNotifyInterface, name);
}

// The calls run on the event loop; a service that hangs fails them here.
constexpr int kCallTimeoutMs = 5000;

} // namespace

DBusNotifications::DBusNotifications(QString applicationName)
    : m_state(std::make_shared<State>(State{DBusConnectionSource(), std::move(applicationName), false, {}}))
{
}

DBusNotifications::DBusNotifications(QDBusConnection connection, QString applicationName)
    : m_state(std::make_shared<State>(
          State{DBusConnectionSource(std::move(connection)), std::move(applicationName), false, {}}))
{
}

QCoro::Task<NotificationResult> DBusNotifications::initialize()
{
    const std::shared_ptr<State> state = m_state;
    if (!state->connection.get().isConnected())
        co_return NotificationResult{QStringLiteral("no session bus")};
    QDBusPendingReply<QStringList> reply =
        state->connection.get().asyncCall(method(QStringLiteral("GetCapabilities")), kCallTimeoutMs);
    co_await reply;
    if (reply.isError())
        co_return NotificationResult{reply.error().name() + QStringLiteral(": ") + reply.error().message()};
    const QStringList capabilities = reply.value();
    state->bodyMarkup = capabilities.contains(QStringLiteral("body-markup"));
    co_return NotificationResult{};
}

QCoro::Task<NotificationResult> DBusNotifications::show(const LocalNotification &notification)
{
    const std::shared_ptr<State> state = m_state;
    if (!state->connection.get().isConnected())
        co_return NotificationResult{QStringLiteral("no session bus")};
    QVariantMap hints;
    if (notification.sound)
        hints.insert(QStringLiteral("sound-name"), QStringLiteral("message-new-instant"));
    hints.insert(QStringLiteral("x-halvo-payload"), notification.payload);
    // Copied before the wait: the notification is only a reference, and the caller's object may be
    // gone when the answer comes.
    const quint32 ownId = notification.id;
    QDBusMessage call = method(QStringLiteral("Notify"));
    // The second argument is the id to replace, 0 for a new notification: if own id 7 is first
    // answered with 42, showing 7 again sends 42. The icon and the action list stay empty, and the
    // final -1 leaves the display time to the service.
    call << state->applicationName << state->shown.value(ownId, 0u) << QString() << notification.title
         << (state->bodyMarkup ? notification.body.toHtmlEscaped() : notification.body) << QStringList() << hints
         << qint32(-1);
    QDBusPendingReply<quint32> reply = state->connection.get().asyncCall(call, kCallTimeoutMs);
    co_await reply;
    if (reply.isError())
        co_return NotificationResult{reply.error().name() + QStringLiteral(": ") + reply.error().message()};
    // Reached only on success; a failed call leaves the former entry, so the next repeat still
    // names it.
    state->shown.insert(ownId, reply.value());
    co_return NotificationResult{};
}

} // namespace platform
