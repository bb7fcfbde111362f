#include "feedback_admin/services/feedback_api_exception.h"

namespace feedback_admin {

namespace {

QString fbExceptionText(int statusCode, const QString &body)
{
    return QStringLiteral("FeedbackApiException(%1): %2").arg(statusCode).arg(body);
}

} // namespace

FeedbackApiException::FeedbackApiException(int statusCode, const QString &body)
    : std::runtime_error(fbExceptionText(statusCode, body).toStdString())
    , m_statusCode(statusCode)
    , m_body(body)
{
}

QString FeedbackApiException::toString() const
{
    return fbExceptionText(m_statusCode, m_body);
}

FeedbackTransportException::FeedbackTransportException(const QString &message)
    : std::runtime_error(message.toStdString())
{
}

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
