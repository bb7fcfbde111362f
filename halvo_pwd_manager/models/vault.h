#pragma once

#include "halvo_pwd_manager/crypto/crypto_service.h"
#include "halvo_pwd_manager/models/password_entry.h"

#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace halvo_pwd_manager {

// The decrypted vault: its entries in stored order and the server version it
// was read from or last written to.
struct Vault
{
    QList<PasswordEntry> entries;
    qint64 serverVersion = 0;

    // An empty text is a new vault without entries. Otherwise the vault text
    // must decrypt to a JSON array of entry objects; any failure fails the
    // whole read (no partial vault).
    static Vault decrypt(CryptoService &crypto, const SecureBytes &key, const QString &text, qint64 version);
    // The vault text of the entries, as a compact JSON array.
    QString encrypt(CryptoService &crypto, const SecureBytes &key) const;
    QByteArray plaintext() const;

    // Reconciles two copies: ids in `deletedIds` are dropped, an id on one
    // side only is taken from there, an id on both sides from the local copy
    // only when the server's `updatedAt` is strictly earlier. The server's
    // ids come first in its order, then the local-only ones in local order;
    // the result carries the server's version.
    static Vault merge(const QSet<QString> &deletedIds, const Vault &local, const Vault &server);

    std::optional<PasswordEntry> findById(const QString &id) const;
    // Replaces the first entry with the same id; unchanged when there is none.
    void updateEntry(const PasswordEntry &entry);
    // Removes every entry with that id.
    void deleteEntry(const QString &id);
};

} // namespace halvo_pwd_manager
