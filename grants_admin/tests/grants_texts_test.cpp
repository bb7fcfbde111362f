/*
 * Pins the exact wording, colours and date rules of the functions that turn grant and audit data
 * into display text. The tests build plain values in memory and compare the returned text, colour
 * or date, so no widget or service takes part. Times are built in the local zone, and some are
 * then converted to UTC to show that the output still reads as local time.
 */
#include "grants_admin/models/grants_texts.h"
#include "halvo_base/time/local_zone.h"

#include <gtest/gtest.h>

using namespace grants_admin;
using halvo_base::localDateTime;

namespace {

// Only the field name varies between callers; std::nullopt stands for a grant of the whole entry.
// Tests that need another time change requestedAt on their own copy.
PendingCredentialGrant pendingGrant(std::optional<QString> field)
{
    PendingCredentialGrant grant;
    grant.grantId = u"g1"_qs;
    grant.entryId = u"e1"_qs;
    grant.entryTitle = u"Mail server"_qs;
    grant.fieldName = std::move(field);
    grant.grantedToType = u"session"_qs;
    grant.grantedToId = u"kavra-app"_qs;
    grant.scope = u"once"_qs;
    grant.requestedAt = localDateTime(QDate(2024, 3, 5), QTime(15, 7));
    return grant;
}

} // namespace

TEST(GrantsTexts, PendingCardTexts)
{
    EXPECT_EQ(pendingGrantTitle(pendingGrant(u"password"_qs)), u"Mail server / password");
    // A grant of the whole entry: the title alone.
    EXPECT_EQ(pendingGrantTitle(pendingGrant(std::nullopt)), u"Mail server");
    // Kinds other than "agent" are written as they come; US English time.
    EXPECT_EQ(requestedByLine(pendingGrant(std::nullopt)), u"Requested by session kavra-app · Mar 5, 2024 3:07 PM");
    // Half past midnight is the edge case of the 12-hour clock: 0:30 must read 12:30 AM, not 0:30
    // AM.
    PendingCredentialGrant morning = pendingGrant(std::nullopt);
    morning.requestedAt = localDateTime(QDate(2024, 12, 25), QTime(0, 30));
    EXPECT_TRUE(requestedByLine(morning).endsWith(u"Dec 25, 2024 12:30 AM"));
    // The time is shown in local time, whatever zone it arrives in.
    PendingCredentialGrant utc = pendingGrant(std::nullopt);
    // The same instant as in morning, only expressed in UTC, so both lines must match to the
    // letter.
    utc.requestedAt = morning.requestedAt.toUTC();
    EXPECT_EQ(requestedByLine(utc), requestedByLine(morning));
}

TEST(GrantsTexts, ColoursOfScopesAndTiers)
{
    // "forever" and the empty scope are not known scopes and share the grey fallback 0xFFEEEEEE.
    const std::pair<const char *, quint32> scopes[] = {
        {"once", 0xFFBBDEFB}, {"session", 0xFFFFECB3}, {"persistent", 0xFFFFCDD2}, {"forever", 0xFFEEEEEE},
        {"", 0xFFEEEEEE},
    };
    for (const auto &[scope, colour] : scopes)
        EXPECT_EQ(scopeChipColor(QString::fromLatin1(scope)), colour) << scope;

    // Unlike scopes, an unknown tier has no fallback colour and gives std::nullopt. Matching is
    // case-sensitive: "public" has a colour, "PUBLIC" has none.
    const std::pair<const char *, std::optional<quint32>> tiers[] = {
        {"public", 0xFF4CAF50},       {"authenticated", 0xFF009688}, {"allowlisted", 0xFF2196F3},
        {"confidential", 0xFF3F51B5}, {"fresh_auth", 0xFFFF5722},    {"strict_fresh_auth", 0xFFF44336},
        {"internal", std::nullopt},   {"PUBLIC", std::nullopt},
    };
    for (const auto &[tier, colour] : tiers)
        EXPECT_EQ(tierColor(QString::fromLatin1(tier)), colour) << tier;
}

