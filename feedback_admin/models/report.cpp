#include "feedback_admin/models/report.h"

#include "halvo_base/time/timestamps.h"

#include <QRegularExpression>

namespace feedback_admin {

using halvo_base::Json;

namespace {

const Json *fbPresent(const Json &object, const char *key)
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return nullptr;
    return &*it;
}

FeedbackTypeError fbMistyped(const char *key, const char *expected)
{
    return FeedbackTypeError(QStringLiteral("\"%1\" is not %2").arg(QLatin1String(key), QLatin1String(expected)));
}

std::optional<QString> fbOptionalText(const Json &object, const char *key)
{
    const Json *value = fbPresent(object, key);
    if (!value)
        return std::nullopt;
    if (!value->is_string())
        throw fbMistyped(key, "a text");
    return QString::fromStdString(value->get<std::string>());
}

QString fbRequiredText(const Json &object, const char *key)
{
    std::optional<QString> text = fbOptionalText(object, key);
    if (!text)
        throw FeedbackTypeError(QStringLiteral("\"%1\" is missing").arg(QLatin1String(key)));
    return *text;
}

std::optional<qint64> fbOptionalInt(const Json &object, const char *key)
{
    const Json *value = fbPresent(object, key);
    if (!value)
        return std::nullopt;
    if (!value->is_number_integer())
        throw fbMistyped(key, "an integer");
    return value->get<qint64>();
}

std::optional<QDateTime> fbOptionalTime(const Json &object, const char *key)
{
    const std::optional<QString> text = fbOptionalText(object, key);
    if (!text)
        return std::nullopt;
    std::optional<QDateTime> time = halvo_base::parseTimestamp(*text, halvo_base::ZonelessAs::Local);
    if (!time)
        throw FeedbackTypeError(QStringLiteral("\"%1\" is not a date and time: %2").arg(QLatin1String(key), *text));
    // A designator gives UTC; a zoneless text stays local wall-clock time.
    static const QRegularExpression designator(QStringLiteral("(Z|z|[+-]\\d{2}(:?\\d{2})?)\\s*$"));
    if (designator.match(text->trimmed().mid(10)).hasMatch())
        return time->toUTC();
    return time;
}

QDateTime fbRequiredTime(const Json &object, const char *key)
{
    std::optional<QDateTime> time = fbOptionalTime(object, key);
    if (!time)
        throw FeedbackTypeError(QStringLiteral("\"%1\" is missing").arg(QLatin1String(key)));
    return *time;
}

Json fbTextJson(const std::optional<QString> &text)
{
    return text ? Json(text->toStdString()) : Json();
}

Json fbIntJson(const std::optional<qint64> &value)
{
    return value ? Json(*value) : Json();
}

// Written as the service writes them: with "Z" for UTC, without a designator
// for wall-clock times.
Json fbTimeJson(const std::optional<QDateTime> &time)
{
    if (!time)
        return Json();
    if (time->timeSpec() == Qt::UTC)
        return halvo_base::formatUtcIso(*time).toStdString();
    return time->toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")).toStdString();
}

} // namespace

FeedbackTypeError::FeedbackTypeError(const QString &message)
    : std::runtime_error(QStringLiteral("type error: %1").arg(message).toStdString())
{
}

namespace strict {

const Json &requireArray(const Json &object, const char *key)
{
    const Json *value = fbPresent(object, key);
    if (!value)
        throw FeedbackTypeError(QStringLiteral("\"%1\" is missing").arg(QLatin1String(key)));
    if (!value->is_array())
        throw fbMistyped(key, "a list");
    return *value;
}

const Json &requireObject(const Json &object, const char *key)
{
    const Json *value = fbPresent(object, key);
    if (!value)
        throw FeedbackTypeError(QStringLiteral("\"%1\" is missing").arg(QLatin1String(key)));
    if (!value->is_object())
        throw fbMistyped(key, "an object");
    return *value;
}

qint64 requireInt(const Json &object, const char *key)
{
    const std::optional<qint64> value = fbOptionalInt(object, key);
    if (!value)
        throw FeedbackTypeError(QStringLiteral("\"%1\" is missing").arg(QLatin1String(key)));
    return *value;
}

} // namespace strict

