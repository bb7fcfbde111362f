#pragma once

#include "halvo_pwd_manager/models/strict_json.h"
#include "halvo_pwd_manager/models/vault_time.h"

#include <QString>

#include <optional>

namespace halvo_pwd_manager {

// One entry of the encrypted vault. An edit replaces the whole entry.
struct PasswordEntry
{
    QString id;
    QString title;
    std::optional<QString> username;
    std::optional<QString> password;
    std::optional<QString> url;
    std::optional<QString> notes;
    VaultTime createdAt;
    VaultTime updatedAt;

    // Strict: "id", "title", "createdAt" and "updatedAt" are required, time
    // stamps must parse, and present values must have their type
    // (PwdTypeError otherwise).
    static PasswordEntry fromJson(const Json &json);
    // All eight keys in this order, absent values as null.
    Json toJson() const;

    bool operator==(const PasswordEntry &other) const = default;
};

} // namespace halvo_pwd_manager
