/*
 * Checks how password records are written, read and merged: plain entries and their time stamps,
 * the vault that holds them, structured entries and credential grants. Small helpers build entries
 * that differ just in id, time or title, and reduce a vault to "id:title" strings, so one
 * comparison shows order, membership and which side won. Merging relies on time stamps keeping
 * their exact instant through JSON, so the time tests support the merge tests. Plain entries
 * refuse a bad time, while structured entries and grants fall back to the current one.
 */
#include "halvo_pwd_manager/crypto/crypto_errors.h"
#include "halvo_pwd_manager/models/credential_grant.h"
#include "halvo_pwd_manager/models/entry_v2.h"
#include "halvo_pwd_manager/models/vault.h"
#include "testing/scoped_time_zone.h"

#include <gtest/gtest.h>

using namespace halvo_pwd_manager;

namespace {

// The text must parse: the optional is dereferenced without a check, so pass valid literals and
// test bad times through VaultTime::parse or fromJson.
VaultTime at(const QString &text)
{
    return *VaultTime::parse(text);
}

// An empty title becomes "Entry " plus the id, so "b" gives "Entry b". The creation time is fixed,
// which leaves id, update time and title as the differences between entries.
PasswordEntry entry(const QString &id, const QString &updated = u"2026-03-01T10:00:00.000"_qs,
                    const QString &title = {})
{
    PasswordEntry e;
    e.id = id;
    e.title = title.isEmpty() ? u"Entry "_qs + id : title;
    e.createdAt = at(u"2026-01-01T09:00:00.000"_qs);
    e.updatedAt = at(updated);
    return e;
}

QStringList idsAndTitles(const Vault &vault)
{
    QStringList out;
    for (const auto &e : vault.entries)
        out << e.id + u':' + e.title;
    return out;
}

// Returns the same key bytes at each call, so a vault encrypted with one result can be decrypted
// with another.
SecureBytes testKey()
{
    return SecureBytes(reinterpret_cast<const unsigned char *>(QByteArray(32, 'k').constData()), 32);
}

} // namespace

TEST(VaultRecords, EntryWritesEightKeysInOrderAndReadsBackLosslessly)
{
    PasswordEntry e = entry(u"0123456789abcdef0123456789abcdef"_qs);
    e.username = u"ana"_qs;
    e.createdAt = at(u"2026-03-01T14:05:09.123"_qs);
    // Microseconds beyond the millisecond need six digits, while createdAt above has none and is
    // written with three. Both forms are in the expected text below.
    e.updatedAt = at(u"2026-03-01T14:05:09.123456"_qs);
    const Json json = e.toJson();
    // Compared as raw bytes because that also fixes the key order and the explicit null for unset
    // fields, which comparing parsed JSON could miss.
    EXPECT_EQ(halvo_base::dumpJson(json),
              QByteArray(R"({"id":"0123456789abcdef0123456789abcdef","title":"Entry 0123456789abcdef0123456789abcdef",)"
                         R"("username":"ana","password":null,"url":null,"notes":null,)"
                         R"("createdAt":"2026-03-01T14:05:09.123","updatedAt":"2026-03-01T14:05:09.123456"})"));
    const PasswordEntry back = PasswordEntry::fromJson(json);
    EXPECT_EQ(back, e);
    EXPECT_EQ(back.updatedAt.toString(), u"2026-03-01T14:05:09.123456"_qs);
    EXPECT_FALSE(back.password.has_value());

    // A designator is read as that instant; written back as local time.
    const VaultTime utc = at(u"2026-03-01T14:05:09.5Z"_qs);
    EXPECT_EQ(utc.toEpochMicros(), QDateTime(QDate(2026, 3, 1), QTime(14, 5, 9, 500), Qt::UTC).toMSecsSinceEpoch() * 1000);
    // Compares instants rather than text, so it holds whichever form toString picks.
    EXPECT_EQ(VaultTime::parse(utc.toString())->toEpochMicros(), utc.toEpochMicros());
    // One microsecond apart. QDateTime stops at milliseconds, so ordering by it alone would call
    // these two equal.
    EXPECT_LT(at(u"2026-03-01T14:05:09.123455"_qs), at(u"2026-03-01T14:05:09.123456"_qs));
}

