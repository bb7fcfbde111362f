#pragma once

#include "halvo_attention/models/attention_records.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace attention_admin {

using halvo_attention::Json;

// Schemas of the attention forms and the bodies built from their output.
// Every schema function answers a new object; keys keep their order.

// The recipient's delivery preferences: channels per urgency, digests and
// the do-not-disturb window (twelve properties).
Json buildPreferenceSchema();
// The stored profile as form values. Stored digest times fill the two time
// fields; an empty stored digest list reads as "never", a missing one as
// "once_daily".
Json preferenceFormValues(const halvo_attention::PreferenceProfile &profile);
// The PUT body for the form's output: "default_urgency_rules",
// "dnd_windows" and "digest_settings", in this order. "twice_daily" carries
// both delivery times.
Json preferenceSaveBody(const Json &formOutput);

// Working hours Monday to Friday (ten time properties).
Json buildAvailabilitySchema();
// Start and end of each stored weekday Monday to Friday; other keys are
// left out, a missing start or end reads "08:00" or "17:00".
Json availabilityFormValues(const std::optional<halvo_attention::AvailabilityProfile> &profile);
// {"working_hours": {...}} with each weekday that has both times.
Json availabilitySaveBody(const Json &formOutput);

Json buildEscalationPolicySchema();
// The name and the description (none when the form gives none) of a new policy.
struct PolicyDraft
{
    QString name;
    std::optional<QString> description;
};
PolicyDraft policyDraft(const Json &formOutput);
// "Notify specific recipient: <id>", "Notify on-call <role>", ...
QString selectorDescription(const halvo_attention::RecipientSelector &selector);
// "After <minutes>m", whole minutes, the rest dropped.
QString escalationDelayText(qint64 afterSeconds);

Json buildRecipientSchema();
// The POST body of a new recipient: "type", "display_name", "email_addresses"
// (only for a non-empty text: split at commas, parts trimmed, empty parts
// kept), "timezone", "locale".
Json recipientCreateBody(const Json &formOutput);

// The badge of a digest status.
struct DigestBadge
{
    QString text;
    quint32 argb;
};
DigestBadge digestStatusBadge(const QString &status);
// "<dd>.<MM>" of the time as read.
QString digestShortDate(const QDateTime &time);

// The colour and icon name of an audit event type.
struct AuditEventStyle
{
    quint32 argb;
    const char *icon;
};
AuditEventStyle auditEventStyle(const QString &eventType);
// "<HH>:<mm>:<ss> <dd>.<MM>.<yyyy>" of the time as read.
QString auditTimeText(const QDateTime &time);

// The banner of a chain check.
struct AuditVerdict
{
    enum Kind { valid, broken, failed };
    Kind kind;
    QString text;
};
// Valid only when the answer's "valid" is the JSON value true.
AuditVerdict auditVerdict(const Json &answer);
// The check could not be made; this says nothing about the chain.
AuditVerdict auditVerificationFailure(const QString &errorText);

} // namespace attention_admin