Report Report::fromJson(const Json &json)
{
    Report report;
    report.id = fbRequiredText(json, "id");
    report.appId = fbRequiredText(json, "app_id");
    report.email = fbRequiredText(json, "email");
    report.route = fbOptionalText(json, "route");
    report.globalComment = fbOptionalText(json, "global_comment");
    report.contextJson = fbOptionalText(json, "context_json");
    report.interactionTrace = fbOptionalText(json, "interaction_trace");
    report.viewportWidth = fbOptionalInt(json, "viewport_width");
    report.viewportHeight = fbOptionalInt(json, "viewport_height");
    report.deviceInfo = fbOptionalText(json, "device_info");
    report.appVersion = fbOptionalText(json, "app_version");
    report.userAgent = fbOptionalText(json, "user_agent");
    report.createdAt = fbRequiredTime(json, "created_at");
    report.submittedAt = fbOptionalTime(json, "submitted_at");
    report.status = reportStatusFromApi(fbOptionalText(json, "status"));
    report.reviewerNotes = fbOptionalText(json, "reviewer_notes");
    report.statusUpdatedAt = fbOptionalTime(json, "status_updated_at");
    return report;
}

Json Report::toJson() const
{
    return Json{{"id", id.toStdString()},
                {"app_id", appId.toStdString()},
                {"email", email.toStdString()},
                {"route", fbTextJson(route)},
                {"global_comment", fbTextJson(globalComment)},
                {"context_json", fbTextJson(contextJson)},
                {"interaction_trace", fbTextJson(interactionTrace)},
                {"viewport_width", fbIntJson(viewportWidth)},
                {"viewport_height", fbIntJson(viewportHeight)},
                {"device_info", fbTextJson(deviceInfo)},
                {"app_version", fbTextJson(appVersion)},
                {"user_agent", fbTextJson(userAgent)},
                {"created_at", fbTimeJson(createdAt)},
                {"submitted_at", fbTimeJson(submittedAt)},
                {"status", reportStatusWire(status).toStdString()},
                {"reviewer_notes", fbTextJson(reviewerNotes)},
                {"status_updated_at", fbTimeJson(statusUpdatedAt)}};
}

Screenshot Screenshot::fromJson(const Json &json)
{
    Screenshot shot;
    shot.id = fbRequiredText(json, "id");
    shot.reportId = fbRequiredText(json, "report_id");
    shot.r2Key = fbRequiredText(json, "r2_key");
    shot.comment = fbOptionalText(json, "comment");
    shot.sequenceIndex = fbOptionalInt(json, "sequence_index").value_or(0);
    shot.widgetContext = fbOptionalText(json, "widget_context");
    shot.capturedAt = fbRequiredTime(json, "captured_at");
    return shot;
}

Json Screenshot::toJson() const
{
    return Json{{"id", id.toStdString()},
                {"report_id", reportId.toStdString()},
                {"r2_key", r2Key.toStdString()},
                {"comment", fbTextJson(comment)},
                {"sequence_index", sequenceIndex},
                {"widget_context", fbTextJson(widgetContext)},
                {"captured_at", fbTimeJson(capturedAt)}};
}

FeedbackStats FeedbackStats::fromJson(const Json &json)
{
    FeedbackStats stats;
    stats.totalReports = fbOptionalInt(json, "total_reports").value_or(0);
    stats.submittedReports = fbOptionalInt(json, "submitted_reports").value_or(0);
    stats.totalScreenshots = fbOptionalInt(json, "total_screenshots").value_or(0);
    if (const Json *byStatus = fbPresent(json, "by_status")) {
        if (!byStatus->is_object())
            throw fbMistyped("by_status", "an object");
        for (auto it = byStatus->begin(); it != byStatus->end(); ++it) {
            if (!it.value().is_null() && !it.value().is_number_integer())
                throw fbMistyped("by_status", "an object of integers");
            stats.byStatus.insert(QString::fromStdString(it.key()),
                                  it.value().is_null() ? 0 : it.value().get<qint64>());
        }
    }
    return stats;
}

} // namespace feedback_admin
