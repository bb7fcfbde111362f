#pragma once

#include <QByteArray>
#include <QString>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace halvo_feedback {

namespace detail {
struct FeedbackConnection;
}

// What a create gave: the new record's id, or none, and then whether the
// request may have been taken all the same (no answer that tells, or taken
// without a readable id).
struct FeedbackCreate
{
    std::optional<QString> id;
    bool mayHaveArrived = false;
    explicit operator bool() const { return id.has_value(); }
};

// The client of the feedback service's capture side: the three sign-in
// requests and the report requests. Every request goes to the service URL
// followed by the path with a JSON body. The feedback token lives only here,
// in memory; it goes with the report requests only, never with the sign-in
// ones. No request throws: any failure answers false or nothing. No
// time-out, no retry. Calls may overlap and finish safely even when the
// client goes first.
class FeedbackUploader
{
public:
    FeedbackUploader(QString serviceUrl, QString appId);
    ~FeedbackUploader();
    FeedbackUploader(const FeedbackUploader &) = delete;
    FeedbackUploader &operator=(const FeedbackUploader &) = delete;

    QString serviceUrl() const;
    QString appId() const;
    const std::optional<QString> &token() const { return m_token; }
    void setToken(std::optional<QString> token) { m_token = std::move(token); }
    bool hasToken() const { return m_token.has_value(); }

    // POST /api/auth/request-code; true on status 200.
    QCoro::Task<bool> requestOtpCode(QString email) const;
    // POST /api/auth/verify-code; the answer's "token" text on status 200.
    QCoro::Task<std::optional<QString>> verifyOtpCode(QString code, QString email) const;
    // POST /api/auth/from-halvo-auth with the application's token as bearer.
    QCoro::Task<std::optional<QString>> exchangeHalvoAuthToken(QString applicationToken) const;

    // POST /api/reports; the new draft report's id on status 201.
    QCoro::Task<FeedbackCreate> createDraftReport() const;
    // POST /api/screenshots; the new screenshot's id on status 201.
    QCoro::Task<FeedbackCreate> uploadScreenshot(QString comment, QByteArray png, QString reportId,
                                                 int sequenceIndex) const;
    // PATCH /api/reports/<id>; true on status 200. The global comment is
    // left out when not given.
    QCoro::Task<bool> submitReport(std::optional<QString> globalComment, QString reportId, int viewportWidth,
                                   int viewportHeight) const;

    // The body of a screenshot upload: the PNG in standard base64 with padding.
    static QByteArray screenshotBody(const QString &comment, const QByteArray &png, const QString &reportId,
                                     int sequenceIndex);

private:
    std::shared_ptr<detail::FeedbackConnection> m_connection;
    std::optional<QString> m_token;
};

} // namespace halvo_feedback
