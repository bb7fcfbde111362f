#pragma once

#include <QString>

#include <stdexcept>

namespace chat_test_admin {

// The chat-test service answered with a status of 400 or more. Its text is
// "ChatTestApiException(<status>): <body>", as the screens show it.
class ChatTestApiException : public std::runtime_error
{
public:
    ChatTestApiException(int statusCode, const QString &body);

    int statusCode() const { return m_statusCode; }
    const QString &body() const { return m_body; }
    QString toString() const;

private:
    int m_statusCode;
    QString m_body;
};

} // namespace chat_test_admin
