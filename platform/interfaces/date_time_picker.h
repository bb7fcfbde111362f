#pragma once

#include <QDate>
#include <QTime>
#include <qcoro/qcorotask.h>

#include <optional>

class QWidget;

namespace platform {

struct DatePickRequest
{
    QDate initial;
    QDate first; // the earliest date offered
    QDate last;  // the latest date offered
};

// The system's date and time pickers, asked one after the other. They never
// block the UI thread: the task ends when the user closes the picker, with
// the choice or nothing when dismissed (also when the picker's window goes).
class DateTimePicker
{
public:
    virtual ~DateTimePicker() = default;
    virtual QCoro::Task<std::optional<QDate>> pickDate(QWidget *parent, DatePickRequest request) = 0;
    virtual QCoro::Task<std::optional<QTime>> pickTime(QWidget *parent, QTime initial) = 0;
};

} // namespace platform
