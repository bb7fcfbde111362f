#include "platform/linux/qt_date_time_picker.h"

#include "platform/linux/window_modal_dialog.h"

#include <QCalendarWidget>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLocale>
#include <QPushButton>
#include <QTimeEdit>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace platform {

namespace {

QDialog *pickerDialog(QWidget *parent, const QString &title, QWidget *field)
{
    auto *dialog = new QDialog(parent ? parent->window() : nullptr);
    dialog->setObjectName(u"dateTimePickerDialog"_s);
    dialog->setWindowTitle(title);
    // Month, days and times in the language of its title and buttons,
    // whatever the system's.
    const QLocale german(QLocale::German, QLocale::Germany);
    dialog->setLocale(german);
    field->setLocale(german);
    auto *column = new QVBoxLayout(dialog);
    field->setParent(dialog);
    column->addWidget(field);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    buttons->button(QDialogButtonBox::Ok)->setText(u"OK"_s);
    buttons->button(QDialogButtonBox::Cancel)->setText(u"Abbrechen"_s);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    column->addWidget(buttons);
    return dialog;
}

} // namespace

QCoro::Task<std::optional<QDate>> QtDateTimePicker::pickDate(QWidget *parent, DatePickRequest request)
{
    auto *calendar = new QCalendarWidget;
    calendar->setObjectName(u"datePickerCalendar"_s);
    calendar->setFirstDayOfWeek(Qt::Monday);
    calendar->setGridVisible(false);
    calendar->setDateRange(request.first, request.last);
    calendar->setSelectedDate(std::clamp(request.initial, request.first, request.last));
    QPointer<QDialog> dialog = pickerDialog(parent, u"Datum wählen"_s, calendar);
    QPointer<QCalendarWidget> field(calendar);
    QObject::connect(calendar, &QCalendarWidget::activated, dialog, &QDialog::accept);
    const bool accepted = co_await runWindowModalDialog(dialog);
    std::optional<QDate> chosen;
    if (dialog && field && accepted)
        chosen = field->selectedDate();
    if (dialog)
        dialog->deleteLater();
    co_return chosen;
}

QCoro::Task<std::optional<QTime>> QtDateTimePicker::pickTime(QWidget *parent, QTime initial)
{
    auto *edit = new QTimeEdit(initial.isValid() ? QTime(initial.hour(), initial.minute()) : QTime(0, 0));
    edit->setObjectName(u"timePickerField"_s);
    edit->setDisplayFormat(u"HH:mm"_s);
    QPointer<QDialog> dialog = pickerDialog(parent, u"Uhrzeit wählen"_s, edit);
    QPointer<QTimeEdit> field(edit);
    const bool accepted = co_await runWindowModalDialog(dialog);
    std::optional<QTime> chosen;
    if (dialog && field && accepted)
        chosen = QTime(field->time().hour(), field->time().minute());
    if (dialog)
        dialog->deleteLater();
    co_return chosen;
}

} // namespace platform
