#pragma once

#include "platform/net/service_error.h"

namespace chat_test_admin {

// The chat-test service answered with a status of 400 or more. Its text is
// "ChatTestApiException(<status>): <body>", as the screens show it.
class ChatTestApiException : public platform::ServiceStatusError
{
public:
    // `reason`: the service's reason as the request layer found it.
    ChatTestApiException(int statusCode, const QString &body, const QString &reason = {})
        : ServiceStatusError(u"ChatTestApiException", statusCode, body, Quote::Whole, reason)
    {
    }
    const QString &body() const { return text(); }
    // The service's own answer that what was asked for is not there.
    bool saysNotThere() const { return platform::saysNotThere(statusCode(), body()); }
};

} // namespace chat_test_admin
