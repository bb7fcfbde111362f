/*
 * Reads structured entries and their fields from JSON, driven by one key table per record.
 * StructuredFields adds the text decoding of FieldType to the PwdFields failures, and a FieldType
 * finds its wire and display names in one constant table. Reading is strict about keys and kinds
 * but lenient about two contents: an unknown type name becomes `note`, and an unparseable entry
 * time becomes the current time.
 */
#include "halvo_pwd_manager/models/entry_v2.h"

#include "halvo_pwd_manager/crypto/crypto_errors.h"

#include "halvo_base/time/timestamps.h"

#include <array>
#include <type_traits>

namespace halvo_pwd_manager {

namespace {

struct FieldTypeName
{
    FieldType::Value value;
    const char16_t *wire;
    const char16_t *member;
};

// The rows must stand in the order of the enum, since wireName and toString index by the numeric
// value: apiKey is 3, so row 3 gives "api_key". A new member needs a row at its own place and a
// larger array size.
constexpr std::array<FieldTypeName, 12> kFieldTypeNames{{
    {FieldType::identifier, u"identifier", u"identifier"},
    {FieldType::username, u"username", u"username"},
    {FieldType::password, u"password", u"password"},
    {FieldType::apiKey, u"api_key", u"apiKey"},
    {FieldType::oauthClient, u"oauth_client", u"oauthClient"},
    {FieldType::oauthToken, u"oauth_token", u"oauthToken"},
    {FieldType::sshPrivateKey, u"ssh_private_key", u"sshPrivateKey"},
    {FieldType::certificate, u"certificate", u"certificate"},
    {FieldType::connectionString, u"connection_string", u"connectionString"},
    {FieldType::recoveryCodes, u"recovery_codes", u"recoveryCodes"},
    {FieldType::totpSeed, u"totp_seed", u"totpSeed"},
    {FieldType::note, u"note", u"note"},
}};

} // namespace

FieldType FieldType::fromWire(const QString &wire)
{
    for (const auto &name : kFieldTypeNames) {
        if (wire == QStringView(name.wire))
            return name.value;
    }
    // An unknown name is lost here: wireName of the result gives "note", not the text received.
    return note;
}

QString FieldType::wireName() const
{
    return QString::fromUtf16(kFieldTypeNames[std::size_t(m_value)].wire);
}

QString FieldType::toString() const
{
    return u"FieldType."_qs + QString::fromUtf16(kFieldTypeNames[std::size_t(m_value)].member);
}

// Stands outside the unnamed namespaces because credential_grant.cpp puts it in its own table as
// well.
QDateTime readLenientTime(const Json &json, std::string_view key)
{
    const auto text = optionalString(json, key);
    if (text) {
        // A stamp without a zone is taken as local time, whereas the fallback below is in UTC.
        if (const auto time = halvo_base::parseTimestamp(*text, halvo_base::ZonelessAs::Local))
            return *time;
    }
    return QDateTime::currentDateTimeUtc();
}

namespace {

using halvo_base::checkedKey;
using halvo_base::customField;
using halvo_base::field;
using halvo_base::kDefaulted;

// Structured entries, with their field types coded as text.
struct StructuredFields : PwdFields
{
    // The type_identity argument carries no data; it picks this overload by the wanted type, since
    // C++ cannot overload on the return type alone. No text is refused here, so "type" fails only
    // when it is missing or not a string.
    static FieldType decode(std::type_identity<FieldType>, const QString &text, std::string_view, std::string_view)
    {
        return FieldType::fromWire(text);
    }
};

// The field's own times are checked to be texts, not kept.
const std::tuple kEntryFieldFields{
    field<&EntryField::id>("id"),
    field<&EntryField::entryId>("entryId"),
    field<&EntryField::name>("name"),
    field<&EntryField::type>("type"),
    field<&EntryField::isSecret>("isSecret", kDefaulted),
    field<&EntryField::encryptedValue>("encryptedValue"),
    field<&EntryField::plainValue>("plainValue"),
    field<&EntryField::scopes>("scopes", kDefaulted),
    field<&EntryField::rotateAfterDays>("rotateAfterDays"),
    checkedKey<QString>("createdAt", kDefaulted),
    checkedKey<QString>("lastRotatedAt", kDefaulted),
    checkedKey<QString>("expiresAt", kDefaulted),
    checkedKey<QString>("lastRevealedAt", kDefaulted),
};

// Absent tags or fields leave empty lists. The two times are read by separate calls, so when both
// fall back to the clock they can differ slightly, and they change with each read.
const std::tuple kEntryV2Fields{
    field<&EntryV2::id>("id"),
    field<&EntryV2::userId>("userId"),
    field<&EntryV2::title>("title"),
    field<&EntryV2::description>("description"),
    field<&EntryV2::tags>("tags", kDefaulted),
    field<&EntryV2::schemaVersion>("schemaVersion"),
    customField<&EntryV2::createdAt>("createdAt", readLenientTime),
    customField<&EntryV2::updatedAt>("updatedAt", readLenientTime),
    field<&EntryV2::fields>("fields", kDefaulted),
};

} // namespace

EntryField EntryField::fromJson(const Json &json)
{
    return halvo_base::readRecord<StructuredFields, EntryField>(json, "an entry field", kEntryFieldFields);
}

EntryV2 EntryV2::fromJson(const Json &json)
{
    return halvo_base::readRecord<StructuredFields, EntryV2>(json, "a structured entry", kEntryV2Fields);
}

} // namespace halvo_pwd_manager
