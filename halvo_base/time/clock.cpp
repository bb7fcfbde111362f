/*
 * Reads the system time in the cached local zone and gives the manual clock its starting time.
 */
#include "halvo_base/time/clock.h"

#include "halvo_base/time/local_zone.h"

namespace halvo_base {

QDateTime SystemClock::now() const
{
    return currentLocalTime();
}

const Clock &SystemClock::instance()
{
    static const SystemClock clock;
    return clock;
}

ManualClock::ManualClock(QDateTime start)
    : m_now(std::move(start))
{
}

} // namespace halvo_base
