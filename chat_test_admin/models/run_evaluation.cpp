/*
 * Reads the evaluation of a run from JSON through one table of fields, and averages its scores.
 * The table ties each member to its key, so a new field needs a member and an entry here.
 */
#include "chat_test_admin/models/run_evaluation.h"

#include "chat_test_admin/models/record_fields.h"

namespace chat_test_admin {

using halvo_base::Json;

namespace {

using halvo_base::field;

const std::tuple kRunEvaluationFields{
    field<&RunEvaluation::id>("id"),
    field<&RunEvaluation::runId>("run_id"),
    field<&RunEvaluation::technicalScore>("technical_score"),
    field<&RunEvaluation::conversationScore>("conversation_score"),
    field<&RunEvaluation::uxScore>("ux_score"),
    field<&RunEvaluation::summary>("summary"),
    field<&RunEvaluation::findings>("findings", halvo_base::kLenient),
    field<&RunEvaluation::createdAt>("created_at"),
    field<&RunEvaluation::createdBy>("created_by"),
};

} // namespace

RunEvaluation RunEvaluation::fromJson(const Json &json)
{
    return halvo_base::readRecord<ChatTestFields, RunEvaluation>(json, "RunEvaluation", kRunEvaluationFields);
}

// Absent scores are left out of the divisor too: 0.8 and 0.6 without a third give 0.7. A score of
// 0 that is present does count and lowers the mean.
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
    // Without this check an evaluation without scores would divide zero by zero and give NaN.
    if (count == 0)
        return std::nullopt;
    return sum / count;
}

} // namespace chat_test_admin
