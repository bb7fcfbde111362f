#pragma once

#include "testing/fake_http_service.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <nlohmann/json.hpp>

#include <optional>

namespace testing {

// A stateful attention service on loopback for tests and the stand-in
// program, under "/api/halvo/attention": attention items by urgency and
// status, each recipient's inbox entries (acknowledge, resolve and read
// change them), preferences, availability, escalation policies, digests,
// recipients and per item an audit trail whose events form a SHA-256 hash
// chain. The recipient is named by "X-Recipient-ID"; the per-user routes
// answer 400 without it. Every answer is a JSON object; every request is
// recorded (`http().requests()`), and `http().on(...)` scripts a route
// differently, taking precedence over the built-in behaviour.
class FakeAttentionService final : public QObject
{
public:
    using Json = nlohmann::ordered_json;
    static constexpr const char *kBasePath = "/api/halvo/attention";

    explicit FakeAttentionService(QObject *parent = nullptr);
    ~FakeAttentionService() override;

    FakeHttpService &http() { return m_http; }
    const FakeHttpService &http() const { return m_http; }
    // The address the client is given (without "/api/halvo/attention").
    QUrl baseUrl() const { return m_http.baseUrl(); }
    // A path under the service's base path, as the requests record it.
    static QString path(const QString &below) { return QString::fromLatin1(kBasePath) + below; }

    // An attention item; fields not given get defaults (tenant "velmora",
    // sender "agent", importance "medium", status "open", created now).
    // Answers its id ("item-<n>" unless given).
    QString addItem(Json item);
    // An inbox entry of `recipientId` for an item added before; answers its id.
    QString addInboxEntry(const QString &recipientId, const QString &itemId, bool read = false);
    // A recipient as the service holds it; answers its id.
    QString addRecipient(Json recipient);
    void addPolicy(Json policy);
    void addDigest(Json digest);
    void setPreferences(const QString &recipientId, Json profile);
    void setAvailability(const QString &recipientId, Json profile);

    // A small realistic data set for `recipientId`: items of every urgency
    // with inbox entries, recipients, a policy, digests, preferences and
    // availability. The stand-in program serves it.
    void seedDemo(const QString &recipientId);

    // What the service holds.
    std::optional<Json> item(const QString &id) const;
    std::optional<Json> inboxEntry(const QString &id) const;
    QList<Json> auditTrail(const QString &itemId) const { return m_audit.value(itemId); }
    // Sets the clock the service stamps changes with (default: the system's).
    void setNow(std::optional<QDateTime> now) { m_now = std::move(now); }

    // The service's answer to a request, for a route that changes its timing.
    ScriptedReply handle(const RecordedRequest &request);

private:
    ScriptedReply listItems(const RecordedRequest &request);
    ScriptedReply changeItem(const QString &id, const QString &status, const QString &recipient);
    ScriptedReply listInbox(const QString &recipient, const RecordedRequest &request);
    ScriptedReply markRead(const QString &recipient, const QString &id);
    Json entryWithItem(const Json &entry) const;
    void audit(const QString &itemId, const QString &eventType, const QString &actorType, const QString &actorRef,
               Json payload);
    QString nowText() const;

    FakeHttpService m_http;
    QList<Json> m_items;
    QList<Json> m_inbox;
    QList<Json> m_recipients;
    QList<Json> m_policies;
    QList<Json> m_digests;
    QHash<QString, Json> m_preferences;  // recipient id -> profile
    QHash<QString, Json> m_availability; // recipient id -> profile
    QHash<QString, QList<Json>> m_audit; // item id -> events, oldest first
    std::optional<QDateTime> m_now;
    int m_nextId = 1;
};

} // namespace testing
