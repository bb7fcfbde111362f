#include "feedback_admin/models/report.h"

#include "halvo_base/json/record_fields.h"
#include "halvo_base/time/timestamps.h"

#include <QRegularExpression>

#include <type_traits>

namespace feedback_admin {

using halvo_base::Json;

namespace {

using halvo_base::field;
using halvo_base::JsonExpected;
using halvo_base::JsonKind;
using halvo_base::kDefaulted;

FeedbackTypeError fbMistyped(std::string_view key, const char *expected)
{
    return FeedbackTypeError(
        QStringLiteral("\"%1\" is not %2").arg(QLatin1String(key.data(), qsizetype(key.size())), QLatin1String(expected)));
}

// The feedback service's records: a record that is not an object reads as
// one without keys; absent optional fields are written as null.
struct FeedbackFields
{
    static constexpr bool kChecksObject = false;
    static constexpr bool kAbsentAsNull = true;

    [[noreturn]] static void missing(std::string_view, std::string_view key, const JsonExpected &)
    {
        throw FeedbackTypeError(QStringLiteral("\"%1\" is missing").arg(QLatin1String(key.data(), qsizetype(key.size()))));
    }
    [[noreturn]] static void mistyped(std::string_view, std::string_view key, const JsonExpected &expected, const Json &)
    {
        throw fbMistyped(key, halvo_base::expectedWords(expected));
    }

    // A designator gives UTC; a zoneless text stays local wall-clock time.
    static QDateTime decode(std::type_identity<QDateTime>, const QString &text, std::string_view,
                            std::string_view key)
    {
        std::optional<QDateTime> time = halvo_base::parseTimestamp(text, halvo_base::ZonelessAs::Local);
        if (!time) {
            throw FeedbackTypeError(QStringLiteral("\"%1\" is not a date and time: %2")
                                        .arg(QLatin1String(key.data(), qsizetype(key.size())), text));
        }
        static const QRegularExpression designator(QStringLiteral("(Z|z|[+-]\\d{2}(:?\\d{2})?)\\s*$"));
        if (designator.match(text.trimmed().mid(10)).hasMatch())
            return time->toUTC();
        return *time;
    }
    // Written as the service writes them: with "Z" for UTC, without a
    // designator for wall-clock times.
    static QString encode(const QDateTime &time)
    {
        if (time.timeSpec() == Qt::UTC)
            return halvo_base::formatUtcIso(time);
        return time.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    }

    // Any text it does not know, and no text, is a draft.
    static ReportStatus decode(std::type_identity<ReportStatus>, const QString &text, std::string_view,
                               std::string_view)
    {
        return reportStatusFromApi(text);
    }
    static QString encode(ReportStatus status) { return reportStatusWire(status); }
};

QHash<QString, qint64> readByStatus(const Json &json, std::string_view key)
{
    QHash<QString, qint64> byStatus;
    const Json *counts = halvo_base::valueOfKind<FeedbackFields>(json, key, {}, JsonKind::Object, false);
    if (!counts)
        return byStatus;
    for (auto it = counts->begin(); it != counts->end(); ++it) {
        if (!it.value().is_null() && !it.value().is_number_integer())
            throw fbMistyped(key, "an object of integers");
        byStatus.insert(QString::fromStdString(it.key()), it.value().is_null() ? 0 : it.value().get<qint64>());
    }
    return byStatus;
}

const std::tuple kReportFields{
    field<&Report::id>("id"),
    field<&Report::appId>("app_id"),
    field<&Report::email>("email"),
    field<&Report::route>("route"),
    field<&Report::globalComment>("global_comment"),
    field<&Report::contextJson>("context_json"),
    field<&Report::interactionTrace>("interaction_trace"),
    field<&Report::viewportWidth>("viewport_width"),
    field<&Report::viewportHeight>("viewport_height"),
    field<&Report::deviceInfo>("device_info"),
    field<&Report::appVersion>("app_version"),
    field<&Report::userAgent>("user_agent"),
    field<&Report::createdAt>("created_at"),
    field<&Report::submittedAt>("submitted_at"),
    field<&Report::status>("status", kDefaulted),
    field<&Report::reviewerNotes>("reviewer_notes"),
    field<&Report::statusUpdatedAt>("status_updated_at"),
};

const std::tuple kScreenshotFields{
    field<&Screenshot::id>("id"),
    field<&Screenshot::reportId>("report_id"),
    field<&Screenshot::r2Key>("r2_key"),
    field<&Screenshot::comment>("comment"),
    field<&Screenshot::sequenceIndex>("sequence_index", kDefaulted),
    field<&Screenshot::widgetContext>("widget_context"),
    field<&Screenshot::capturedAt>("captured_at"),
};

const std::tuple kStatsFields{
    field<&FeedbackStats::totalReports>("total_reports", kDefaulted),
    field<&FeedbackStats::submittedReports>("submitted_reports", kDefaulted),
    field<&FeedbackStats::totalScreenshots>("total_screenshots", kDefaulted),
    halvo_base::customField<&FeedbackStats::byStatus>("by_status", readByStatus),
};

} // namespace

FeedbackTypeError::FeedbackTypeError(const QString &message)
    : std::runtime_error(QStringLiteral("type error: %1").arg(message).toStdString())
{
}

namespace strict {

const Json &requireArray(const Json &object, const char *key)
{
    return *halvo_base::valueOfKind<FeedbackFields>(object, key, {}, JsonKind::List, true);
}

const Json &requireObject(const Json &object, const char *key)
{
    return *halvo_base::valueOfKind<FeedbackFields>(object, key, {}, JsonKind::Object, true);
}

qint64 requireInt(const Json &object, const char *key)
{
    return halvo_base::requireValue<FeedbackFields, qint64>(object, key, {});
}

} // namespace strict

Report Report::fromJson(const Json &json)
{
    return halvo_base::readRecord<FeedbackFields, Report>(json, "Report", kReportFields);
}

Json Report::toJson() const
{
    return halvo_base::writeRecord<FeedbackFields>(*this, kReportFields);
}

Screenshot Screenshot::fromJson(const Json &json)
{
    return halvo_base::readRecord<FeedbackFields, Screenshot>(json, "Screenshot", kScreenshotFields);
}

Json Screenshot::toJson() const
{
    return halvo_base::writeRecord<FeedbackFields>(*this, kScreenshotFields);
}

FeedbackStats FeedbackStats::fromJson(const Json &json)
{
    return halvo_base::readRecord<FeedbackFields, FeedbackStats>(json, "FeedbackStats", kStatsFields);
}

} // namespace feedback_admin
