#pragma once

#include "halvo_base/json/json_reader.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace halvo_auth {

// A permission that a service registered with the authentication service.
struct PermissionInfo
{
    QString key;
    QString tier;
    std::optional<QString> description;
    std::optional<QString> registeredByService;
    std::optional<QDateTime> createdAt;

    // Fails with AuthFormatException without a text "key" or "tier".
    static PermissionInfo fromJson(const halvo_base::Json &json);
};

} // namespace halvo_auth
