#include "feedback_admin/services/feedback_api_exception.h"

namespace feedback_admin {

QString feedbackErrorText(const std::exception_ptr &error)
{
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const FeedbackApiException &e) {
        return e.toString();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
    }
    return QStringLiteral("unexpected error");
}

} // namespace feedback_admin
