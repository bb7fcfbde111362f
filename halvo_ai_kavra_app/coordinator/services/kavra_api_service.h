#pragma once

#include "platform/net/failure_words.h"
#include "halvo_ai_kavra_app/coordinator/models/machine.h"
#include "halvo_ai_kavra_app/notifications/attention_inbox_service.h"
#include "platform/net/service_error.h"
#include "halvo_base/json/json_reader.h"
#include "platform/net/http.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

namespace platform {
class Preferences;
}

namespace halvo_ai_kavra_app {

class DeviceIdentity;

namespace detail {
struct CoordinatorConnection;
}

// Why a coordinator request failed; the names are those the reports carry.
enum class HttpFailureKind {
    BadResponse,       // an answer with a status outside 200 to 299
    ConnectionTimeout, // no connection within the connect time-out
    ReceiveTimeout,    // the answer stalled longer than the receive time-out
    ConnectionError,   // refused, dropped, name or TLS failure
    Unknown,           // the request could not be made at all
};
QString failureKindName(HttpFailureKind kind);

// A failed coordinator request: method, path, the status when an answer
// arrived, the kind of failure, its own message and the answer's body.
// Its words are those of the failure (by its kind and status unless given).
class KavraApiServiceException : public std::runtime_error, public platform::WordedFailure
{
public:
    KavraApiServiceException(QString method, QString path, std::optional<int> status, HttpFailureKind kind,
                             QString message, QByteArray body = {}, platform::Words words = {}, bool outcomeUnknown = false);

