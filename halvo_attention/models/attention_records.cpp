#include "halvo_attention/models/attention_records.h"

#include "halvo_base/time/timestamps.h"

namespace halvo_attention {

using halvo_base::toQString;
using halvo_base::toStdString;

namespace {

QString attentionTypeName(const Json &value)
{
    return QString::fromLatin1(value.type_name());
}

// Strict reading of one object of the record named `record`.
class AttentionFieldReader
{
public:
    AttentionFieldReader(const Json &object, const char *record)
        : m_object(object)
        , m_record(record)
    {
        if (!object.is_object())
            fail(u"expected an object, got %1"_qs.arg(attentionTypeName(object)));
    }

    QString text(const char *key) const { return asText(key, required(key)); }
    std::optional<QString> optText(const char *key) const
    {
        const Json *value = optional(key);
        return value ? std::optional(asText(key, *value)) : std::nullopt;
    }
    bool boolean(const char *key) const { return asBool(key, required(key)); }
    std::optional<bool> optBool(const char *key) const
    {
        const Json *value = optional(key);
        return value ? std::optional(asBool(key, *value)) : std::nullopt;
    }
    qint64 integer(const char *key) const
    {
        const Json &value = required(key);
        if (!value.is_number_integer())
            typeError(key, "an integer", value);
        return value.get<qint64>();
    }
    QDateTime time(const char *key) const { return asTime(key, required(key)); }
    std::optional<QDateTime> optTime(const char *key) const
    {
        const Json *value = optional(key);
        return value ? std::optional(asTime(key, *value)) : std::nullopt;
    }
    const Json &object(const char *key) const { return asObject(key, required(key)); }
    const Json *optObject(const char *key) const
    {
        const Json *value = optional(key);
        return value ? &asObject(key, *value) : nullptr;
    }
    const Json &list(const char *key) const { return asList(key, required(key)); }
    const Json *optList(const char *key) const
    {
        const Json *value = optional(key);
        return value ? &asList(key, *value) : nullptr;
    }
    QStringList texts(const char *key) const { return textsOf(key, list(key)); }
    std::optional<QStringList> optTexts(const char *key) const
    {
        const Json *value = optList(key);
        return value ? std::optional(textsOf(key, *value)) : std::nullopt;
    }
    template <typename E>
    E member(const char *key) const
    {
        return enumFromJson<E>(text(key));
    }
    template <typename E>
    std::optional<E> optMember(const char *key) const
    {
        const auto value = optText(key);
        return value ? std::optional(enumFromJson<E>(*value)) : std::nullopt;
    }
    template <typename E>
    QList<E> members(const char *key) const
    {
        QList<E> out;
        for (const QString &entry : texts(key))
            out.append(enumFromJson<E>(entry));
        return out;
    }
    template <typename T>
    QList<T> records(const char *key) const
    {
        return recordsOf<T>(list(key));
    }
    template <typename T>
    std::optional<QList<T>> optRecords(const char *key) const
    {
        const Json *value = optList(key);
        return value ? std::optional(recordsOf<T>(*value)) : std::nullopt;
    }
    [[noreturn]] void fail(const QString &message) const
    {
        throw AttentionFormatException(QString::fromLatin1(m_record) + u": "_qs + message);
    }
    [[noreturn]] void typeError(const char *key, const char *expected, const Json &value) const
    {
        fail(u"\"%1\" must be %2, got %3"_qs.arg(QString::fromLatin1(key), QString::fromLatin1(expected),
                                                attentionTypeName(value)));
    }

private:
    const Json &required(const char *key) const
    {
        const auto found = m_object.find(key);
        if (found == m_object.end() || found->is_null())
            fail(u"required key \"%1\" is missing"_qs.arg(QString::fromLatin1(key)));
        return *found;
    }
    const Json *optional(const char *key) const
    {
        const auto found = m_object.find(key);
        return found == m_object.end() || found->is_null() ? nullptr : &*found;
    }
    QString asText(const char *key, const Json &value) const
    {
        if (!value.is_string())
            typeError(key, "a text", value);
        return toQString(value.get_ref<const std::string &>());
    }
    bool asBool(const char *key, const Json &value) const
    {
        if (!value.is_boolean())
            typeError(key, "true or false", value);
        return value.get<bool>();
    }
    QDateTime asTime(const char *key, const Json &value) const
    {
        const QString text = asText(key, value);
        try {
            return parseAttentionTime(text);
        } catch (const AttentionFormatException &) {
            fail(u"\"%1\" is not an ISO 8601 time: \"%2\""_qs.arg(QString::fromLatin1(key), text));
        }
    }
    const Json &asObject(const char *key, const Json &value) const
    {
        if (!value.is_object())
            typeError(key, "an object", value);
        return value;
    }
    const Json &asList(const char *key, const Json &value) const
    {
        if (!value.is_array())
            typeError(key, "a list", value);
        return value;
    }
    QStringList textsOf(const char *key, const Json &list) const
    {
        QStringList out;
        for (const Json &entry : list) {
            if (!entry.is_string())
                typeError(key, "a list of texts", entry);
            out.append(toQString(entry.get_ref<const std::string &>()));
        }
        return out;
    }
    template <typename T>
    QList<T> recordsOf(const Json &list) const
    {
        QList<T> out;
        for (const Json &entry : list)
            out.append(T::fromJson(entry));
        return out;
    }

