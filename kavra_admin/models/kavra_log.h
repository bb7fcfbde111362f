#pragma once

#include "halvo_base/json/json_reader.h"
#include "halvo_base/time/clock.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>
#include <string_view>

namespace kavra_admin {

// One entry of the fleet's request log.
struct KavraLog
{
    std::optional<QString> machine;
    std::optional<QString> method;
    std::optional<QString> path;
    std::optional<int> statusCode;
    // A time text without zone is local time; an entry without a readable
    // time is stamped with the time it was read.
    QDateTime timestamp;

    static KavraLog fromJson(const halvo_base::Json &json,
                             const halvo_base::Clock &clock = halvo_base::SystemClock::instance());
    // The object entries of the list under `key`, in order, each as fromJson
    // reads it; the local zone is taken once for the whole list.
    static QList<KavraLog> listFromJson(const halvo_base::Json &object, std::string_view key,
                                        const halvo_base::Clock &clock);
    halvo_base::Json toJson() const;

    bool operator==(const KavraLog &) const = default;
};

} // namespace kavra_admin
