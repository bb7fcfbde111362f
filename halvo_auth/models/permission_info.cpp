/*
 * Reads a permission from one JSON object; without a text key and tier it throws, while the
 * description, service and creation time may stay empty.
 */
#include "halvo_auth/models/permission_info.h"

#include "halvo_auth/models/record_reading.h"

namespace halvo_auth {

PermissionInfo PermissionInfo::fromJson(const halvo_base::Json &json)
{
    PermissionInfo info;
    info.key = requireString(json, "key", "PermissionInfo");
    info.tier = requireString(json, "tier", "PermissionInfo");
    info.description = halvo_base::readOptionalString(json, "description");
    info.registeredByService = halvo_base::readOptionalString(json, "registered_by_service");
    info.createdAt = readAuthTime(json, "created_at");
    return info;
}

} // namespace halvo_auth
