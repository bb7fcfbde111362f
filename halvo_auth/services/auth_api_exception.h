#pragma once

#include <QString>

#include <stdexcept>

namespace halvo_auth {

// The authentication service refused a request: a status outside 200 to 299
// and the service's own text.
class AuthApiException : public std::runtime_error
{
public:
    AuthApiException(int statusCode, const QString &message);

    int statusCode() const { return m_statusCode; }
    const QString &message() const { return m_message; }
    // "AuthApiException(<status>): <message>"
    QString toString() const;

private:
    int m_statusCode;
    QString m_message;
};

// No answer arrived (refused, dropped, name resolution, TLS, a redirect to
// another host), or no service address is configured.
class AuthTransportException : public std::runtime_error
{
public:
    explicit AuthTransportException(const QString &message);
};

} // namespace halvo_auth