TEST(VaultRecords, TimeStampsKeepTheirInstantThroughTheStoredForm)
{
    // Must come before the table: stamps without an offset are read and written in the local zone,
    // and the expected texts assume Berlin. 13:05 UTC on 1 March is 14:05 there.
    const testing::ScopedTimeZone berlin("Europe/Berlin");
    const auto utc = [](int month, int day, int hour, int minute, int ms = 0) {
        return QDateTime(QDate(2026, month, day), QTime(hour, minute, 0, ms), Qt::UTC);
    };
    // The clocks go back from 03:00 to 02:00 on 2026-10-25: 02:30 is 00:30
    // and again 01:30 UTC.
    const struct
    {
        const char *name;
        VaultTime time;
        QString written; // empty: any text that reads back as the instant
    } cases[] = {
        {"ordinary local time", VaultTime::fromDateTime(utc(3, 1, 13, 5, 123)), u"2026-03-01T14:05:00.123"_qs},
        {"first 02:30 of the autumn night", VaultTime::fromDateTime(utc(10, 25, 0, 30)), {}},
        {"second 02:30 of the autumn night", VaultTime::fromDateTime(utc(10, 25, 1, 30)), {}},
        {"stamp with an offset", at(u"2026-03-01T14:05:09.5+05:30"_qs), u"2026-03-01T14:05:09.500+05:30"_qs},
        {"stamp in UTC", at(u"2026-03-01T14:05:09.123456Z"_qs), u"2026-03-01T14:05:09.123456Z"_qs},
        {"stamp west of UTC", at(u"2026-03-01T09:00:00-0400"_qs), u"2026-03-01T09:00:00.000-04:00"_qs},
    };
    // Offsets are kept but normalised: "-0400" comes back as "-04:00", ".5" as ".500", and a
    // missing fraction as ".000".
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString text = c.time.toString();
        if (!c.written.isEmpty())
            EXPECT_EQ(text, c.written);
        const std::optional<VaultTime> back = VaultTime::parse(text);
        // Stops the test here, since the next lines dereference the result.
        ASSERT_TRUE(back) << text.toStdString();
        EXPECT_EQ(back->toEpochMicros(), c.time.toEpochMicros()) << text.toStdString();
        // Writing the parsed value again must give the same text, so a record does not change just
        // by being loaded and saved.
        EXPECT_EQ(back->toString(), text);
    }

    // An edit in the second 02:15 is newer than the server's copy of the
    // first 02:45, also once both went through the stored form.
    PasswordEntry local = entry(u"a"_qs, u"2026-03-01T10:00:00.000"_qs, u"edited here"_qs);
    // 01:15 UTC is the second 02:15 and 00:45 UTC the first 02:45. By wall clock the server copy
    // looks 30 minutes newer, by instant it is 30 minutes older. A stored form that lost the
    // offset would let the wrong side win.
    local.updatedAt = VaultTime::fromDateTime(utc(10, 25, 1, 15));
    PasswordEntry server = entry(u"a"_qs, u"2026-03-01T10:00:00.000"_qs, u"older on the server"_qs);
    server.updatedAt = VaultTime::fromDateTime(utc(10, 25, 0, 45));
    const Vault merged = Vault::merge({}, Vault{{PasswordEntry::fromJson(local.toJson())}, 1},
                                      Vault{{PasswordEntry::fromJson(server.toJson())}, 2});
    EXPECT_EQ(idsAndTitles(merged), QStringList{u"a:edited here"_qs});
}

TEST(VaultRecords, EntryReadIsStrict)
{
    const Json good = entry(u"a"_qs).toJson();
    const struct
    {
        const char *key;
        Json value;
    } bad[] = {
        {"id", nullptr}, {"title", 5}, {"username", 3}, {"createdAt", "yesterday"}, {"updatedAt", nullptr},
    };
    for (const auto &c : bad) {
        // Starts from a good record each time, so the one replaced value is what causes the error.
        // A time that is a string but cannot be parsed counts as a type error too.
        Json json = good;
        json[c.key] = c.value;
        EXPECT_THROW(PasswordEntry::fromJson(json), PwdTypeError) << c.key;
    }
    Json missing = good;
    // An optional key may be absent and then reads as unset, the same as an explicit null.
    missing.erase("notes");
    EXPECT_FALSE(PasswordEntry::fromJson(missing).notes.has_value());
}