    const QString &method() const { return m_method; }
    const QString &path() const { return m_path; }
    std::optional<int> status() const { return m_status; }
    HttpFailureKind kind() const { return m_kind; }
    const QString &message() const { return m_message; }
    const QByteArray &body() const { return m_body; }
    // The coordinator's own answer that what was asked for is not there (a
    // 404 with its JSON), not a 404 page of whatever stands between.
    bool saysNotThere() const { return m_status && platform::saysNotThere(*m_status, QString::fromUtf8(m_body)); }

private:
    QString m_method;
    QString m_path;
    std::optional<int> m_status;
    HttpFailureKind m_kind;
    QString m_message;
    QByteArray m_body;
};

// What the coordinator client needs from the rest of the application. The
// getters are read at the moment of each request.
struct KavraApiServiceSettings
{
    // The fleet main API's address (an installation setting).
    QString baseUrl;
    // The account the audio uploads are filed under (an installation setting).
    QString uploadAccountId;
    // The signed-in user's id, empty when nobody is signed in.
    std::function<QString()> currentUserId;
    // The session token of the sign-in, empty when there is no session.
    std::function<QString()> currentSessionToken;
    // Ends the session (the sign-in gate's logout); started, not awaited.
    std::function<void()> endSession;
    std::shared_ptr<DeviceIdentity> deviceIdentity;
    // Where the submissions delivered for each user are kept across a
    // restart ("coordinator_deliveries_v1" in the user's preference group);
    // in memory only without it.
    std::shared_ptr<platform::Preferences> preferences;
    std::chrono::milliseconds connectTimeout{10'000};
    std::chrono::milliseconds receiveTimeout{30'000};
};

// The answer of an audio upload.
struct AudioUpload
{
    QString r2Key;
    qint64 bytes = 0;
    QString sha256;
};

// The application core's client of the coordinator and the machines' own
// routes. Every request carries who is calling (application, version,
// platform, signed-in user, device id) and, after `configure`, the operator
// key as bearer token; redirects are followed only on the same origin, so the
// key stays with its host. Time-outs are measured here: a request that cannot
// connect within the connect time-out, or whose answer stalls longer than the
// receive time-out, is aborted.
//
// Every failed request is reported as a warning ("http_error") before the
// caller sees the KavraApiServiceException. A 401 to a request that carried
// the key while a session exists also ends the session (`endSession`).
// Calls in flight finish safely when the service goes first.
class KavraApiService final : public AttentionInboxApi
{
public:
    explicit KavraApiService(KavraApiServiceSettings settings);
    ~KavraApiService() override;
    KavraApiService(const KavraApiService &) = delete;
    KavraApiService &operator=(const KavraApiService &) = delete;

    static constexpr const char *kCoordinator = "talvik";

    void configure(const QString &operatorKey);
    QString baseUrl() const;
    // {"Authorization": ...} once configured, else empty: for views that load
    // images and files from the API.
    platform::HttpHeaders imageAuthHeaders() const;

    // Submissions and jobs.
    QCoro::Task<halvo_base::Json> submitTranscript(const QString &machine, const QString &target,
                                                   const QString &content,
                                                   const std::optional<halvo_base::Json> &context,
                                                   const QString &source, const QString &skill = {},
                                                   const QString &audioR2Key = {},
                                                   std::optional<qint64> audioBytesCount = std::nullopt,
                                                   const QString &audioSha256 = {}) const;
    QCoro::Task<halvo_base::Json> getJob(const QString &machine, const QString &jobId) const;
    QCoro::Task<halvo_base::Json> cancelJob(const QString &machine, const QString &jobId) const;

    // Uploads. The audio upload never fails: nothing on any failure.
    QCoro::Task<std::optional<AudioUpload>> uploadAudioForR2(const QByteArray &bytes, const QString &source,
                                                             const QString &pathHint = {}) const;
    QCoro::Task<halvo_base::Json> uploadExchangeFile(const QString &machine, const QByteArray &bytes,
                                                     const QString &filename,
                                                     const QString &subpath = QStringLiteral("ios-inbox"),
                                                     bool overwrite = true) const;
    QString exchangeServeUrl(const QString &url) const;

    // Attention, answers and actions from chat bubbles.
    QString attentionMachine() const override { return QString::fromLatin1(kCoordinator); }
    QCoro::Task<QList<halvo_base::Json>> getAttentionPending(const std::optional<QString> &since) const override;
    QCoro::Task<void> ackAttention(const QString &id) const override;
    QCoro::Task<halvo_base::Json> postChatAnswer(const QString &answerKind, const QString &inputType,
                                                 const QStringList &labels, const QString &messageId,
                                                 const QStringList &selected, const QString &sessionKey,
                                                 const std::optional<QString> &text) const;
    QCoro::Task<void> answerRfvObject(const QString &id, const halvo_base::Json &response) const;
    QCoro::Task<halvo_base::Json> postChatAction(const std::optional<QString> &actionId, const QString &kind,
                                                 const QString &messageId, const halvo_base::Json &payload,
                                                 const QString &sessionKey) const;

    // Agents and the worker queue.
    QCoro::Task<QList<halvo_base::Json>> listAgentActivationPending() const;
    QCoro::Task<void> decideAgentActivation(const QString &id, const QString &decision) const;
    QCoro::Task<QList<halvo_base::Json>> listWorkerQueue() const;
    QCoro::Task<QList<halvo_base::Json>> listOperatorActivity() const;

    // The submissions this client sent, kept in a submission register of
    // the signed-in user they were sent for (and in the preferences, so that
    // a restart finds them): each one `submitTranscript` sends is underway
    // until its answer says it was taken (stored), it ends without an answer
    // that tells (unknown) or it is refused (failed). A look-up counts what
    // the activity lists against the stored ones, and settles an unknown
    // one: found arrived (`noteDelivered`: the oldest unknown one to one of
    // `machines` since `from`, the copy the activity's entry is taken for)
    // or not (`noteNotDelivered`: the latest).
    void noteDelivered(const QStringList &machines, const QString &chatSession, const QString &text,
                       const QDateTime &from) const;
    void noteNotDelivered(const QString &machine, const QString &chatSession, const QString &text) const;
    // When the last send of `text` to `machine` in `chatSession` went out,
    // where it ended without an answer that tells whether it was taken and
    // no look-up settled it since.
    std::optional<QDateTime> unknownSendAt(const QString &machine, const QString &chatSession,
                                           const QString &text) const;
    // How many copies of `text` this client delivered to one of `machines`
    // in `chatSession` at `from` or later, for the signed-in user; with
    // `unknownBefore`, those that went out by then and ended unknown count
    // too (an earlier copy that may have arrived is taken for what the
    // activity lists before a later one is).
    int deliveredSince(const QStringList &machines, const QString &chatSession, const QString &text,
                       const QDateTime &from, const std::optional<QDateTime> &unknownBefore = std::nullopt) const;
    // The longest a submission waits for its answer: a send that failed
    // this long after another went out is not that one.
    std::chrono::milliseconds longestWait() const;
    QCoro::Task<void> sendCommand(const QString &machine, const QString &target, const QString &command) const;

    // The configuration: nothing on any failure. A form's schema: nothing
    // where the service says it holds no such form; fails otherwise.
    QCoro::Task<std::optional<halvo_base::Json>> fetchConfig() const;
    QCoro::Task<std::optional<halvo_base::Json>> fetchFormSchema(const QString &machine,
                                                                 const QString &slug) const;

    // The agents' outbox. A machine without an outbox (the coordinator's own
    // 404) has no messages.
    QCoro::Task<QList<halvo_base::Json>> listOutbox(const QString &machine, const std::optional<QString> &severity,
                                                    const QString &state) const;
    QCoro::Task<std::optional<halvo_base::Json>> readOutboxMessage(const QString &machine, const QString &slug,
                                                                   const QString &id, const QString &state) const;
    // "response" is always sent: the answer text, or null without one.
    QCoro::Task<void> handleOutboxMessage(const QString &machine, const QString &slug, const QString &id,
                                          const std::optional<QString> &formVersion,
                                          const std::optional<QString> &response,
                                          const std::optional<halvo_base::Json> &responseFields) const;

    // Chat-session documents.
    QCoro::Task<QByteArray> downloadChatSessionPdf(const QString &path) const;
    QString chatSessionPdfUrl(const QString &path) const;
    QString chatSessionFileUrl(const QString &path) const;
    QCoro::Task<QByteArray> downloadChatSessionFile(const QString &path) const;

    // Machines and their terminal agents.
    QCoro::Task<QList<Machine>> listMachines() const;
    QCoro::Task<bool> checkHealth(const QString &machine) const;
    QCoro::Task<QStringList> listSessions(const QString &machine) const;
    QCoro::Task<QList<TmuxAgent>> listAgents(const QString &machine,
                                             const std::optional<QString> &session = std::nullopt) const;
    // The agents of every session; fails when a session cannot be listed.
    QCoro::Task<QList<TmuxAgent>> listAllAgents(const QString &machine) const;

private:
    // Shared with the requests in flight, which may outlive the service.
    std::shared_ptr<detail::CoordinatorConnection> m_connection;
};

// A file path of a chat session relative to the project folder: one leading
// "/opt/projects/" removed, each segment percent-encoded.
QString relativeChatFilePath(const QString &path);
// A response body for a report: its text, cut to 500 characters and "…";
// nothing when it is empty.
std::optional<QString> reportableBody(const QByteArray &body);

// The settings' fetch of the installation configuration: each fetch makes a
// client of its own with the operator key it is given. Empty when the
// installation names no fleet address.
std::function<QCoro::Task<std::optional<halvo_base::Json>>(QString key)>
installationConfigFetcher(KavraApiServiceSettings settings);

} // namespace halvo_ai_kavra_app
