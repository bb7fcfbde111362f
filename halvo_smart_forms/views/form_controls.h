#pragma once

#include "halvo_smart_forms/state/form_state.h"

#include <QAbstractButton>
#include <QList>
#include <QPointer>
#include <QWidget>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;

namespace halvo_smart_forms {

// A control of a form: it registers its value under its name, reports the
// user's changes to the form and shows its message when the form checks it.
// Tests and assistive technology find it by its object name, the control name.
class FormControl : public QWidget
{
    Q_OBJECT
public:
    FormControl(FormState &form, const QString &name, QWidget *parent = nullptr);
    ~FormControl() override;

    const QString &name() const { return m_name; }
    FormState &form() const { return *m_form; }
    Json value() const;
    // Gives the control the keyboard focus (the form focuses the first
    // failing control).
    virtual void focusInput();
    // The message shown under the control, empty while there is none.
    QString errorText() const;

protected:
    void registerValue(const Json &initial, Validator validator, ValueTransformer transformer = {});
    void setValue(const Json &value);
    // The column the subclasses fill: label, body, then the message line.
    QVBoxLayout *column() const { return m_column; }
    // The message line; subclasses may place it themselves before registering.
    QLabel *errorLabel() const { return m_error; }
    virtual void showError(const std::optional<QString> &error);
    QWidget *m_focusTarget = nullptr;

private:
    QPointer<FormState> m_form;
    QString m_name;
    QVBoxLayout *m_column;
    QLabel *m_error;
    // The application's focus watch: let go before the children go, whose
    // focus leaving while they are deleted would reach a control half gone.
    QMetaObject::Connection m_focusWatch;
};

struct TextControlOptions
{
    int maxLines = 1;
    bool obscure = false;
    Qt::InputMethodHints hints = Qt::ImhNone;
    std::optional<qint64> maxLength;
    QString placeholder;
    // A Material icon name shown before the text.
    QString leadingIcon;
    Validator validator;
    ValueTransformer transformer;
};

// Single- or multi-line text input (text, number, e-mail, URL, password,
// phone, colour fields).
class TextControl : public FormControl
{
    Q_OBJECT
public:
    TextControl(FormState &form, const QString &name, const SchemaField &field, const SmartFormConfig &config,
                const Json &initial, TextControlOptions options, QWidget *parent = nullptr);

    QString text() const;
    void setText(const QString &text);
    QLineEdit *lineEdit() const { return m_line; }
    QPlainTextEdit *textEdit() const { return m_multi; }
    QLabel *counter() const { return m_counter; }
    QWidget *input() const;

protected:
    void showError(const std::optional<QString> &error) override;

private:
    void edited(const QString &text);

    TextControlOptions m_options;
    QLineEdit *m_line = nullptr;
    QPlainTextEdit *m_multi = nullptr;
    QLabel *m_counter = nullptr;
};

// A Material-style on/off switch.
class SwitchButton : public QAbstractButton
{
    Q_OBJECT
public:
    explicit SwitchButton(QWidget *parent = nullptr);
    QSize sizeHint() const override { return {52, 32}; }

protected:
    void paintEvent(QPaintEvent *event) override;
};

// A checkbox or a switch.
class BooleanControl : public FormControl
{
    Q_OBJECT
public:
    BooleanControl(FormState &form, const QString &name, const SchemaField &field, const SmartFormConfig &config,
                   const Json &initial, QWidget *parent = nullptr);

    // The checkbox or the switch.
    QAbstractButton *button() const { return m_button; }

private:
    QAbstractButton *m_button = nullptr;
};

struct Choice
{
    QString label;
    Json value;
};

// The choices of a field: its oneOf options, else its enum values.
QList<Choice> choicesOf(const SchemaField &field);

// One choice of several: drop-down, radio group or single-select chips.
class ChoiceControl : public FormControl
{
    Q_OBJECT
public:
    enum class Style { dropdown, radio, chips };

    ChoiceControl(FormState &form, const QString &name, const SchemaField &field, const SmartFormConfig &config,
                  QList<Choice> choices, const Json &initial, QWidget *parent = nullptr);

    Style style() const { return m_style; }
    QComboBox *comboBox() const { return m_combo; }
    // The radio buttons or chips, in choice order.
    const QList<QAbstractButton *> &buttons() const { return m_buttons; }
    void choose(int index);

private:
    QList<Choice> m_choices;
    Style m_style;
    QComboBox *m_combo = nullptr;
    QButtonGroup *m_group = nullptr;
    QList<QAbstractButton *> m_buttons;
};

// Several choices of several: filter chips.
class FilterChipsControl : public FormControl
{
    Q_OBJECT
public:
    FilterChipsControl(FormState &form, const QString &name, const SchemaField &field, const SmartFormConfig &config,
                       QList<Choice> choices, const Json &initial, QWidget *parent = nullptr);

    const QList<QPushButton *> &chips() const { return m_chips; }

private:
    QList<Choice> m_choices;
    QList<QPushButton *> m_chips;
};

} // namespace halvo_smart_forms
