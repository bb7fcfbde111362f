#pragma once

#include "halvo_base/json/json_reader.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace halvo_base {
class Clock;
}

namespace halvo_auth {

// A grant of one permission to a grantee (its type and value).
struct GrantInfo
{
    QString id;
    QString permissionKey;
    QString grantType;
    QString grantValue;
    std::optional<QString> grantedBy;
    std::optional<QDateTime> grantedAt;
    std::optional<QDateTime> expiresAt;
    std::optional<QString> reason;
    std::optional<QDateTime> revokedAt;

    // Fails with AuthFormatException without a text "id", "permission_key",
    // "grant_type" or "grant_value".
    static GrantInfo fromJson(const halvo_base::Json &json);

    // Not revoked, and not expired at the clock's current time.
    bool isActive(const halvo_base::Clock &clock) const;
    bool isActive() const;
};

} // namespace halvo_auth
