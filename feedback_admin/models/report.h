#pragma once

#include "feedback_admin/models/report_status.h"
#include "halvo_base/json/json_reader.h"

#include <QDateTime>
#include <QHash>
#include <QString>

#include <optional>
#include <stdexcept>

namespace feedback_admin {

// A management answer whose record has a required key missing or a value of
// the wrong JSON type; it fails the whole call.
class FeedbackTypeError : public std::runtime_error
{
public:
    explicit FeedbackTypeError(const QString &message);
};

// One feedback report as the management API returns it.
struct Report
{
    QString id;
    QString appId;
    QString email;
    std::optional<QString> route;
    std::optional<QString> globalComment;
    // Captured context as the service stores it; shown as text, never parsed.
    std::optional<QString> contextJson;
    std::optional<QString> interactionTrace;
    std::optional<qint64> viewportWidth;
    std::optional<qint64> viewportHeight;
    std::optional<QString> deviceInfo;
    std::optional<QString> appVersion;
    std::optional<QString> userAgent;
    // Times keep the zone of their text: with a designator UTC, without one
    // local wall-clock time. Views format them unchanged.
    QDateTime createdAt;
    // None while the report is a draft.
    std::optional<QDateTime> submittedAt;
    ReportStatus status = ReportStatus::draft;
    std::optional<QString> reviewerNotes;
    std::optional<QDateTime> statusUpdatedAt;

    bool isSubmitted() const { return submittedAt.has_value(); }

    // Strict: throws FeedbackTypeError for a missing required key or a
    // mistyped value.
    static Report fromJson(const halvo_base::Json &json);
    halvo_base::Json toJson() const;
};

// One screenshot of a report.
struct Screenshot
{
    QString id;
    QString reportId;
    // The image's storage key, for FeedbackApiClient::getAsset.
    QString r2Key;
    std::optional<QString> comment;
    qint64 sequenceIndex = 0;
    std::optional<QString> widgetContext;
    QDateTime capturedAt;

    static Screenshot fromJson(const halvo_base::Json &json);
    halvo_base::Json toJson() const;
};

// The service's counters.
struct FeedbackStats
{
    qint64 totalReports = 0;
    qint64 submittedReports = 0;
    qint64 totalScreenshots = 0;
    // Reports per wire status text.
    QHash<QString, qint64> byStatus;

    qint64 drafts() const { return totalReports - submittedReports; }

    static FeedbackStats fromJson(const halvo_base::Json &json);
};

// Reads the array under `key` of an answer with T::fromJson; a missing key
// or a value that is not an array (or an entry that is not an object) fails.
template <typename T>
QList<T> readRecordList(const halvo_base::Json &answer, const char *key);

namespace strict {
// Reading helpers that fail with FeedbackTypeError.
const halvo_base::Json &requireArray(const halvo_base::Json &object, const char *key);
const halvo_base::Json &requireObject(const halvo_base::Json &object, const char *key);
qint64 requireInt(const halvo_base::Json &object, const char *key);
} // namespace strict

template <typename T>
QList<T> readRecordList(const halvo_base::Json &answer, const char *key)
{
    QList<T> out;
    for (const halvo_base::Json &entry : strict::requireArray(answer, key)) {
        if (!entry.is_object())
            throw FeedbackTypeError(QStringLiteral("an entry of \"%1\" is not an object").arg(QLatin1String(key)));
        out.append(T::fromJson(entry));
    }
    return out;
}

} // namespace feedback_admin
