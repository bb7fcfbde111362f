/*
 * Holds one decrypted vault in memory and writes it back whole, encrypted, on each change. An
 * addition, edit or deletion alters `m_vault` first and then goes through `save`, which puts the
 * text under the version last seen and, on a conflict, merges with the server's copy and puts once
 * more. Each operation that waits for the server notes `m_generation` beforehand; `clear` raises
 * it, so a late answer leaves the newer state alone. `followSignIn` ties the vault to the
 * signed-in account, and `setAccount` clears a vault loaded for a different one.
 */
#include "halvo_pwd_manager/state/vault_controller.h"

#include "halvo_pwd_manager/crypto/crypto_errors.h"
#include "halvo_pwd_manager/state/pwd_auth_controller.h"

#include "halvo_log/models/caught_error.h"
#include "halvo_log/services/detached_task.h"
#include "platform/net/failure_words.h"

#include <QPointer>

namespace halvo_pwd_manager {

namespace {

// The vault key of the caller's keys, copied for one operation.
SecureBytes vaultKeyOf(const DerivedKeysPtr &keys)
{
    // Keys can be disposed by a lock while a caller still holds the pointer, so both cases are
    // refused here in words the user can read.
    if (!keys || keys->isDisposed())
        throw platform::WordedError("the vault keys are gone (locked)",
                                    {u"Der Tresor ist gesperrt."_qs, u"The vault is locked."_qs});
    return keys->encryptionKey().clone();
}

bool containsFolded(const std::optional<QString> &field, const QString &query)
{
    // `query` must already be lower-cased by the caller; an unset field never matches.
    return field && field->toLower().contains(query);
}

} // namespace

// Uses a default `CryptoService`; the other constructor lets the caller supply its own.
VaultController::VaultController(std::shared_ptr<PwdApiClient> apiClient, QObject *parent)
    : VaultController(std::move(apiClient), std::make_unique<CryptoService>(), parent)
{
}

VaultController::VaultController(std::shared_ptr<PwdApiClient> apiClient, std::unique_ptr<CryptoService> crypto,
                                 QObject *parent)
    : QObject(parent)
    , m_apiClient(std::move(apiClient))
    , m_crypto(std::move(crypto))
{
}

VaultController::~VaultController() = default;

QList<PasswordEntry> VaultController::entries() const
{
    return m_vault ? m_vault->entries : QList<PasswordEntry>();
}

QList<PasswordEntry> VaultController::filteredEntries() const
{
    // An empty query means no filter, so the whole list is returned in its stored order.
    if (m_searchQuery.isEmpty())
        return entries();
    // Both sides are lowered before the comparison: the query "BANK" becomes "bank" and finds the
    // title "My Bank".
    const QString query = m_searchQuery.toLower();
    QList<PasswordEntry> out;
    for (const PasswordEntry &entry : entries()) {
        if (entry.title.toLower().contains(query) || containsFolded(entry.username, query)
            || containsFolded(entry.url, query) || containsFolded(entry.notes, query)) {
            out.append(entry);
        }
    }
    return out;
}

QCoro::Task<void> VaultController::loadVault(DerivedKeysPtr keys)
{
    // The controller may be destroyed while the request is under way. `self` then turns null, and
    // it must be tested before any member is read after the wait.
    QPointer<VaultController> self(this);
    const quint64 generation = m_generation;
    std::shared_ptr<PwdApiClient> client = m_apiClient;
    m_isLoading = true;
    m_error.reset();
    emit changed();
    try {
        // The key is copied before the wait, so zeroing `keys` meanwhile does not spoil the
        // decryption below.
        const SecureBytes key = vaultKeyOf(keys);
        const VaultResponse response = co_await client->getVault();
        if (!self || generation != m_generation)
            co_return;
        m_vault = Vault::decrypt(*m_crypto, key, response.encryptedData, response.version);
        // Records whose vault this is; `setAccount` compares against it at the next unlock.
        m_vaultAccount = m_account;
    } catch (const std::exception &error) {
        if (!self || generation != m_generation)
            co_return;
        // A failed load sets the error but leaves a vault that was already held in place.
        m_error = shownPwdFailure(error, u"pwd.vault"_qs, u"Failed to load the vault."_qs);
    }
    m_isLoading = false;
    emit changed();
}

// Shows the entry at once and saves afterwards. When the save fails the entry stays in the list
// beside the error, unlike in `storeEntry`, which takes it back.
QCoro::Task<bool> VaultController::addEntry(PasswordEntry entry, DerivedKeysPtr keys)
{
    QPointer<VaultController> self(this);
    if (m_vault)
        m_vault->entries.append(entry);
    emit changed();
    const bool saved = co_await save(std::move(keys), {});
    if (self && !saved)
        emit changed();
    co_return saved;
}

QCoro::Task<bool> VaultController::updateEntry(PasswordEntry entry, DerivedKeysPtr keys)
{
    QPointer<VaultController> self(this);
    if (m_vault)
        m_vault->updateEntry(entry);
    emit changed();
    const bool saved = co_await save(std::move(keys), {});
    if (self && !saved)
        emit changed();
    co_return saved;
}

QCoro::Task<bool> VaultController::deleteEntry(QString id, DerivedKeysPtr keys)
{
    QPointer<VaultController> self(this);
    if (m_vault)
        m_vault->deleteEntry(id);
    emit changed();
    // The id takes part in a merge of this very save, so that the server's
    // copy of the entry does not bring it back.
    QSet<QString> deleted;
    deleted.insert(id);
    const bool saved = co_await save(std::move(keys), deleted);
    if (saved)
        halvo_log::runDetached(sendTombstone(m_apiClient, id));
    else if (self)
        emit changed();
    co_return saved;
}

// Static, with the client and the id held by the coroutine itself, so that it needs no controller
// while it waits.
QCoro::Task<void> VaultController::sendTombstone(std::shared_ptr<PwdApiClient> client, QString id)
{
    try {
        const QStringList ids{id};
        co_await client->postTombstones(ids);
    } catch (const std::exception &) {
        // Best effort: a mark that is lost lets a later merge bring the entry back.
    }
}

QCoro::Task<void> VaultController::storeEntry(PasswordEntry entry, DerivedKeysPtr keys)
{
    // Checked before anything is changed, so this failure needs no undoing.
    if (!m_vault)
        throw platform::WordedError("no vault is loaded",
                                    platform::Words(u"Der Tresor ist nicht geladen."_qs, u"The vault is not loaded."_qs));
    QPointer<VaultController> self(this);
    const quint64 generation = m_generation;
    // A copy of the entry as it stood, needed to put it back if the save fails. It also decides
    // between replacing and appending, so saving the same id twice does not list it twice.
    const std::optional<PasswordEntry> before = m_vault->findById(entry.id);
    if (before)
        m_vault->updateEntry(entry);
    else
        m_vault->entries.append(entry);
    try {
        // `save` returns false here when the vault was cleared or the controller went away after a
        // conflict. The error thrown for it is caught by the handler just below, like one thrown
        // by `save`.
        if (!co_await save(std::move(keys), {}, true))
            throw platform::WordedError(
                "the vault was locked or changed before its save was known",
                platform::Words(u"Der Tresor wurde gesperrt, bevor feststand, ob gespeichert wurde."_qs,
                                u"The vault was locked before it was known whether the entry was saved."_qs),
                true);
    } catch (...) {
        // The generation test keeps the undo away from a vault loaded after a `clear`. Only this
        // one entry is put back, not the whole list, because `save` may already have merged other
        // entries into `m_vault`.
        const std::exception_ptr failure = std::current_exception();
        // Not known to be saved: the list shows the entry as it stood.
        if (self && generation == m_generation && m_vault) {
            if (before)
                m_vault->updateEntry(*before);
            else
                m_vault->entries.removeIf([&entry](const PasswordEntry &e) { return e.id == entry.id; });
        }
        // A failure with a known outcome passes on unchanged; an unknown one is wrapped, so that
        // its words also say that the entry may have been stored.
        if (!platform::outcomeUnknown(failure))
            std::rethrow_exception(failure);
        const platform::Words words = platform::wordsOf(failure);
        throw platform::WordedError(
            "the vault's save ended without an answer: " + halvo_log::CaughtError::fromExceptionPtr(failure).text.toStdString(),
            platform::Words(words.in(platform::Language::german)
                                + u"\nEs wurde vielleicht trotzdem gespeichert: erneutes Speichern legt den Eintrag "
                                  u"nur einmal ab."_qs,
                            words.in(platform::Language::english)
                                + u"\nIt may have been saved all the same: saving again stores the entry once."_qs),
            true);
    }
    if (self)
        emit changed();
}

QCoro::Task<bool> VaultController::save(DerivedKeysPtr keys, QSet<QString> deletedIds, bool failureToCaller)
{
    // Without a vault there is nothing to write; false is returned with no error set.
    if (!m_vault)
        co_return false;
    QPointer<VaultController> self(this);
    const quint64 generation = m_generation;
    std::shared_ptr<PwdApiClient> client = m_apiClient;
    // Tests `self` first, since reading the generation of a destroyed controller would be invalid.
    // To be asked after each wait, before members are touched.
    const auto stale = [&] { return !self || generation != m_generation || !m_vault; };
    // Declared outside the `try` because the merge below decrypts and encrypts with the same copy.
    SecureBytes key;
    std::optional<PwdConflictException> conflict;
    try {
        key = vaultKeyOf(keys);
        const QString text = m_vault->encrypt(*m_crypto, key);
        const qint64 version = co_await client->putVault(text, m_vault->serverVersion);
        // The server has accepted the text, so the answer is true even though the vault here is
        // gone; only the new version is not recorded.
        if (stale())
            co_return true;
        m_vault->serverVersion = version;
        co_return true;
    } catch (const PwdConflictException &error) {
        // Copied out of the handler because C++ does not allow `co_await` inside a `catch` block,
        // and the merge has to wait for the server.
        conflict = error;
    } catch (const std::exception &error) {
        if (failureToCaller)
            throw;
        if (stale())
            co_return false;
        m_error = shownPwdFailure(error, u"pwd.vault"_qs, u"Failed to save."_qs);
        emit changed();
        co_return false;
    }
    if (stale())
        co_return false;

    try {
        const Vault server = Vault::decrypt(*m_crypto, key, conflict->serverData(), conflict->serverVersion());
        // Starts with the ids this save deletes and adds the server's marks, so the merge knows
        // deletions made here and elsewhere.
        QSet<QString> deleted = deletedIds;
        try {
            const QList<Tombstone> marks = co_await client->getTombstones();
            for (const Tombstone &mark : marks)
                deleted.insert(mark.entryId);
        } catch (const std::exception &) {
            // Without the marks the merge goes on as if there were none.
        }
        if (stale())
            co_return false;
        // The merged vault replaces the local one before it is written, so it stays in the list
        // even if the second put fails.
        m_vault = Vault::merge(deleted, *m_vault, server);
        const QString text = m_vault->encrypt(*m_crypto, key);
        // The last attempt: no further merge follows this put.
        const qint64 version = co_await client->putVault(text, m_vault->serverVersion);
        if (stale())
            co_return true;
        m_vault->serverVersion = version;
        m_error.reset();
        emit changed();
        co_return true;
    } catch (const std::exception &error) {
        if (failureToCaller)
            throw;
        if (stale())
            co_return false;
        m_error = shownPwdFailure(error, u"pwd.vault"_qs, u"Merge failed."_qs);
        emit changed();
        co_return false;
    }
}

void VaultController::setSearchQuery(const QString &text)
{
    m_searchQuery = text;
    emit changed();
}

void VaultController::clear()
{
    // Example: a load begun at generation 0 returns after this raised it to 1; 0 differs from 1,
    // so its answer is dropped.
    ++m_generation;
    m_vault.reset();
    m_vaultAccount.reset();
    m_account.reset();
    // A load that is dropped returns before it resets this flag, so it has to be reset here.
    m_isLoading = false;
    m_error.reset();
    m_searchQuery.clear();
    emit changed();
}

void VaultController::setAccount(const QString &email)
{
    // A vault loaded while no account was named also counts as another account's, since an unset
    // value differs from any e-mail. `clear` forgets the account too, hence the assignment after
    // it.
    if (m_vault && m_vaultAccount != email)
        clear();
    m_account = email;
}

// Only the unlocked state is acted on, so a lock leaves the vault held. Repeated signals for the
// same account change nothing.
void VaultController::followSignIn(PwdAuthController &auth)
{
    connect(&auth, &PwdAuthController::changed, this, [this, guard = QPointer<PwdAuthController>(&auth)] {
        if (!guard)
            return;
        if (const auto *unlocked = std::get_if<PwdAuthUnlocked>(&guard->state()))
            setAccount(unlocked->email);
    });
    // The same account under a new e-mail keeps its vault.
    connect(&auth, &PwdAuthController::accountRenamed, this, [this](const QString &from, const QString &to) {
        // Both names must move together: with `m_vaultAccount` left at the old e-mail, the next
        // `setAccount` would clear the vault. For the same reason the rename has to arrive before
        // a `changed` that carries the new e-mail.
        if (m_account == from)
            m_account = to;
        if (m_vaultAccount == from)
            m_vaultAccount = to;
    });
}

} // namespace halvo_pwd_manager
