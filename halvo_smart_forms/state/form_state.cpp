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
        it->registration = std::move(registration);
        return;
    }
    Entry entry;
    entry.value = registration.initialValue;
    entry.saved = registration.initialValue;
    entry.registration = std::move(registration);
    m_fields.insert(name, std::move(entry));
    m_order.append(name);
    if (m_mode == AutovalidateMode::always || (m_mode == AutovalidateMode::onUserInteraction && m_interacted)) {
        const Entry &added = m_fields[name];
        setError(name, added.registration.validator ? added.registration.validator(added.value) : std::nullopt);
    }
}

Json FormState::value(const QString &name) const
{
    const auto it = m_fields.constFind(name);
    return it == m_fields.constEnd() ? Json() : it->value;
}

void FormState::setValue(const QString &name, const Json &value)
{
    auto it = m_fields.find(name);
    if (it == m_fields.end() || it->value == value)
        return;
    it->value = value;
    m_interacted = true;
    if (m_mode != AutovalidateMode::disabled)
        validate();
    emit valueChanged(name);
}

void FormState::save()
{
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
    if (entry.error == error)
        return;
    entry.error = std::move(error);
    emit errorChanged(name);
}

bool FormState::validate()
{
    bool valid = true;
    for (const QString &name : m_order) {
        const Entry &entry = m_fields[name];
        std::optional<QString> error;
        if (entry.registration.validator)
            error = entry.registration.validator(entry.value);
        valid = valid && !error;
        setError(name, std::move(error));
    }
    return valid;
}

QString FormState::firstInvalid() const
{
    for (const QString &name : m_order) {
        if (m_fields[name].error)
            return name;
    }
    return {};
}

bool FormState::validateAndFocus()
{
    if (validate())
        return true;
    const Entry &entry = m_fields[firstInvalid()];
    if (entry.registration.focus)
        entry.registration.focus();
    return false;
}

} // namespace halvo_smart_forms
