#include "log_admin/services/log_api_exception.h"

namespace log_admin {

namespace {

QString logApiExceptionText(int statusCode, const QString &body)
{
    return u"LogApiException(%1): %2"_qs.arg(statusCode).arg(body);
}

} // namespace

LogApiException::LogApiException(int statusCode, const QString &body)
    : std::runtime_error(logApiExceptionText(statusCode, body).toStdString())
    , m_statusCode(statusCode)
    , m_body(body)
{
}

QString LogApiException::toString() const
{
    return logApiExceptionText(m_statusCode, m_body);
}

LogTransportException::LogTransportException(const QString &message)
    : std::runtime_error(message.toStdString())
{
}

LogFormatException::LogFormatException(const QString &message)
    : std::runtime_error(message.toStdString())
{
}

LogStateError::LogStateError(const QString &message)
    : std::runtime_error(message.toStdString())
{
}

} // namespace log_admin
