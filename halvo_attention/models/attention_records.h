#pragma once

#include "halvo_attention/models/attention_enums.h"
#include "halvo_base/json/json_reader.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

namespace halvo_attention {

using Json = halvo_base::Json;

// The attention service's records. Reading is strict: a required key that is
// missing or null, a value of the wrong type, an enum text that names no
// member or a time that is not ISO 8601 throws AttentionFormatException.
// Optional keys may be missing or null. Times without a zone designator are
// local times; with "Z" or an offset they are read as UTC. `toJson` writes the
// keys in their documented order and leaves absent optional fields out.

struct AttentionItem
{
    QString id;
    QString tenantId;
    SenderType senderType = SenderType::human;
    std::optional<QString> senderRef;
    std::optional<QString> recipientGroupRef;
    QString subject;
    QString summary;
    std::optional<QString> body;
    std::optional<BodyFormat> bodyFormat;
    std::optional<QString> category;
    std::optional<QString> sourceType;
    std::optional<QString> sourceRef;
    UrgencyLevel urgency = UrgencyLevel::normal;
    ImportanceLevel importance = ImportanceLevel::medium;
    std::optional<QString> actionUrl;
    std::optional<QString> actionLabel;
    std::optional<Json> metadata; // an object, kept as it came
    ItemStatus status = ItemStatus::open;
    QDateTime createdAt;
    QDateTime updatedAt;

    static AttentionItem fromJson(const Json &json);
    Json toJson() const;
};

// One recipient's entry for one attention item.
struct InboxItem
{
    QString id;
    QString attentionItemId;
    QString recipientId;
    ItemStatus status = ItemStatus::open;
    bool read = false; // always written
    std::optional<QString> snoozedUntil; // left as text
    std::optional<QString> delegatedTo;
    QDateTime createdAt;
    QDateTime updatedAt;
    std::optional<AttentionItem> item;

    static InboxItem fromJson(const Json &json);
    Json toJson() const;
};

struct Recipient
{
    QString id;
    QString tenantId;
    RecipientType type = RecipientType::human;
    QString displayName;
    std::optional<QStringList> emailAddresses;
    std::optional<QStringList> phoneNumbers;
    std::optional<QStringList> pushTokens;
    std::optional<QStringList> webhookEndpoints;
    std::optional<QString> timezone;
    std::optional<QString> locale;
    std::optional<QString> preferenceProfileId;
    std::optional<QString> availabilityProfileId;
    QDateTime createdAt;
    QDateTime updatedAt;

    static Recipient fromJson(const Json &json);
    Json toJson() const;
};

// Whom an escalation step addresses; "type" is "specific", "on_call_role" or
// "group" by use, not checked.
struct RecipientSelector
{
    QString type;
    std::optional<QString> recipientId;
    std::optional<QString> role;
    std::optional<QString> groupRef;

    static RecipientSelector fromJson(const Json &json);
    Json toJson() const;
};

struct ChannelRule
{
    DeliveryChannel channel = DeliveryChannel::inApp;
    bool enabled = false;
    qint64 priority = 0;

    static ChannelRule fromJson(const Json &json);
    Json toJson() const;
};

// A do-not-disturb window; the times are left as text.
struct TimeWindow
{
    QString startTime;
    QString endTime;
    QList<qint64> days;

    static TimeWindow fromJson(const Json &json);
    Json toJson() const;
};

struct DigestSettings
{
    QString frequency;
    std::optional<QStringList> deliveryTimes;
    QList<DeliveryChannel> channels;
    std::optional<QStringList> categoryFilter;

    static DigestSettings fromJson(const Json &json);
    Json toJson() const;
};

struct PreferenceProfile
{
    QString id;
    QString recipientId;
    // Urgency wire text (by use) to its channel rules, in the answer's order.
    std::vector<std::pair<QString, QList<ChannelRule>>> defaultUrgencyRules;
    std::optional<QList<TimeWindow>> dndWindows;
    std::optional<QList<DigestSettings>> digestSettings;
    QDateTime createdAt;
    QDateTime updatedAt;

    static PreferenceProfile fromJson(const Json &json);
    Json toJson() const;
};

struct OnCallRule
{
    QString scheduleName;
    QString role;
    std::optional<QString> activeFrom; // left as text
    std::optional<QString> activeUntil;

    static OnCallRule fromJson(const Json &json);
    Json toJson() const;
};

struct SubstitutionRule
{
    QString absentRecipientId;
    QString substituteRecipientId;
    std::optional<QString> activeFrom; // left as text
    std::optional<QString> activeUntil;
    std::optional<QString> reason;

    static SubstitutionRule fromJson(const Json &json);
    Json toJson() const;
};

struct AvailabilityProfile
{
    QString id;
    QString recipientId;
    // Day name (by use) to its texts ("start", "end" by use), in the answer's order.
    std::optional<std::vector<std::pair<QString, std::vector<std::pair<QString, QString>>>>> workingHours;
    std::optional<QList<Json>> vacationSources; // objects, kept as they came
    std::optional<QList<OnCallRule>> onCallSchedules;
    std::optional<QList<SubstitutionRule>> substitutionRules;
    QDateTime createdAt;
    QDateTime updatedAt;

    static AvailabilityProfile fromJson(const Json &json);
    Json toJson() const;
};

struct EscalationStep
{
    qint64 order = 0;
    qint64 afterSeconds = 0;
    RecipientSelector recipientSelector;
    QList<DeliveryChannel> channels;
    std::optional<bool> requireAck;

    static EscalationStep fromJson(const Json &json);
    // Also the object sent for each step when a policy is created.
    Json toJson() const;
};

struct EscalationPolicy
{
    QString id;
    QString tenantId;
    QString name;
    std::optional<QString> description;
    QList<EscalationStep> steps;
    QDateTime createdAt;
    QDateTime updatedAt;

    static EscalationPolicy fromJson(const Json &json);
    Json toJson() const;
};

struct Digest
{
    QString id;
    QString tenantId;
    QString recipientId;
    QString digestType;
    std::optional<QString> categoryFilter; // a single text here
    QStringList itemIds;
    std::optional<QString> summary;
    std::optional<QString> renderedContent;
    QString status; // not an enum
    QDateTime scheduledFor;
    std::optional<QDateTime> sentAt;
    QDateTime createdAt;

    static Digest fromJson(const Json &json);
    Json toJson() const;
};

// One link of an item's audit hash chain.
struct AuditEvent
{
    QString id;
    QString aggregateType;
    QString aggregateId;
    QString eventType;
    Json payload = Json::object();
    QString actorType;
    std::optional<QString> actorRef;
    QDateTime occurredAt;
    std::optional<QString> previousHash;
    QString eventHash;

    static AuditEvent fromJson(const Json &json);
    Json toJson() const;
};

// A time as the records write it: UTC with "Z", a local time without a zone.
QString attentionTimeText(const QDateTime &time);
// Reads a time text the way the records do; throws AttentionFormatException.
QDateTime parseAttentionTime(const QString &text);

} // namespace halvo_attention