TEST(GrantsTexts, GrantRowTexts)
{
    halvo_auth::GrantInfo grant;
    grant.grantType = u"email"_qs;
    grant.grantValue = u"ada@example.org"_qs;
    grant.permissionKey = u"admin.logs"_qs;
    EXPECT_EQ(revokeQuestion(grant), u"Revoke email=ada@example.org for admin.logs?");

    // Without a grant time nothing is shown, whatever else is there.
    grant.expiresAt = localDateTime(QDate(2024, 6, 1), QTime(0, 0));
    grant.revokedAt = localDateTime(QDate(2024, 5, 2), QTime(8, 5));
    EXPECT_EQ(grantTimesLine(grant), std::nullopt);
    // Given in UTC while the other two times are local, yet the line must show 14:30 again.
    grant.grantedAt = localDateTime(QDate(2024, 5, 1), QTime(14, 30)).toUTC();
    EXPECT_EQ(grantTimesLine(grant), u"granted 2024-05-01 14:30 · expires 2024-06-01 00:00 · revoked 2024-05-02 08:05");
    // Absent times drop out together with their label and separator.
    grant.expiresAt.reset();
    grant.revokedAt.reset();
    EXPECT_EQ(grantTimesLine(grant), u"granted 2024-05-01 14:30");
}

TEST(GrantsTexts, ExpiryStartsTomorrowAtTheStartOfTheDay)
{
    // The day before a leap day, so the earliest date must be February 29 and not March 1. The
    // default of 30 days lands on 2024-03-29.
    const QDate today(2024, 2, 28);
    const ExpiryRange range = expiryRange(today, std::nullopt);
    // Today would make a grant that is expired when it is made.
    EXPECT_EQ(range.earliest, QDate(2024, 2, 29));
    EXPECT_EQ(range.latest, today.addDays(3650));
    EXPECT_EQ(range.initial, today.addDays(30));
    // A date that was already chosen replaces the 30-day default.
    EXPECT_EQ(expiryRange(today, QDate(2025, 1, 1)).initial, QDate(2025, 1, 1));

    // The chosen day is turned into its local midnight, so a grant set to March 1 ends as that day
    // begins.
    const QDateTime sent = expiryTime(QDate(2024, 3, 1));
    EXPECT_EQ(halvo_base::toLocalZone(sent), localDateTime(QDate(2024, 3, 1), QTime(0, 0)));
    EXPECT_EQ(expiryLabel(QDate(2024, 3, 1)), u"Expires 2024-03-01");
    EXPECT_EQ(expiryLabel(std::nullopt), u"No expiry");
}

TEST(GrantsTexts, AuditSubtitleAndFilters)
{
    // With neither time, actor nor permission key the subtitle is empty; the parts that are
    // present are joined without stray separators.
    halvo_auth::AuditEntry entry;
    entry.action = u"grant_created"_qs;
    EXPECT_EQ(auditSubtitle(entry), QString());
    entry.permissionKey = u"admin.logs"_qs;
    EXPECT_EQ(auditSubtitle(entry), u"admin.logs");
    entry.ts = localDateTime(QDate(2024, 5, 1), QTime(9, 8, 7));
    entry.actorEmail = u"ada@example.org"_qs;
    EXPECT_EQ(auditSubtitle(entry), u"2024-05-01 09:08:07  ·  ada@example.org  ·  admin.logs");

    // Outer blanks are trimmed, and a value with nothing left becomes std::nullopt, which means no
    // filter rather than a filter for empty text.
    EXPECT_EQ(filterValue(u"  admin.logs "_qs), u"admin.logs");
    EXPECT_EQ(filterValue(u"   "_qs), std::nullopt);
    EXPECT_EQ(filterValue(QString()), std::nullopt);
    EXPECT_EQ(auditActions(), (QStringList{u"check"_qs, u"grant_created"_qs, u"grant_revoked"_qs,
                                           u"permission_registered"_qs, u"alias_added"_qs}));
}
