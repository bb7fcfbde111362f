/*
 * Reads the scheduler's state from JSON and writes it back under the same three keys, with the
 * struct's initial values, such as two slots at most, as fallbacks.
 */
#include "kavra_admin/models/scheduler_status.h"

namespace kavra_admin {

using namespace halvo_base;

SchedulerStatus SchedulerStatus::fromJson(const Json &json)
{
    SchedulerStatus status;
    status.running = readBool(json, "running", status.running);
    status.activeSlots = int(readInt(json, "active_slots", status.activeSlots));
    status.maxSlots = int(readInt(json, "max_slots", status.maxSlots));
    return status;
}

Json SchedulerStatus::toJson() const
{
    return Json{{"running", running}, {"active_slots", activeSlots}, {"max_slots", maxSlots}};
}

} // namespace kavra_admin
