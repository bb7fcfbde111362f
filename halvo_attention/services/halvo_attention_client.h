#pragma once

#include "platform/net/failure_words.h"
#include "halvo_attention/models/attention_records.h"
#include "halvo_base/net/url_builder.h"
#include "platform/net/http.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>

class QNetworkAccessManager;

namespace halvo_attention {

// Where the attention service is and whom the client speaks for.
struct HalvoAttentionConfig
{
    HalvoAttentionConfig() = default;
    explicit HalvoAttentionConfig(QString base)
        : baseUrl(std::move(base))
    {
    }

    QString baseUrl; // without trailing slash
    std::optional<QString> recipientId;
    std::chrono::milliseconds timeout{30000};

    // A new list on every call: "Content-Type: application/json", and
    // "X-Recipient-ID" only when a recipient id is set.
    platform::HttpHeaders headers() const;
    // The same address and time-out with the given id; no id keeps the current one.
    HalvoAttentionConfig copyWith(const std::optional<QString> &recipientId) const;
};

// The service answered with a status outside 200 to 299.
class HalvoAttentionException : public std::runtime_error, public platform::WordedFailure
{
public:
    // `reason`: the service's reason as the request layer found it
    // (ApiFailure::reason); none when empty.
    HalvoAttentionException(int statusCode, const QString &body, const QString &reason = {});
    int statusCode() const { return m_statusCode; }
    const QString &body() const { return m_body; }
    // "HalvoAttentionException(<statusCode>): <body>"
    QString toString() const;

private:
    int m_statusCode;
    QString m_body;
};

class HalvoAttentionClient;

class ItemsService
{
public:
    explicit ItemsService(HalvoAttentionClient &client)
        : m_client(client)
    {
    }
    // Open items of one urgency, at most 50.
    QCoro::Task<QList<AttentionItem>> list(UrgencyLevel urgency);
    QCoro::Task<void> acknowledge(QString id);
    QCoro::Task<void> resolve(QString id);

private:
    HalvoAttentionClient &m_client;
};

class InboxService
{
public:
    explicit InboxService(HalvoAttentionClient &client)
        : m_client(client)
    {
    }
    // The recipient's entries, at most 100; all of them without a status.
    QCoro::Task<QList<InboxItem>> list(std::optional<ItemStatus> status = std::nullopt);
    QCoro::Task<void> markRead(QString id);

private:
    HalvoAttentionClient &m_client;
};

class PreferencesService
{
public:
    explicit PreferencesService(HalvoAttentionClient &client)
        : m_client(client)
    {
    }
    QCoro::Task<PreferenceProfile> getMyPreferences();
    QCoro::Task<PreferenceProfile> updateMyPreferences(Json body);

private:
    HalvoAttentionClient &m_client;
};

class AvailabilityService
{
public:
    explicit AvailabilityService(HalvoAttentionClient &client)
        : m_client(client)
    {
    }
    QCoro::Task<AvailabilityProfile> getMyAvailability();
    QCoro::Task<AvailabilityProfile> updateMyAvailability(Json body);

private:
    HalvoAttentionClient &m_client;
};

class EscalationService
{
public:
    explicit EscalationService(HalvoAttentionClient &client)
        : m_client(client)
    {
    }
    QCoro::Task<QList<EscalationPolicy>> list();
    // "description" is sent only when given.
    QCoro::Task<EscalationPolicy> create(QString name, std::optional<QString> description,
                                         QList<EscalationStep> steps);

private:
    HalvoAttentionClient &m_client;
};

class DigestService
{
public:
    explicit DigestService(HalvoAttentionClient &client)
        : m_client(client)
    {
    }
    QCoro::Task<QList<Digest>> list();

private:
    HalvoAttentionClient &m_client;
};

class AuditService
{
public:
    explicit AuditService(HalvoAttentionClient &client)
        : m_client(client)
    {
    }
    QCoro::Task<QList<AuditEvent>> getItemAuditTrail(QString itemId);
    // The service's answer unchanged ("valid", "brokenAt").
    QCoro::Task<Json> verifyChain(QString itemId);

private:
    HalvoAttentionClient &m_client;
};

class RecipientsService
{
public:
    explicit RecipientsService(HalvoAttentionClient &client)
        : m_client(client)
    {
    }
    QCoro::Task<QList<Recipient>> list();
    QCoro::Task<Recipient> create(Json body);

private:
    HalvoAttentionClient &m_client;
};

// The one client of the attention service: one network access manager for
// the life of the client, every call one request under
// "<base URL>/api/halvo/attention", nothing cached. Failures reach the
// caller: HalvoAttentionException for a status outside 200 to 299,
// AttentionFormatException for an answer that cannot be read (every 2xx
// answer must be a JSON object), platform::ApiError for a transport failure
// or time-out. The client must outlive the calls it starts.
class HalvoAttentionClient
{
public:
    explicit HalvoAttentionClient(HalvoAttentionConfig config);
    ~HalvoAttentionClient();
    HalvoAttentionClient(const HalvoAttentionClient &) = delete;
    HalvoAttentionClient &operator=(const HalvoAttentionClient &) = delete;

    const HalvoAttentionConfig &configuration() const { return m_config; }
    // Calls started afterwards carry the new header; no id keeps the current one.
    void setRecipientId(const std::optional<QString> &id);
    QString baseUrl() const;

    // `path` is already encoded. Query parameters are sent in their order.
    QCoro::Task<Json> get(QString path, halvo_base::QueryItems queryParams = {});
    QCoro::Task<Json> post(QString path, std::optional<Json> body = std::nullopt);
    QCoro::Task<Json> put(QString path, Json body);

    ItemsService &items() { return m_items; }
    InboxService &inbox() { return m_inbox; }
    PreferencesService &preferences() { return m_preferences; }
    AvailabilityService &availability() { return m_availability; }
    EscalationService &escalationPolicies() { return m_escalationPolicies; }
    DigestService &digests() { return m_digests; }
    AuditService &audit() { return m_audit; }
    RecipientsService &recipients() { return m_recipients; }

private:
    QCoro::Task<Json> send(QByteArray verb, QString path, halvo_base::QueryItems query, std::optional<Json> body);

    HalvoAttentionConfig m_config;
    platform::OwnedNetworkAccess m_nam;
    ItemsService m_items;
    InboxService m_inbox;
    PreferencesService m_preferences;
    AvailabilityService m_availability;
    EscalationService m_escalationPolicies;
    DigestService m_digests;
    AuditService m_audit;
    RecipientsService m_recipients;
};

} // namespace halvo_attention
