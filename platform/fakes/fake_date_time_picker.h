#pragma once

#include "platform/interfaces/date_time_picker.h"

#include <QList>

namespace platform {

// Pickers that a test scripts: each pick takes the next scripted answer
// (nothing, a dismissal, when none is left) and records what was asked.
class FakeDateTimePicker final : public DateTimePicker
{
public:
    QCoro::Task<std::optional<QDate>> pickDate(QWidget *, DatePickRequest request) override
    {
        dateRequests.append(request);
        co_return dates.isEmpty() ? std::nullopt : dates.takeFirst();
    }
    QCoro::Task<std::optional<QTime>> pickTime(QWidget *, QTime initial) override
    {
        timeRequests.append(initial);
        co_return times.isEmpty() ? std::nullopt : times.takeFirst();
    }

    QList<std::optional<QDate>> dates;
    QList<std::optional<QTime>> times;
    QList<DatePickRequest> dateRequests;
    QList<QTime> timeRequests;
};

} // namespace platform
