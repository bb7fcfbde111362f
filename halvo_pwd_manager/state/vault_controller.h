#pragma once

#include "halvo_pwd_manager/crypto/crypto_service.h"
#include "halvo_pwd_manager/models/vault.h"
#include "halvo_pwd_manager/services/pwd_api_client.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace halvo_pwd_manager {

class PwdAuthController;

// The decrypted vault of one vault connection while it is unlocked: loads
// and decrypts it, filters it, applies additions, edits and deletions and
// writes the whole vault back encrypted, merging with the server's copy once
// when the write meets a version conflict. It holds no keys: each operation
// takes the unlocked state's keys and copies the vault key for its own
// duration, so a lock meanwhile cannot make it write under zeroed keys.
// Every change emits `changed`; operations never throw.
class VaultController : public QObject
{
    Q_OBJECT
public:
    explicit VaultController(std::shared_ptr<PwdApiClient> apiClient, QObject *parent = nullptr);
    VaultController(std::shared_ptr<PwdApiClient> apiClient, std::unique_ptr<CryptoService> crypto,
                    QObject *parent = nullptr);
    ~VaultController() override;

    PwdApiClient &apiClient() const { return *m_apiClient; }
    const std::optional<Vault> &vault() const { return m_vault; }
    bool isLoading() const { return m_isLoading; }
    const std::optional<QString> &error() const { return m_error; }
    const QString &searchQuery() const { return m_searchQuery; }

    QList<PasswordEntry> entries() const;
    // Entries whose title, user name, URL or notes contain the query (case
    // folded); the password is never searched.
    QList<PasswordEntry> filteredEntries() const;

    QCoro::Task<void> loadVault(DerivedKeysPtr keys);
    // Each returns true when the vault was saved.
    QCoro::Task<bool> addEntry(PasswordEntry entry, DerivedKeysPtr keys);
    QCoro::Task<bool> updateEntry(PasswordEntry entry, DerivedKeysPtr keys);
    QCoro::Task<bool> deleteEntry(QString id, DerivedKeysPtr keys);
    // Adds the entry, or changes the one of its id, and saves the vault; for
    // a form that stays until the save is known. It lists the entry once
    // saved. A failure is the caller's, in words (one whose outcome is
    // unknown says that it may have been saved): the list stays as it was
    // and shows no failure of its own, and saving the entry again stores it
    // once (its id is kept, and a version conflict with a save that arrived
    // after all merges by id).
    QCoro::Task<void> storeEntry(PasswordEntry entry, DerivedKeysPtr keys);
    void setSearchQuery(const QString &text);
    // Forgets the vault, the error, the filter and the account.
    void clear();

    // The account the vault is held for. A vault kept over a lock is shown
    // again at the next unlock, but only to the same account: naming another
    // one clears the controller first.
    const std::optional<QString> &account() const { return m_account; }
    void setAccount(const QString &email);
    // Names the account of every unlock of `auth` (see setAccount).
    void followSignIn(PwdAuthController &auth);

signals:
    void changed();

private:
    // True when saved. A failure shows as the controller's error, or, with
    // `failureToCaller`, is thrown to the caller instead.
    QCoro::Task<bool> save(DerivedKeysPtr keys, QSet<QString> deletedIds, bool failureToCaller = false);
    static QCoro::Task<void> sendTombstone(std::shared_ptr<PwdApiClient> client, QString id);

    std::shared_ptr<PwdApiClient> m_apiClient;
    std::unique_ptr<CryptoService> m_crypto;
    std::optional<Vault> m_vault;
    bool m_isLoading = false;
    std::optional<QString> m_error;
    QString m_searchQuery;
    std::optional<QString> m_account;
    // The account `m_vault` was loaded for (none: not known).
    std::optional<QString> m_vaultAccount;
    // Bumped by `clear`: results of earlier operations are dropped.
    quint64 m_generation = 0;
};

} // namespace halvo_pwd_manager
