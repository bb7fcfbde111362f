#pragma once

#include "halvo_base/json/json_reader.h"

namespace kavra_admin {

// The scheduler's state: whether it runs and how many of its slots are busy.
struct SchedulerStatus
{
    bool running = false;
    int activeSlots = 0;
    int maxSlots = 2;

    static SchedulerStatus fromJson(const halvo_base::Json &json);
    halvo_base::Json toJson() const;

    bool operator==(const SchedulerStatus &) const = default;
};

} // namespace kavra_admin
