#pragma once

#include <QString>

namespace platform {

// Keeps the display from going to sleep while a hands-free page is open.
// Holds are counted: the display may sleep again once every acquire has been
// released. Never blocks and never fails visibly; without a service that can
// keep the display on, nothing happens.
class ScreenWakeLock
{
public:
    virtual ~ScreenWakeLock() = default;
    // Starts a hold; `reason` is shown by desktops that list inhibitors.
    virtual void acquire(const QString &reason) = 0;
    // Ends one hold; more releases than holds are ignored.
    virtual void release() = 0;
};

} // namespace platform
