#pragma once

#include "halvo_base/json/json_reader.h"
#include "log_admin/models/log_entry.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace log_admin {

// A time in a fixed pattern with the en_US conventions, in the zone the
// time carries (never converted).
QString formatLogTime(const QDateTime &time, const QString &pattern);

// The browser's paging: "0" without matches, else "<first>–<last>".
QString logRangeText(qint64 offset, qint64 held, qint64 total);
bool logHasPreviousPage(qint64 offset);
bool logHasNextPage(qint64 offset, qint64 total);
qint64 logPreviousOffset(qint64 offset, qint64 total);

// "<app> · <n> entries · <m> errors"
QString logSessionSubtitle(const LogSession &session);

// A JSON value as its text: a text as it stands, anything else as JSON.
QString logValueText(const halvo_base::Json &value);
// Indented by two spaces.
QString logIndentedJson(const halvo_base::Json &value);

// One span of a session's detail.
struct LogSessionSpan
{
    QString event;
    // The text form of "duration_ms" and " ms"; "? ms" without one.
    QString durationText;
};

// One measured event of the statistics.
struct LogSpanStat
{
    QString event;
    // "count: <n> · avg: <avg> ms · p95: <p95> ms", durations rounded, "?"
    // without one.
    QString subtitle;
};

// The detail's spans ("spans" missing or null: none) and its timeline;
// an answer of another shape fails with LogFormatException.
QList<LogSessionSpan> logSessionSpans(const halvo_base::Json &detail);
std::optional<halvo_base::Json> logSessionTimeline(const halvo_base::Json &detail);
QList<LogSpanStat> logSpanStats(const halvo_base::Json &stats);

} // namespace log_admin
