/*
 * Formats the status and body of a refused chat-test request as one text for the error screens and
 * logs that ask for it.
 */
#include "chat_test_admin/services/chat_test_api_exception.h"

namespace chat_test_admin {

namespace {

QString chatTestErrorText(int status, const QString &body)
{
    // The body is filled in last, so a "%1" inside it stays as it is.
    return u"ChatTestApiException(%1): %2"_qs.arg(status).arg(body);
}

} // namespace

ChatTestApiException::ChatTestApiException(int statusCode, const QString &body)
    : std::runtime_error(chatTestErrorText(statusCode, body).toStdString())
    , m_statusCode(statusCode)
    , m_body(body)
{
}

QString ChatTestApiException::toString() const
{
    return chatTestErrorText(m_statusCode, m_body);
}

} // namespace chat_test_admin
