#pragma once

#include <QString>

#include <stdexcept>

namespace kavra_admin {

// The fleet API answered with a status of 400 or more.
class KavraApiException : public std::runtime_error
{
public:
    KavraApiException(int statusCode, const QString &body);

    int statusCode() const { return m_statusCode; }
    // The whole answer body as text, possibly empty.
    const QString &body() const { return m_body; }
    // "KavraApiException(<status>): <body>", the body shortened to its start
    // (what() says the same).
    QString toString() const;

private:
    int m_statusCode;
    QString m_body;
};

// No answer arrived: refused, dropped, name resolution, TLS, or a redirect to
// another origin that the client does not follow.
class KavraApiTransportException : public std::runtime_error
{
public:
    explicit KavraApiTransportException(const QString &message);
};

// An answer arrived but does not have the shape the call expects (an empty
// or malformed body where JSON is expected, a list where an object belongs).
class KavraApiFormatException : public std::runtime_error
{
public:
    explicit KavraApiFormatException(const QString &message);
};

} // namespace kavra_admin
