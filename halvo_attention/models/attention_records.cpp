/*
 * Reads the attention service's records from JSON and writes them back. Each record type has a
 * table that pairs its members with their JSON keys, and its fromJson and toJson hand that table
 * to the generic reader and writer of halvo_base. AttentionFields is the policy passed along with
 * it: it words the errors and converts times and enums. Two fields hold objects with free keys and
 * bring their own reader and writer functions. Since one table serves both directions, a changed
 * row alters what is read and what is written together.
 */
#include "halvo_attention/models/attention_records.h"

#include "halvo_base/json/record_fields.h"
#include "halvo_base/time/timestamps.h"

#include <type_traits>

namespace halvo_attention {

using halvo_base::toQString;
using halvo_base::toStdString;

namespace {

using halvo_base::customField;
using halvo_base::field;
using halvo_base::JsonExpected;
using halvo_base::JsonKind;
using halvo_base::kDefaulted;

// The JSON library's own type word, used after "got" in the messages. It says "number" for whole
// and fractional numbers alike, so a fraction in an integer field is reported as "must be an
// integer, got number".
QString attentionTypeName(const Json &value)
{
    return QString::fromLatin1(value.type_name());
}

// A string_view need not end in a zero, so the length is passed along. Latin-1 is enough for the
// record names and keys used here, which are plain ASCII literals.
QString latin(std::string_view text)
{
    return QString::fromLatin1(text.data(), qsizetype(text.size()));
}

// The words are matched to the kinds by position, so their order must stay that of JsonKindWords.
// Each carries its article because it is put straight after "must be".
constexpr halvo_base::JsonKindWords kAttentionKindWords{"a text",        "an integer", "a number",
                                                       "true or false", "an object",  "a list"};

// Words for a list whose entry has the wrong type. Kinds other than Integer and Object share the
// default, which also fits entries such as enums and times, since those travel as texts.
const char *attentionEntriesWord(JsonKind kind)
{
    switch (kind) {
    case JsonKind::Integer:
        return "a list of integers";
    case JsonKind::Object:
        return "a list of objects";
    default:
        return "a list of texts";
    }
}

// The attention service's records: strict, failing with
// AttentionFormatException; absent optional keys are left out when written.
struct AttentionFields
{
    // The policy is handed to halvo_base as a type and no object of it is made, so these switches
    // and the functions below are all static.
    static constexpr bool kChecksObject = true;
    static constexpr bool kAbsentAsNull = false;

    // The common end of the error functions below: it puts the record's name in front and throws.
    // Being [[noreturn]], it lets callers such as the time decoder leave out a return value after
    // it.
    [[noreturn]] static void fail(std::string_view record, const QString &message)
    {
        throw AttentionFormatException(latin(record) + u": "_qs + message);
    }
    // The three texts are filled in by a single arg() call, which replaces them at once; chained
    // calls would also replace a "%2" that came in with the key.
    [[noreturn]] static void typeError(std::string_view record, std::string_view key, const char *expected,
                                       const Json &value)
    {
        fail(record, u"\"%1\" must be %2, got %3"_qs.arg(latin(key), QString::fromLatin1(expected),
                                                         attentionTypeName(value)));
    }
    [[noreturn]] static void notObject(std::string_view record, const Json &value)
    {
        fail(record, u"expected an object, got %1"_qs.arg(attentionTypeName(value)));
    }
    [[noreturn]] static void missing(std::string_view record, std::string_view key, const JsonExpected &)
    {
        fail(record, u"required key \"%1\" is missing"_qs.arg(latin(key)));
    }
    // Picks the wording by where the mismatch lies: at an entry of a list, or at the field's value
    // itself. With atEntry set, no entry kind given and the number 5 found under "item_ids" of a
    // Digest, the text is: Digest: "item_ids" must be a list of texts, got number.
    [[noreturn]] static void mistyped(std::string_view record, std::string_view key, const JsonExpected &expected,
                                      const Json &value)
    {
        // typeError does not return, so the wording for a whole value below is reached only when
        // atEntry is false.
        if (expected.atEntry)
            typeError(record, key, attentionEntriesWord(expected.entries.value_or(JsonKind::Text)), value);
        typeError(record, key, halvo_base::expectedWords(expected, kAttentionKindWords), value);
    }

