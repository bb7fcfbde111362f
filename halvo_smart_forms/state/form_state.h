#pragma once

#include "halvo_smart_forms/schema/schema_field.h"
#include "halvo_smart_forms/state/validators.h"

#include <QHash>
#include <QSet>
#include <QObject>
#include <QStringList>

#include <functional>
#include <optional>

namespace halvo_smart_forms {

// Turns a control's value into the value its form hands out.
using ValueTransformer = std::function<Json(const Json &value)>;

// The state of one form: its named controls with their current and saved
// values, value transformers and checks. Controls register themselves under
// their names; every form of the client works through this one class.
class FormState : public QObject
{
    Q_OBJECT
public:
    struct Registration
    {
        Json initialValue;
        Validator validator;
        ValueTransformer transformer;
        // Gives the control the keyboard focus.
        std::function<void()> focus;
    };

    explicit FormState(AutovalidateMode mode = AutovalidateMode::onUserInteraction, QObject *parent = nullptr);

    // The language of the messages (see localizedFormMessage); "en" unless set.
    void setMessageLanguage(const QString &language) { m_language = language; }

    // A control registers once; registering a name again replaces its checks
    // and keeps its value. Registration does not count as a change.
    void registerField(const QString &name, Registration registration);
    bool contains(const QString &name) const { return m_fields.contains(name); }
    // Names in the order of registration.
    const QStringList &names() const { return m_order; }

    Json value(const QString &name) const;
    // A change by the user: notifies, and validates as the mode asks.
    void setValue(const QString &name, const Json &value);
    bool hasInteracted() const { return m_interacted; }
    // The user left the control: from now on it shows its message (unless
    // validation is disabled).
    void markTouched(const QString &name);
    bool isTouched(const QString &name) const { return m_touched.contains(name); }

    // Copies the current values to the saved ones.
    void save();
    // The saved values by name, each after its transformer, in registration order.
    Json savedValues() const;

    // The message the control shows, in the form's language.
    std::optional<QString> error(const QString &name) const;
    // Checks every control and shows every message, from now on also of
    // controls not left yet (a submit); true when all pass.
    bool validate();
    // Checks every control and gives the first failing one the focus.
    bool validateAndFocus();
    // The first failing control by the last validation, or an empty text.
    QString firstInvalid() const;

signals:
    // After the user changed the value of a control.
    void valueChanged(const QString &name);
    void errorChanged(const QString &name);

private:
    struct Entry
    {
        Registration registration;
        Json value;
        Json saved;
        std::optional<QString> error;
    };
    void setError(const QString &name, std::optional<QString> error);
    // Whether the control shows its message now.
    bool shows(const QString &name) const;
    // Checks the control and shows or hides its message as `shows` says.
    void check(const QString &name);
    Json transformed(const Entry &entry, const Json &value) const;

    AutovalidateMode m_mode;
    QString m_language = QStringLiteral("en");
    QHash<QString, Entry> m_fields;
    QStringList m_order;
    QSet<QString> m_touched;
    bool m_interacted = false;
    bool m_submitted = false;
};

} // namespace halvo_smart_forms
