#pragma once

#include "halvo_base/json/json_reader.h"

#include <QList>

namespace kavra_admin {

// One page of a JSON-lines preference topic.
struct JsonlPage
{
    // Each line is one JSON object, in the order the server sent them.
    QList<halvo_base::Json> lines;
    // The server holds further (older) lines beyond this page.
    bool hasMore = false;

    static JsonlPage fromJson(const halvo_base::Json &json);
    halvo_base::Json toJson() const;

    bool operator==(const JsonlPage &) const = default;
};

} // namespace kavra_admin
