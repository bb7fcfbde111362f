#pragma once

#include "grants_admin/services/credential_grants_provider.h"
#include "halvo_auth/models/audit_entry.h"
#include "halvo_auth/models/grant_info.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

namespace grants_admin {

// What the grants screens write and how they colour it, kept apart from the
// widgets. Colours are ARGB values.

// The entry title, and " / " with the field name when the grant names one.
QString pendingGrantTitle(const PendingCredentialGrant &grant);
// "Requested by <type> <id> · <time>", the request time in local time, US
// English: "Mar 5, 2024 3:07 PM".
QString requestedByLine(const PendingCredentialGrant &grant);
// "once" light blue, "session" light amber, "persistent" light red, any
// other scope light grey.
quint32 scopeChipColor(const QString &scope);

// The colour of a permission tier; nothing for a tier without one of its own
// (the screen takes a neutral colour of its theme).
std::optional<quint32> tierColor(const QString &tier);

// "granted <time>", then " · expires <time>" and " · revoked <time>" where
// present, local "yyyy-MM-dd HH:mm"; nothing without a grant time.
std::optional<QString> grantTimesLine(const halvo_auth::GrantInfo &grant);
// "Revoke <type>=<value> for <permission key>?"
QString revokeQuestion(const halvo_auth::GrantInfo &grant);

// The grant types the create dialog offers, the first the default.
QStringList grantTypes();
// The example a value field shows for a grant type.
QString grantValueHint(const QString &grantType);
// "No expiry", or "Expires yyyy-MM-dd".
QString expiryLabel(const std::optional<QDate> &date);
// The dates an expiry may be picked from: a grant that expires at the start
// of today would be expired when made, so the earliest is tomorrow; the
// latest is 3650 days on.
struct ExpiryRange
{
    QDate earliest;
    QDate latest;
    QDate initial;
};
ExpiryRange expiryRange(QDate today, const std::optional<QDate> &chosen);
// The expiry sent for a picked date: the start of that day in local time.
QDateTime expiryTime(QDate date);

// The audit actions the filter offers, after "(any)".
QStringList auditActions();
// The present ones of local time ("yyyy-MM-dd HH:mm:ss"), actor e-mail and
// permission key, joined by "  ·  ".
QString auditSubtitle(const halvo_auth::AuditEntry &entry);

// A filter text as the service takes it: trimmed, nothing when empty.
std::optional<QString> filterValue(const QString &text);

} // namespace grants_admin
