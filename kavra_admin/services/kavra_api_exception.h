#pragma once

#include "platform/net/service_error.h"

namespace kavra_admin {

// The fleet API answered with a status of 400 or more. Its text form is
// "KavraApiException(<status>): <body>", the body shortened to its start:
// servers may echo the request, secrets included.
class KavraApiException : public platform::ServiceStatusError
{
public:
    // `reason`: the service's reason as the request layer found it (without
    // the request's own values, platform::refusalReason); none when empty.
    KavraApiException(int statusCode, const QString &body, const QString &reason = {})
        : ServiceStatusError(u"KavraApiException", statusCode, body, Quote::Capped, reason)
    {
    }
    // The whole answer body as text, possibly empty.
    const QString &body() const { return text(); }
    // The coordinator's own answer that what was asked for is not there.
    bool saysNotThere() const { return platform::saysNotThere(statusCode(), body()); }
};

// No answer arrived: refused, dropped, name resolution, TLS, or a redirect to
// another origin that the client does not follow.
class KavraApiTransportException : public platform::ServiceError
{
public:
    using ServiceError::ServiceError;
};

// An answer arrived but does not have the shape the call expects (an empty
// or malformed body where JSON is expected, a list where an object belongs).
class KavraApiFormatException : public platform::ServiceError
{
public:
    using ServiceError::ServiceError;
};

} // namespace kavra_admin
