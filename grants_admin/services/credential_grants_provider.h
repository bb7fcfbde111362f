#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <optional>

namespace grants_admin {

// A request, made by an agent or another requester, to receive the value of
// one field of a vault entry; it waits on its vault server for the user's
// decision. Made by the provider; the screens only show it.
struct PendingCredentialGrant
{
    // The grant's id on its vault server: the key for approve and deny.
    QString grantId;
    QString entryId;
    // The entry's title; the entry id when the title cannot be read.
    QString entryTitle;
    // Nothing asks for the whole entry.
    std::optional<QString> fieldName;
    // "agent" for an agent; other kinds are shown as they come.
    QString grantedToType;
    QString grantedToId;
    // "once", "session" or "persistent"; other texts are shown as they are.
    QString scope;
    std::optional<QString> reason;
    QDateTime requestedAt;
    // The key the value is sealed for; not shown, but part of what the
    // user approves.
    std::optional<QString> granteePublicKey;
};

// One entry field of an unlocked vault that a test grant can target.
struct DebugGrantCandidate
{
    // The vault connection's id, the entry id and the field name joined by
    // "|" (see candidateKey); the provider splits it again.
    QString id;
    QString vaultName;
    // The entry's title, or its id when it has none.
    QString entryTitle;
    QString fieldName;
};

// The key of a test-grant candidate.
QString candidateKey(const QString &vaultId, const QString &entryId, const QString &fieldName);

// One listing of the pending grants.
struct PendingGrantListing
{
    // Newest request first.
    QList<PendingCredentialGrant> grants;
    // The unlocked vaults whose grants could not be read beside others that
    // answered (their grants are missing from `grants`), by name.
    QStringList vaultsNotListed;
};

// How the pending-grants screen lists, approves and denies credential grants.
// Everything is asynchronous; a failure is an exception whose what() the
// screen logs and shows.
class CredentialGrantsProvider
{
public:
    virtual ~CredentialGrantsProvider();

    // The pending grants of all unlocked vaults. Fails where no vault that
    // was asked answered. The listing is the caller's: the provider keeps
    // nothing of it, so it may go while a listing waits.
    virtual QCoro::Task<PendingGrantListing> listPending() = 0;
    // Whether any vault is open to list grants: with none, an empty list
    // says nothing about the grants that wait.
    virtual bool hasUnlockedVault() const = 0;
    // Completes once the grant is approved on its vault server (the requested
    // value released, sealed for the requester); fails otherwise. `shown` is
    // the grant as the user saw it: a grant whose entry, field, grantee or
    // grantee key changed since is refused, not sealed as it is now.
    virtual QCoro::Task<void> approve(PendingCredentialGrant shown) = 0;
    // `reason` is never an empty text (the screen passes nothing instead).
    virtual QCoro::Task<void> deny(QString grantId, std::optional<QString> reason) = 0;
    // Fields that a test grant may name; possibly none. Fails where no
    // unlocked vault could be read.
    virtual QCoro::Task<QList<DebugGrantCandidate>> debugListCandidates() = 0;
    // Files a test grant for the candidate; answers one line describing it,
    // shown to the user unchanged. Fails when the candidate is malformed, its
    // vault is gone or locked, or the request fails.
    virtual QCoro::Task<QString> debugCreateTestGrant(DebugGrantCandidate candidate) = 0;
};

} // namespace grants_admin
