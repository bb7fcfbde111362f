/*
 * Signs a user in to the vault service and holds the derived keys while the vault is open.
 * Unlocking and registering derive keys, ask the service and end in goAuthenticated() or fail(); a
 * login that wants a second factor parks the keys in the state for submitTotp(). A ticket taken at
 * the start is tested after the waits, so a result overtaken by a lock or a newer sign-in is
 * dropped and its keys are zeroed. goAuthenticated() sets the two deadlines that onTick() checks,
 * and lock() leads back to the closed state.
 */
#include "halvo_pwd_manager/state/pwd_auth_controller.h"

#include "halvo_pwd_manager/crypto/crypto_errors.h"
#include "halvo_pwd_manager/services/pwd_api_exception.h"

#include "halvo_base/text/secret_wipe.h"
#include "halvo_log/services/detached_task.h"

#include <QPointer>

namespace halvo_pwd_manager {

namespace {

// What the sign-in form shows for a failure, logged.
QString failureMessage(const std::exception &error)
{
    return shownPwdFailure(error, u"pwd.auth"_qs);
}

// The same for the step that hands the service what the user typed (the
// master password's proof, a second-factor code): its refusal (401) says
// that this was not accepted; no sign-in has expired there.
QString credentialFailureMessage(const std::exception &error, const QString &refused)
{
    // Runs before the status is looked at, so a 401 is logged too although its text is then
    // replaced. A 500, or an exception of another type, keeps `shown`.
    const QString shown = failureMessage(error);
    const auto *status = dynamic_cast<const PwdApiException *>(&error);
    return status && status->statusCode() == 401 ? refused : shown;
}

} // namespace

PwdAuthController::PwdAuthController(std::shared_ptr<PwdApiClient> apiClient, QObject *parent)
    : PwdAuthController(std::move(apiClient), Options{}, parent)
{
}

// `options` comes by value because the crypto service is moved out of it. A clock passed in is
// kept as a bare pointer and must outlive the controller. The tick starts later, in updateTick().
PwdAuthController::PwdAuthController(std::shared_ptr<PwdApiClient> apiClient, Options options, QObject *parent)
    : QObject(parent)
    , m_apiClient(std::move(apiClient))
    , m_crypto(options.crypto ? std::move(options.crypto) : std::make_unique<CryptoService>())
    , m_floor(options.floor)
    , m_clock(options.clock ? options.clock : &halvo_base::SystemClock::instance())
{
    m_tick.setInterval(options.tick);
    connect(&m_tick, &QTimer::timeout, this, &PwdAuthController::onTick);
}

PwdAuthController::~PwdAuthController()
{
    m_disposed = true;
    disposeHeldKeys();
}

DerivedKeysPtr PwdAuthController::unlockedKeys() const
{
    const auto *unlocked = std::get_if<PwdAuthUnlocked>(&m_state);
    return unlocked ? unlocked->keys : nullptr;
}

QString PwdAuthController::unlockedEmail() const
{
    const auto *unlocked = std::get_if<PwdAuthUnlocked>(&m_state);
    return unlocked ? unlocked->email : QString();
}

// The new state is in place before `changed` goes out, so a listener reads the new one. A pointer
// into the old state is invalid after this call, which is why callers copy what they need first.
void PwdAuthController::setState(PwdAuthState state)
{
    m_state = std::move(state);
    if (!m_disposed)
        emit changed();
}

void PwdAuthController::disposeHeldKeys()
{
    if (const auto *unlocked = std::get_if<PwdAuthUnlocked>(&m_state); unlocked && unlocked->keys)
        unlocked->keys->dispose();
    if (const auto *pending = std::get_if<PwdAuthMfaPending>(&m_state); pending && pending->keys)
        pending->keys->dispose();
}

void PwdAuthController::stopTimers()
{
    m_autoLockAt.reset();
    m_refreshAt.reset();
    updateTick();
}

void PwdAuthController::updateTick()
{
    if (m_autoLockAt || m_refreshAt) {
        // start() on a running QTimer begins its interval anew. With a 1000 ms tick and activity
        // reported every 300 ms, an unconditional start would keep putting the timeout off, and a
        // due refresh would go unnoticed.
        if (!m_tick.isActive())
            m_tick.start();
    } else {
        m_tick.stop();
    }
}

halvo_pluggable_ui::LoadTicket PwdAuthController::beginSignIn()
{
    disposeHeldKeys();
    stopTimers();
    halvo_pluggable_ui::LoadTicket ticket = m_operations.start(this);
    // Only this attempt's answer may bring the session token.
    m_apiClient->clearToken();
    // A refresh of the former session returns early on its dead ticket without resetting this
    // flag. Left set, it would keep onTick() from refreshing the new session.
    m_refreshing = false;
    return ticket;
}

// The attempt's keys are zeroed in either case. Token and state stay untouched when the ticket is
// dead, because by then they belong to whatever overtook the attempt.
void PwdAuthController::fail(const halvo_pluggable_ui::LoadTicket &ticket, const QString &message,
                             const DerivedKeysPtr &keys)
{
    if (keys)
        keys->dispose();
    if (!ticket)
        return;
    m_apiClient->clearToken();
    setState(PwdAuthError{message});
}

QCoro::Task<void> PwdAuthController::unlock(QString email, QString password)
{
    const halvo_base::TextWipeGuard wipePassword(password);
    QPointer<PwdAuthController> self(this);
    const halvo_pluggable_ui::LoadTicket ticket = beginSignIn();
    std::shared_ptr<PwdApiClient> client = m_apiClient;
    // Until the state takes the keys over, this coroutine holds them and lock() cannot reach them,
    // so each early exit below has to zero them itself.
    DerivedKeysPtr keys;
    try {
        setState(PwdAuthLoading{u"Fetching salt..."_qs});
        const SaltInfo salt = co_await client->getSalt(email);
        if (!ticket)
            co_return;
        const QByteArray saltBytes = bytesFromHexPairs(salt.salt);
        const int iterations = m_floor.check(salt.iterations, saltBytes);

        setState(PwdAuthLoading{u"Deriving keys..."_qs});
        keys = co_await deriveKeysAsync(iterations, password, saltBytes);
        if (!ticket) {
            keys->dispose();
            co_return;
        }

        setState(PwdAuthLoading{u"Authenticating..."_qs});
        const LoginResult login = co_await client->login(email, keys->authKeyHex());
        if (!ticket) {
            // Superseded: the client dropped the late token already.
            keys->dispose();
            co_return;
        }
        if (login.totpRequired)
            setState(PwdAuthMfaPending{keys, email});
        else
            goAuthenticated(keys, email);
    } catch (const std::exception &error) {
        if (self)
            fail(ticket,
                 credentialFailureMessage(
                     error, u"The master password was not accepted. Check it and the e-mail address, and try again."_qs),
                 keys);
        else if (keys)
            keys->dispose();
    }
}

QCoro::Task<void> PwdAuthController::registerAccount(QString email, QString password)
{
    const halvo_base::TextWipeGuard wipePassword(password);
    QPointer<PwdAuthController> self(this);
    const halvo_pluggable_ui::LoadTicket ticket = beginSignIn();
    std::shared_ptr<PwdApiClient> client = m_apiClient;
    DerivedKeysPtr keys;
    try {
        setState(PwdAuthLoading{u"Generating keys..."_qs});
        const QByteArray salt = m_crypto->generateSalt();
        keys = co_await deriveKeysAsync(CryptoService::kNewAccountIterations, password, salt);
        if (!ticket) {
            keys->dispose();
            co_return;
        }

        setState(PwdAuthLoading{u"Creating account..."_qs});
        co_await client->registerAccount(email, keys->authKeyHex(), keys->saltHex());
        if (!ticket) {
            keys->dispose();
            co_return;
        }
        goAuthenticated(keys, email);
    } catch (const std::exception &error) {
        if (self)
            fail(ticket, failureMessage(error), keys);
        else if (keys)
            keys->dispose();
    }
}

QCoro::Task<void> PwdAuthController::submitTotp(QString code)
{
    const auto *pending = std::get_if<PwdAuthMfaPending>(&m_state);
    if (!pending)
        co_return;
    // A copy, since setState() below replaces the variant that `pending` points into. From then on
    // the state holds no keys, so a lock() during the request cannot zero them; the dead ticket
    // tells this coroutine to do it.
    const PwdAuthMfaPending kept = *pending;
    const halvo_pluggable_ui::LoadTicket ticket = m_operations.start(this);
    std::shared_ptr<PwdApiClient> client = m_apiClient;
    setState(PwdAuthLoading{u"Verifying TOTP..."_qs});
    try {
        co_await client->totpVerify(code);
        if (!ticket) {
            // Locked or replaced meanwhile: the pending keys end here.
            kept.keys->dispose();
            co_return;
        }
        goAuthenticated(kept.keys, kept.email);
    } catch (const std::exception &error) {
        if (!ticket) {
            kept.keys->dispose();
            co_return;
        }
        // Set before the state, so that a listener of `changed` finds both. The same keys return
        // to the pending state, and another code can be tried without the master password.
        m_totpError = credentialFailureMessage(
            error, u"The code was not accepted. Enter the current code from your authenticator app."_qs);
        setState(kept);
    }
}

// Derives from the typed password instead of reusing the held keys, so that the service can judge
// the password. The result is a separate object, which the caller must dispose.
QCoro::Task<DerivedKeysPtr> PwdAuthController::deriveCurrentKeys(std::shared_ptr<PwdApiClient> client,
                                                                QString email, QString password)
{
    const KeyDerivationFloor floor = m_floor; // the controller may go while the salt is fetched
    const SaltInfo salt = co_await client->getSalt(email);
    const QByteArray saltBytes = bytesFromHexPairs(salt.salt);
    co_return co_await deriveKeysAsync(floor.check(salt.iterations, saltBytes), password, saltBytes);
}

// The ticket alone is not enough, since work on the open session does not supersede other such
// work. If two password changes overlap and the first installs its keys, the second still has a
// live ticket, but the pointers differ and it leaves the state alone.
bool PwdAuthController::stillUnlocked(const halvo_pluggable_ui::LoadTicket &ticket, const DerivedKeysPtr &keys) const
{
    return ticket && unlockedKeys() == keys;
}

QCoro::Task<bool> PwdAuthController::changeEmail(QString password, QString newEmail)
{
    const halvo_base::TextWipeGuard wipePassword(password);
    const auto *unlocked = std::get_if<PwdAuthUnlocked>(&m_state);
    if (!unlocked)
        co_return false;
    QPointer<PwdAuthController> self(this);
    const PwdAuthUnlocked kept = *unlocked;
    const halvo_pluggable_ui::LoadTicket ticket = m_operations.follow(this);
    std::shared_ptr<PwdApiClient> client = m_apiClient;
    DerivedKeysPtr proof;
    try {
        proof = co_await deriveCurrentKeys(client, kept.email, password);
        if (!self || !stillUnlocked(ticket, kept.keys)) {
            proof->dispose();
            co_return false;
        }
        const ChangeEmailResult result = co_await client->changeEmail(newEmail, proof->authKeyHex());
        proof->dispose();
        // The service has accepted the change by now, so the answer is true even with no
        // controller left to update.
        if (!self)
            co_return true;
        if (!stillUnlocked(ticket, kept.keys))
            co_return true; // locked meanwhile; the client kept no token

        if (!m_disposed)
            emit accountRenamed(kept.email, newEmail);
        setState(PwdAuthUnlocked{kept.keys, newEmail});
        co_return true;
    } catch (const std::exception &) {
        if (proof)
            proof->dispose();
        co_return false;
    }
}

QCoro::Task<bool> PwdAuthController::changeMasterPassword(QString currentPassword, QString newPassword, Vault vault)
{
    const halvo_base::TextWipeGuard wipeCurrent(currentPassword);
    const halvo_base::TextWipeGuard wipeNew(newPassword);
    const auto *unlocked = std::get_if<PwdAuthUnlocked>(&m_state);
    if (!unlocked)
        co_return false;
    QPointer<PwdAuthController> self(this);
    const PwdAuthUnlocked kept = *unlocked;
    const halvo_pluggable_ui::LoadTicket ticket = m_operations.follow(this);
    std::shared_ptr<PwdApiClient> client = m_apiClient;
    DerivedKeysPtr proof;
    DerivedKeysPtr fresh;
    // Either pointer may still be null, depending on where the attempt stopped. kept.keys is left
    // out because the open session goes on using it.
    auto dropAttempt = [&] {
        if (proof)
            proof->dispose();
        if (fresh)
            fresh->dispose();
    };
    try {
        proof = co_await deriveCurrentKeys(client, kept.email, currentPassword);
        if (!self || !stillUnlocked(ticket, kept.keys)) {
            dropAttempt();
            co_return false;
        }
        const QByteArray salt = m_crypto->generateSalt();
        fresh = co_await deriveKeysAsync(CryptoService::kNewAccountIterations, newPassword, salt);
        if (!self || !stillUnlocked(ticket, kept.keys)) {
            dropAttempt();
            co_return false;
        }
        const QString vaultText = vault.encrypt(*m_crypto, fresh->encryptionKey());
        co_await client->changeMasterPassword(proof->authKeyHex(), fresh->authKeyHex(), fresh->saltHex(), vaultText,
                                              vault.serverVersion);
        proof->dispose();
        if (!self || !stillUnlocked(ticket, kept.keys)) {
            // Accepted, but locked meanwhile: nothing of the session stays.
            fresh->dispose();
            co_return true;
        }
        // The new keys go in before the old ones are zeroed. The other way round, the unlocked
        // state would hand out zeroed keys for a moment.
        setState(PwdAuthUnlocked{fresh, kept.email});
        kept.keys->dispose();
        resetActivity();
        co_return true;
    } catch (const std::exception &) {
        dropAttempt();
        co_return false;
    }
}

void PwdAuthController::clearTotpError()
{
    m_totpError.reset();
    if (!m_disposed)
        emit changed();
}

void PwdAuthController::goAuthenticated(DerivedKeysPtr keys, QString email)
{
    setState(PwdAuthUnlocked{std::move(keys), std::move(email)});
    // One clock reading serves both deadlines. Unlocked at 12:00:00, the vault locks at 12:03:00
    // unless resetActivity() moves that, and the refresh is due at 12:45:00.
    const QDateTime now = m_clock->now();
    m_autoLockAt = now.addSecs(kAutoLockSeconds);
    m_refreshAt = now.addSecs(kRefreshSeconds);
    updateTick();
}

// Cancelling comes first, so that a late answer finds a dead ticket and cannot reopen the vault.
// The keys must be zeroed before setState() drops the pointers to them.
void PwdAuthController::lock()
{
    m_operations.cancel();
    disposeHeldKeys();
    stopTimers();
    m_refreshing = false;
    m_apiClient->clearToken();
    setState(PwdAuthLocked{});
}

void PwdAuthController::resetActivity()
{
    if (!isUnlocked())
        return;
    m_autoLockAt = m_clock->now().addSecs(kAutoLockSeconds);
    updateTick();
}

void PwdAuthController::dispose()
{
    // In this order the locked state is still announced; with the flag set first, listeners would
    // not hear of it.
    lock();
    m_disposed = true;
}

void PwdAuthController::onTick()
{
    const QDateTime now = m_clock->now();
    // Tested before the refresh: a machine that wakes after an hour is past both deadlines and
    // must lock, not renew the session.
    if (m_autoLockAt && now >= *m_autoLockAt) {
        lock();
        return;
    }
    if (m_refreshAt && now >= *m_refreshAt && !m_refreshing) {
        // Moved on before the call, so the next ticks find nothing due; m_refreshing covers a
        // request that outlasts the whole period.
        m_refreshAt = now.addSecs(kRefreshSeconds);
        halvo_log::runDetached(refreshSession());
    }
}

QCoro::Task<void> PwdAuthController::refreshSession()
{
    const halvo_pluggable_ui::LoadTicket ticket = m_operations.follow(this);
    std::shared_ptr<PwdApiClient> client = m_apiClient;
    m_refreshing = true;
    bool failed = false;
    try {
        co_await client->refresh();
    } catch (const std::exception &) {
        failed = true;
    }
    if (!ticket)
        co_return; // gone, locked or signed in anew meanwhile; the client kept no token
    m_refreshing = false;
    // A session that cannot be renewed ends quietly in the locked state.
    if (failed)
        lock();
}

} // namespace halvo_pwd_manager
