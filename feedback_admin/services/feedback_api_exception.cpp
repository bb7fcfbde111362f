/*
 * Fixes the language: platform::wordsOf gives the failure's words in English.
 */
#include "feedback_admin/services/feedback_api_exception.h"

namespace feedback_admin {

QString feedbackErrorText(const std::exception_ptr &error)
{
    return platform::wordsOf(error, platform::Language::english);
}

} // namespace feedback_admin
