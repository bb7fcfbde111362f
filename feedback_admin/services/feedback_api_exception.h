#pragma once

#include "platform/net/service_error.h"

#include <exception>

namespace feedback_admin {

// The feedback service answered a management call with a status of 400 or
// more. Its text form is "FeedbackApiException(<status>): <body>".
class FeedbackApiException : public platform::ServiceStatusError
{
public:
    // `reason`: the service's reason as the request layer found it.
    FeedbackApiException(int statusCode, const QString &body, const QString &reason = {})
        : ServiceStatusError(u"FeedbackApiException", statusCode, body, Quote::Whole, reason)
    {
    }
    // The answer body as text; for an image load the fixed text
    // "Failed to load asset".
    const QString &body() const { return text(); }
    // The service's own word that what was asked for is not there.
    bool saysNotThere() const { return platform::saysNotThere(statusCode(), body()); }
};

// No usable answer arrived (refused, dropped, TLS, malformed address).
class FeedbackTransportException : public platform::ServiceError
{
public:
    using ServiceError::ServiceError;
};

// The text a screen shows for a failure of a management call: its words in
// English, as the management screens speak (the text form goes to the log).
QString feedbackErrorText(const std::exception_ptr &error);

} // namespace feedback_admin
