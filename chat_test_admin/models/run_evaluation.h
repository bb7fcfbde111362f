#pragma once

#include "halvo_base/json/json_reader.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace chat_test_admin {

// The scored evaluation of one run; scores are meant to lie in 0 to 1.
struct RunEvaluation
{
    QString id;
    QString runId;
    std::optional<double> technicalScore;
    std::optional<double> conversationScore;
    std::optional<double> uxScore;
    std::optional<QString> summary;
    QStringList findings;
    QString createdAt;
    std::optional<QString> createdBy;

    // Throws ChatTestFormatException for a missing, null or mistyped
    // required field or a mistyped optional one; "findings" reads as an
    // empty list unless it is an array.
    static RunEvaluation fromJson(const halvo_base::Json &json);

    // The mean of the scores that are present; nothing without any.
    std::optional<double> compositeScore() const;
};

} // namespace chat_test_admin
