/*
 * Reads authentication records from JSON texts and checks which input fails a record, which merely
 * leaves a field unset, and how points in time are worked out. Time stamps come first, since the
 * tests of grants, sessions and audit entries build on the same reading rules. Wherever the result
 * depends on the present, a ManualClock set to 2024-06-01 12:00 UTC is passed in, so that the
 * expected times are fixed. Users and sessions are also written back and read again.
 */
#include "halvo_auth/models/audit_entry.h"
#include "halvo_auth/models/auth_session.h"
#include "halvo_auth/models/grant_info.h"
#include "halvo_auth/models/permission_info.h"
#include "halvo_auth/models/record_reading.h"
#include "halvo_base/time/clock.h"

#include <gtest/gtest.h>

using halvo_auth::AuditEntry;
using halvo_auth::AuthFormatException;
using halvo_auth::AuthSession;
using halvo_auth::AuthUser;
using halvo_auth::GrantInfo;
using halvo_auth::PermissionInfo;
using halvo_base::Json;

namespace {

// Builds the expected moments in UTC; the seconds and milliseconds default to zero.
QDateTime utc(int y, int mo, int d, int h, int mi, int s = 0, int ms = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::UTC);
}

Json parse(const char *text)
{
    return Json::parse(text);
}

} // namespace

TEST(AuthTime, ReadsZonelessStampsAsUtcAndHonoursGivenZones)
{
    struct Case
    {
        const char *text;
        std::optional<QDateTime> expected;
    };
    // Offsets are taken off to reach UTC: 12:00 at +02:00 and 05:30 at -04:30 are both 10:00. Of
    // the fraction .123456 only 123 milliseconds remain. Month 13 has the right form but names no
    // date, so it reads as nothing, like plain words.
    const Case cases[] = {
        {"2024-05-01T10:00:00", utc(2024, 5, 1, 10, 0)},
        {"2024-05-01 10:00:00", utc(2024, 5, 1, 10, 0)},
        {"2024-05-01T10:00:00Z", utc(2024, 5, 1, 10, 0)},
        {"2024-05-01 10:00:00.123456", utc(2024, 5, 1, 10, 0, 0, 123)},
        // A stamp with an offset is that moment, not a failed read.
        {"2024-05-01T12:00:00+02:00", utc(2024, 5, 1, 10, 0)},
        {"2024-05-01 05:30:00-04:30", utc(2024, 5, 1, 10, 0)},
        {"", std::nullopt},
        {"yesterday", std::nullopt},
        {"2024-13-01T10:00:00", std::nullopt},
    };
    for (const Case &c : cases) {
        const auto read = halvo_auth::parseAuthTime(QString::fromUtf8(c.text));
        // Stops here when only one side has a value, so the expected value is not dereferenced
        // while empty.
        ASSERT_EQ(read.has_value(), c.expected.has_value()) << c.text;
        if (read)
            EXPECT_EQ(read->toUTC(), *c.expected) << c.text;
    }
    // Not a text at all.
    EXPECT_FALSE(halvo_auth::readAuthTime(parse(R"({"ts": 1714557600})"), "ts"));
}

TEST(GrantInfo, ActiveUntilRevokedOrExpired)
{
    const halvo_base::ManualClock clock(utc(2024, 6, 1, 12, 0));
    struct Case
    {
        const char *extra;
        bool active;
    };
    // With the clock at 12:00 UTC, 10:30 at -02:00 is 12:30 UTC and still half an hour ahead. In
    // the last case the revocation decides, although the expiry lies decades away.
    const Case cases[] = {
        {R"("expires_at": null)", true},
        {R"("expires_at": "2024-06-01 13:00:00")", true},
        // Blank, no zone: UTC, an hour ago.
        {R"("expires_at": "2024-06-01 11:00:00")", false},
        // 13:30 at +02:00 is 11:30 UTC: past, although the clock digits say later.
        {R"("expires_at": "2024-06-01T13:30:00+02:00")", false},
        {R"("expires_at": "2024-06-01T10:30:00-02:00")", true},
        {R"("revoked_at": "2024-05-01T00:00:00Z", "expires_at": "2099-01-01T00:00:00Z")", false},
    };
    for (const Case &c : cases) {
        // The fixed part ends in a comma, so each case must supply at least one member; the last
        // one supplies two.
        const std::string text =
            std::string(R"({"id": "g1", "permission_key": "admin.logs", "grant_type": "user", "grant_value": "u1", )")
            + c.extra + "}";
        const GrantInfo grant = GrantInfo::fromJson(Json::parse(text));
        EXPECT_EQ(grant.isActive(clock), c.active) << c.extra;
    }
}

