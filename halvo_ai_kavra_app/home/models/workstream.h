#pragma once

#include "halvo_base/json/json_reader.h"
#include "halvo_base/time/clock.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>
#include <stdexcept>

namespace halvo_ai_kavra_app {

// A record of the coordinator whose members have the wrong JSON type.
class HomeRecordFormatError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// One open requirement of a workstream.
struct OpenRequirement
{
    QString id;
    QString priority = QStringLiteral("P4");
    QString statement;

    bool operator==(const OpenRequirement &) const = default;
    // Missing or null members take their defaults; another type throws
    // HomeRecordFormatError.
    static OpenRequirement fromJson(const halvo_base::Json &json);
};

// One artifact that agents are working on, as the coordinator's list of
// active workstreams names it.
struct Workstream
{
    QString tenant;
    QString artifactSlug;
    QString title; // the artifact slug when the record has none
    qint64 openCount = 0;
    qint64 metCount = 0;
    qint64 openTodos = 0;
    bool workerActive = false;
    std::optional<QDateTime> lastActivity;
    QList<OpenRequirement> topOpen;
    std::optional<QString> currentActivity; // trimmed, at least two characters
    std::optional<QDateTime> activitySince;

    bool operator==(const Workstream &) const = default;
    // Counts take any JSON number, truncated; times without zone are local.
    // A member of the wrong type throws HomeRecordFormatError.
    static Workstream fromJson(const halvo_base::Json &json);
};

// The "workstreams" list of the coordinator's answer: its object entries in
// order (missing or null: empty). Throws HomeRecordFormatError for a list
// that is not a list or an entry of the wrong shape.
QList<Workstream> workstreamsFromAnswer(const halvo_base::Json &answer);

// The German relative age of `time` ("vor 5 min", "gerade eben", ...),
// compared in UTC with the clock's time; "unbekannt" without a time.
QString humanizeAgo(const std::optional<QDateTime> &time,
                    const halvo_base::Clock &clock = halvo_base::SystemClock::instance());

namespace home_json {
// Strict readers of one member: missing or null gives nothing, another type
// throws HomeRecordFormatError naming the key.
std::optional<QString> optionalText(const halvo_base::Json &object, const char *key);
// A text, ISO-8601, read as a time; anything else (or empty, unparsable) none.
std::optional<QDateTime> optionalTime(const halvo_base::Json &object, const char *key);
// Any JSON number, truncated toward zero; missing or null 0.
qint64 truncatedCount(const halvo_base::Json &object, const char *key);
// Missing or null false.
bool flag(const halvo_base::Json &object, const char *key);
} // namespace home_json

} // namespace halvo_ai_kavra_app
