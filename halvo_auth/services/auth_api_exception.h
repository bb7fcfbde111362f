#pragma once

#include "platform/net/service_error.h"

namespace halvo_auth {

// The authentication service refused a request: a status outside 200 to 299
// and the service's own text. Its text form is
// "AuthApiException(<status>): <message>".
class AuthApiException : public platform::ServiceStatusError
{
public:
    // `reason`: the service's reason for the user
    // (platform::serviceReason of its answer).
    AuthApiException(int statusCode, const QString &message, const QString &reason = {})
        : ServiceStatusError(u"AuthApiException", statusCode, message, Quote::Whole, reason)
    {
    }
    const QString &message() const { return text(); }
};

// No answer arrived (refused, dropped, name resolution, TLS, a redirect to
// another host), or no service address is configured.
class AuthTransportException : public platform::ServiceError
{
public:
    using ServiceError::ServiceError;
};

} // namespace halvo_auth