TEST(AuthRecords, RequiredFieldsFailTheRecordOptionalOnesAreLenient)
{
    EXPECT_THROW(AuthUser::fromJson(parse(R"({"id": "u1"})")), AuthFormatException);
    // A number is not converted to text: the id 7 fails the record just as a missing one does.
    EXPECT_THROW(AuthUser::fromJson(parse(R"({"id": 7, "email": "a@b.c"})")), AuthFormatException);
    EXPECT_THROW(GrantInfo::fromJson(parse(R"({"id": "g", "permission_key": "k", "grant_type": "user"})")),
                 AuthFormatException);
    EXPECT_THROW(PermissionInfo::fromJson(parse(R"({"key": "k"})")), AuthFormatException);
    EXPECT_THROW(AuditEntry::fromJson(parse(R"({"id": "a1"})")), AuthFormatException);

    // The description 5 has the wrong type, but the field is optional: it stays unset and the rest
    // of the record is read.
    const PermissionInfo permission = PermissionInfo::fromJson(parse(
        R"({"key": "admin.logs", "tier": "confidential", "description": 5, "created_at": "2024-05-01 10:00:00"})"));
    EXPECT_EQ(permission.key, u"admin.logs");
    EXPECT_FALSE(permission.description);
    EXPECT_EQ(permission.createdAt, utc(2024, 5, 1, 10, 0));
}

TEST(AuthUser, WritesBackAndCompares)
{
    const AuthUser plain = AuthUser::fromJson(parse(R"({"id": "u1", "email": "ada@example.org"})"));
    // A missing display name leaves no key behind, and "id" stays ahead of "email" because keys
    // keep the order in which they were written.
    EXPECT_EQ(plain.toJson().dump(), R"({"id":"u1","email":"ada@example.org"})");
    EXPECT_EQ(plain.toString(), u"AuthUser(id: u1, email: ada@example.org)");
    AuthUser named = plain;
    named.displayName = u"Ada"_qs;
    EXPECT_NE(plain, named);
    // The display name has to survive the round trip, since equality takes it into account, as the
    // line above shows.
    EXPECT_EQ(AuthUser::fromJson(named.toJson()), named);
}

