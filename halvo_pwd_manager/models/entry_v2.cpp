#include "halvo_pwd_manager/models/entry_v2.h"

#include "halvo_pwd_manager/crypto/crypto_errors.h"

#include "halvo_base/time/timestamps.h"

#include <array>

namespace halvo_pwd_manager {

namespace {

struct FieldTypeName
{
    FieldType::Value value;
    const char16_t *wire;
    const char16_t *member;
};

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

QDateTime readLenientTime(const Json &json, std::string_view key)
{
    const auto text = optionalString(json, key);
    if (text) {
        if (const auto time = halvo_base::parseTimestamp(*text, halvo_base::ZonelessAs::Local))
            return *time;
    }
    return QDateTime::currentDateTimeUtc();
}

EntryField EntryField::fromJson(const Json &json)
{
    requireJsonObject(json, "an entry field");
    EntryField field;
    field.id = requireString(json, "id");
    field.entryId = requireString(json, "entryId");
    field.name = requireString(json, "name");
    field.type = FieldType::fromWire(requireString(json, "type"));
    field.isSecret = optionalBool(json, "isSecret").value_or(false);
    field.encryptedValue = optionalString(json, "encryptedValue");
    field.plainValue = optionalString(json, "plainValue");
    field.scopes = optionalStringList(json, "scopes").value_or(QStringList());
    field.rotateAfterDays = optionalInt(json, "rotateAfterDays");
    readLenientTime(json, "createdAt");
    for (const char *key : {"lastRotatedAt", "expiresAt", "lastRevealedAt"})
        readLenientTime(json, key);
    return field;
}

EntryV2 EntryV2::fromJson(const Json &json)
{
    requireJsonObject(json, "a structured entry");
    EntryV2 entry;
    entry.id = requireString(json, "id");
    entry.userId = requireString(json, "userId");
    entry.title = requireString(json, "title");
    entry.description = optionalString(json, "description");
    entry.tags = optionalStringList(json, "tags").value_or(QStringList());
    entry.schemaVersion = optionalInt(json, "schemaVersion");
    entry.createdAt = readLenientTime(json, "createdAt");
    entry.updatedAt = readLenientTime(json, "updatedAt");
    const auto fields = json.find("fields");
    if (fields != json.end() && !fields->is_null()) {
        if (!fields->is_array())
            throw PwdTypeError(u"\"fields\" must be an array"_qs);
        for (const Json &field : *fields)
            entry.fields.append(EntryField::fromJson(field));
    }
    return entry;
}

} // namespace halvo_pwd_manager
