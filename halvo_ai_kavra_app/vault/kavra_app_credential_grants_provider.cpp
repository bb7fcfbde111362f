/*
 * Carries credential grants between the user and the vault servers: it lists what waits, and
 * approves, denies or files grants. Operations that search the vaults take a copy of the unlocked
 * ones and ask them one after another; a vault that fails is passed over as long as another gives
 * a result. Approve and deny first find the vault that holds the grant through findVaultOf().
 * Approve then reads the grant again, compares it with what was shown, and sends the field's value
 * sealed for the grantee's key.
 */
#include "halvo_ai_kavra_app/vault/kavra_app_credential_grants_provider.h"

#include "halvo_base/json/json_reader.h"
#include "halvo_base/text/secret_wipe.h"
#include "halvo_pwd_manager/crypto/session_key_box.h"
#include "halvo_pwd_manager/models/credential_grant.h"
#include "halvo_pwd_manager/services/pwd_api_client.h"
#include "halvo_pwd_manager/state/vault_connection_manager.h"

#include <QHash>

#include <algorithm>
#include <exception>

namespace halvo_ai_kavra_app {

using grants_admin::DebugGrantCandidate;
using grants_admin::PendingCredentialGrant;
using halvo_base::Json;
using halvo_base::readOptionalString;
using halvo_pwd_manager::CredentialGrant;
using halvo_pwd_manager::PwdApiClient;

namespace {

// A non-empty text at key, else nothing.
std::optional<QString> grantText(const Json &object, std::string_view key)
{
    std::optional<QString> text = readOptionalString(object, key);
    // Folding empty into absent lets callers test one condition: a granteePublicKey of "" is
    // refused by approve() just like a missing one.
    if (text && text->isEmpty())
        return std::nullopt;
    return text;
}

// The entry's "title" when it is a text, else the entry id.
QCoro::Task<QString> grantEntryTitle(std::shared_ptr<PwdApiClient> client, QString entryId)
{
    // The client and the id are parameters by value, so they live in the coroutine frame across
    // the wait.
    std::optional<QString> title;
    // The title is only for display, so a failed fetch ends here and costs the grant its title,
    // not its row.
    try {
        const Json entry = co_await client->getEntryV2(entryId);
        title = readOptionalString(entry, "title");
    } catch (const std::exception &) {
    }
    co_return title.value_or(entryId);
}

} // namespace

VaultLockedError::VaultLockedError(const QString &vaultName)
    : std::runtime_error(
          QStringLiteral("VaultLockedError: vault \"%1\" must be unlocked before approving.").arg(vaultName).toStdString())
    , m_vaultName(vaultName)
{
}

// The manager is watched, not owned: once it is destroyed, unlockedVaults() is empty and the
// operations find no vault.
KavraAppCredentialGrantsProvider::KavraAppCredentialGrantsProvider(halvo_pwd_manager::VaultConnectionManager &manager)
    : m_manager(&manager)
{
}

KavraAppCredentialGrantsProvider::~KavraAppCredentialGrantsProvider() = default;

// Judges by the token alone, not by the keys. A vault that waits for its second factor can hold a
// token and so appears here, which is why approve() checks the keys itself.
QList<KavraAppCredentialGrantsProvider::ConnectionPtr> KavraAppCredentialGrantsProvider::unlockedVaults() const
{
    QList<ConnectionPtr> out;
    if (!m_manager)
        return out;
    for (const ConnectionPtr &connection : m_manager->connections()) {
        const std::optional<QString> token = connection->apiClient()->token();
        if (token && !token->isEmpty())
            out.append(connection);
    }
    return out;
}

QCoro::Task<grants_admin::PendingGrantListing> KavraAppCredentialGrantsProvider::listPending()
{
    // The copied shared pointers keep the connections alive across the waits even if the manager
    // drops them.
    const QList<ConnectionPtr> vaults = unlockedVaults();
    QList<PendingCredentialGrant> out;
    // The first vault's failure, said where no vault answered: an empty list
    // then would read as "nothing waits".
    std::exception_ptr failure;
    // Tells "no vault answered" from "nothing waits": with one vault down and one answering
    // without rows this is 1, and the result is an empty list that names the first vault.
    qsizetype answered = 0;
    QStringList notListed;
    for (const ConnectionPtr &vault : vaults) {
        const std::shared_ptr<PwdApiClient> client = vault->apiClient();
        // Grants on one entry read its title once.
        QHash<QString, QString> titles;
        try {
            const QList<Json> rows = co_await client->listCredentialGrants();
            for (const Json &row : rows) {
                const CredentialGrant grant = CredentialGrant::fromJson(row);
                PendingCredentialGrant pending;
                pending.grantId = grant.id;
                pending.entryId = grant.entryId;
                // The map belongs to one vault, since another server may use the same entry id for
                // something else. A fallback id is stored as well, so three grants on an entry
                // that cannot be fetched cost one request, not three.
                auto title = titles.constFind(grant.entryId);
                if (title == titles.constEnd())
                    title = titles.insert(grant.entryId, co_await grantEntryTitle(client, grant.entryId));
                pending.entryTitle = *title;
                pending.fieldName = grant.fieldName;
                pending.grantedToType = grant.grantedToType;
                pending.grantedToId = grant.grantedToId;
                pending.scope = grant.scope;
                pending.reason = grant.reason;
                pending.requestedAt = grant.requestedAt;
                // Read through grantText() as approve() reads it later, so both sides of its
                // comparison have the same form.
                pending.granteePublicKey = grantText(row, "granteePublicKey");
                out.append(std::move(pending));
            }
            // Reached only after the last row. If the third of five rows throws, two grants stay
            // in the list while the vault is not counted and is named as not listed; were it the
            // only vault, the whole listing would fail.
            ++answered;
        } catch (const std::exception &) {
            // An unreachable or confused vault keeps what it gave so far,
            // beside the vaults that answered, and is named.
            if (!failure)
                failure = std::current_exception();
            notListed.append(vault->name());
        }
    }
    // With no unlocked vault there is no failure either, and the empty list is returned.
    if (failure && answered == 0)
        std::rethrow_exception(failure);
    // Grants with equal times keep the order in which they were read, by vault and then by row, so
    // they do not jump about between polls.
    std::stable_sort(out.begin(), out.end(), [](const PendingCredentialGrant &a, const PendingCredentialGrant &b) {
        return a.requestedAt > b.requestedAt;
    });
    co_return grants_admin::PendingGrantListing{std::move(out), std::move(notListed)};
}

QCoro::Task<KavraAppCredentialGrantsProvider::ConnectionPtr> KavraAppCredentialGrantsProvider::findVaultOf(QString grantId)
{
    const QList<ConnectionPtr> vaults = unlockedVaults();
    // Where no vault answered, the grant is not known to be gone: that
    // failure is said, not "not found".
    std::exception_ptr failure;
    bool answered = false;
    for (const ConnectionPtr &vault : vaults) {
        const std::shared_ptr<PwdApiClient> client = vault->apiClient();
        QList<Json> rows;
        try {
            rows = co_await client->listCredentialGrants();
        } catch (const std::exception &) {
            if (!failure)
                failure = std::current_exception();
            continue;
        }
        // One answer is enough to make "not found" the result: if the first vault fails and the
        // second answers without the grant, the caller gets a null pointer, not the first vault's
        // error.
        answered = true;
        for (const Json &row : rows) {
            if (readOptionalString(row, "id") == grantId)
                co_return vault;
        }
    }
    if (failure && !answered)
        std::rethrow_exception(failure);
    // A null pointer means not found; approve() and deny() turn it into kNotFoundMessage.
    co_return ConnectionPtr();
}

QCoro::Task<void> KavraAppCredentialGrantsProvider::approve(PendingCredentialGrant shown)
{
    // The request at the very end is the one that decides the grant, so a throw from any step
    // before it leaves the grant undecided by this call.
    const QString grantId = shown.grantId;
    const ConnectionPtr vault = co_await findVaultOf(grantId);
    if (!vault)
        throw CredentialGrantStateError(kNotFoundMessage);
    const std::shared_ptr<PwdApiClient> client = vault->apiClient();

    // Read again: the grant may have been decided meanwhile.
    const QList<Json> rows = co_await client->listCredentialGrants();
    // The iterator points into rows, which therefore has to stay alive while row is used.
    const auto row = std::find_if(rows.begin(), rows.end(),
                                  [&](const Json &each) { return readOptionalString(each, "id") == grantId; });
    if (row == rows.end())
        throw CredentialGrantStateError(QStringLiteral("Grant %1 disappeared.").arg(grantId).toStdString());
    const CredentialGrant grant = CredentialGrant::fromJson(*row);
    // Empty is folded into absent here as in the listing. A grant without a key thus compares
    // equal to what was shown and gets the no-key message further down, not the "changed" one.
    const std::optional<QString> publicKey = grantText(*row, "granteePublicKey");
    // The approval covers what the user saw, not whatever the grant names now.
    if (grant.entryId != shown.entryId || grant.fieldName != shown.fieldName
        || grant.grantedToType != shown.grantedToType || grant.grantedToId != shown.grantedToId
        || publicKey != shown.granteePublicKey)
        throw CredentialGrantStateError(QStringLiteral("Grant %1 changed since it was shown; look at it again before "
                                                       "approving.")
                                            .arg(grantId)
                                            .toStdString());
    if (!publicKey)
        throw CredentialGrantStateError(kNoPublicKeyMessage);
    // Has to come before the field search, which dereferences fieldName.
    if (!grant.fieldName)
        throw CredentialGrantUnsupportedError(kWholeEntryMessage);
    // The keys are required for plain fields too, and are asked for before the entry is fetched. A
    // vault that holds just a first-step token stops here.
    if (!vault->authController().unlockedKeys())
        throw VaultLockedError(vault->name());

    const Json entry = co_await client->getEntryV2(grant.entryId);
    // Kept as a local because field, isSecret and isSecretFlag all point into it.
    const Json fields = halvo_base::readArray(entry, "fields");
    // Where a name occurs twice, the first field is taken.
    const auto field = std::find_if(fields.begin(), fields.end(), [&](const Json &each) {
        return each.is_object() && readOptionalString(each, "name") == *grant.fieldName;
    });
    if (field == fields.end())
        throw CredentialGrantStateError(
            QStringLiteral("Field \"%1\" not found on entry.").arg(*grant.fieldName).toStdString());

    // Either spelling marks a secret: isSecret as the boolean true, or is_secret as the integer 1.
    // A field with neither is read as plain.
    const Json *isSecret = halvo_base::readField(*field, "isSecret");
    const Json *isSecretFlag = halvo_base::readField(*field, "is_secret");
    const bool secret = (isSecret && isSecret->is_boolean() && isSecret->get<bool>())
                        || (isSecretFlag && isSecretFlag->is_number_integer() && isSecretFlag->get<qint64>() == 1);

    QString plain;
    // Bound before plain gets its value, so a throw from decrypt or seal also runs the guard.
    // Being declared after plain, it is destroyed first, while the buffer still exists.
    const halvo_base::TextWipeGuard wiper(plain);
    if (secret) {
        // An empty encryptedValue falls through to encrypted_value; two empty ones count as no
        // value.
        const std::optional<QString> stored = grantText(*field, "encryptedValue") ? grantText(*field, "encryptedValue")
                                                                                  : grantText(*field, "encrypted_value");
        if (!stored)
            throw CredentialGrantStateError(kNoEncryptedValueMessage);
        // The vault may have locked while the entry was fetched; its keys
        // are zeroed then.
        const halvo_pwd_manager::DerivedKeysPtr keys = vault->authController().unlockedKeys();
        // No wait lies between this check and the decryption, so nothing else on this event loop
        // can lock the vault in between.
        if (!keys || keys->isDisposed())
            throw VaultLockedError(vault->name());
        halvo_pwd_manager::CryptoService crypto;
        plain = crypto.decrypt(keys->encryptionKey(), *stored);
    } else {
        // A field with neither spelling gives the empty text, which is sealed and sent like any
        // other value.
        plain = readOptionalString(*field, "plainValue")
                    .value_or(readOptionalString(*field, "plain_value").value_or(QString()));
    }
    QString sealed;
    {
        halvo_pwd_manager::SessionKeyBox box;
        sealed = box.seal(*publicKey, plain);
    }
    co_await client->approveCredentialGrant(grantId, sealed);
}

QCoro::Task<void> KavraAppCredentialGrantsProvider::deny(QString grantId, std::optional<QString> reason)
{
    // Takes neither keys nor a second reading, since no value is handed out. A grant that has left
    // the pending list meanwhile ends as not found.
    const ConnectionPtr vault = co_await findVaultOf(grantId);
    if (!vault)
        throw CredentialGrantStateError(kNotFoundMessage);
    const std::shared_ptr<PwdApiClient> client = vault->apiClient();
    co_await client->denyCredentialGrant(grantId, reason);
}

QCoro::Task<QList<DebugGrantCandidate>> KavraAppCredentialGrantsProvider::debugListCandidates()
{
    const QList<ConnectionPtr> vaults = unlockedVaults();
    QList<DebugGrantCandidate> out;
    // Where no vault could be read, that is what the user is told: not that
    // no vault is unlocked.
    std::exception_ptr failure;
    for (const ConnectionPtr &vault : vaults) {
        const std::shared_ptr<PwdApiClient> client = vault->apiClient();
        try {
            const QList<Json> entries = co_await client->listEntriesV2();
            for (const Json &listed : entries) {
                const QString entryId = halvo_pwd_manager::requireString(listed, "id");
                const QString title = readOptionalString(listed, "title").value_or(entryId);
                // The listing supplies ids and titles; the field names come from one further
                // request per entry.
                const Json entry = co_await client->getEntryV2(entryId);
                for (const Json &field : halvo_base::readArray(entry, "fields")) {
                    const std::optional<QString> name = field.is_object() ? readOptionalString(field, "name")
                                                                          : std::nullopt;
                    if (!name)
                        continue;
                    // The key joins vault id, entry id and field name, for instance
                    // v1|e1|password, which debugCreateTestGrant() splits again.
                    out.append(DebugGrantCandidate{grants_admin::candidateKey(vault->id(), entryId, *name),
                                                   vault->name(), title, *name});
                }
            }
        } catch (const std::exception &) {
            // The rest of this vault is left out.
            if (!failure)
                failure = std::current_exception();
        }
    }
    // Judged by the candidates, not by the vaults that answered as in listPending(): one vault
    // that fails beside one that has no named field still gives the failure.
    if (out.isEmpty() && failure)
        std::rethrow_exception(failure);
    co_return out;
}

QCoro::Task<QString> KavraAppCredentialGrantsProvider::debugCreateTestGrant(DebugGrantCandidate candidate)
{
    // Exactly three parts are required, so "a|b" is refused, and so is a name that itself holds
    // the separator.
    const QStringList parts = candidate.id.split(QLatin1Char('|'));
    if (parts.size() != 3)
        throw CredentialGrantStateError(QStringLiteral("malformed candidate id: %1").arg(candidate.id).toStdString());
    // Looked up through the manager, not among the unlocked vaults, so a removed vault and a
    // locked one get different errors.
    const ConnectionPtr vault = m_manager ? m_manager->getById(parts[0]) : nullptr;
    if (!vault)
        throw CredentialGrantStateError(
            QStringLiteral("vault %1 not configured anymore").arg(parts[0]).toStdString());
    const std::shared_ptr<PwdApiClient> client = vault->apiClient();
    const std::optional<QString> token = client->token();
    if (!token || token->isEmpty())
        throw VaultLockedError(vault->name());

    QString publicKey;
    {
        // The private half is dropped: nobody opens a test grant's value.
        halvo_pwd_manager::SessionKeyBox box;
        publicKey = box.generateKeyPair().publicKeyB64url();
    }
    const Json answer = co_await client->requestCredentialGrant(parts[1], parts[2], publicKey);
    const QString id = readOptionalString(answer, "id").value_or(QString());
    // The four-argument arg() fills all places in one pass, so a title that happens to contain
    // "%3" is left as it is.
    co_return QStringLiteral("%1 — %2 / %3 (id=%4)").arg(vault->name(), candidate.entryTitle, parts[2], id);
}

} // namespace halvo_ai_kavra_app
