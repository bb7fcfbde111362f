/*
 * Pure functions that turn grant and audit records into display strings, colours and form
 * defaults, and turn form input back into values to send. The three lines that show a time go
 * through grantsLocalTime, which moves it to the local zone before formatting. Nothing here keeps
 * state, so the functions can be called in any order.
 */
#include "grants_admin/models/grants_texts.h"

#include "halvo_base/time/local_zone.h"

#include <QLocale>

namespace grants_admin {

namespace {

// The fixed locale keeps month names and AM/PM in English whatever language the system uses.
QString grantsLocalTime(const QDateTime &time, const QString &pattern)
{
    return QLocale(QLocale::English, QLocale::UnitedStates).toString(halvo_base::toLocalZone(time), pattern);
}

} // namespace

QString pendingGrantTitle(const PendingCredentialGrant &grant)
{
    return grant.fieldName ? grant.entryTitle + u" / "_qs + *grant.fieldName : grant.entryTitle;
}

QString requestedByLine(const PendingCredentialGrant &grant)
{
    // One arg() call fills all the places in a single pass, so a "%1" inside an id stays as it is;
    // chained calls would substitute into it.
    return u"Requested by %1 %2 · %3"_qs.arg(grant.grantedToType, grant.grantedToId,
                                             grantsLocalTime(grant.requestedAt, u"MMM d, yyyy h:mm AP"_qs));
}

quint32 scopeChipColor(const QString &scope)
{
    if (scope == u"once")
        return 0xFFBBDEFB;
    if (scope == u"session")
        return 0xFFFFECB3;
    if (scope == u"persistent")
        return 0xFFFFCDD2;
    return 0xFFEEEEEE;
}

std::optional<quint32> tierColor(const QString &tier)
{
    if (tier == u"public")
        return 0xFF4CAF50; // green
    if (tier == u"authenticated")
        return 0xFF009688; // teal
    if (tier == u"allowlisted")
        return 0xFF2196F3; // blue
    if (tier == u"confidential")
        return 0xFF3F51B5; // indigo
    if (tier == u"fresh_auth")
        return 0xFFFF5722; // deep orange
    if (tier == u"strict_fresh_auth")
        return 0xFFF44336; // red
    return std::nullopt;
}

std::optional<QString> grantTimesLine(const halvo_auth::GrantInfo &grant)
{
    // Without a grant time the expiry and the revocation are dropped too, even if they are set.
    if (!grant.grantedAt)
        return std::nullopt;
    const QString pattern = u"yyyy-MM-dd HH:mm"_qs;
    QString line = u"granted "_qs + grantsLocalTime(*grant.grantedAt, pattern);
    if (grant.expiresAt)
        line += u" · expires "_qs + grantsLocalTime(*grant.expiresAt, pattern);
    if (grant.revokedAt)
        line += u" · revoked "_qs + grantsLocalTime(*grant.revokedAt, pattern);
    return line;
}

QString revokeQuestion(const halvo_auth::GrantInfo &grant)
{
    return u"Revoke %1=%2 for %3?"_qs.arg(grant.grantType, grant.grantValue, grant.permissionKey);
}

QStringList grantTypes()
{
    // A type added here needs its own case in grantValueHint, or its field shows the e-mail
    // example.
    return {u"email"_qs, u"domain"_qs, u"user"_qs, u"role"_qs};
}

QString grantValueHint(const QString &grantType)
{
    if (grantType == u"domain")
        return u"example.com"_qs;
    if (grantType == u"user")
        return u"<user uuid>"_qs;
    if (grantType == u"role")
        return u"admin"_qs;
    return u"someone@example.com"_qs;
}

QString expiryLabel(const std::optional<QDate> &date)
{
    return date ? u"Expires "_qs + date->toString(u"yyyy-MM-dd"_qs) : u"No expiry"_qs;
}

// For today 2024-03-05 the range runs from 2024-03-06 to 2034-03-03, and the initial date is
// 2024-04-04 unless one was chosen.
ExpiryRange expiryRange(QDate today, const std::optional<QDate> &chosen)
{
    return ExpiryRange{today.addDays(1), today.addDays(3650), chosen.value_or(today.addDays(30))};
}

QDateTime expiryTime(QDate date)
{
    return halvo_base::localDateTime(date, QTime(0, 0));
}

QStringList auditActions()
{
    return {u"check"_qs, u"grant_created"_qs, u"grant_revoked"_qs, u"permission_registered"_qs, u"alias_added"_qs};
}

QString auditSubtitle(const halvo_auth::AuditEntry &entry)
{
    // Absent values are left out before joining, so no separator is doubled or left hanging; an
    // entry with none of them gives an empty text.
    QStringList parts;
    if (entry.ts)
        parts.append(grantsLocalTime(*entry.ts, u"yyyy-MM-dd HH:mm:ss"_qs));
    if (entry.actorEmail)
        parts.append(*entry.actorEmail);
    if (entry.permissionKey)
        parts.append(*entry.permissionKey);
    return parts.join(u"  ·  "_qs);
}

std::optional<QString> filterValue(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

} // namespace grants_admin
