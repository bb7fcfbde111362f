#include "kavra_admin/models/kavra_log.h"

#include "halvo_base/time/local_zone.h"
#include "halvo_base/time/timestamps.h"
#include "kavra_admin/models/json_writing.h"

namespace kavra_admin {

using namespace halvo_base;

KavraLog KavraLog::fromJson(const Json &json, const Clock &clock)
{
    KavraLog log;
    log.machine = readOptionalString(json, "machine");
    log.method = readOptionalString(json, "method");
    log.path = readOptionalString(json, "path");
    if (const auto status = readOptionalInt(json, "status_code"))
        log.statusCode = int(*status);
    const auto stamp = parseTimestamp(readString(json, "timestamp"), ZonelessAs::Local);
    log.timestamp = stamp ? *stamp : toLocalZone(clock.now());
    return log;
}

Json KavraLog::toJson() const
{
    Json json = Json::object();
    writeOptional(json, "machine", machine);
    writeOptional(json, "method", method);
    writeOptional(json, "path", path);
    writeOptional(json, "status_code", statusCode);
    json["timestamp"] = toStdString(formatUtcIso(timestamp));
    return json;
}

} // namespace kavra_admin
