/*
 * Tests the user models and form rules without any widget or network. Records are written as JSON
 * literals and read through the same fromJson and fromAnswer functions the code offers, then
 * compared with literal results. Most tests are tables of cases walked by a loop, with the input
 * added to the failure message. Expected JSON is compared as dumped text, which also fixes the
 * order of members.
 */
#include "halvo_ai_kavra_app/users/models/kavra_user.h"
#include "halvo_ai_kavra_app/users/models/user_admin_rules.h"

#include <gtest/gtest.h>

namespace halvo_ai_kavra_app {
namespace {

using halvo_base::Json;

KavraUser userFrom(const char *json)
{
    return KavraUser::fromJson(Json::parse(json));
}

TEST(KavraUser, ReadsRecordsWithTheirFallbacksAndDerivedValues)
{
    const struct
    {
        const char *json;
        QString displayName;
        QString initials;
        // 0 leaves the colour of a case unchecked; no palette entry has that value.
        quint32 avatar;
        // True for a record without roles as well as for one that lists "admin".
        bool admin;
        bool active;
    } cases[] = {
        // Only a slug: name, defaults, admin level without roles.
        {R"({"slug": "jdoe"})", u"jdoe"_qs, u"J"_qs, 0xFF1565C0, true, true},
        // The e-mail stands in for a missing name; the avatar hashes the slug.
        {R"({"slug": "anna-beispiel", "email": "anna.beispiel@example.org", "roles": ["viewer"]})",
         u"anna.beispiel@example.org"_qs, u"AB"_qs, 0xFF2E7D32, false, true},
        // A blank name: initials from the e-mail, two parts only.
        {R"({"slug": "am", "email": "anna-maria.beispiel@example.org", "display_name": "  ", "roles": ["admin", "viewer"]})",
         u"  "_qs, u"AM"_qs, 0, true, true},
        // A present empty name stays empty; initials fall back to the slug.
        {R"({"slug": "x_y", "display_name": "", "status": "suspended"})", u""_qs, u"XY"_qs, 0, true, false},
        // No slug and no e-mail: "?" for initials and avatar.
        {R"({"display_name": "", "roles": ["auditor"]})", u""_qs, u"?"_qs, 0xFF558B2F, false, true},
        // A long slug wraps the hash.
        {R"({"slug": "a-very-long-slug-that-overflows-thirty-two-bits", "display_name": "Anna Beispiel"})",
         u"Anna Beispiel"_qs, u"AB"_qs, 0xFF00838F, true, true},
    };
    for (const auto &c : cases) {
        // Names the record in each failure of this round, since the expectations below share their
        // lines between the cases.
        SCOPED_TRACE(c.json);
        const KavraUser user = userFrom(c.json);
        EXPECT_EQ(user.displayName, c.displayName);
        EXPECT_EQ(user.initials(), c.initials);
        if (c.avatar != 0) {
            EXPECT_EQ(user.avatarColor(), c.avatar);
        }
        EXPECT_EQ(user.isAdminLevel(), c.admin);
        EXPECT_EQ(user.isActive(), c.active);
    }

    const KavraUser full = userFrom(R"({"slug": "k", "user_id": "u1", "email": "k@x.de", "display_name": "K",
                                        "status": "active", "roles": ["admin", 7], "last_activity": "2026-01-02T03:04:05"})");
    // Comparing the optional directly also fails when the id is missing.
    EXPECT_EQ(full.userId, u"u1"_qs);
    // The number 7 is kept as the text "7"; an element of another type does not make the record
    // fail.
    EXPECT_EQ(full.roles, (QStringList{u"admin"_qs, u"7"_qs}));
    // Must stop the test on failure, because the next check dereferences the optional.
    ASSERT_TRUE(full.lastActivity.has_value());
    // Without a zone the time is the local one.
    EXPECT_EQ(full.lastActivity->toLocalTime().time(), QTime(3, 4, 5));
    // An empty or unparsable time, or one that is no text, is none.
    for (const char *json : {R"({"last_activity": ""})", R"({"last_activity": "gestern"})", R"({"last_activity": 5})"})
        EXPECT_FALSE(userFrom(json).lastActivity.has_value()) << json;
    // The same slug gives the same colour; the e-mail only stands in for an empty slug.
    EXPECT_EQ(userFrom(R"({"slug": "jdoe", "email": "a@b.c"})").avatarColor(), 0xFF1565C0u);
    // Same colour as "jdoe" although the hashed text differs: both hashes are multiples of 8 and
    // pick palette entry 0.
    EXPECT_EQ(userFrom(R"({"email": "anna@example.org"})").avatarColor(), 0xFF1565C0u);