    // The type_identity argument carries no data; it selects the overload by the wanted result
    // type, which C++ cannot do from the return type alone.
    static QDateTime decode(std::type_identity<QDateTime>, const QString &text, std::string_view record,
                            std::string_view key)
    {
        // parseAttentionTime knows neither record nor key, so its exception is replaced by one
        // that names both, for example: Digest: "sent_at" is not an ISO 8601 time: "soon".
        try {
            return parseAttentionTime(text);
        } catch (const AttentionFormatException &) {
            fail(record, u"\"%1\" is not an ISO 8601 time: \"%2\""_qs.arg(latin(key), text));
        }
    }
    static QString encode(const QDateTime &time) { return attentionTimeText(time); }

    // Takes every enum type, relying on enumFromJson having a specialisation for it; an enum
    // without one fails at link time. Record and key are not used, so the exception for an unknown
    // text names the enum, as in "ItemStatus: no matching element", and not the field it came
    // from.
    template <typename E>
        requires std::is_enum_v<E>
    static E decode(std::type_identity<E>, const QString &text, std::string_view, std::string_view)
    {
        return enumFromJson<E>(text);
    }
    template <typename E>
        requires std::is_enum_v<E>
    static QString encode(E member)
    {
        return toJson(member);
    }
};

// Pairs of member and wire key. The key must be spelled as the service spells it, while the member
// may be renamed freely. A member without a row is neither read nor written.
const std::tuple kAttentionItemFields{
    field<&AttentionItem::id>("id"),
    field<&AttentionItem::tenantId>("tenant_id"),
    field<&AttentionItem::senderType>("sender_type"),
    field<&AttentionItem::senderRef>("sender_ref"),
    field<&AttentionItem::recipientGroupRef>("recipient_group_ref"),
    field<&AttentionItem::subject>("subject"),
    field<&AttentionItem::summary>("summary"),
    field<&AttentionItem::body>("body"),
    field<&AttentionItem::bodyFormat>("body_format"),
    field<&AttentionItem::category>("category"),
    field<&AttentionItem::sourceType>("source_type"),
    field<&AttentionItem::sourceRef>("source_ref"),
    field<&AttentionItem::urgency>("urgency"),
    field<&AttentionItem::importance>("importance"),
    field<&AttentionItem::actionUrl>("action_url"),
    field<&AttentionItem::actionLabel>("action_label"),
    field<&AttentionItem::metadata>("metadata"),
    field<&AttentionItem::status>("status"),
    field<&AttentionItem::createdAt>("created_at"),
    field<&AttentionItem::updatedAt>("updated_at"),
};

// "read" is the one row in these tables marked kDefaulted; without the mark it would fall under
// the same rule as its neighbours. The id in "attention_item_id" and the content of "item" are
// read independently of each other.
const std::tuple kInboxItemFields{
    field<&InboxItem::id>("id"),
    field<&InboxItem::attentionItemId>("attention_item_id"),
    field<&InboxItem::recipientId>("recipient_id"),
    field<&InboxItem::status>("status"),
    field<&InboxItem::read>("read", kDefaulted),
    field<&InboxItem::snoozedUntil>("snoozed_until"),
    field<&InboxItem::delegatedTo>("delegated_to"),
    field<&InboxItem::createdAt>("created_at"),
    field<&InboxItem::updatedAt>("updated_at"),
    field<&InboxItem::item>("item"),
};

const std::tuple kRecipientFields{
    field<&Recipient::id>("id"),
    field<&Recipient::tenantId>("tenant_id"),
    field<&Recipient::type>("type"),
    field<&Recipient::displayName>("display_name"),
    field<&Recipient::emailAddresses>("email_addresses"),
    field<&Recipient::phoneNumbers>("phone_numbers"),
    field<&Recipient::pushTokens>("push_tokens"),
    field<&Recipient::webhookEndpoints>("webhook_endpoints"),
    field<&Recipient::timezone>("timezone"),
    field<&Recipient::locale>("locale"),
    field<&Recipient::preferenceProfileId>("preference_profile_id"),
    field<&Recipient::availabilityProfileId>("availability_profile_id"),
    field<&Recipient::createdAt>("created_at"),
    field<&Recipient::updatedAt>("updated_at"),
};

const std::tuple kRecipientSelectorFields{
    field<&RecipientSelector::type>("type"),
    field<&RecipientSelector::recipientId>("recipient_id"),
    field<&RecipientSelector::role>("role"),
    field<&RecipientSelector::groupRef>("group_ref"),
};

// These rows also serve the rules nested in a preference profile, because readUrgencyRules builds
// its entries with ChannelRule::fromJson.
const std::tuple kChannelRuleFields{
    field<&ChannelRule::channel>("channel"),
    field<&ChannelRule::enabled>("enabled"),
    field<&ChannelRule::priority>("priority"),
};

// The table only carries the values: start and end are not compared here, so a window whose end
// lies before its start is not rejected at this point.
const std::tuple kTimeWindowFields{
    field<&TimeWindow::startTime>("start_time"),
    field<&TimeWindow::endTime>("end_time"),
    field<&TimeWindow::days>("days"),
};

const std::tuple kDigestSettingsFields{
    field<&DigestSettings::frequency>("frequency"),
    field<&DigestSettings::deliveryTimes>("delivery_times"),
    field<&DigestSettings::channels>("channels"),
    field<&DigestSettings::categoryFilter>("category_filter"),
};

using UrgencyRules = std::vector<std::pair<QString, QList<ChannelRule>>>;

// Urgency wire text to its channel rules, in the answer's order.
UrgencyRules readUrgencyRules(const Json &json, std::string_view key)
{
    // Must stay the name that PreferenceProfile::fromJson passes on, so that errors from this
    // reader look like those of the other fields.
    constexpr std::string_view record = "PreferenceProfile";
    UrgencyRules out;
    // The last argument marks the key as required, which is why the result is dereferenced without
    // a null test; readWorkingHours passes false and has to test. The urgency keys are kept as
    // they come and are not checked against UrgencyLevel.
    for (const auto &[urgency, rules] :
         halvo_base::valueOfKind<AttentionFields>(json, key, record, JsonKind::Object, true)->items()) {
        // Checked before the loop because iterating over a text or number would not fail by
        // itself. For {"urgent": "push"} the error says that the field must be an object of lists,
        // got string; it names the field, not the urgency.
        if (!rules.is_array())
            AttentionFields::typeError(record, key, "an object of lists", rules);
        QList<ChannelRule> list;
        // An unreadable rule throws from here with "ChannelRule" as the record name, and the lists
        // gathered so far are dropped with it.
        for (const Json &rule : rules)
            list.append(ChannelRule::fromJson(rule));
        out.emplace_back(toQString(urgency), std::move(list));
    }
    return out;
}

// The inverse of readUrgencyRules. It starts from an explicit object so that no rules give {} and
// not null. The vector can hold the same urgency twice, but the object cannot: the later list then
// replaces the earlier one.
Json writeUrgencyRules(const UrgencyRules &rules)
{
    Json out = Json::object();
    for (const auto &[urgency, list] : rules)
        out[toStdString(urgency)] = halvo_base::record_fields_detail::writeJsonValue<AttentionFields>(list);
    return out;
}

const std::tuple kPreferenceProfileFields{
    field<&PreferenceProfile::id>("id"),
    field<&PreferenceProfile::recipientId>("recipient_id"),
    customField<&PreferenceProfile::defaultUrgencyRules>("default_urgency_rules", readUrgencyRules,
                                                         writeUrgencyRules),
    field<&PreferenceProfile::dndWindows>("dnd_windows"),
    field<&PreferenceProfile::digestSettings>("digest_settings"),
    field<&PreferenceProfile::createdAt>("created_at"),
    field<&PreferenceProfile::updatedAt>("updated_at"),
};

const std::tuple kOnCallRuleFields{
    field<&OnCallRule::scheduleName>("schedule_name"),
    field<&OnCallRule::role>("role"),
    field<&OnCallRule::activeFrom>("active_from"),
    field<&OnCallRule::activeUntil>("active_until"),
};

const std::tuple kSubstitutionRuleFields{
    field<&SubstitutionRule::absentRecipientId>("absent_recipient_id"),
    field<&SubstitutionRule::substituteRecipientId>("substitute_recipient_id"),
    field<&SubstitutionRule::activeFrom>("active_from"),
    field<&SubstitutionRule::activeUntil>("active_until"),
    field<&SubstitutionRule::reason>("reason"),
};

using WorkingHours = std::optional<std::vector<std::pair<QString, std::vector<std::pair<QString, QString>>>>>;

// Day name to its texts, in the answer's order.
WorkingHours readWorkingHours(const Json &json, std::string_view key)
{
    // Has to match the name given in AvailabilityProfile::fromJson, as it opens the messages built
    // here.
    constexpr std::string_view record = "AvailabilityProfile";
    // This field is optional: a null pointer means that there are no working hours to read, and
    // the function ends with an empty optional.
    const Json *hours = halvo_base::valueOfKind<AttentionFields>(json, key, record, JsonKind::Object, false);
    if (!hours)
        return std::nullopt;
    WorkingHours out;
    // Sets the optional before the loop, so that an empty object {} reads as working hours without
    // days and stays distinct from no working hours at all.
    out.emplace();
    // Two levels of free keys: {"mon": {"start": "09:00", "end": "17:00"}} gives one pair for
    // "mon" holding the pairs start, 09:00 and end, 17:00. Neither the day names nor the inner
    // names are checked, and the times stay texts that are not parsed.
    for (const auto &[day, span] : hours->items()) {
        if (!span.is_object())
            AttentionFields::typeError(record, key, "an object of objects", span);
        std::vector<std::pair<QString, QString>> texts;
        for (const auto &[name, value] : span.items()) {
            // The check must come before get_ref, which on another type would throw the JSON
            // library's own exception instead of AttentionFormatException.
            if (!value.is_string())
                AttentionFields::typeError(record, key, "an object of texts", value);
            texts.emplace_back(toQString(name), toQString(value.get_ref<const std::string &>()));
        }
        out->emplace_back(toQString(day), std::move(texts));
    }
    return out;
}

// The inverse of readWorkingHours: an empty optional gives null, a set one without days gives {}.
// A day that occurs twice in the vector ends up as one key with the later texts, and the same
// holds for names within a day.
Json writeWorkingHours(const WorkingHours &workingHours)
{
    if (!workingHours)
        return Json(nullptr);
    Json hours = Json::object();
    for (const auto &[day, texts] : *workingHours) {
        Json span = Json::object();
        for (const auto &[name, value] : texts)
            span[toStdString(name)] = toStdString(value);
        hours[toStdString(day)] = span;
    }
    return hours;
}

// working_hours needs its own functions because its keys are data, not fixed names that a table
// could list.
const std::tuple kAvailabilityProfileFields{
    field<&AvailabilityProfile::id>("id"),
    field<&AvailabilityProfile::recipientId>("recipient_id"),
    customField<&AvailabilityProfile::workingHours>("working_hours", readWorkingHours, writeWorkingHours),
    field<&AvailabilityProfile::vacationSources>("vacation_sources"),
    field<&AvailabilityProfile::onCallSchedules>("on_call_schedules"),
    field<&AvailabilityProfile::substitutionRules>("substitution_rules"),
    field<&AvailabilityProfile::createdAt>("created_at"),
    field<&AvailabilityProfile::updatedAt>("updated_at"),
};

// "order" and "after_seconds" are carried as plain values; nothing here sorts the steps or checks
// that their delays rise.
const std::tuple kEscalationStepFields{
    field<&EscalationStep::order>("order"),
    field<&EscalationStep::afterSeconds>("after_seconds"),
    field<&EscalationStep::recipientSelector>("recipient_selector"),
    field<&EscalationStep::channels>("channels"),
    field<&EscalationStep::requireAck>("require_ack"),
};

const std::tuple kEscalationPolicyFields{
    field<&EscalationPolicy::id>("id"),
    field<&EscalationPolicy::tenantId>("tenant_id"),
    field<&EscalationPolicy::name>("name"),
    field<&EscalationPolicy::description>("description"),
    field<&EscalationPolicy::steps>("steps"),
    field<&EscalationPolicy::createdAt>("created_at"),
    field<&EscalationPolicy::updatedAt>("updated_at"),
};

const std::tuple kDigestFields{
    field<&Digest::id>("id"),
    field<&Digest::tenantId>("tenant_id"),
    field<&Digest::recipientId>("recipient_id"),
    field<&Digest::digestType>("digest_type"),
    field<&Digest::categoryFilter>("category_filter"),
    field<&Digest::itemIds>("item_ids"),
    field<&Digest::summary>("summary"),
    field<&Digest::renderedContent>("rendered_content"),
    field<&Digest::status>("status"),
    field<&Digest::scheduledFor>("scheduled_for"),
    field<&Digest::sentAt>("sent_at"),
    field<&Digest::createdAt>("created_at"),
};

// Both hashes are carried like the other fields. No hash is computed or compared here, so altering
// a payload leaves event_hash as it was.
const std::tuple kAuditEventFields{
    field<&AuditEvent::id>("id"),
    field<&AuditEvent::aggregateType>("aggregate_type"),
    field<&AuditEvent::aggregateId>("aggregate_id"),
    field<&AuditEvent::eventType>("event_type"),
    field<&AuditEvent::payload>("payload"),
    field<&AuditEvent::actorType>("actor_type"),
    field<&AuditEvent::actorRef>("actor_ref"),
    field<&AuditEvent::occurredAt>("occurred_at"),
    field<&AuditEvent::previousHash>("previous_hash"),
    field<&AuditEvent::eventHash>("event_hash"),
};

} // namespace

// Reads the text twice, once for each assumed zone, and compares the results to find out whether
// it named a zone itself. A time of 09:00 with "+02:00" comes back as 07:00 UTC, while 09:00
// without a zone stays 09:00 local time. Throws when either reading fails.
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

// The time spec alone decides the form, so it must survive between reading and writing. Anything
// but Qt::UTC takes the local branch, a fixed offset included. An offset from the service is not
// restored: parseAttentionTime has already turned it into UTC.
QString attentionTimeText(const QDateTime &time)
{
    return time.timeSpec() == Qt::UTC ? halvo_base::formatUtcIso(time) : halvo_base::formatLocalIso(time);
}

// The fromJson functions from here on follow one pattern. The text argument is the name that opens
// the error messages; it is not looked up in the JSON, so a wrong one would only mislead the
// reader of a log.
AttentionItem AttentionItem::fromJson(const Json &json)
{
    return halvo_base::readRecord<AttentionFields, AttentionItem>(json, "AttentionItem", kAttentionItemFields);
}

// Uses the table that fromJson reads with, so the two cannot drift apart in their keys.
Json AttentionItem::toJson() const
{
    return halvo_base::writeRecord<AttentionFields>(*this, kAttentionItemFields);
}

InboxItem InboxItem::fromJson(const Json &json)
{
    return halvo_base::readRecord<AttentionFields, InboxItem>(json, "InboxItem", kInboxItemFields);
}

Json InboxItem::toJson() const
{
    return halvo_base::writeRecord<AttentionFields>(*this, kInboxItemFields);
}

Recipient Recipient::fromJson(const Json &json)
{
    return halvo_base::readRecord<AttentionFields, Recipient>(json, "Recipient", kRecipientFields);
}

Json Recipient::toJson() const
{
    return halvo_base::writeRecord<AttentionFields>(*this, kRecipientFields);
}

RecipientSelector RecipientSelector::fromJson(const Json &json)
{
    return halvo_base::readRecord<AttentionFields, RecipientSelector>(json, "RecipientSelector", kRecipientSelectorFields);
}

Json RecipientSelector::toJson() const
{
    return halvo_base::writeRecord<AttentionFields>(*this, kRecipientSelectorFields);
}

ChannelRule ChannelRule::fromJson(const Json &json)
{
    return halvo_base::readRecord<AttentionFields, ChannelRule>(json, "ChannelRule", kChannelRuleFields);
}

Json ChannelRule::toJson() const
{
    return halvo_base::writeRecord<AttentionFields>(*this, kChannelRuleFields);
}

TimeWindow TimeWindow::fromJson(const Json &json)
{
    return halvo_base::readRecord<AttentionFields, TimeWindow>(json, "TimeWindow", kTimeWindowFields);
}

Json TimeWindow::toJson() const
{
    return halvo_base::writeRecord<AttentionFields>(*this, kTimeWindowFields);
}

DigestSettings DigestSettings::fromJson(const Json &json)
{
    return halvo_base::readRecord<AttentionFields, DigestSettings>(json, "DigestSettings", kDigestSettingsFields);
}

Json DigestSettings::toJson() const
{
    return halvo_base::writeRecord<AttentionFields>(*this, kDigestSettingsFields);
}

// readRecord reaches readUrgencyRules through the custom row of this table, and from there
// ChannelRule::fromJson for each rule.
PreferenceProfile PreferenceProfile::fromJson(const Json &json)
{
    return halvo_base::readRecord<AttentionFields, PreferenceProfile>(json, "PreferenceProfile", kPreferenceProfileFields);
}

Json PreferenceProfile::toJson() const
{
    return halvo_base::writeRecord<AttentionFields>(*this, kPreferenceProfileFields);
}

OnCallRule OnCallRule::fromJson(const Json &json)
{
    return halvo_base::readRecord<AttentionFields, OnCallRule>(json, "OnCallRule", kOnCallRuleFields);
}

Json OnCallRule::toJson() const
{
    return halvo_base::writeRecord<AttentionFields>(*this, kOnCallRuleFields);
}

SubstitutionRule SubstitutionRule::fromJson(const Json &json)
{
    return halvo_base::readRecord<AttentionFields, SubstitutionRule>(json, "SubstitutionRule", kSubstitutionRuleFields);
}

Json SubstitutionRule::toJson() const
{
    return halvo_base::writeRecord<AttentionFields>(*this, kSubstitutionRuleFields);
}

// The working hours come in through readWorkingHours, the custom row of this table; the other rows
// go through the generic field reader.
AvailabilityProfile AvailabilityProfile::fromJson(const Json &json)
{
    return halvo_base::readRecord<AttentionFields, AvailabilityProfile>(json, "AvailabilityProfile", kAvailabilityProfileFields);
}

Json AvailabilityProfile::toJson() const
{
    return halvo_base::writeRecord<AttentionFields>(*this, kAvailabilityProfileFields);
}

EscalationStep EscalationStep::fromJson(const Json &json)
{
    return halvo_base::readRecord<AttentionFields, EscalationStep>(json, "EscalationStep", kEscalationStepFields);
}

Json EscalationStep::toJson() const
{
    return halvo_base::writeRecord<AttentionFields>(*this, kEscalationStepFields);
}

EscalationPolicy EscalationPolicy::fromJson(const Json &json)
{
    return halvo_base::readRecord<AttentionFields, EscalationPolicy>(json, "EscalationPolicy", kEscalationPolicyFields);
}

Json EscalationPolicy::toJson() const
{
    return halvo_base::writeRecord<AttentionFields>(*this, kEscalationPolicyFields);
}

Digest Digest::fromJson(const Json &json)
{
    return halvo_base::readRecord<AttentionFields, Digest>(json, "Digest", kDigestFields);
}

Json Digest::toJson() const
{
    return halvo_base::writeRecord<AttentionFields>(*this, kDigestFields);
}

AuditEvent AuditEvent::fromJson(const Json &json)
{
    return halvo_base::readRecord<AttentionFields, AuditEvent>(json, "AuditEvent", kAuditEventFields);
}

Json AuditEvent::toJson() const
{
    return halvo_base::writeRecord<AttentionFields>(*this, kAuditEventFields);
}

} // namespace halvo_attention
