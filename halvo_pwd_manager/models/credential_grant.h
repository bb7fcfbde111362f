#pragma once

#include "halvo_pwd_manager/models/strict_json.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace halvo_pwd_manager {

// A request to release one field of a structured entry to an agent or a
// session, as listed by the vault service.
struct CredentialGrant
{
    QString id;
    QString grantedToType;
    QString grantedToId;
    QString entryId;
    std::optional<QString> fieldName; // none: the whole entry
    QString scope;
    std::optional<QString> sessionId;
    std::optional<QString> reason;
    QDateTime requestedAt; // missing or unparseable: the time of reading, UTC

    // Strict on the keys it holds and on "status", "approvalReason",
    // "grantedBy", "respondedAt", "expiresAt", "revokedAt", "lastUsedAt" and
    // "useCount", which it checks and drops.
    static CredentialGrant fromJson(const Json &json);
};

} // namespace halvo_pwd_manager
