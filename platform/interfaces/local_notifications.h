#pragma once

#include <QString>
#include <qcoro/qcorotask.h>

namespace platform {

struct LocalNotification
{
    // The same id shows the notification in place of the earlier one.
    quint32 id = 0;
    QString title;
    // Plain text; never read as markup.
    QString body;
    // What a tap hands back to the application.
    QString payload;
    bool sound = true;
};

// Failure text of an operation; empty on success.
struct NotificationResult
{
    QString error;
    bool ok() const { return error.isEmpty(); }
};

// Local notifications of the desktop: a facility that must be initialised
// (and may refuse), then shows notifications with title, body and sound.
class LocalNotifications
{
public:
    virtual ~LocalNotifications() = default;
    virtual QCoro::Task<NotificationResult> initialize() = 0;
    virtual QCoro::Task<NotificationResult> show(const LocalNotification &notification) = 0;
};

} // namespace platform
