#pragma once

#include "halvo_auth/models/auth_user.h"

#include <QDateTime>

namespace halvo_base {
class Clock;
}

namespace halvo_auth {

// The answer to a login: the session token, its user and when it expires.
struct AuthSession
{
    QString token;
    AuthUser user;
    QDateTime expiresAt;

    // The token is "access_token", or "token" when that is absent; the user
    // is required. The expiry is "expires_at" (blanks read as "T"; a text that
    // does not parse fails the whole answer), else `clock`'s now plus
    // "expires_in" seconds, 300 when that is absent too.
    static AuthSession fromJson(const halvo_base::Json &json, const halvo_base::Clock &clock);
    static AuthSession fromJson(const halvo_base::Json &json);
    // {"token", "user", "expires_at"}
    halvo_base::Json toJson() const;
    // "AuthSession(user: <email>, expires: <expiry>)"
    QString toString() const;
};

} // namespace halvo_auth