TEST(VaultRecords, MergeTable)
{
    // Both sides hold "a" with the same time, so the title shows which copy was kept; "b" exists
    // just locally and "c" just on the server.
    const Vault local{{entry(u"a"_qs, u"2026-03-01T10:00:00.000"_qs, u"local a"_qs), entry(u"b"_qs)}, 3};
    const Vault server{{entry(u"a"_qs, u"2026-03-01T10:00:00.000"_qs, u"server a"_qs), entry(u"c"_qs)}, 7};
    // Newer by a single millisecond, enough to win over the server's "a".
    const Vault newerLocal{{entry(u"a"_qs, u"2026-03-01T10:00:00.001"_qs, u"local a"_qs)}, 3};
    const Vault dupLocal{{entry(u"d"_qs, u"2026-03-01T10:00:00.000"_qs, u"first d"_qs),
                          entry(u"d"_qs, u"2026-03-01T10:00:00.000"_qs, u"second d"_qs)},
                         3};
    // With nothing deleted, the first case takes the server's "a" on the tie, then the server's
    // "c", and appends the local-only "b" last.
    const struct
    {
        const char *name;
        QSet<QString> deleted;
        Vault local;
        Vault server;
        QStringList expected;
    } cases[] = {
        {"equal times go to the server, server order first", {}, local, server,
         {u"a:server a"_qs, u"c:Entry c"_qs, u"b:Entry b"_qs}},
        {"deleted ids win over both sides", {u"c"_qs}, local, server, {u"a:server a"_qs, u"b:Entry b"_qs}},
        {"a local-only deleted entry is dropped", {u"b"_qs}, local, server, {u"a:server a"_qs, u"c:Entry c"_qs}},
        {"a strictly newer local entry wins", {}, newerLocal, server, {u"a:local a"_qs, u"c:Entry c"_qs}},
        {"a later duplicate replaces an earlier one", {}, dupLocal, Vault{{}, 9}, {u"d:second d"_qs}},
        {"both empty", {}, Vault{}, Vault{{}, 2}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const Vault merged = Vault::merge(c.deleted, c.local, c.server);
        EXPECT_EQ(idsAndTitles(merged), c.expected);
        // The merged vault takes the server's version even when local entries win: 7 for the newer
        // local "a", not 3.
        EXPECT_EQ(merged.serverVersion, c.server.serverVersion);
    }
}

TEST(VaultRecords, VaultEditsAndEncryptedRoundTrip)
{
    // The id "a" appears twice on purpose, to show how each operation treats duplicates.
    Vault vault{{entry(u"a"_qs), entry(u"b"_qs), entry(u"a"_qs, u"2026-03-02T10:00:00.000"_qs)}, 4};
    // An unknown id changes nothing; updateEntry does not add entries.
    vault.updateEntry(entry(u"zzz"_qs));
    EXPECT_EQ(vault.entries.size(), 3);
    EXPECT_FALSE(vault.findById(u"zzz"_qs));
    PasswordEntry renamed = entry(u"a"_qs);
    renamed.title = u"renamed"_qs;
    // Replaces the first match and leaves the later duplicate alone, and findById returns that
    // same first match. deleteEntry below removes both.
    vault.updateEntry(renamed);
    EXPECT_EQ(vault.entries[0].title, u"renamed"_qs);
    EXPECT_EQ(vault.entries[2].title, u"Entry a"_qs);
    EXPECT_EQ(vault.findById(u"a"_qs)->title, u"renamed"_qs);
    vault.deleteEntry(u"a"_qs);
    EXPECT_EQ(idsAndTitles(vault), QStringList{u"b:Entry b"_qs});

    CryptoService crypto;
    const QString text = vault.encrypt(crypto, testKey());
    // The version comes from the caller: the vault had 4 when encrypted and reads back with 5.
    const Vault back = Vault::decrypt(crypto, testKey(), text, 5);
    EXPECT_EQ(back.entries, vault.entries);
    EXPECT_EQ(back.serverVersion, 5);
    // An empty text means an empty vault here, although CryptoService::decrypt refuses short input
    // such as 27 bytes.
    EXPECT_TRUE(Vault::decrypt(crypto, testKey(), QString(), 0).entries.isEmpty());

    // Plaintexts that are not an array of entries fail the whole read.
    for (const char *plain : {R"({"id":"a"})", R"([{"id":"a"}])", R"([1])", "not json"}) {
        EXPECT_THROW(Vault::decrypt(crypto, testKey(), crypto.encrypt(testKey(), QString::fromUtf8(plain)), 1),
                     PwdTypeError)
            << plain;
    }
}

TEST(VaultRecords, FieldTypesAndStructuredEntries)
{
    EXPECT_EQ(FieldType::fromWire(u"api_key"_qs), FieldType::apiKey);
    // Wire names are snake_case and matched exactly, so the enum's own spelling is unknown and
    // falls back to note, as the empty name does.
    EXPECT_EQ(FieldType::fromWire(u"apiKey"_qs), FieldType::note);
    EXPECT_EQ(FieldType::fromWire(u""_qs), FieldType::note);
    EXPECT_EQ(FieldType(FieldType::sshPrivateKey).toString(), u"FieldType.sshPrivateKey"_qs);
    EXPECT_EQ(FieldType(FieldType::totpSeed).wireName(), u"totp_seed"_qs);

    const Json json = Json::parse(R"({"id":"e1","userId":"u1","title":"DB","tags":["prod"],"createdAt":"garbage",
        "fields":[{"id":"f1","entryId":"e1","name":"password","type":"password","isSecret":true,
                   "encryptedValue":"abc","lastRotatedAt":"nope"},
                  {"id":"f2","entryId":"e1","name":"host","type":"hostname","plainValue":"db.local"}]})");
    const EntryV2 e = EntryV2::fromJson(json);
    ASSERT_EQ(e.fields.size(), 2);
    EXPECT_TRUE(e.fields[0].isSecret);
    EXPECT_EQ(e.fields[0].encryptedValue, u"abc"_qs);
    EXPECT_EQ(e.fields[1].type, FieldType::note);
    EXPECT_EQ(e.fields[1].plainValue, u"db.local"_qs);
    // The unreadable createdAt was replaced by the time of reading; the five seconds allow for a
    // slow run.
    EXPECT_LE(qAbs(e.createdAt.secsTo(QDateTime::currentDateTimeUtc())), 5);

    // In turn: a missing id, tags that are not a list, a field without its required keys, and a
    // version given as a string. One bad field fails the whole entry.
    for (const char *broken : {R"({"userId":"u1","title":"DB"})", R"({"id":"e1","userId":"u1","title":"DB","tags":"x"})",
                               R"({"id":"e1","userId":"u1","title":"DB","fields":[{"id":"f"}]})",
                               R"({"id":"e1","userId":"u1","title":"DB","schemaVersion":"2"})"}) {
        EXPECT_THROW(EntryV2::fromJson(Json::parse(broken)), PwdTypeError) << broken;
    }
}

TEST(VaultRecords, CredentialGrantReadsStrictlyWithLenientTimes)
{
    Json json = Json::parse(R"({"id":"g1","grantedToType":"agent","grantedToId":"a7","entryId":"e1",
        "fieldName":null,"scope":"once","status":"pending","useCount":null,"granteePublicKey":"xyz"})");
    const CredentialGrant grant = CredentialGrant::fromJson(json);
    EXPECT_EQ(grant.id, u"g1"_qs);
    EXPECT_FALSE(grant.fieldName.has_value());
    // The record has no requestedAt, so the current time stands in, and it must be in UTC rather
    // than local time.
    EXPECT_EQ(grant.requestedAt.timeSpec(), Qt::UTC);
    EXPECT_LE(qAbs(grant.requestedAt.secsTo(QDateTime::currentDateTimeUtc())), 5);

    Json noStatus = json;
    noStatus.erase("status");
    EXPECT_THROW(CredentialGrant::fromJson(noStatus), PwdTypeError);
    Json badCount = json;
    // A null count was accepted above, but a number written as a string is refused instead of
    // converted.
    badCount["useCount"] = "3";
    EXPECT_THROW(CredentialGrant::fromJson(badCount), PwdTypeError);
}
