/*
 * Reads a user from JSON and writes it back under the same keys, so a display name that was absent
 * stays absent.
 */
#include "halvo_auth/models/auth_user.h"

#include "halvo_auth/models/record_reading.h"

namespace halvo_auth {

using halvo_base::Json;
using halvo_base::toStdString;

AuthUser AuthUser::fromJson(const Json &json)
{
    AuthUser user;
    user.id = requireString(json, "id", "AuthUser");
    user.email = requireString(json, "email", "AuthUser");
    user.displayName = halvo_base::readOptionalString(json, "display_name");
    return user;
}

Json AuthUser::toJson() const
{
    Json json = Json::object();
    json["id"] = toStdString(id);
    json["email"] = toStdString(email);
    if (displayName)
        json["display_name"] = toStdString(*displayName);
    return json;
}

QString AuthUser::toString() const
{
    // One arg call fills both places at once, so a "%2" inside the id is not replaced.
    return u"AuthUser(id: %1, email: %2)"_qs.arg(id, email);
}

} // namespace halvo_auth
