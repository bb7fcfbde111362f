#include "chat_test_admin/models/run_evaluation.h"

#include "chat_test_admin/models/record_fields.h"

namespace chat_test_admin {

using halvo_base::Json;

RunEvaluation RunEvaluation::fromJson(const Json &json)
{
    const std::string_view r = "RunEvaluation";
    RunEvaluation evaluation;
    evaluation.id = requiredText(json, "id", r);
    evaluation.runId = requiredText(json, "run_id", r);
    evaluation.technicalScore = optionalReal(json, "technical_score", r);
    evaluation.conversationScore = optionalReal(json, "conversation_score", r);
    evaluation.uxScore = optionalReal(json, "ux_score", r);
    evaluation.summary = optionalText(json, "summary", r);
    evaluation.findings = textListOrEmpty(json, "findings");
    evaluation.createdAt = requiredText(json, "created_at", r);
    evaluation.createdBy = optionalText(json, "created_by", r);
    return evaluation;
}

std::optional<double> RunEvaluation::compositeScore() const
{
    double sum = 0.0;
    int count = 0;
    for (const std::optional<double> &score : {technicalScore, conversationScore, uxScore}) {
        if (score) {
            sum += *score;
            ++count;
        }
    }
    if (count == 0)
        return std::nullopt;
    return sum / count;
}

} // namespace chat_test_admin
