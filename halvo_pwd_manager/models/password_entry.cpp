/*
 * Converts vault entries between JSON and PasswordEntry with a single key table for both
 * directions, so a key changed there changes reading and writing together. EntryFields adds the
 * text form of VaultTime to the PwdFields rules. Vault calls fromJson after decrypting and toJson
 * before encrypting.
 */
#include "halvo_pwd_manager/models/password_entry.h"

#include "halvo_pwd_manager/crypto/crypto_errors.h"

#include <type_traits>

namespace halvo_pwd_manager {

namespace {

using halvo_base::field;

// The vault's entries, with their time stamps coded as text.
struct EntryFields : PwdFields
{
    // Unlike the times of a structured entry, a stamp that does not parse fails the entry, and
    // with it the whole vault read.
    static VaultTime decode(std::type_identity<VaultTime>, const QString &text, std::string_view,
                            std::string_view key)
    {
        const auto time = VaultTime::parse(text);
        if (!time) {
            throw PwdTypeError(
                u"\"%1\" is not a time stamp: %2"_qs.arg(QString::fromLatin1(key.data(), qsizetype(key.size())), text));
        }
        return *time;
    }
    // An invalid VaultTime becomes an empty text, which decode rejects, so both stamps must be set
    // before an entry is written.
    static QString encode(const VaultTime &time) { return time.toString(); }
};

const std::tuple kEntryFields{
    field<&PasswordEntry::id>("id"),
    field<&PasswordEntry::title>("title"),
    field<&PasswordEntry::username>("username"),
    field<&PasswordEntry::password>("password"),
    field<&PasswordEntry::url>("url"),
    field<&PasswordEntry::notes>("notes"),
    field<&PasswordEntry::createdAt>("createdAt"),
    field<&PasswordEntry::updatedAt>("updatedAt"),
};

} // namespace

PasswordEntry PasswordEntry::fromJson(const Json &json)
{
    return halvo_base::readRecord<EntryFields, PasswordEntry>(json, "a vault entry", kEntryFields);
}

Json PasswordEntry::toJson() const
{
    return halvo_base::writeRecord<EntryFields>(*this, kEntryFields);
}

} // namespace halvo_pwd_manager
