#pragma once

#include "halvo_base/json/json_reader.h"

#include <QList>
#include <QString>

#include <optional>

namespace halvo_pluggable_ui {

// One answer option of a structured question.
struct FieldOption
{
    QString code;                   // the value sent as the answer
    QString label;                  // the text shown
    std::optional<QString> details; // a longer explanation (markdown)

    // "code" (empty when absent), "label" (the code when absent), "details".
    static FieldOption fromMap(const halvo_base::Json &map);
    // The same, for halvo_base::readList.
    static FieldOption fromJson(const halvo_base::Json &map) { return fromMap(map); }
    static FieldOption fromString(const QString &text);

    bool operator==(const FieldOption &) const = default;
};

} // namespace halvo_pluggable_ui
