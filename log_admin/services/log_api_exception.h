#pragma once

#include "platform/net/service_error.h"

namespace log_admin {

// A log server refused a query: a status of 400 or more and the body as
// received. what() is the text form "LogApiException(<status>): <body>".
class LogApiException : public platform::ServiceStatusError
{
public:
    // `reason`: the service's reason as the request layer found it (without
    // the request's own values); none when empty.
    LogApiException(int statusCode, const QString &body, const QString &reason = {})
        : ServiceStatusError(u"LogApiException", statusCode, body, Quote::Whole, reason)
    {
    }
    const QString &body() const { return text(); }
};

// No answer arrived: refused, dropped, name resolution, TLS, or a redirect
// to another origin that the client does not follow.
class LogTransportException : public platform::ServiceError
{
public:
    using ServiceError::ServiceError;
};

// An answer arrived but is not what the query expects: no JSON, no object,
// a list entry that is not an object, a field of the wrong kind, a time that
// is not ISO 8601. One bad element fails the whole answer.
class LogFormatException : public platform::ServiceError
{
public:
    using ServiceError::ServiceError;
};

// An operation that needs the user's session ran while nobody is signed in.
class LogStateError : public platform::ServiceError
{
public:
    // Its message is written for the user.
    explicit LogStateError(const QString &message)
        : ServiceError(message, message)
    {
    }
};

} // namespace log_admin
