/*
 * Gives a refused request one text form shared by what() and toString(), and a transport failure
 * its plain message.
 */
#include "halvo_auth/services/auth_api_exception.h"

namespace halvo_auth {
namespace {

QString describe(int statusCode, const QString &message)
{
    // The message goes in last, so a "%1" inside it stays as written.
    return u"AuthApiException(%1): %2"_qs.arg(statusCode).arg(message);
}

} // namespace

AuthApiException::AuthApiException(int statusCode, const QString &message)
    : std::runtime_error(describe(statusCode, message).toStdString())
    , m_statusCode(statusCode)
    , m_message(message)
{
}

QString AuthApiException::toString() const
{
    return describe(m_statusCode, m_message);
}

AuthTransportException::AuthTransportException(const QString &message)
    : std::runtime_error(message.toStdString())
{
}

} // namespace halvo_auth
