#pragma once

#include "halvo_base/json/json_reader.h"

#include <QString>

#include <optional>

namespace halvo_auth {

// A user of the authentication service: the signed-in user.
struct AuthUser
{
    QString id;
    QString email;
    std::optional<QString> displayName;

    // Fails with AuthFormatException without a text "id" or "email".
    static AuthUser fromJson(const halvo_base::Json &json);
    // {"id", "email", "display_name"}, the last only when present.
    halvo_base::Json toJson() const;
    // "AuthUser(id: <id>, email: <email>)"
    QString toString() const;

    friend bool operator==(const AuthUser &, const AuthUser &) = default;
};

} // namespace halvo_auth
