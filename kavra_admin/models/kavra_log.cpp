/*
 * Converts request-log entries between JSON and KavraLog. Single entries and lists share
 * readLog(), which gets the clock and the zone from its caller. A time is read in the local zone
 * when it names none, but written in UTC, so the text may change on a round trip while the moment
 * stays the same.
 */
#include "kavra_admin/models/kavra_log.h"

#include "halvo_base/time/local_zone.h"
#include "halvo_base/time/timestamps.h"
#include "kavra_admin/models/json_writing.h"
#include "kavra_admin/models/record_list.h"

#include <QTimeZone>

#include <algorithm>
#include <array>

namespace kavra_admin {

using namespace halvo_base;

namespace {

// The time under `key`; ASCII text (all a time can be) is read in place,
// without a QString made for it.
std::optional<QDateTime> readLocalTimestamp(const Json &json, std::string_view key, const QTimeZone &zone)
{
    const Json *value = readField(json, key);
    if (!value || !value->is_string())
        return std::nullopt;
    const std::string &text = value->get_ref<const std::string &>();
    std::array<char16_t, 64> wide{};
    // Copying byte by byte into UTF-16 is right for ASCII only, where one byte is one character.
    // The cast matters where char is signed: bytes from 0x80 up would be negative there and pass
    // the test. Text that is longer than 64 bytes or not ASCII takes the way through a QString.
    const bool ascii = text.size() <= wide.size()
                       && std::all_of(text.begin(), text.end(), [](char c) { return uchar(c) < 0x80; });
    if (!ascii)
        return parseTimestamp(toQString(text), ZonelessAs::Local, zone);
    std::copy(text.begin(), text.end(), wide.begin());
    // The view covers text.size() characters, not the whole array, so the zeros behind the text
    // are not parsed.
    return parseTimestamp(QStringView(wide.data(), qsizetype(text.size())), ZonelessAs::Local, zone);
}

KavraLog readLog(const Json &json, const Clock &clock, const QTimeZone &zone)
{
    KavraLog log;
    log.machine = readOptionalString(json, "machine");
    log.method = readOptionalString(json, "method");
    log.path = readOptionalString(json, "path");
    if (const auto status = readOptionalInt(json, "status_code"))
        log.statusCode = int(*status);
    const auto stamp = readLocalTimestamp(json, "timestamp", zone);
    log.timestamp = stamp ? *stamp : toLocalZone(clock.now(), zone);
    return log;
}

} // namespace

KavraLog KavraLog::fromJson(const Json &json, const Clock &clock)
{
    return readLog(json, clock, localZone());
}

QList<KavraLog> KavraLog::listFromJson(const Json &object, std::string_view key, const Clock &clock)
{
    return readRecordList<KavraLog>(object, key, [&clock, zone = localZone()](const Json &entry) {
        return readLog(entry, clock, zone);
    });
}

Json KavraLog::toJson() const
{
    Json json = Json::object();
    writeOptional(json, "machine", machine);
    writeOptional(json, "method", method);
    writeOptional(json, "path", path);
    writeOptional(json, "status_code", statusCode);
    // Written for every entry, unlike the optional values above, which leave their key out when
    // absent.
    json["timestamp"] = toStdString(formatUtcIso(timestamp));
    return json;
}

} // namespace kavra_admin
