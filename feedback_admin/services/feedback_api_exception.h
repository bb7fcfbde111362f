#pragma once

#include <QString>

#include <stdexcept>

namespace feedback_admin {

// The feedback service answered a management call with a status of 400 or
// more.
class FeedbackApiException : public std::runtime_error
{
public:
    FeedbackApiException(int statusCode, const QString &body);

    int statusCode() const { return m_statusCode; }
    // The answer body as text; for an image load the fixed text
    // "Failed to load asset".
    const QString &body() const { return m_body; }
    // "FeedbackApiException(<status>): <body>" (what() says the same).
    QString toString() const;

private:
    int m_statusCode;
    QString m_body;
};

// No usable answer arrived (refused, dropped, TLS, malformed address).
class FeedbackTransportException : public std::runtime_error
{
public:
    explicit FeedbackTransportException(const QString &message);
};

// The text a screen shows for a failure of a management call: the text form
// of the exception, or "unexpected error" for anything else.
QString feedbackErrorText(const std::exception_ptr &error);

} // namespace feedback_admin
