#include "log_admin/models/log_texts.h"

#include "halvo_base/text/count_text.h"
#include "log_admin/services/log_api_exception.h"

#include <QLocale>
#include <QUrl>

#include <algorithm>
#include <cmath>

namespace log_admin {

using halvo_base::Json;

namespace {

// The elements of the list under "spans", each an object.
QList<const Json *> logSpanObjects(const Json &answer)
{
    if (!answer.is_object())
        throw LogFormatException(u"the answer is not a JSON object"_qs);
    QList<const Json *> out;
    const Json *spans = halvo_base::readField(answer, "spans");
    if (!spans)
        return out;
    if (!spans->is_array())
        throw LogFormatException(u"\"spans\" is not a list"_qs);
    for (const Json &span : *spans) {
        if (!span.is_object())
            throw LogFormatException(u"a span is not a JSON object"_qs);
        out.append(&span);
    }
    return out;
}

QString spanEvent(const Json &span)
{
    const Json *event = halvo_base::readField(span, "event");
    if (!event)
        return {};
    if (!event->is_string())
        throw LogFormatException(u"the \"event\" of a span is not a text"_qs);
    return halvo_base::toQString(event->get_ref<const std::string &>());
}

QString roundedMillis(const Json &span, const char *key)
{
    const Json *value = halvo_base::readField(span, key);
    if (!value)
        return u"?"_qs;
    if (!value->is_number())
        throw LogFormatException(u"\"%1\" of a span is not a number"_qs.arg(QString::fromLatin1(key)));
    return QString::number(std::llround(value->get<double>()));
}

} // namespace

QString formatLogTime(const QDateTime &time, const QString &pattern)
{
    return QLocale(QLocale::English, QLocale::UnitedStates).toString(time, pattern);
}

QString logRangeText(qint64 offset, qint64 held, qint64 total)
{
    if (total == 0)
        return u"0"_qs;
    const qint64 last = std::clamp<qint64>(offset + held, 0, total);
    return u"%1\u2013%2"_qs.arg(offset + 1).arg(last);
}

bool logHasPreviousPage(qint64 offset)
{
    return offset > 0;
}

bool logHasNextPage(qint64 offset, qint64 total)
{
    return offset + kLogPageSize < total;
}

qint64 logPreviousOffset(qint64 offset, qint64 total)
{
    return std::clamp<qint64>(offset - kLogPageSize, 0, std::max<qint64>(total, 0));
}

QString logSessionSubtitle(const LogSession &session)
{
    return session.app + u" \u00b7 "_qs + halvo_base::countText(session.entryCount, u"entry", u"entries") + u" \u00b7 "_qs
           + halvo_base::countText(session.errorCount, u"error", u"errors");
}

QString logValueText(const Json &value)
{
    if (value.is_string())
        return halvo_base::toQString(value.get_ref<const std::string &>());
    return QString::fromUtf8(halvo_base::dumpJson(value));
}

QString logIndentedJson(const Json &value)
{
    return QString::fromStdString(value.dump(2, ' ', false, Json::error_handler_t::replace));
}

QList<LogSessionSpan> logSessionSpans(const Json &detail)
{
    QList<LogSessionSpan> out;
    for (const Json *span : logSpanObjects(detail)) {
        const Json *duration = halvo_base::readField(*span, "duration_ms");
        out.append({spanEvent(*span), (duration ? logValueText(*duration) : u"?"_qs) + u" ms"_qs});
    }
    return out;
}

std::optional<Json> logSessionTimeline(const Json &detail)
{
    const Json *timeline = detail.is_object() ? halvo_base::readField(detail, "timeline") : nullptr;
    if (!timeline)
        return std::nullopt;
    return *timeline;
}

QList<LogSpanStat> logSpanStats(const Json &stats)
{
    QList<LogSpanStat> out;
    for (const Json *span : logSpanObjects(stats)) {
        const Json *count = halvo_base::readField(*span, "count");
        out.append({spanEvent(*span), u"count: %1 \u00b7 avg: %2 ms \u00b7 p95: %3 ms"_qs.arg(
                                          count ? logValueText(*count) : u"0"_qs, roundedMillis(*span, "avg_ms"),
                                          roundedMillis(*span, "p95_ms"))});
    }
    return out;
}

} // namespace log_admin
