#pragma once

#include "halvo_pwd_manager/crypto/crypto_service.h"
#include "halvo_pwd_manager/models/vault.h"
#include "halvo_pwd_manager/services/pwd_api_client.h"
#include "halvo_pwd_manager/state/pwd_auth_state.h"

#include "halvo_base/time/clock.h"
#include "halvo_pluggable_ui/core/latest_load.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QTimer>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>
#include <optional>

namespace halvo_pwd_manager {

// The sign-in state machine of one vault connection: turns an e-mail and a
// master password into the vault's keys (derived on a worker), signs in,
// handles the second factor, refreshes the session every 2700 s, locks 180 s
// after the last activity and zeroes the keys when it locks. Every state
// change emits `changed`. Operations never throw; failures end in
// PwdAuthError (or `totpError` for a second factor).
//
// The two deadlines are kept on a clock (tests move it) and checked by a
// coarse tick of the UI loop, so a machine that slept past a deadline locks
// at its first tick after waking.
class PwdAuthController : public QObject
{
    Q_OBJECT
public:
    static constexpr int kAutoLockSeconds = 180;
    static constexpr int kRefreshSeconds = 2700;
    struct Options
    {
        const halvo_base::Clock *clock = nullptr; // the system clock when none
        std::chrono::milliseconds tick{1000};
        std::unique_ptr<CryptoService> crypto; // a seeded one when none
        // What the server's salt and iteration count must meet.
        KeyDerivationFloor floor;
    };

    explicit PwdAuthController(std::shared_ptr<PwdApiClient> apiClient, QObject *parent = nullptr);
    PwdAuthController(std::shared_ptr<PwdApiClient> apiClient, Options options, QObject *parent = nullptr);
    ~PwdAuthController() override;

    PwdApiClient &apiClient() const { return *m_apiClient; }
    const std::shared_ptr<PwdApiClient> &sharedApiClient() const { return m_apiClient; }
    const PwdAuthState &state() const { return m_state; }
    const std::optional<QString> &totpError() const { return m_totpError; }

    bool isUnlocked() const { return std::holds_alternative<PwdAuthUnlocked>(m_state); }
    // The keys and e-mail of the unlocked state; null and empty otherwise.
    DerivedKeysPtr unlockedKeys() const;
    QString unlockedEmail() const;

    // When the vault locks, and when the session is refreshed next; none
    // while no such timer runs.
    std::optional<QDateTime> autoLockDeadline() const { return m_autoLockAt; }
    std::optional<QDateTime> refreshDeadline() const { return m_refreshAt; }

    QCoro::Task<void> unlock(QString email, QString password);
    // Creates the account (fresh salt, 500000 iterations) and signs in.
    QCoro::Task<void> registerAccount(QString email, QString password);
    // Only while a second factor is pending.
    QCoro::Task<void> submitTotp(QString code);

    // While unlocked: proves the master password again and moves the account
    // to another e-mail; the vault keys stay. True when the service accepted
    // it. Never throws; a failure leaves the state as it was.
    QCoro::Task<bool> changeEmail(QString password, QString newEmail);
    // While unlocked: proves the current password, derives new keys under a
    // fresh salt (500000 iterations), re-encrypts `vault` with them and
    // hands the service the new vault, auth key hash and salt in one
    // request; afterwards the unlocked state holds the new keys. True when
    // the service accepted it. Never throws; a failure leaves the state and
    // the keys as they were, and zeroes every key derived for the attempt.
    QCoro::Task<bool> changeMasterPassword(QString currentPassword, QString newPassword, Vault vault);
    void clearTotpError();

    // Zeroes the keys, stops both timers, forgets the session token and
    // ends in PwdAuthLocked. From any state, any number of times; an
    // operation still under way is abandoned.
    void lock();
    // Restarts the auto-lock period while unlocked.
    void resetActivity();
    // Locks; afterwards nothing is announced any more.
    void dispose();

signals:
    void changed();
    // The unlocked account moved to another e-mail; sent before `changed`.
    void accountRenamed(const QString &from, const QString &to);

private:
    void setState(PwdAuthState state);
    void goAuthenticated(DerivedKeysPtr keys, QString email);
    void disposeHeldKeys();
    void stopTimers();
    void updateTick();
    void onTick();
    QCoro::Task<void> refreshSession();
    // The keys of the unlocked account's current password (salt and count
    // from the service).
    QCoro::Task<DerivedKeysPtr> deriveCurrentKeys(std::shared_ptr<PwdApiClient> client, QString email,
                                                  QString password);
    // True while the unlocked state the operation of `ticket` began in, with
    // `keys`, still holds.
    bool stillUnlocked(const halvo_pluggable_ui::LoadTicket &ticket, const DerivedKeysPtr &keys) const;
    void fail(const halvo_pluggable_ui::LoadTicket &ticket, const QString &message, const DerivedKeysPtr &keys);
    // Starts a sign-in or a registration: it supersedes every earlier
    // operation, ends the held session and its timers, and drops the token.
    halvo_pluggable_ui::LoadTicket beginSignIn();

    std::shared_ptr<PwdApiClient> m_apiClient;
    std::unique_ptr<CryptoService> m_crypto;
    KeyDerivationFloor m_floor;
    const halvo_base::Clock *m_clock;
    PwdAuthState m_state;
    std::optional<QString> m_totpError;
    std::optional<QDateTime> m_autoLockAt;
    std::optional<QDateTime> m_refreshAt;
    QTimer m_tick;
    bool m_refreshing = false;
    bool m_disposed = false;
    // Signing in, registering and the second factor start an operation that
    // supersedes every earlier one; a lock cancels them all. Work on the
    // unlocked session (renewal, changes of e-mail or password) follows the
    // operation that unlocked it. A result for a superseded one is dropped.
    halvo_pluggable_ui::LatestLoad m_operations;
};

} // namespace halvo_pwd_manager
