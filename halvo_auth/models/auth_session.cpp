/*
 * Turns a login answer into a session and writes a session back as JSON. Reading checks the outer
 * object, then the token, the user and the expiry, and the first fault ends it with an exception.
 * The clock is passed in because a relative lifetime counts from now; the overload without one
 * uses the system clock.
 */
#include "halvo_auth/models/auth_session.h"

#include "halvo_auth/models/record_reading.h"
#include "halvo_base/time/clock.h"
#include "halvo_base/time/timestamps.h"

#include <algorithm>

namespace halvo_auth {

using halvo_base::Json;
using halvo_base::toStdString;

namespace {

constexpr qint64 kDefaultLifetimeSecs = 300;
// 3,162,240,000 seconds, more than 32 bits with a sign can hold; qint64 as the first factor keeps
// the whole product in 64 bits.
constexpr qint64 kLongestLifetimeSecs = qint64(100) * 366 * 24 * 3600;

QDateTime readExpiry(const Json &json, const halvo_base::Clock &clock)
{
    const Json *expiresAt = halvo_base::readField(json, "expires_at");
    if (expiresAt && !expiresAt->is_null()) {
        if (!expiresAt->is_string())
            throw AuthFormatException(u"AuthSession: \"expires_at\" is not a text"_qs);
        QString text = halvo_base::toQString(expiresAt->get<std::string>());
        text.replace(u' ', u'T');
        const auto parsed = halvo_base::parseTimestamp(text, halvo_base::ZonelessAs::Local);
        if (!parsed)
            throw AuthFormatException(u"AuthSession: \"expires_at\" is not a time: "_qs + text);
        return *parsed;
    }
    // Held within a century either way: a larger lifetime would give a time
    // past what a date holds, which could not be written and read back.
    const qint64 lifetime = std::clamp(halvo_base::readOptionalInt(json, "expires_in").value_or(kDefaultLifetimeSecs),
                                       -kLongestLifetimeSecs, kLongestLifetimeSecs);
    // A negative lifetime is allowed and gives an expiry in the past.
    return clock.now().toLocalTime().addSecs(lifetime);
}

} // namespace

AuthSession AuthSession::fromJson(const Json &json, const halvo_base::Clock &clock)
{
    if (!json.is_object())
        throw AuthFormatException(u"AuthSession: the answer is not an object"_qs);
    AuthSession session;
    const Json *accessToken = halvo_base::readField(json, "access_token");
    // A null "access_token" falls back to "token", but one of another type, such as 12, is still
    // chosen and fails.
    const bool hasAccessToken = accessToken && !accessToken->is_null();
    session.token = requireString(json, hasAccessToken ? "access_token" : "token", "AuthSession");
    const Json *user = halvo_base::readField(json, "user");
    if (!user || !user->is_object())
        throw AuthFormatException(u"AuthSession: the field \"user\" is missing or not an object"_qs);
    session.user = AuthUser::fromJson(*user);
    session.expiresAt = readExpiry(json, clock);
    return session;
}

AuthSession AuthSession::fromJson(const Json &json)
{
    return fromJson(json, halvo_base::SystemClock::instance());
}

Json AuthSession::toJson() const
{
    Json json = Json::object();
    json["token"] = toStdString(token);
    json["user"] = user.toJson();
    // A local time is written without an offset, which readExpiry takes as local again.
    json["expires_at"] = toStdString(expiresAt.toString(Qt::ISODateWithMs));
    return json;
}

QString AuthSession::toString() const
{
    // The token is kept out of this text.
    return u"AuthSession(user: %1, expires: %2)"_qs.arg(user.email, expiresAt.toString(Qt::ISODateWithMs));
}

} // namespace halvo_auth
