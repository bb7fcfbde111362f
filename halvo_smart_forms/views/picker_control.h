#pragma once

#include "halvo_smart_forms/state/field_values.h"
#include "halvo_smart_forms/views/form_controls.h"

#include <QDateTime>
#include <QPointer>

class QCalendarWidget;
class QFrame;
class QTimeEdit;
class QToolButton;

namespace halvo_smart_forms {

// A date, time or date-and-time picker: the chosen value shown with the
// configuration's pattern, and a pop-up to choose (a calendar, a time input,
// or both). The pop-up never blocks: the choice is applied when confirmed.
class PickerControl : public FormControl
{
    Q_OBJECT
public:
    PickerControl(FormState &form, const QString &name, const SchemaField &field, const SmartFormConfig &config,
                  PickerKind kind, const Json &initial, QWidget *parent = nullptr);

    PickerKind kind() const { return m_kind; }
    std::optional<QDateTime> chosen() const;
    // The text the field shows.
    QString displayText() const;
    // A choice by the user, as the pop-up makes it; nothing clears.
    void choose(std::optional<QDateTime> value);
    void openPopup();
    QFrame *popup() const { return m_popup; }

protected:
    void showError(const std::optional<QString> &error) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showValue();

    PickerKind m_kind;
    SmartFormConfig m_config;
    QLineEdit *m_display = nullptr;
    QPointer<QFrame> m_popup;
    QCalendarWidget *m_calendar = nullptr;
    QTimeEdit *m_time = nullptr;
};

} // namespace halvo_smart_forms
