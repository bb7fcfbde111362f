#pragma once

#include <QString>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace platform {
class LocalNotifications;
}

namespace halvo_ai_kavra_app {

// The notification id of a thread: a 31-bit hash of its id, the same in
// every run; an empty id gives 0.
quint32 notificationIdFor(const QString &threadId);
// The body shown for `text`: the text cut to 220 UTF-16 code units and "…",
// or `fallback` when it is absent or blank.
QString notificationBody(const std::optional<QString> &text, const QString &fallback);

// Local notifications about submitted jobs and attention pings. The platform
// facility is initialised on first need; while it refuses, nothing is shown
// and every later notification tries again. A refusal is logged once, not at
// every attempt: again only when the reason changes or after it worked in
// between. Nothing here fails its caller.
class NotificationService
{
public:
    explicit NotificationService(std::shared_ptr<platform::LocalNotifications> notifications);

    QCoro::Task<void> init();
    bool initialized() const { return m_state->initialized; }

    QCoro::Task<void> notifyCompleted(const std::optional<QString> &summary, const QString &threadId);
    QCoro::Task<void> notifyQuestion(const std::optional<QString> &question, const QString &threadId);
    QCoro::Task<void> notifyFailed(const std::optional<QString> &error, const QString &threadId);

private:
    struct State
    {
        std::shared_ptr<platform::LocalNotifications> notifications;
        bool initialized = false;
        // The refusal logged last, while it lasts.
        std::optional<QString> reportedFailure;
    };
    // Shared with the operations in flight, which may outlive the service.
    std::shared_ptr<State> m_state;
};

} // namespace halvo_ai_kavra_app
