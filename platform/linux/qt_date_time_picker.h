#pragma once

#include "platform/interfaces/date_time_picker.h"

namespace platform {

// A calendar for the date and a time field for the time, each in a small
// window-modal dialog with "OK" and "Abbrechen".
class QtDateTimePicker final : public DateTimePicker
{
public:
    QCoro::Task<std::optional<QDate>> pickDate(QWidget *parent, DatePickRequest request) override;
    QCoro::Task<std::optional<QTime>> pickTime(QWidget *parent, QTime initial) override;
};

} // namespace platform
