/*
 * Reads and writes the state of a preview-port pool: the snapshot handles its bounds and the list,
 * and each listener converts itself. Plain members are written even when empty or zero, optional
 * ones only when present, so an absent title stays absent after a round trip. The key names stand
 * in both directions and have to be changed together.
 */
#include "kavra_admin/models/preview_ports_snapshot.h"

#include "halvo_base/json/json_id_list.h"
#include "kavra_admin/models/json_writing.h"

namespace kavra_admin {

using namespace halvo_base;

std::optional<QString> PreviewPortListener::sourceFilename() const
{
    if (!sourcePath || sourcePath->isEmpty())
        return std::nullopt;
    // Without a slash lastIndexOf() gives -1, so the cut starts at 0 and the whole text is the
    // name. For "/srv/docs/plan.md" the last slash is at 9 and the result is "plan.md"; a path
    // ending in a slash gives an empty name, not nothing.
    return sourcePath->mid(sourcePath->lastIndexOf(u'/') + 1);
}

PreviewPortListener PreviewPortListener::fromJson(const Json &json)
{
    PreviewPortListener listener;
    // Port and slot are narrowed to int to fit their members, while the process id keeps its 64
    // bits.
    listener.port = int(readInt(json, "port"));
    listener.slot = int(readInt(json, "slot"));
    listener.hostname = readString(json, "hostname");
    listener.url = readString(json, "url");
    listener.pid = readInt(json, "pid");
    listener.command = readString(json, "command");
    listener.user = readString(json, "user");
    listener.title = readOptionalString(json, "title");
    listener.sourcePath = readOptionalString(json, "source_path");
    listener.mime = readOptionalString(json, "mime");
    listener.startedAt = readOptionalString(json, "started_at");
    listener.expiresAt = readOptionalString(json, "expires_at");
    listener.rendererHint = readOptionalString(json, "renderer_hint");
    return listener;
}

Json PreviewPortListener::toJson() const
{
    Json json = Json::object();
    json["port"] = port;
    json["slot"] = slot;
    json["hostname"] = toStdString(hostname);
    json["url"] = toStdString(url);
    json["pid"] = pid;
    json["command"] = toStdString(command);
    json["user"] = toStdString(user);
    writeOptional(json, "title", title);
    writeOptional(json, "source_path", sourcePath);
    writeOptional(json, "mime", mime);
    writeOptional(json, "started_at", startedAt);
    writeOptional(json, "expires_at", expiresAt);
    writeOptional(json, "renderer_hint", rendererHint);
    return json;
}

PreviewPortsSnapshot PreviewPortsSnapshot::fromJson(const Json &json)
{
    PreviewPortsSnapshot snapshot;
    snapshot.poolFirst = int(readInt(json, "pool_first"));
    snapshot.poolLast = int(readInt(json, "pool_last"));
    // The port serves as the id of a listener, the same value by which previewSlots() assigns
    // listeners to slots.
    snapshot.listeners = readListWithIntId<PreviewPortListener>(json, "listeners", "port");
    return snapshot;
}

Json PreviewPortsSnapshot::toJson() const
{
    Json json = Json::object();
    json["pool_first"] = poolFirst;
    json["pool_last"] = poolLast;
    // Starts as an array so that a pool without listeners writes [] and not null.
    Json list = Json::array();
    for (const auto &listener : listeners)
        list.push_back(listener.toJson());
    json["listeners"] = std::move(list);
    return json;
}

} // namespace kavra_admin
