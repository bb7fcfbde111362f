/*
 * Moves the vault between its encrypted text and a list of entries, and reconciles a local copy
 * with the server's. Decrypting runs from text to plaintext bytes to JSON to PasswordEntry, and
 * encrypting runs the same path backwards. The edit methods change only the list in memory, so a
 * caller has to call encrypt to get a text that holds the change.
 */
#include "halvo_pwd_manager/models/vault.h"

#include "halvo_pwd_manager/crypto/crypto_errors.h"

#include <QHash>

#include <string.h>

#include "halvo_base/text/secret_wipe.h"

namespace halvo_pwd_manager {

Vault Vault::decrypt(CryptoService &crypto, const SecureBytes &key, const QString &text, qint64 version)
{
    Vault vault;
    vault.serverVersion = version;
    // Returns before the key is used, so a new vault needs no decryption.
    if (text.isEmpty())
        return vault;
    // The plaintext passes through no temporary: one buffer, wiped here.
    QByteArray plain = crypto.decryptBytes(key, text);
    auto json = halvo_base::parseJson(plain);
    // Wiped before the checks, so that the throws below do not leave the plaintext buffer behind.
    halvo_base::wipeBytes(plain);
    if (!json || !json->is_array())
        throw PwdTypeError(u"The vault's plaintext is not a JSON array"_qs);
    for (const Json &element : *json) {
        if (!element.is_object())
            throw PwdTypeError(u"The vault holds an entry that is not a JSON object"_qs);
        vault.entries.append(PasswordEntry::fromJson(element));
    }
    return vault;
}

QByteArray Vault::plaintext() const
{
    Json array = Json::array();
    for (const PasswordEntry &entry : entries)
        array.push_back(entry.toJson());
    // Written straight into the one buffer the caller wipes; the text of
    // the dump is wiped before it goes.
    std::string text = array.dump(-1, ' ', false, Json::error_handler_t::replace);
    // This is a deep copy, so `out` keeps its bytes when `text` is cleared. explicit_bzero is a
    // clear the compiler may not drop, unlike a memset just before destruction.
    QByteArray out(text.data(), qsizetype(text.size()));
    if (!text.empty())
        explicit_bzero(text.data(), text.size());
    return out;
}

QString Vault::encrypt(CryptoService &crypto, const SecureBytes &key) const
{
    QByteArray plain = plaintext();
    const QString text = crypto.encryptBytes(key, plain);
    halvo_base::wipeBytes(plain);
    return text;
}

Vault Vault::merge(const QSet<QString> &deletedIds, const Vault &local, const Vault &server)
{
    QHash<QString, const PasswordEntry *> serverById;
    QHash<QString, const PasswordEntry *> localById;
    QStringList order;
    for (const PasswordEntry &entry : server.entries) {
        if (!serverById.contains(entry.id))
            order.append(entry.id);
        // `order` holds each id once, at its first place, while insert overwrites, so among
        // duplicate ids on one side the last entry's content counts. The maps point into `server`
        // and `local`, whose lists must stay unchanged during the merge.
        serverById.insert(entry.id, &entry);
    }
    for (const PasswordEntry &entry : local.entries) {
        if (!serverById.contains(entry.id) && !localById.contains(entry.id))
            order.append(entry.id);
        localById.insert(entry.id, &entry);
    }
    Vault merged;
    merged.serverVersion = server.serverVersion;
    for (const QString &id : order) {
        // A deletion beats an edit on either side, even a newer one.
        if (deletedIds.contains(id))
            continue;
        const PasswordEntry *mine = localById.value(id);
        const PasswordEntry *theirs = serverById.value(id);
        // Instants are compared, not texts: 12:00:00+02:00 and 10:00:00Z are equal, so the
        // server's copy is kept.
        if (mine && theirs)
            merged.entries.append(theirs->updatedAt < mine->updatedAt ? *mine : *theirs);
        else
            merged.entries.append(mine ? *mine : *theirs);
    }
    return merged;
}

std::optional<PasswordEntry> Vault::findById(const QString &id) const
{
    for (const PasswordEntry &entry : entries) {
        if (entry.id == id)
            return entry;
    }
    return std::nullopt;
}

void Vault::updateEntry(const PasswordEntry &entry)
{
    for (PasswordEntry &existing : entries) {
        if (existing.id == entry.id) {
            existing = entry;
            return;
        }
    }
}

void Vault::deleteEntry(const QString &id)
{
    entries.removeIf([&id](const PasswordEntry &entry) { return entry.id == id; });
}

} // namespace halvo_pwd_manager