    // A present key of the wrong type fails; missing keys never do.
    for (const char *json : {R"({"slug": 5})", R"({"roles": "admin"})", R"({"email": false})", R"({"display_name": []})"})
        EXPECT_THROW(userFrom(json), UserRecordFormatError) << json;
    // The valid first entry does not help: the number 3 is no object, and the call throws instead
    // of returning a shorter list.
    EXPECT_THROW(usersFromList({Json::parse(R"({"slug": "a"})"), Json(3)}), UserRecordFormatError);
}

TEST(KavraUser, RoleBadgeColours)
{
    EXPECT_EQ(roleBadgeColor(u"admin"_qs), 0xFFD32F2Fu);
    EXPECT_EQ(roleBadgeColor(u"operator"_qs), 0xFF1976D2u);
    EXPECT_EQ(roleBadgeColor(u"viewer"_qs), 0xFF757575u);
    // Role names are compared with their case, so "Admin" gets the grey of unknown roles.
    EXPECT_EQ(roleBadgeColor(u"Admin"_qs), 0xFF9E9E9Eu);
    EXPECT_EQ(roleBadgeColor(u"auditor"_qs), 0xFF9E9E9Eu);
}

TEST(UserSearch, FiltersByNameEmailAndSlug)
{
    // Each record can be found through a different field. "bot" has no name, so its e-mail serves
    // as one; "Jörg" matches "jörg" by name only and "mueller" by slug only.
    const QList<KavraUser> users = usersFromList({Json::parse(R"({"slug": "anna", "display_name": "Anna Beispiel"})"),
                                                  Json::parse(R"({"slug": "bot", "email": "Build@Halvo.example"})"),
                                                  Json::parse(R"({"slug": "joerg-mueller", "display_name": "Jörg"})")});
    // Returns slugs in result order, so the comparison also shows that filtering keeps the order
    // of the list.
    const auto slugs = [&](const QString &search) {
        QStringList out;
        for (const KavraUser &user : filterUsers(users, search))
            out << user.slug;
        return out;
    };
    const struct
    {
        QString search;
        QStringList expected;
    } cases[] = {
        {u""_qs, {u"anna"_qs, u"bot"_qs, u"joerg-mueller"_qs}},
        {u"   "_qs, {u"anna"_qs, u"bot"_qs, u"joerg-mueller"_qs}},
        {u"ANNA"_qs, {u"anna"_qs}},
        {u"  halvo.EX "_qs, {u"bot"_qs}},
        {u"mueller"_qs, {u"joerg-mueller"_qs}},
        {u"jörg"_qs, {u"joerg-mueller"_qs}},
        {u"zzz"_qs, {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(slugs(c.search), c.expected) << c.search.toStdString();
}

TEST(UserSearch, AdminFlagFollowsTheSignedInUsersRecord)
{
    const QList<KavraUser> users = usersFromList({Json::parse(R"({"slug": "v", "user_id": "u-v", "roles": ["viewer"]})"),
                                                  Json::parse(R"({"slug": "n", "user_id": "u-n", "roles": []})")});
    // A record with roles but no "admin" is the one way to get false.
    EXPECT_FALSE(adminFlagFor(users, u"u-v"_qs));
    EXPECT_TRUE(adminFlagFor(users, u"u-n"_qs)); // no role at all counts as administrator
    // With no record to judge by, the answer is the default true, whether the id is unknown or
    // there is none.
    EXPECT_TRUE(adminFlagFor(users, u"u-unknown"_qs));
    EXPECT_TRUE(adminFlagFor(users, std::nullopt));
}

TEST(UserFormRules, SlugDerivationAndChecks)
{
    // ö and ü become "oe" and "ue", and the dot becomes the hyphen.
    EXPECT_EQ(slugify(u"Jörg.Müller@example.org"_qs), u"joerg-mueller");
    // ß becomes "ss", the two underscores shrink to one hyphen, and the hyphens at both ends go.
    EXPECT_EQ(slugify(u"--Straße__42--"_qs), u"strasse-42");
    // é is not among the letters spelt out, so nothing but a hyphen would remain, and that is cut
    // off at the ends.
    EXPECT_EQ(slugify(u"éé@x.de"_qs), u"");
    EXPECT_EQ(slugify(u"no-at-sign"_qs), u"no-at-sign");

    EXPECT_FALSE(checkUserEmail(u" anna@example.org "_qs));
    // In order: no "@", no dot behind it, a blank inside, two "@", nothing at all.
    for (const QString &bad : {u"anna"_qs, u"anna@example"_qs, u"an na@example.org"_qs, u"a@b@c.de"_qs, u""_qs})
        EXPECT_EQ(checkUserEmail(bad), u"gültige E-Mail nötig"_qs) << bad.toStdString();

    // 64 characters is the longest slug that passes; the list below starts with 65, one too many.
    EXPECT_FALSE(checkUserSlug(QString(64, u'a')));
    EXPECT_FALSE(checkUserSlug(u" a-1 "_qs));
    for (const QString &bad : {QString(65, u'a'), u"-anna"_qs, u""_qs, u"Anna"_qs, u"an_na"_qs})
        EXPECT_EQ(checkUserSlug(bad), u"ungültiger Slug"_qs) << bad.toStdString();

    // Seven and eight characters mark the two sides of the limit.
    EXPECT_EQ(checkNewPassword(u"1234567"_qs), u"mindestens 8 Zeichen"_qs);
    EXPECT_FALSE(checkNewPassword(u"12345678"_qs));
    // Seven blanks and a dot make eight units; trimmed, only one would be left.
    EXPECT_FALSE(checkNewPassword(u"       ."_qs)); // untrimmed
    // Counted in UTF-16 units: four characters outside the basic plane pass.
    EXPECT_FALSE(checkNewPassword(u"😀😀😀😀"_qs));
    // The trailing blank alone makes the two differ, as neither side is trimmed.
    EXPECT_EQ(checkPasswordConfirmation(u"secret12"_qs, u"secret12 "_qs), u"stimmt nicht überein"_qs);
    EXPECT_FALSE(checkPasswordConfirmation(u"secret12"_qs, u"secret12"_qs));
    EXPECT_EQ(checkCurrentPassword(u""_qs), u"aktuelles Passwort nötig"_qs);
    // A single blank counts as a password, because only an empty text is refused.
    EXPECT_FALSE(checkCurrentPassword(u" "_qs));
}

TEST(UserFormRules, SlugFollowsTheEmailUntilTypedOverAndAgainAfterClearing)
{
    SlugFollower follower;
    QString slug;
    QString email;
    // Plays the part of the form: the proposed slug goes into the field, and that change is
    // reported back like a typed one. `email` is set first so that onSlugChanged compares with the
    // new address and does not take the derived slug for a typed one.
    const auto typeEmail = [&](const QString &text) {
        email = text;
        if (auto next = follower.onEmailChanged(email, slug)) {
            slug = *next;
            follower.onSlugChanged(slug, email);
        }
    };
    // Typing reports the slug against the e-mail as it stands, without asking for a new proposal.
    const auto typeSlug = [&](const QString &text) {
        slug = text;
        follower.onSlugChanged(slug, email);
    };
    typeEmail(u"anna@x.de"_qs);
    EXPECT_EQ(slug, u"anna");
    EXPECT_FALSE(follower.touched());
    // The e-mail still derives "anna", so "anna-b" counts as typed over.
    typeSlug(u"anna-b"_qs);
    EXPECT_TRUE(follower.touched());
    // Would derive "anna-beispiel", but no proposal comes while the flag is set.
    typeEmail(u"anna.beispiel@x.de"_qs);
    EXPECT_EQ(slug, u"anna-b");
    // Clearing lowers the flag but fills nothing in; the slug stays empty until the next change of
    // the e-mail.
    typeSlug(u""_qs);
    EXPECT_FALSE(follower.touched());
    typeEmail(u"anna.m@x.de"_qs);
    EXPECT_EQ(slug, u"anna-m");
    // Typing the derived slug by hand keeps the flag as it was.
    typeSlug(u"anna-m"_qs);
    EXPECT_FALSE(follower.touched());
    // A follower can also start as touched, so that an existing slug is not replaced.
    EXPECT_TRUE(SlugFollower(true).touched());
}

TEST(UserFormRules, ChangeBodies)
{
    // The set has no order of its own; the result takes that of knownUserRoles().
    EXPECT_EQ(orderedRoles({u"viewer"_qs, u"admin"_qs}), (QStringList{u"admin"_qs, u"viewer"_qs}));
    EXPECT_EQ(orderedRoles({u"viewer"_qs, u"auditor"_qs}), QStringList{u"viewer"_qs});
    // A name of blanks is sent as an empty text, not left out.
    EXPECT_EQ(adminUserEditBody(u" a@b.de "_qs, u"  "_qs, {u"viewer"_qs, u"operator"_qs}).dump(),
              R"({"email":"a@b.de","display_name":"","roles":["operator","viewer"]})");
    // Roles the form does not offer stay as the user had them.
    const struct
    {
        // The chosen set may name roles the form does not offer, but these reach the body only
        // through `current`. In the second case viewer was deselected and goes, while billing and
        // auditor follow admin in their earlier order; in the last one the doubled auditor is sent
        // once.
        QSet<QString> chosen;
        QStringList current;
        const char *roles;
    } kept[] = {
        {{u"viewer"_qs, u"auditor"_qs}, {u"auditor"_qs, u"viewer"_qs}, R"(["viewer","auditor"])"},
        {{u"admin"_qs, u"billing"_qs, u"auditor"_qs}, {u"billing"_qs, u"viewer"_qs, u"auditor"_qs},
         R"(["admin","billing","auditor"])"},
        {{u"operator"_qs}, {u"viewer"_qs}, R"(["operator"])"},
        {{u"operator"_qs}, {u"auditor"_qs, u"auditor"_qs}, R"(["operator","auditor"])"},
    };
    for (const auto &c : kept)
        EXPECT_EQ(adminUserEditBody(u"a@b.de"_qs, u"A"_qs, c.chosen, c.current)["roles"].dump(), c.roles)
            << c.current.join(u',').toStdString();
    EXPECT_EQ(selfUserEditBody(u" Anna "_qs).dump(), R"({"display_name":"Anna"})");
    EXPECT_EQ(reactivateUserBody().dump(), R"({"status":"active"})");
}

TEST(PermissionMatrixModel, ReadsOnlyListedCellsAndWritesEveryCell)
{
    // The answer mixes usable and unusable cells: a text and a number in place of booleans, a
    // permission and a role missing from the lists, and a listed role, 3, that has no row.
    const PermissionMatrix matrix = PermissionMatrix::fromAnswer(Json::parse(R"({
        "roles": ["admin", "viewer", 3],
        "permissions": ["users.manage", "fleet.view"],
        "matrix": {"admin": {"users.manage": true, "fleet.view": "true", "extra.perm": true},
                   "viewer": {"fleet.view": 1},
                   "ghost": {"users.manage": true}}})"));
    // The number 3 becomes the role "3", and "ghost" does not join the list through its row.
    EXPECT_EQ(matrix.roles, (QStringList{u"admin"_qs, u"viewer"_qs, u"3"_qs}));
    EXPECT_TRUE(matrix.value(u"admin"_qs, u"users.manage"_qs));
    EXPECT_FALSE(matrix.value(u"admin"_qs, u"fleet.view"_qs)); // the text true is not true
    EXPECT_FALSE(matrix.value(u"viewer"_qs, u"fleet.view"_qs));
    // Three roles by two permissions give six cells, including the two of "3" that the answer
    // never mentioned; "extra.perm" and "ghost" are gone.
    EXPECT_EQ(matrix.toJson().dump(),
              R"({"admin":{"users.manage":true,"fleet.view":false},"viewer":{"users.manage":false,"fleet.view":false},)"
              R"("3":{"users.manage":false,"fleet.view":false}})");

    // Without "matrix" every cell is off; one switch on sends every other cell false.
    PermissionMatrix bare = PermissionMatrix::fromAnswer(Json::parse(R"({"roles": ["a", "b"], "permissions": ["p"]})"));
    // Works on a cell that fromAnswer has already filled with false.
    bare.set(u"b"_qs, u"p"_qs, true);
    EXPECT_EQ(bare.toJson().dump(), R"({"a":{"p":false},"b":{"p":true}})");
    // Roles without permissions: rows of nothing.
    EXPECT_EQ(PermissionMatrix::fromAnswer(Json::parse(R"({"roles": ["a"]})")).toJson().dump(), R"({"a":{}})");
    // A text where a list belongs throws, while the missing "permissions" above counts as an empty
    // list.
    EXPECT_THROW(PermissionMatrix::fromAnswer(Json::parse(R"({"roles": "a"})")), UserRecordFormatError);
}

TEST(UserAuditEntries, FormatValuesTitlesAndSubtitles)
{
    // The fixed noon in UTC makes the relative times exact: 11:55 is 5 minutes ago and 09:00 is 3
    // hours ago.
    halvo_base::ManualClock clock(QDateTime(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC));
    const struct
    {
        const char *json;
        QString title;
        // The authors sit on both sides of the cut: 12 characters stay whole, the 13th is replaced
        // by "…". Without "changed_by" nothing follows the separator.
        QString subtitle;
    } cases[] = {
        {R"({"field": "roles", "old": ["admin"], "new": ["admin", "viewer"], "changed_by": "demo",
             "ts": "2026-03-01T11:55:00Z"})",
         u"roles: admin → admin, viewer"_qs, u"vor 5 min · demo"_qs},
        {R"({"field": "password", "old": "x", "new": "y", "changed_by": "abcdefghijkl", "ts": "2026-03-01T09:00:00Z"})",
         u"Passwort gesetzt"_qs, u"vor 3 h · abcdefghijkl"_qs},
        {R"({"field": "display_name", "new": "Anna", "changed_by": "abcdefghijklm", "ts": "kurz nach neun"})",
         u"display_name: — → Anna"_qs, u"kurz nach neun · abcdefghijkl…"_qs},
        {R"({"field": "active", "old": false, "new": null, "ts": ""})", u"active: false → —"_qs, u" · "_qs},
        {R"({"old": 5})", u": 5 → —"_qs, u" · "_qs},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.json);
        const UserAuditEntry entry = UserAuditEntry::fromJson(Json::parse(c.json));
        // Shows that false is printed as a value, while a JSON null and a missing member both give
        // the dash.
        EXPECT_EQ(entry.title(), c.title);
        EXPECT_EQ(entry.subtitle(clock), c.subtitle);
    }
    EXPECT_TRUE(UserAuditEntry::fromJson(Json::parse(R"({"field": "password"})")).isPassword());
    // A null pointer is accepted too and reads like a JSON null.
    EXPECT_EQ(fmtValue(nullptr), u"—");
}

} // namespace
} // namespace halvo_ai_kavra_app
