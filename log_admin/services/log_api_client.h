#pragma once

#include "halvo_base/json/json_reader.h"
#include "log_admin/models/log_entry.h"
#include "log_admin/services/log_api_exception.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <memory>

namespace log_admin {

namespace detail {
struct LogApiConnection;
}

// The read-only query API of one central log server. Every query but the
// health check carries "Authorization: Bearer <key>" (also for an empty
// key); the page size of both lists is 50.
//
// A status of 400 or more fails with LogApiException, no answer with
// LogTransportException, an answer of the wrong shape with
// LogFormatException; nothing partial is returned. No time-out, no retry.
// Calls may overlap and finish safely even when the client goes first.
class LogApiClient
{
public:
    static constexpr int kPageSize = kLogPageSize;

    LogApiClient(QString baseUrl, QString apiKey);
    ~LogApiClient();
    LogApiClient(const LogApiClient &) = delete;
    LogApiClient &operator=(const LogApiClient &) = delete;

    // As configured, trailing slashes included.
    const QString &baseUrl() const { return m_baseUrl; }
    const QString &apiKey() const { return m_apiKey; }

    // Every call (the health check too) fails at once with a
    // LogApiException of status 0 and this text; nothing is sent.
    void refuseRequests(QString reason);

    // GET "/health" without the key: true for status 200 only; never throws.
    QCoro::Task<bool> validateConnection() const;
    // Empty filters are not sent.
    QCoro::Task<LogQueryResult> queryLogs(QString app = {}, QString level = {}, int offset = 0,
                                          QString search = {}) const;
    QCoro::Task<QList<LogSession>> listSessions(QString app = {}) const;
    // The session's detail object ("spans", "timeline") as the server sends it.
    QCoro::Task<halvo_base::Json> getSession(QString sessionId) const;
    // The statistics object ("spans") as the server sends it.
    QCoro::Task<halvo_base::Json> getStats() const;

private:
    QString m_baseUrl;
    QString m_apiKey;
    std::shared_ptr<detail::LogApiConnection> m_connection;
};

} // namespace log_admin
