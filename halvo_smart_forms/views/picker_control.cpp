/*
 * Lets the user choose a date, a time or both through a read-only text line and a popup. The
 * form's value is the source of truth: choose() stores it, and showValue() then writes the
 * formatted text into the line. A click, Return, Enter or Space opens the popup, and its OK button
 * calls choose(), while closing it any other way changes nothing. In the other direction, an
 * emptied text line clears the value.
 */
#include "halvo_smart_forms/views/picker_control.h"

#include "halvo_pluggable_ui/views/kit/color_scheme.h"
#include "halvo_pluggable_ui/views/kit/icon.h"
#include "halvo_smart_forms/state/validators.h"
#include "halvo_smart_forms/views/form_style.h"

#include <QCalendarWidget>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace halvo_smart_forms {

PickerControl::PickerControl(FormState &form, const QString &name, const SchemaField &field,
                             const SmartFormConfig &config, PickerKind kind, const Json &initial, QWidget *parent)
    : FormControl(form, name, parent)
    , m_kind(kind)
    , m_config(config)
{
    column()->addWidget(makeFieldLabel(field, config, this));
    m_display = new QLineEdit(this);
    m_display->setObjectName(name + u"_input"_qs);
    m_display->setReadOnly(true);
    m_display->setAccessibleName(field.label());
    m_display->setPlaceholderText(localizedFormMessage(kind == PickerKind::time   ? u"Select a time"_qs
                                                       : kind == PickerKind::date ? u"Select a date"_qs
                                                                                  : u"Select a date and time"_qs,
                                                       config.messageLanguage));
    m_display->setClearButtonEnabled(true);
    const auto icon = kind == PickerKind::time ? halvo_pluggable_ui::MaterialIcon("schedule")
                                               : halvo_pluggable_ui::MaterialIcon("calendar_today");
    QAction *open = m_display->addAction(halvo_pluggable_ui::materialQIcon(icon, formScheme().onSurfaceVariant, 20),
                                         QLineEdit::TrailingPosition);
    open->setToolTip(localizedFormMessage(u"Choose"_qs, config.messageLanguage));
    connect(open, &QAction::triggered, this, &PickerControl::openPopup);
    // The clear button empties the text; that clears the value.
    connect(m_display, &QLineEdit::textChanged, this, [this](const QString &text) {
        // The second test skips the call when there is no value to clear.
        if (text.isEmpty() && chosen())
            choose(std::nullopt);
    });
    m_display->installEventFilter(this);
    styleInput(m_display, false);
    column()->addWidget(m_display);
    m_focusTarget = m_display;

    auto *bottom = new QHBoxLayout;
    bottom->setContentsMargins(12, 0, 0, 0);
    bottom->addWidget(errorLabel());
    column()->addLayout(bottom);

    // An initial value that does not parse is registered as null. showValue() has to come after
    // registerValue, because it reads the value back from the form.
    const auto start = parsePickerValue(kind, initial);
    registerValue(start ? pickerValue(*start) : Json(), field.required ? validators::required() : Validator(),
                  pickerTransformer(kind, config));
    showValue();
}

std::optional<QDateTime> PickerControl::chosen() const
{
    return pickerDateTime(value());
}

QString PickerControl::displayText() const
{
    return m_display->text();
}

// The blocker keeps text written by the program from reaching the textChanged handler, which would
// take an empty text for a wish to clear the value.
void PickerControl::showValue()
{
    const auto current = chosen();
    const QSignalBlocker block(m_display);
    m_display->setText(current ? formatPickerValue(m_kind, *current, m_config) : QString());
}

// The value is set first, since showValue() takes the text from it and not from the argument.
void PickerControl::choose(std::optional<QDateTime> value)
{
    setValue(value ? pickerValue(*value) : Json());
    showValue();
}

// Runs for a cleared error too, which gives the input its normal outline back.
void PickerControl::showError(const std::optional<QString> &error)
{
    FormControl::showError(error);
    styleInput(m_display, error.has_value());
}

// A mouse release opens the popup and still goes on to the line edit, whereas the opening keys are
// consumed here.
bool PickerControl::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_display) {
        if (event->type() == QEvent::MouseButtonRelease) {
            openPopup();
        } else if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
                openPopup();
                return true;
            }
        }
    }
    return FormControl::eventFilter(watched, event);
}

void PickerControl::openPopup()
{
    // One popup at a time: while there is one, it is only brought to the front.
    if (m_popup) {
        m_popup->raise();
        return;
    }
    // Without a value the popup starts at today, at 9:00, or at midnight when only a date is asked
    // for.
    const QDateTime current =
        chosen().value_or(QDateTime(QDate::currentDate(), m_kind == PickerKind::date ? QTime(0, 0) : QTime(9, 0)));
    // As a Qt::Popup it is a window of its own that closes on a click outside it.
    auto *popup = new QFrame(this, Qt::Popup);
    popup->setObjectName(u"pickerPopup"_qs);
    popup->setAttribute(Qt::WA_DeleteOnClose);
    popup->setFrameShape(QFrame::StyledPanel);
    auto *layout = new QVBoxLayout(popup);
    layout->setContentsMargins(12, 12, 12, 12);
    // These still point into the previous popup. The OK handler also tells from null which part
    // this kind does not ask for.
    m_calendar = nullptr;
    m_time = nullptr;
    if (m_kind != PickerKind::time) {
        m_calendar = new QCalendarWidget(popup);
        // Days before 1900 or after 1 January 2100 cannot be picked.
        m_calendar->setDateRange(QDate(1900, 1, 1), QDate(2100, 1, 1));
        m_calendar->setSelectedDate(current.date());
        m_calendar->setGridVisible(false);
        layout->addWidget(m_calendar);
    }
    if (m_kind != PickerKind::date) {
        m_time = new QTimeEdit(current.time(), popup);
        m_time->setDisplayFormat(m_config.timeFormat);
        // A fixed locale keeps AM and PM in English whatever the system's language is.
        m_time->setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
        layout->addWidget(m_time);
    }
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *cancel = new QPushButton(u"Cancel"_qs, popup);
    auto *ok = new QPushButton(u"OK"_qs, popup);
    ok->setObjectName(u"pickerOk"_qs);
    ok->setDefault(true);
    buttons->addWidget(cancel);
    buttons->addWidget(ok);
    layout->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, popup, &QWidget::close);
    connect(ok, &QPushButton::clicked, this, [this, popup] {
        // A time picker has no calendar and uses 1 January 2000 as a fixed day, so 14:30 is stored
        // with that date. Both parts are read before close(), which also schedules the popup's
        // widgets for deletion.
        const QDate date = m_calendar ? m_calendar->selectedDate() : QDate(2000, 1, 1);
        const QTime time = m_time ? m_time->time() : QTime(0, 0);
        popup->close();
        choose(QDateTime(date, m_kind == PickerKind::date ? QTime(0, 0) : time));
        m_display->setFocus();
    });
    // The popup is a top-level window, so the lower left corner of the input has to be given in
    // screen coordinates.
    popup->move(m_display->mapToGlobal(QPoint(0, m_display->height())));
    popup->show();
    m_popup = popup;
}

} // namespace halvo_smart_forms
