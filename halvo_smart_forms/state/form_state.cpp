/*
 * Holds the current value, saved value and message of each registered control and decides when a
 * message may be seen. A changed value or a first leave runs check, which asks shows before it
 * calls the validator; validate skips that question and stores every result. save takes a snapshot
 * of the raw values, and savedValues runs the transformers over that snapshot, so later edits stay
 * out until the next save. m_order supplies the sequence that the hash does not keep.
 */
#include "halvo_smart_forms/state/form_state.h"

namespace halvo_smart_forms {

FormState::FormState(AutovalidateMode mode, QObject *parent)
    : QObject(parent)
    , m_mode(mode)
{
}

void FormState::registerField(const QString &name, Registration registration)
{
    auto it = m_fields.find(name);
    if (it != m_fields.end()) {
        // The new initial value is not applied, and the current value, saved value and message
        // stay. No check runs here either.
        it->registration = std::move(registration);
        return;
    }
    Entry entry;
    entry.value = registration.initialValue;
    // savedValues called before the first save therefore gives the initial values.
    entry.saved = registration.initialValue;
    entry.registration = std::move(registration);
    m_fields.insert(name, std::move(entry));
    m_order.append(name);
    // The entry must be in the hash by now, because check looks it up by name. In the always mode
    // this can already emit errorChanged.
    check(name);
}

bool FormState::shows(const QString &name) const
{
    switch (m_mode) {
    case AutovalidateMode::always:
        return true;
    case AutovalidateMode::onUserInteraction:
        // Once validate has run, m_submitted stays true and untouched controls show their messages
        // too.
        return m_submitted || m_touched.contains(name);
    case AutovalidateMode::disabled:
        break;
    }
    return false;
}

void FormState::check(const QString &name)
{
    // The name must be registered: on a non-const hash, operator[] adds an empty entry for an
    // unknown one.
    const Entry &entry = m_fields[name];
    if (!shows(name)) {
        // A message shown by an explicit check stays until the next one.
        if (m_mode != AutovalidateMode::disabled)
            setError(name, std::nullopt);
        return;
    }
    // The validator sees the raw value, before any transformer. A control without a validator has
    // its message cleared.
    setError(name, entry.registration.validator ? entry.registration.validator(entry.value) : std::nullopt);
}

void FormState::markTouched(const QString &name)
{
    if (!m_fields.contains(name) || m_touched.contains(name))
        return;
    // shows reads m_touched, so the name has to go in before the check.
    m_touched.insert(name);
    check(name);
}

Json FormState::value(const QString &name) const
{
    const auto it = m_fields.constFind(name);
    return it == m_fields.constEnd() ? Json() : it->value;
}

void FormState::setValue(const QString &name, const Json &value)
{
    auto it = m_fields.find(name);
    // Setting an equal value neither counts as interaction nor emits a signal.
    if (it == m_fields.end() || it->value == value)
        return;
    it->value = value;
    m_interacted = true;
    // A check may depend on another control's value: every control that
    // shows its message checks again.
    if (m_mode != AutovalidateMode::disabled) {
        for (const QString &field : std::as_const(m_order))
            check(field);
    }
    // Sent after the checks, so a slot that reads error() finds messages that fit the new value.
    emit valueChanged(name);
}

void FormState::save()
{
    // Values are copied whether or not they pass their checks.
    for (Entry &entry : m_fields)
        entry.saved = entry.value;
}

Json FormState::transformed(const Entry &entry, const Json &value) const
{
    return entry.registration.transformer ? entry.registration.transformer(value) : value;
}

Json FormState::savedValues() const
{
    Json out = Json::object();
    for (const QString &name : m_order) {
        // On a const hash operator[] returns a copy, which this reference keeps alive for the loop
        // body.
        const Entry &entry = m_fields[name];
        out[halvo_base::toStdString(name)] = transformed(entry, entry.saved);
    }
    return out;
}

std::optional<QString> FormState::error(const QString &name) const
{
    const auto it = m_fields.constFind(name);
    return it == m_fields.constEnd() ? std::nullopt : it->error;
}

void FormState::setError(const QString &name, std::optional<QString> error)
{
    Entry &entry = m_fields[name];
    // Translation comes before the comparison because the entry holds the translated text.
    // Otherwise a German form would see a difference, and emit errorChanged, on each repeated
    // failure.
    if (error)
        error = localizedFormMessage(*error, m_language);
    if (entry.error == error)
        return;
    entry.error = std::move(error);
    emit errorChanged(name);
}

bool FormState::validate()
{
    m_submitted = true;
    bool valid = true;
    for (const QString &name : m_order) {
        const Entry &entry = m_fields[name];
        std::optional<QString> error;
        if (entry.registration.validator)
            error = entry.registration.validator(entry.value);
        // Must precede the move below, which empties the error. The loop does not stop at a
        // failure, so every control gets its message.
        valid = valid && !error;
        setError(name, std::move(error));
    }
    return valid;
}

QString FormState::firstInvalid() const
{
    for (const QString &name : m_order) {
        // Goes by the stored messages and runs no validator, so a failure not yet shown is not
        // found.
        if (m_fields[name].error)
            return name;
    }
    return {};
}

bool FormState::validateAndFocus()
{
    if (validate())
        return true;
    // firstInvalid depends on the messages that validate has just stored, so the order of the two
    // calls matters.
    const Entry &entry = m_fields[firstInvalid()];
    if (entry.registration.focus)
        entry.registration.focus();
    return false;
}

} // namespace halvo_smart_forms
