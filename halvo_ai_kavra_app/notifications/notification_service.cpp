#include "halvo_ai_kavra_app/notifications/notification_service.h"

#include "halvo_log/services/error_reporter.h"
#include "halvo_log/services/global_error_handlers.h"
#include "platform/interfaces/local_notifications.h"

namespace halvo_ai_kavra_app {

using halvo_base::Json;
using halvo_base::toStdString;
using halvo_log::ErrorReporter;

namespace {

const QString kNotifyLog = QStringLiteral("kavra_app.notifications");
constexpr qsizetype kBodyLimit = 220;

template <typename State>
QCoro::Task<void> initialise(std::shared_ptr<State> state)
{
    if (state->initialized)
        co_return;
    const platform::NotificationResult result = co_await state->notifications->initialize();
    if (result.ok()) {
        state->initialized = true;
        state->reportedFailure.reset();
        ErrorReporter::info(kNotifyLog, u"init_ok"_qs, u"local notifications ready for alerts and sound"_qs);
        co_return;
    }
    if (state->reportedFailure == result.error)
        co_return;
    state->reportedFailure = result.error;
    // An expected state of the desktop (no session bus, no notification
    // service), not a fault of the program: a plain warning, no stack.
    ErrorReporter::warn(kNotifyLog, u"init_failed"_qs, result.error);
}

template <typename State>
QCoro::Task<void> fire(std::shared_ptr<State> state, QString title, QString body, QString threadId)
{
    if (!state->initialized)
        co_await initialise(state);
    if (!state->initialized)
        co_return;
    platform::LocalNotification notification;
    notification.id = notificationIdFor(threadId);
    notification.title = title;
    notification.body = body;
    notification.payload = u"thread:"_qs + QString::number(notification.id);
    const platform::NotificationResult result = co_await state->notifications->show(notification);
    Json extra = Json::object();
    extra["id"] = notification.id;
    if (result.ok()) {
        extra["body_len"] = body.size();
        ErrorReporter::info(kNotifyLog, u"notification_fired"_qs, title, extra);
    } else {
        extra["title"] = toStdString(title);
        extra["stack"] = toStdString(halvo_log::captureStackTrace(1).left(600));
        ErrorReporter::warn(kNotifyLog, u"notification_failed"_qs, result.error, extra);
    }
}

} // namespace

quint32 notificationIdFor(const QString &threadId)
{
    quint32 hash = 0;
    for (const QChar unit : threadId)
        hash = hash * 31u + unit.unicode();
    return hash & 0x7fffffffu;
}

QString notificationBody(const std::optional<QString> &text, const QString &fallback)
{
    if (!text || text->trimmed().isEmpty())
        return fallback;
    if (text->size() <= kBodyLimit)
        return *text;
    return text->left(kBodyLimit) + u'…';
}

NotificationService::NotificationService(std::shared_ptr<platform::LocalNotifications> notifications)
    : m_state(std::make_shared<State>(State{std::move(notifications), false, std::nullopt}))
{
}

QCoro::Task<void> NotificationService::init()
{
    return initialise(m_state);
}

QCoro::Task<void> NotificationService::notifyCompleted(const std::optional<QString> &summary, const QString &threadId)
{
    return fire(m_state, u"Antwort von Claude"_qs, notificationBody(summary, u"Antwort verfügbar."_qs), threadId);
}

QCoro::Task<void> NotificationService::notifyQuestion(const std::optional<QString> &question, const QString &threadId)
{
    return fire(m_state, u"Claude fragt"_qs, notificationBody(question, u"Frage offen — Antwort benötigt."_qs),
                threadId);
}

QCoro::Task<void> NotificationService::notifyFailed(const std::optional<QString> &error, const QString &threadId)
{
    return fire(m_state, u"Fehler bei Claude"_qs, notificationBody(error, u"Job fehlgeschlagen."_qs), threadId);
}

} // namespace halvo_ai_kavra_app
