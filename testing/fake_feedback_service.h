#pragma once

#include "testing/fake_http_service.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <nlohmann/json.hpp>

#include <functional>
#include <optional>

namespace testing {

// A stateful feedback service on loopback for tests and the stand-in program.
// One in-memory store serves both sides of the service:
//
// - capture ("/api/auth/...", "/api/reports", "/api/screenshots"): sign-in by
//   a one-time code mailed to the reporter (the mailer callback receives it)
//   or by exchanging an application sign-in token, then draft reports,
//   screenshot uploads (201) and submission; these routes take the feedback
//   token the sign-in gave;
// - management ("/api/manage/..."): reports with their filters, status
//   changes and deletion, the screenshot images by storage key, statistics,
//   allowed users and webhooks; these routes take the management token.
//
// So a report sent through the capture side shows up in the management list.
// Tests script a route differently with `http().on(...)`, which takes
// precedence over the built-in behaviour.
class FakeFeedbackService final : public QObject
{
public:
    using Json = nlohmann::ordered_json;
    // Receives each one-time code the service "mails".
    using CodeMailer = std::function<void(const QString &email, const QString &appId, const QString &code)>;
    // Answers the e-mail of the user an application sign-in token belongs to.
    using AppTokenCheck = std::function<std::optional<QString>(const QString &token)>;

    // Without a token a random management token ("halvofb_" and 32 hex digits).
    explicit FakeFeedbackService(const QString &managementToken = {}, QObject *parent = nullptr);
    ~FakeFeedbackService() override;

    FakeHttpService &http() { return m_http; }
    const FakeHttpService &http() const { return m_http; }
    QUrl baseUrl() const { return m_http.baseUrl(); }
    const QString &managementToken() const { return m_managementToken; }

    void setCodeMailer(CodeMailer mailer) { m_mailer = std::move(mailer); }
    // Without a check every exchange of an application token is refused.
    void setAppTokenCheck(AppTokenCheck check) { m_appTokenCheck = std::move(check); }
    // The last code mailed to this address that is still unused.
    std::optional<QString> pendingCode(const QString &email) const;
    // A feedback token for the reporter, as a sign-in would give.
    QString issueToken(const QString &email, const QString &appId);

    // A report as the service stores it. `fields` are taken over the
    // defaults (a draft made now); answers the report's id.
    QString addReport(const QString &appId, const QString &email, const Json &fields = Json::object());
    // A screenshot of an existing report; the sequence index defaults to the
    // number of screenshots the report already has. Answers its id, or
    // nothing for an unknown report.
    std::optional<QString> addScreenshot(const QString &reportId, const QByteArray &png, const QString &comment = {},
                                         std::optional<int> sequenceIndex = {});
    int addAllowedUser(const QString &appId, const QString &emailPattern);
    int addWebhook(const QString &appId, const QString &url, const QString &events = QStringLiteral("feedback.created"));

    // What the service holds, as it would answer it (reports newest first).
    QList<Json> reports() const;
    std::optional<Json> report(const QString &id) const;
    QList<Json> screenshotsOf(const QString &reportId) const;
    std::optional<QByteArray> asset(const QString &key) const;
    QList<Json> allowedUsers() const { return m_allowedUsers; }
    QList<Json> webhooks() const { return m_webhooks; }

    // The service's clock for new records (now unless set).
    void setNow(const QDateTime &now) { m_now = now; }

private:
    struct Session
    {
        QString email;
        QString appId;
    };
    struct PendingCode
    {
        QString code;
        QString appId;
    };

    ScriptedReply handle(const RecordedRequest &request);
    ScriptedReply handleCapture(const RecordedRequest &request, const QStringList &segments);
    ScriptedReply handleManage(const RecordedRequest &request, const QStringList &segments);

    ScriptedReply requestCode(const Json &body);
    ScriptedReply verifyCode(const Json &body);
    ScriptedReply exchangeAppToken(const RecordedRequest &request, const Json &body);
    ScriptedReply createDraft(const Session &session);
    ScriptedReply uploadScreenshot(const Session &session, const Json &body);
    ScriptedReply submitReport(const Session &session, const QString &id, const Json &body);

    ScriptedReply listReports(const RecordedRequest &request) const;
    ScriptedReply getReport(const QString &id) const;
    ScriptedReply updateStatus(const QString &id, const Json &body);
    ScriptedReply deleteReport(const QString &id);
    ScriptedReply stats() const;
    ScriptedReply createAllowedUser(const Json &body);
    ScriptedReply createWebhook(const Json &body);
    ScriptedReply deleteEntry(QList<Json> &entries, const QString &idText);

    bool mayReport(const QString &email, const QString &appId) const;
    std::optional<Session> sessionOf(const RecordedRequest &request) const;
    int reportIndex(const QString &id) const;
    QString nowText() const;

    FakeHttpService m_http;
    QString m_managementToken;
    CodeMailer m_mailer;
    AppTokenCheck m_appTokenCheck;
    QHash<QString, PendingCode> m_codes; // lower-case e-mail -> code
    QHash<QString, Session> m_sessions;  // feedback token -> reporter
    QList<Json> m_reports;               // oldest first
    QList<Json> m_screenshots;
    QHash<QString, QByteArray> m_assets; // storage key -> image bytes
    QList<Json> m_allowedUsers;
    QList<Json> m_webhooks;
    std::optional<QDateTime> m_now;
    int m_nextEntryId = 1;
};

} // namespace testing
