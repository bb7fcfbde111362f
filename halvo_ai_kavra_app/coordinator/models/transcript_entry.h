#pragma once

#include "halvo_base/json/json_reader.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace halvo_ai_kavra_app {

// One submission as the local transcript history keeps it.
struct TranscriptEntry
{
    QString id; // the submission's thread id
    QDateTime at;
    std::optional<QString> machine;
    std::optional<QString> session; // absent for the coordinator's own session
    std::optional<QString> window;
    QString text;

    // Nothing unless "id", "at" (ISO 8601) and "text" are texts and the
    // optional fields are texts or absent.
    static std::optional<TranscriptEntry> fromJson(const halvo_base::Json &json);
    // "at" as local time without zone; absent optional fields are left out.
    halvo_base::Json toJson() const;
    // "<session>:<window>", the session, the machine, or "coordinator".
    QString receiverLabel() const;
    bool operator==(const TranscriptEntry &) const = default;
};

} // namespace halvo_ai_kavra_app
