#include "gateway_admin/state/poll_timer.h"

#include <QTimer>

namespace gateway_admin {

std::shared_ptr<void> QtPollTimer::after(std::chrono::milliseconds delay, std::function<void()> callback)
{
    auto *timer = new QTimer;
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, timer, [callback = std::move(callback)] { callback(); });
    timer->start(delay);
    // Dropping the handle stops the timer; deleted later, since the handle
    // may go inside the timer's own signal.
    return std::shared_ptr<void>(timer, [](void *object) {
        auto *owned = static_cast<QTimer *>(object);
        owned->stop();
        owned->deleteLater();
    });
}

} // namespace gateway_admin
