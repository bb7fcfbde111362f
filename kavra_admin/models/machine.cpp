/*
 * Converts a machine between JSON and Machine; the name may come from either of two keys but is
 * written as "name" only, and an absent status writes no key.
 */
#include "kavra_admin/models/machine.h"

#include "kavra_admin/models/json_writing.h"

namespace kavra_admin {

using namespace halvo_base;

Machine Machine::fromJson(const Json &json)
{
    Machine machine;
    machine.name = readOptionalString(json, "name").value_or(readString(json, "machine"));
    machine.status = readOptionalString(json, "status");
    return machine;
}

Json Machine::toJson() const
{
    Json json = Json::object();
    json["name"] = toStdString(name);
    writeOptional(json, "status", status);
    return json;
}

} // namespace kavra_admin
