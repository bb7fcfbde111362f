#pragma once

#include <QString>

#include <stdexcept>

namespace log_admin {

// A log server refused a query: a status of 400 or more and the body as
// received. what() is the text form "LogApiException(<status>): <body>".
class LogApiException : public std::runtime_error
{
public:
    LogApiException(int statusCode, const QString &body);

    int statusCode() const { return m_statusCode; }
    const QString &body() const { return m_body; }
    QString toString() const;

private:
    int m_statusCode;
    QString m_body;
};

// No answer arrived: refused, dropped, name resolution, TLS, or a redirect
// to another origin that the client does not follow.
class LogTransportException : public std::runtime_error
{
public:
    explicit LogTransportException(const QString &message);
};

// An answer arrived but is not what the query expects: no JSON, no object,
// a list entry that is not an object, a field of the wrong kind, a time that
// is not ISO 8601. One bad element fails the whole answer.
class LogFormatException : public std::runtime_error
{
public:
    explicit LogFormatException(const QString &message);
};

// An operation that needs the user's session ran while nobody is signed in.
class LogStateError : public std::runtime_error
{
public:
    explicit LogStateError(const QString &message);
};

} // namespace log_admin
