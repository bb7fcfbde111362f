#pragma once

#include "halvo_base/json/json_reader.h"

#include <QString>

#include <optional>

namespace kavra_admin {

// One machine of the fleet as the machines list reports it.
struct Machine
{
    QString name;
    std::optional<QString> status;

    // The name comes from "name", else from "machine", else stays empty.
    static Machine fromJson(const halvo_base::Json &json);
    halvo_base::Json toJson() const;

    bool operator==(const Machine &) const = default;
};

} // namespace kavra_admin
