#pragma once

#include "halvo_ai_kavra_app/agents/models/question.h"

#include <QObject>

namespace halvo_ai_kavra_app {

// The answers of one question by response field: a text for a choice or a
// free text, a list of texts for a multiple choice, a flag for a
// confirmation, a map for a form. Only answered fields are present.
class SectionResponseController final : public QObject
{
    Q_OBJECT
public:
    explicit SectionResponseController(QObject *parent = nullptr);

    std::optional<halvo_base::Json> value(const QString &field) const;
    // Stores the answer (none removes it) and notifies, unless it equals the
    // one stored. A list always counts as new.
    void set(const QString &field, std::optional<halvo_base::Json> value);
    // A copy of all answers, as a JSON object.
    halvo_base::Json values() const { return m_values; }
    // Whether every required input section with a field has an answer: a
    // text that is not blank, a list that is not empty, or any flag or map.
    bool isCompleteFor(const Sections &sections) const;

signals:
    void changed();

private:
    halvo_base::Json m_values = halvo_base::Json::object();
};

} // namespace halvo_ai_kavra_app
