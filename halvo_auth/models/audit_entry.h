#pragma once

#include "halvo_base/json/json_reader.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace halvo_auth {

// One line of the authentication service's audit trail.
struct AuditEntry
{
    QString id;
    std::optional<QDateTime> ts;
    std::optional<QString> actorUserId;
    std::optional<QString> actorEmail;
    QString action;
    std::optional<QString> permissionKey;
    std::optional<QString> grantId;
    // An object; given as one or as the text of one.
    std::optional<halvo_base::Json> detail;

    // Fails with AuthFormatException without a text "id" or "action".
    static AuditEntry fromJson(const halvo_base::Json &json);
};

} // namespace halvo_auth
