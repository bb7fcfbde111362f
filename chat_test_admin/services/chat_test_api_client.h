#pragma once

#include "chat_test_admin/models/run_evaluation.h"
#include "chat_test_admin/models/run_event.h"
#include "chat_test_admin/models/test_definition.h"
#include "chat_test_admin/models/test_run.h"
#include "chat_test_admin/services/chat_test_api_exception.h"

#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace chat_test_admin {

namespace detail {
struct ChatTestConnection;
}

// The one client of the chat-test service: definitions, runs, their events
// and evaluations. JSON without authentication; every request carries
// "Content-Type: application/json". A status of 400 or more fails with
// ChatTestApiException; no answer, or an answer that is not a JSON object,
// fails with platform::ApiError; a record that cannot be read fails the
// whole call with ChatTestFormatException. Lists hold at most the first 50
// items the service returns. No time-out, no retry, no logging, no state but
// the base address; calls may overlap and finish safely after the client
// is gone.
class ChatTestApiClient
{
public:
    explicit ChatTestApiClient(const QString &baseUrl);
    ~ChatTestApiClient();
    ChatTestApiClient(const ChatTestApiClient &) = delete;
    ChatTestApiClient &operator=(const ChatTestApiClient &) = delete;

    QString baseUrl() const;

    QCoro::Task<QList<TestDefinition>> listDefinitions(std::optional<QString> language = std::nullopt) const;
    QCoro::Task<TestDefinition> createDefinition(halvo_base::Json body) const;
    QCoro::Task<void> deleteDefinition(QString id) const;
    QCoro::Task<QList<TestRun>> listRuns(std::optional<QString> chatMode = std::nullopt,
                                         std::optional<QString> status = std::nullopt) const;
    QCoro::Task<QList<RunEvent>> listEvents(QString runId) const;
    // Nothing when the service answers that there is none (its own 404, not
    // evaluated yet); a 404 page of whatever stands between fails.
    QCoro::Task<std::optional<RunEvaluation>> getEvaluation(QString runId) const;

private:
    std::shared_ptr<detail::ChatTestConnection> m_connection;
};

} // namespace chat_test_admin