    const Json &m_object;
    const char *m_record;
};

// Writers of optional fields: left out when absent, never written as null.
void putText(Json &json, const char *key, const std::optional<QString> &value)
{
    if (value)
        json[key] = toStdString(*value);
}

Json textsJson(const QStringList &texts)
{
    Json out = Json::array();
    for (const QString &text : texts)
        out.push_back(toStdString(text));
    return out;
}

void putTexts(Json &json, const char *key, const std::optional<QStringList> &value)
{
    if (value)
        json[key] = textsJson(*value);
}

template <typename T>
Json recordsJson(const QList<T> &records)
{
    Json out = Json::array();
    for (const T &record : records)
        out.push_back(record.toJson());
    return out;
}

template <typename E>
Json membersJson(const QList<E> &members)
{
    Json out = Json::array();
    for (E member : members)
        out.push_back(toStdString(toJson(member)));
    return out;
}

template <typename E>
std::string wire(E member)
{
    return toStdString(toJson(member));
}

std::string timeJson(const QDateTime &time)
{
    return toStdString(attentionTimeText(time));
}

} // namespace

QDateTime parseAttentionTime(const QString &text)
{
    const auto local = halvo_base::parseTimestamp(text, halvo_base::ZonelessAs::Local);
    const auto utc = halvo_base::parseTimestamp(text, halvo_base::ZonelessAs::Utc);
    if (!local || !utc)
        throw AttentionFormatException(u"not an ISO 8601 time: \"%1\""_qs.arg(text));
    // Only a text without a zone designator reads differently by the zone
    // assumed: it stays a local time. One with "Z" or an offset is kept in UTC.
    const bool zoneless = utc->timeSpec() == Qt::UTC && local->timeSpec() != Qt::UTC;
    return zoneless ? *local : utc->toUTC();
}

QString attentionTimeText(const QDateTime &time)
{
    return time.timeSpec() == Qt::UTC ? halvo_base::formatUtcIso(time) : halvo_base::formatLocalIso(time);
}

AttentionItem AttentionItem::fromJson(const Json &json)
{
    const AttentionFieldReader r(json, "AttentionItem");
    AttentionItem item;
    item.id = r.text("id");
    item.tenantId = r.text("tenant_id");
    item.senderType = r.member<SenderType>("sender_type");
    item.senderRef = r.optText("sender_ref");
    item.recipientGroupRef = r.optText("recipient_group_ref");
    item.subject = r.text("subject");
    item.summary = r.text("summary");
    item.body = r.optText("body");
    item.bodyFormat = r.optMember<BodyFormat>("body_format");
    item.category = r.optText("category");
    item.sourceType = r.optText("source_type");
    item.sourceRef = r.optText("source_ref");
    item.urgency = r.member<UrgencyLevel>("urgency");
    item.importance = r.member<ImportanceLevel>("importance");
    item.actionUrl = r.optText("action_url");
    item.actionLabel = r.optText("action_label");
    if (const Json *metadata = r.optObject("metadata"))
        item.metadata = *metadata;
    item.status = r.member<ItemStatus>("status");
    item.createdAt = r.time("created_at");
    item.updatedAt = r.time("updated_at");
    return item;
}

Json AttentionItem::toJson() const
{
    Json json = Json::object();
    json["id"] = toStdString(id);
    json["tenant_id"] = toStdString(tenantId);
    json["sender_type"] = wire(senderType);
    putText(json, "sender_ref", senderRef);
    putText(json, "recipient_group_ref", recipientGroupRef);
    json["subject"] = toStdString(subject);
    json["summary"] = toStdString(summary);
    putText(json, "body", body);
    if (bodyFormat)
        json["body_format"] = wire(*bodyFormat);
    putText(json, "category", category);
    putText(json, "source_type", sourceType);
    putText(json, "source_ref", sourceRef);
    json["urgency"] = wire(urgency);
    json["importance"] = wire(importance);
    putText(json, "action_url", actionUrl);
    putText(json, "action_label", actionLabel);
    if (metadata)
        json["metadata"] = *metadata;
    json["status"] = wire(status);
    json["created_at"] = timeJson(createdAt);
    json["updated_at"] = timeJson(updatedAt);
    return json;
}

InboxItem InboxItem::fromJson(const Json &json)
{
    const AttentionFieldReader r(json, "InboxItem");
    InboxItem entry;
    entry.id = r.text("id");
    entry.attentionItemId = r.text("attention_item_id");
    entry.recipientId = r.text("recipient_id");
    entry.status = r.member<ItemStatus>("status");
    entry.read = r.optBool("read").value_or(false);
    entry.snoozedUntil = r.optText("snoozed_until");
    entry.delegatedTo = r.optText("delegated_to");
    entry.createdAt = r.time("created_at");
    entry.updatedAt = r.time("updated_at");
    if (const Json *item = r.optObject("item"))
        entry.item = AttentionItem::fromJson(*item);
    return entry;
}

Json InboxItem::toJson() const
{
    Json json = Json::object();
    json["id"] = toStdString(id);
    json["attention_item_id"] = toStdString(attentionItemId);
    json["recipient_id"] = toStdString(recipientId);
    json["status"] = wire(status);
    json["read"] = read;
    putText(json, "snoozed_until", snoozedUntil);
    putText(json, "delegated_to", delegatedTo);
    json["created_at"] = timeJson(createdAt);
    json["updated_at"] = timeJson(updatedAt);
    if (item)
        json["item"] = item->toJson();
    return json;
}

Recipient Recipient::fromJson(const Json &json)
{
    const AttentionFieldReader r(json, "Recipient");
    Recipient recipient;
    recipient.id = r.text("id");
    recipient.tenantId = r.text("tenant_id");
    recipient.type = r.member<RecipientType>("type");
    recipient.displayName = r.text("display_name");
    recipient.emailAddresses = r.optTexts("email_addresses");
    recipient.phoneNumbers = r.optTexts("phone_numbers");
    recipient.pushTokens = r.optTexts("push_tokens");
    recipient.webhookEndpoints = r.optTexts("webhook_endpoints");
    recipient.timezone = r.optText("timezone");
    recipient.locale = r.optText("locale");
    recipient.preferenceProfileId = r.optText("preference_profile_id");
    recipient.availabilityProfileId = r.optText("availability_profile_id");
    recipient.createdAt = r.time("created_at");
    recipient.updatedAt = r.time("updated_at");
    return recipient;
}

Json Recipient::toJson() const
{
    Json json = Json::object();
    json["id"] = toStdString(id);
    json["tenant_id"] = toStdString(tenantId);
    json["type"] = wire(type);
    json["display_name"] = toStdString(displayName);
    putTexts(json, "email_addresses", emailAddresses);
    putTexts(json, "phone_numbers", phoneNumbers);
    putTexts(json, "push_tokens", pushTokens);
    putTexts(json, "webhook_endpoints", webhookEndpoints);
    putText(json, "timezone", timezone);
    putText(json, "locale", locale);
    putText(json, "preference_profile_id", preferenceProfileId);
    putText(json, "availability_profile_id", availabilityProfileId);
    json["created_at"] = timeJson(createdAt);
    json["updated_at"] = timeJson(updatedAt);
    return json;
}

RecipientSelector RecipientSelector::fromJson(const Json &json)
{
    const AttentionFieldReader r(json, "RecipientSelector");
    RecipientSelector selector;
    selector.type = r.text("type");
    selector.recipientId = r.optText("recipient_id");
    selector.role = r.optText("role");
    selector.groupRef = r.optText("group_ref");
    return selector;
}

Json RecipientSelector::toJson() const
{
    Json json = Json::object();
    json["type"] = toStdString(type);
    putText(json, "recipient_id", recipientId);
    putText(json, "role", role);
    putText(json, "group_ref", groupRef);
    return json;
}

ChannelRule ChannelRule::fromJson(const Json &json)
{
    const AttentionFieldReader r(json, "ChannelRule");
    return ChannelRule{r.member<DeliveryChannel>("channel"), r.boolean("enabled"), r.integer("priority")};
}

Json ChannelRule::toJson() const
{
    return Json{{"channel", wire(channel)}, {"enabled", enabled}, {"priority", priority}};
}

TimeWindow TimeWindow::fromJson(const Json &json)
{
    const AttentionFieldReader r(json, "TimeWindow");
    TimeWindow window;
    window.startTime = r.text("start_time");
    window.endTime = r.text("end_time");
    for (const Json &day : r.list("days")) {
        if (!day.is_number_integer())
            r.typeError("days", "a list of integers", day);
        window.days.append(day.get<qint64>());
    }
    return window;
}

Json TimeWindow::toJson() const
{
    Json dayList = Json::array();
    for (qint64 day : days)
        dayList.push_back(day);
    return Json{{"start_time", toStdString(startTime)}, {"end_time", toStdString(endTime)}, {"days", dayList}};
}

DigestSettings DigestSettings::fromJson(const Json &json)
{
    const AttentionFieldReader r(json, "DigestSettings");
    DigestSettings settings;
    settings.frequency = r.text("frequency");
    settings.deliveryTimes = r.optTexts("delivery_times");
    settings.channels = r.members<DeliveryChannel>("channels");
    settings.categoryFilter = r.optTexts("category_filter");
    return settings;
}

Json DigestSettings::toJson() const
{
    Json json = Json::object();
    json["frequency"] = toStdString(frequency);
    putTexts(json, "delivery_times", deliveryTimes);
    json["channels"] = membersJson(channels);
    putTexts(json, "category_filter", categoryFilter);
    return json;
}

PreferenceProfile PreferenceProfile::fromJson(const Json &json)
{
    const AttentionFieldReader r(json, "PreferenceProfile");
    PreferenceProfile profile;
    profile.id = r.text("id");
    profile.recipientId = r.text("recipient_id");
    for (const auto &[urgency, rules] : r.object("default_urgency_rules").items()) {
        if (!rules.is_array())
            r.typeError("default_urgency_rules", "an object of lists", rules);
        QList<ChannelRule> list;
        for (const Json &rule : rules)
            list.append(ChannelRule::fromJson(rule));
        profile.defaultUrgencyRules.emplace_back(toQString(urgency), std::move(list));
    }
    profile.dndWindows = r.optRecords<TimeWindow>("dnd_windows");
    profile.digestSettings = r.optRecords<DigestSettings>("digest_settings");
    profile.createdAt = r.time("created_at");
    profile.updatedAt = r.time("updated_at");
    return profile;
}

Json PreferenceProfile::toJson() const
{
    Json json = Json::object();
    json["id"] = toStdString(id);
    json["recipient_id"] = toStdString(recipientId);
    Json rules = Json::object();
    for (const auto &[urgency, list] : defaultUrgencyRules)
        rules[toStdString(urgency)] = recordsJson(list);
    json["default_urgency_rules"] = rules;
    if (dndWindows)
        json["dnd_windows"] = recordsJson(*dndWindows);
    if (digestSettings)
        json["digest_settings"] = recordsJson(*digestSettings);
    json["created_at"] = timeJson(createdAt);
    json["updated_at"] = timeJson(updatedAt);
    return json;
}

OnCallRule OnCallRule::fromJson(const Json &json)
{
    const AttentionFieldReader r(json, "OnCallRule");
    return OnCallRule{r.text("schedule_name"), r.text("role"), r.optText("active_from"), r.optText("active_until")};
}

Json OnCallRule::toJson() const
{
    Json json{{"schedule_name", toStdString(scheduleName)}, {"role", toStdString(role)}};
    putText(json, "active_from", activeFrom);
    putText(json, "active_until", activeUntil);
    return json;
}

SubstitutionRule SubstitutionRule::fromJson(const Json &json)
{
    const AttentionFieldReader r(json, "SubstitutionRule");
    return SubstitutionRule{r.text("absent_recipient_id"), r.text("substitute_recipient_id"), r.optText("active_from"),
                            r.optText("active_until"), r.optText("reason")};
}

Json SubstitutionRule::toJson() const
{
    Json json{{"absent_recipient_id", toStdString(absentRecipientId)},
              {"substitute_recipient_id", toStdString(substituteRecipientId)}};
    putText(json, "active_from", activeFrom);
    putText(json, "active_until", activeUntil);
    putText(json, "reason", reason);
    return json;
}

AvailabilityProfile AvailabilityProfile::fromJson(const Json &json)
{
    const AttentionFieldReader r(json, "AvailabilityProfile");
    AvailabilityProfile profile;
    profile.id = r.text("id");
    profile.recipientId = r.text("recipient_id");
    if (const Json *hours = r.optObject("working_hours")) {
        profile.workingHours.emplace();
        for (const auto &[day, span] : hours->items()) {
            if (!span.is_object())
                r.typeError("working_hours", "an object of objects", span);
            std::vector<std::pair<QString, QString>> texts;
            for (const auto &[name, value] : span.items()) {
                if (!value.is_string())
                    r.typeError("working_hours", "an object of texts", value);
                texts.emplace_back(toQString(name), toQString(value.get_ref<const std::string &>()));
            }
            profile.workingHours->emplace_back(toQString(day), std::move(texts));
        }
    }
    if (const Json *sources = r.optList("vacation_sources")) {
        profile.vacationSources.emplace();
        for (const Json &source : *sources) {
            if (!source.is_object())
                r.typeError("vacation_sources", "a list of objects", source);
            profile.vacationSources->append(source);
        }
    }
    profile.onCallSchedules = r.optRecords<OnCallRule>("on_call_schedules");
    profile.substitutionRules = r.optRecords<SubstitutionRule>("substitution_rules");
    profile.createdAt = r.time("created_at");
    profile.updatedAt = r.time("updated_at");
    return profile;
}

Json AvailabilityProfile::toJson() const
{
    Json json = Json::object();
    json["id"] = toStdString(id);
    json["recipient_id"] = toStdString(recipientId);
    if (workingHours) {
        Json hours = Json::object();
        for (const auto &[day, texts] : *workingHours) {
            Json span = Json::object();
            for (const auto &[name, value] : texts)
                span[toStdString(name)] = toStdString(value);
            hours[toStdString(day)] = span;
        }
        json["working_hours"] = hours;
    }
    if (vacationSources) {
        Json sources = Json::array();
        for (const Json &source : *vacationSources)
            sources.push_back(source);
        json["vacation_sources"] = sources;
    }
    if (onCallSchedules)
        json["on_call_schedules"] = recordsJson(*onCallSchedules);
    if (substitutionRules)
        json["substitution_rules"] = recordsJson(*substitutionRules);
    json["created_at"] = timeJson(createdAt);
    json["updated_at"] = timeJson(updatedAt);
    return json;
}

EscalationStep EscalationStep::fromJson(const Json &json)
{
    const AttentionFieldReader r(json, "EscalationStep");
    EscalationStep step;
    step.order = r.integer("order");
    step.afterSeconds = r.integer("after_seconds");
    step.recipientSelector = RecipientSelector::fromJson(r.object("recipient_selector"));
    step.channels = r.members<DeliveryChannel>("channels");
    step.requireAck = r.optBool("require_ack");
    return step;
}

Json EscalationStep::toJson() const
{
    Json json{{"order", order},
              {"after_seconds", afterSeconds},
              {"recipient_selector", recipientSelector.toJson()},
              {"channels", membersJson(channels)}};
    if (requireAck)
        json["require_ack"] = *requireAck;
    return json;
}

EscalationPolicy EscalationPolicy::fromJson(const Json &json)
{
    const AttentionFieldReader r(json, "EscalationPolicy");
    EscalationPolicy policy;
    policy.id = r.text("id");
    policy.tenantId = r.text("tenant_id");
    policy.name = r.text("name");
    policy.description = r.optText("description");
    policy.steps = r.records<EscalationStep>("steps");
    policy.createdAt = r.time("created_at");
    policy.updatedAt = r.time("updated_at");
    return policy;
}

Json EscalationPolicy::toJson() const
{
    Json json = Json::object();
    json["id"] = toStdString(id);
    json["tenant_id"] = toStdString(tenantId);
    json["name"] = toStdString(name);
    putText(json, "description", description);
    json["steps"] = recordsJson(steps);
    json["created_at"] = timeJson(createdAt);
    json["updated_at"] = timeJson(updatedAt);
    return json;
}

Digest Digest::fromJson(const Json &json)
{
    const AttentionFieldReader r(json, "Digest");
    Digest digest;
    digest.id = r.text("id");
    digest.tenantId = r.text("tenant_id");
    digest.recipientId = r.text("recipient_id");
    digest.digestType = r.text("digest_type");
    digest.categoryFilter = r.optText("category_filter");
    digest.itemIds = r.texts("item_ids");
    digest.summary = r.optText("summary");
    digest.renderedContent = r.optText("rendered_content");
    digest.status = r.text("status");
    digest.scheduledFor = r.time("scheduled_for");
    digest.sentAt = r.optTime("sent_at");
    digest.createdAt = r.time("created_at");
    return digest;
}

Json Digest::toJson() const
{
    Json json = Json::object();
    json["id"] = toStdString(id);
    json["tenant_id"] = toStdString(tenantId);
    json["recipient_id"] = toStdString(recipientId);
    json["digest_type"] = toStdString(digestType);
    putText(json, "category_filter", categoryFilter);
    json["item_ids"] = textsJson(itemIds);
    putText(json, "summary", summary);
    putText(json, "rendered_content", renderedContent);
    json["status"] = toStdString(status);
    json["scheduled_for"] = timeJson(scheduledFor);
    if (sentAt)
        json["sent_at"] = timeJson(*sentAt);
    json["created_at"] = timeJson(createdAt);
    return json;
}

AuditEvent AuditEvent::fromJson(const Json &json)
{
    const AttentionFieldReader r(json, "AuditEvent");
    AuditEvent event;
    event.id = r.text("id");
    event.aggregateType = r.text("aggregate_type");
    event.aggregateId = r.text("aggregate_id");
    event.eventType = r.text("event_type");
    event.payload = r.object("payload");
    event.actorType = r.text("actor_type");
    event.actorRef = r.optText("actor_ref");
    event.occurredAt = r.time("occurred_at");
    event.previousHash = r.optText("previous_hash");
    event.eventHash = r.text("event_hash");
    return event;
}

Json AuditEvent::toJson() const
{
    Json json = Json::object();
    json["id"] = toStdString(id);
    json["aggregate_type"] = toStdString(aggregateType);
    json["aggregate_id"] = toStdString(aggregateId);
    json["event_type"] = toStdString(eventType);
    json["payload"] = payload;
    json["actor_type"] = toStdString(actorType);
    putText(json, "actor_ref", actorRef);
    json["occurred_at"] = timeJson(occurredAt);
    putText(json, "previous_hash", previousHash);
    json["event_hash"] = toStdString(eventHash);
    return json;
}

} // namespace halvo_attention