TEST(AuthSession, ReadsTokenAndExpiryByTheirFallbacks)
{
    halvo_base::ManualClock clock(utc(2024, 6, 1, 12, 0));
    const AuthSession fallback = AuthSession::fromJson(
        parse(R"({"token": "t-1", "user": {"id": "u1", "email": "ada@example.org"}})"), clock);
    EXPECT_EQ(fallback.token, u"t-1");
    // With neither "expires_in" nor "expires_at" the session lasts five minutes from the clock's
    // time: 12:00 becomes 12:05.
    EXPECT_EQ(fallback.expiresAt.toUTC(), utc(2024, 6, 1, 12, 5));
    EXPECT_EQ(fallback.toString(),
              u"AuthSession(user: ada@example.org, expires: "_qs + fallback.expiresAt.toString(Qt::ISODateWithMs)
                  + u")"_qs);

    // Both token keys are present and "access_token" wins. The lifetime counts in seconds from the
    // clock, so 60 gives 12:01.
    const AuthSession preferred = AuthSession::fromJson(
        parse(R"({"access_token": "a-1", "token": "t-1", "expires_in": 60,
                  "user": {"id": "u1", "email": "ada@example.org"}})"),
        clock);
    EXPECT_EQ(preferred.token, u"a-1");
    EXPECT_EQ(preferred.expiresAt.toUTC(), utc(2024, 6, 1, 12, 1));

    const AuthSession stamped = AuthSession::fromJson(
        parse(R"({"access_token": "a-1", "expires_at": "2024-06-02 08:00:00Z",
                  "user": {"id": "u1", "email": "ada@example.org"}})"),
        clock);
    EXPECT_EQ(stamped.expiresAt.toUTC(), utc(2024, 6, 2, 8, 0));
    // Written under "token" although it was read from "access_token"; reading accepts either key,
    // so a stored session can be read back.
    EXPECT_EQ(stamped.toJson()["token"], "a-1");
    EXPECT_EQ(stamped.toJson()["user"]["email"], "ada@example.org");

    // An expiry that does not parse, a missing user or token fail the answer.
    EXPECT_THROW(AuthSession::fromJson(parse(R"({"token": "t", "expires_at": "soon",
                                                 "user": {"id": "u1", "email": "e@x"}})"),
                                       clock),
                 AuthFormatException);
    EXPECT_THROW(AuthSession::fromJson(parse(R"({"token": "t"})"), clock), AuthFormatException);
    EXPECT_THROW(AuthSession::fromJson(parse(R"({"user": {"id": "u1", "email": "e@x"}})"), clock),
                 AuthFormatException);
}

// A lifetime too long for a date is held within reach: the session is still
// written and read back (it used to be written with an empty expiry).
TEST(AuthSession, AnyLifetimeGivesAnExpiryThatIsWrittenAndReadBack)
{
    halvo_base::ManualClock clock(utc(2024, 6, 1, 12, 0));
    // The first two are the ends of the signed 64-bit range, 1e300 fits no integer type at all,
    // and the last is 36500 days, more seconds than a signed 32-bit number holds.
    for (const char *lifetime : {"9223372036854775807", "-9223372036854775808", "1e300", "3153600000"}) {
        SCOPED_TRACE(lifetime);
        const AuthSession session = AuthSession::fromJson(
            parse((std::string(R"({"token": "t", "user": {"id": "u1", "email": "e@x"}, "expires_in": )") + lifetime
                   + "}")
                      .c_str()),
            clock);
        // An invalid date would be written as an empty text, so validity is settled before the
        // written form is looked at.
        ASSERT_TRUE(session.expiresAt.isValid());
        EXPECT_FALSE(session.toJson()["expires_at"].get<std::string>().empty());
        const AuthSession again = AuthSession::fromJson(session.toJson(), clock);
        // Holds only if the written form keeps the full precision of the expiry.
        EXPECT_EQ(again.expiresAt, session.expiresAt);
    }
}

TEST(AuditEntry, DetailIsAnObjectOrTheTextOfOne)
{
    struct Case
    {
        const char *detail;
        std::optional<Json> expected;
    };
    // A text is parsed once more and counts only when it holds an object: "[1, 2]" is valid JSON
    // but a list, so the detail stays unset. No form of detail fails the entry.
    const Case cases[] = {
        {R"({"reason": "audit"})", Json{{"reason", "audit"}}},
        {R"("{\"reason\": \"audit\"}")", Json{{"reason", "audit"}}},
        {R"("not json")", std::nullopt},
        {R"("[1, 2]")", std::nullopt},
        {R"("")", std::nullopt},
        {"42", std::nullopt},
        {"null", std::nullopt},
    };
    for (const Case &c : cases) {
        // The detail is spliced in as raw JSON, which is why the text cases carry their own quotes
        // and escapes.
        const std::string text = std::string(R"({"id": "a1", "action": "grant.create", "ts": "2024-05-01 10:00:00", "detail": )")
            + c.detail + "}";
        const AuditEntry entry = AuditEntry::fromJson(Json::parse(text));
        EXPECT_EQ(entry.detail, c.expected) << c.detail;
        // An unusable detail must leave the other fields intact.
        EXPECT_EQ(entry.ts, utc(2024, 5, 1, 10, 0));
    }
}
