/*
 * Keeps a question's answers in one JSON object keyed by response field, and announces a change
 * only when the stored content may differ. The completeness check reads the same object, so it
 * reflects the latest answers.
 */
#include "halvo_ai_kavra_app/agents/state/section_response_controller.h"

namespace halvo_ai_kavra_app {

using halvo_base::Json;

SectionResponseController::SectionResponseController(QObject *parent)
    : QObject(parent)
{
}

std::optional<Json> SectionResponseController::value(const QString &field) const
{
    const auto found = m_values.find(halvo_base::toStdString(field));
    if (found == m_values.end())
        return std::nullopt;
    return *found;
}

void SectionResponseController::set(const QString &field, std::optional<Json> value)
{
    const std::string key = halvo_base::toStdString(field);
    const auto found = m_values.find(key);
    // A JSON null is treated like no answer: it removes the key, and removing an absent key stays
    // silent.
    if (!value || value->is_null()) {
        if (found == m_values.end())
            return;
        m_values.erase(key);
    } else {
        if (found != m_values.end() && !value->is_array() && *found == *value)
            return;
        m_values[key] = std::move(*value);
    }
    emit changed();
}

bool SectionResponseController::isCompleteFor(const Sections &sections) const
{
    for (const auto &section : sections) {
        if (!section->takesInput() || section->isOptional())
            continue;
        const std::optional<QString> field = section->responseField();
        // An answer can only be stored under a field, so a required section without one must not
        // block completeness.
        if (!field)
            continue;
        const std::optional<Json> answer = value(*field);
        if (!answer)
            return false;
        if (answer->is_string() && halvo_base::toQString(answer->get<std::string>()).trimmed().isEmpty())
            return false;
        if (answer->is_array() && answer->empty())
            return false;
    }
    return true;
}

} // namespace halvo_ai_kavra_app
