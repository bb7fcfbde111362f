#pragma once

#include "feedback_admin/models/report.h"
#include "halvo_base/json/json_reader.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace feedback_admin {

namespace detail {
struct FeedbackConnection;
}

// A report with its screenshots, as `getReport` answers.
struct ReportDetailData
{
    Report report;
    QList<Screenshot> screenshots;
};

// The client of the feedback service's management API ("/api/manage/...").
// Every call but `getAsset` sends "Authorization: Bearer <token>" and
// "Content-Type: application/json"; `getAsset` sends the authorization
// alone. A status below 400 is success; 400 and above fail with
// FeedbackApiException, an answer of the wrong shape with FeedbackTypeError,
// no answer with FeedbackTransportException. No time-out, no retry. The
// token is never logged or shown.
//
// Calls may overlap; the client keeps nothing but its address and token.
class FeedbackApiClient
{
public:
    FeedbackApiClient(QString baseUrl, QString token);
    ~FeedbackApiClient();

    // Without trailing slashes.
    QString baseUrl() const;
    // Whether an address was given at all.
    bool isConfigured() const;

    // "limit" 50 always; "app_id" and "email" when given and not empty;
    // "submitted" true or false when given; "status" when given and not
    // empty. Newest first by creation time.
    QCoro::Task<QList<Report>> listReports(std::optional<QString> appId = std::nullopt,
                                           std::optional<QString> email = std::nullopt,
                                           std::optional<bool> submitted = std::nullopt,
                                           std::optional<QString> status = std::nullopt) const;
    QCoro::Task<ReportDetailData> getReport(QString id) const;
    // Sends "reviewer_notes" only when notes are given.
    QCoro::Task<Report> updateReportStatus(QString id, ReportStatus status,
                                           std::optional<QString> reviewerNotes = std::nullopt) const;
    QCoro::Task<void> deleteReport(QString id) const;
    // The image bytes stored under the key ("/" in the key separates path
    // segments). A failure status gives the body "Failed to load asset".
    QCoro::Task<QByteArray> getAsset(QString key) const;
    QCoro::Task<FeedbackStats> getStats() const;

    // Entries as the service sends them: "id" (integer), "app_id",
    // "email_pattern".
    QCoro::Task<QList<halvo_base::Json>> listAllowedUsers() const;
    QCoro::Task<qint64> createAllowedUser(QString appId, QString emailPattern) const;
    QCoro::Task<void> deleteAllowedUser(qint64 id) const;
    // Entries: "id" (integer), "app_id", "url", "events".
    QCoro::Task<QList<halvo_base::Json>> listWebhooks() const;
    // Subscribes the URL to "feedback.created" (one text, not a list).
    QCoro::Task<qint64> createWebhook(QString appId, QString url) const;
    QCoro::Task<void> deleteWebhook(qint64 id) const;

private:
    std::shared_ptr<detail::FeedbackConnection> m_connection;
};

} // namespace feedback_admin
