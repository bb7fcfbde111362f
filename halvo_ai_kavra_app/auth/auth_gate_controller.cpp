/*
 * Drives the sign-in screen as a state machine over one AuthGateState, changed through update(),
 * which announces the change with changed(). start() reads the stored token and leads to the
 * password form, to the unlock screen or straight to a check of the token with the authentication
 * service. Unlocking and retrying end in that same check, while login() gets a new token and
 * stores it. Both ways into the app sign the session in first and then share finishSignIn(), which
 * relies on that order. The coroutines run detached and can outlive the controller, so they test a
 * QPointer after an await before touching a member again.
 */
#include "halvo_ai_kavra_app/auth/auth_gate_controller.h"

#include "halvo_ai_kavra_app/auth/halvo_auth_session.h"
#include "halvo_ai_kavra_app/auth/session_permissions.h"
#include "halvo_auth/services/auth_api_client.h"
#include "halvo_auth/services/biometric_service.h"
#include "halvo_log/models/caught_error.h"
#include "halvo_log/services/detached_task.h"
#include "halvo_log/services/error_reporter.h"
#include "halvo_log/services/global_error_handlers.h"
#include "platform/interfaces/key_store.h"

#include <QPointer>
#include <QTimer>

namespace halvo_ai_kavra_app {

using halvo_base::Json;
using halvo_base::toStdString;
using halvo_log::CaughtError;
using halvo_log::ErrorReporter;

namespace {

const QString kAuthLog = u"kavra_app.auth"_qs;
const char *const kPlatform = "linux";

QString key(const char *name)
{
    return QString::fromLatin1(name);
}

// Without an authentication service nobody can sign in; the form says so
// instead of blaming the connection.
const QString kNotConfiguredText =
    u"Die Anmeldung ist nicht eingerichtet: Die Installation nennt keinen Anmeldedienst."_qs;

// Joins the first non-empty lines of the current stack into one line, so that it fits a single log
// field.
QString stackHead(int lines)
{
    return halvo_log::captureStackTrace(1).split(u'\n', Qt::SkipEmptyParts).mid(0, lines).join(u" | "_qs);
}

// A caught failure, as far as the gate tells it apart.
struct Failure
{
    // Empty when the request failed without the service refusing it, for example when no
    // connection came about. The handling after the try blocks branches on this alone.
    std::optional<int> status; // set for a refusal of the service
    CaughtError error;
    QString stack;
};

} // namespace

// The biometric service is built from m_services, not from the parameter, which has been moved
// from by then. This needs m_services to be declared before m_biometric.
AuthGateController::AuthGateController(AuthGateServices services, QObject *parent)
    : QObject(parent)
    , m_services(std::move(services))
    , m_biometric(std::make_unique<halvo_auth::BiometricService>(m_services.biometrics))
{
}

AuthGateController::~AuthGateController()
{
    // The ticket is set only by start(), so a controller that was never started has nothing to
    // clear.
    if (m_services.session && m_logoutTicket)
        m_services.session->clearExternalLogoutHandler(m_logoutTicket);
}

QString AuthGateController::biometricReason()
{
    return u"Halvo AI Kavra mit Face ID entsperren"_qs;
}

// Returns the text to show, or nullopt when the input is acceptable. Only an @ is required, so
// "a@" passes; the real decision is left to the service.
std::optional<QString> AuthGateController::validateEmail(const QString &email)
{
    if (!email.contains(u'@'))
        return u"Gültige Email eingeben"_qs;
    return std::nullopt;
}

std::optional<QString> AuthGateController::validatePassword(const QString &password)
{
    // Five characters are refused and six pass; the size counts UTF-16 units, so an emoji outside
    // the basic plane counts as two.
    if (password.size() < 6)
        return u"Mindestens 6 Zeichen"_qs;
    return std::nullopt;
}

// Applies the whole change before emitting, so receivers never see half of it. Fields that belong
// together, such as a stage and its error text, should therefore be set in one call.
void AuthGateController::update(const std::function<void(AuthGateState &)> &change)
{
    change(m_state);
    emit changed();
}

void AuthGateController::start()
{
    if (m_started)
        return;
    // Set before anything else runs, so a second call neither registers another logout handler nor
    // reads the key store again.
    m_started = true;
    if (m_services.session) {
        // The handler holds a QPointer because the session may call it when the controller is
        // already gone.
        m_logoutTicket = m_services.session->setExternalLogoutHandler(
            [self = QPointer(this)] {
                if (self)
                    self->handleExternalLogout();
            });
    }
    halvo_log::runDetached(bootstrap());
}

// Folds every outcome other than Ok into an empty string, so callers cannot tell a missing entry
// from a failed read. No member is used after the await; the caller has to make its own check that
// the controller still exists.
QCoro::Task<QString> AuthGateController::readKey(const char *name)
{
    const auto keyStore = m_services.keyStore;
    if (!keyStore)
        co_return QString();
    // Missing, unavailable or failing: nothing stored.
    const platform::KeyStoreRead read = co_await keyStore->read(key(name));
    co_return read.status == platform::KeyStoreStatus::Ok ? read.value : QString();
}

QCoro::Task<void> AuthGateController::bootstrap()
{
    QPointer self(this);
    const QString rememberText = co_await readKey(auth_keys::kRememberEmail);
    if (!self)
        co_return;
    // Only the exact text "false" switches this off. A missing entry reads as an empty string and
    // so counts as yes; the biometric choice below follows the same rule.
    const bool remember = rememberText != u"false";
    QString email;
    if (remember) {
        email = co_await readKey(auth_keys::kEmail);
        if (!self)
            co_return;
    }
    update([&](AuthGateState &s) {
        s.rememberEmail = remember;
        s.rememberedEmail = email.isEmpty() ? std::nullopt : std::optional<QString>(email);
    });
    if (!email.isEmpty())
        emit emailRestored(email);

    // Known before the form shows, which offers the biometric choice only
    // where it can work.
    const bool usable = co_await readBiometricsUsable();
    if (!self)
        co_return;
    update([&](AuthGateState &s) { s.biometricUsable = usable; });

    // No stored token means there is no session to resume, so the password form is shown and the
    // service is not asked.
    const QString token = co_await readKey(auth_keys::kToken);
    if (!self)
        co_return;
    if (token.isEmpty()) {
        update([](AuthGateState &s) { s.stage = GateStage::passwordForm; });
        co_return;
    }
    const bool useBiometric = co_await readKey(auth_keys::kUseBiometric) != u"false";
    if (!self)
        co_return;
    update([&](AuthGateState &s) { s.useBiometric = useBiometric; });
    if (useBiometric && usable) {
        // The stage is set before the check is queued, so the unlock screen is already there when
        // the prompt appears. With this as the timer's context, the call is dropped if the
        // controller is destroyed first.
        update([](AuthGateState &s) { s.stage = GateStage::biometricGate; });
        // After the first frame of the unlock screen.
        QTimer::singleShot(0, this, [this] { runBiometric(); });
        co_return;
    }
    co_await resumeWithToken(token);
}

// Also gives false when the controller vanished during the first await, so the caller must test
// its own pointer before using the result.
QCoro::Task<bool> AuthGateController::readBiometricsUsable()
{
    QPointer self(this);
    const auto biometric = m_biometric.get();
    const bool available = co_await biometric->isAvailable();
    if (!self || !available)
        co_return false;
    co_return co_await biometric->canCheckBiometrics();
}

void AuthGateController::runBiometric()
{
    if (m_state.biometricRunning)
        return;
    // Raised before the coroutine starts, so a second press is ignored. The coroutine that ends
    // the attempt lowers it again, and any new way out of them has to do so too, or the button
    // stays dead.
    update([](AuthGateState &s) {
        s.biometricRunning = true;
        s.biometricError.reset();
    });
    // Without biometrics on this device a check could only fail: the button
    // tries the stored session again instead.
    if (m_state.useBiometric && m_state.biometricUsable)
        halvo_log::runDetached(biometricCheck());
    else
        halvo_log::runDetached(resumeWithStoredToken());
}

QCoro::Task<void> AuthGateController::biometricCheck()
{
    QPointer self(this);
    const auto biometric = m_biometric.get();
    const bool confirmed = co_await biometric->authenticate(biometricReason());
    if (!self)
        co_return;
    if (!confirmed) {
        update([](AuthGateState &s) {
            s.biometricRunning = false;
            s.biometricError = u"Face ID fehlgeschlagen. Erneut versuchen?"_qs;
        });
        co_return;
    }
    co_await resumeWithStoredToken();
}

// Reads the token anew instead of keeping it from bootstrap(), as it may have been removed or
// replaced since. An empty one leads to the password form.
QCoro::Task<void> AuthGateController::resumeWithStoredToken()
{
    QPointer self(this);
    const QString token = co_await readKey(auth_keys::kToken);
    if (!self)
        co_return;
    if (token.isEmpty()) {
        update([](AuthGateState &s) {
            s.biometricRunning = false;
            s.stage = GateStage::passwordForm;
        });
        co_return;
    }
    co_await resumeWithToken(token);
}

QCoro::Task<void> AuthGateController::resumeWithToken(QString token)
{
    QPointer self(this);
    const auto client = m_services.client;
    std::optional<halvo_auth::AuthUser> user;
    std::optional<Failure> failure;
    try {
        // Thrown rather than returned, so that a missing client goes through the same failure
        // handling as a failed request.
        if (!client)
            throw halvo_auth::AuthTransportException(u"no authentication service"_qs);
        user = co_await client->getMe(token);
    } catch (const halvo_auth::AuthApiException &refusal) {
        // Handlers cannot contain co_await, so the failure is only recorded here and dealt with
        // after the try block, where removing the token can be awaited.
        failure = Failure{refusal.statusCode(), CaughtError::current(), {}};
    } catch (...) {
        failure = Failure{std::nullopt, CaughtError::current(), stackHead(6)};
    }
    if (!self)
        co_return;

    if (user) {
        // The session must be signed in before finishSignIn(), since loadPermissions() reads the
        // user and the token from it.
        m_services.session->signIn(*user, token);
        update([](AuthGateState &s) {
            s.stage = GateStage::authenticated;
            s.biometricRunning = false;
        });
        finishSignIn(token);
        co_return;
    }

    if (failure->status) {
        const int status = *failure->status;
        // Only 401 and 403 say that the token itself is no longer accepted, so only they remove it
        // and ask for the password. A 503, for example, keeps the token and returns to the unlock
        // screen with "Server nicht erreichbar (503)", where a retry can still succeed.
        const bool stale = status == 401 || status == 403;
        ErrorReporter::warn(kAuthLog, u"resume_api_error"_qs, u"getMe failed"_qs,
                            Json{{"status", status}, {"message", toStdString(failure->error.text)}, {"stale", stale}});
        if (stale) {
            if (const auto keyStore = m_services.keyStore)
                co_await keyStore->remove(key(auth_keys::kToken));
            if (!self)
                co_return;
            update([](AuthGateState &s) {
                s.biometricRunning = false;
                s.formError = u"Sitzung abgelaufen – bitte Passwort erneut eingeben."_qs;
                s.stage = GateStage::passwordForm;
            });
            co_return;
        }
        update([status](AuthGateState &s) {
            s.biometricRunning = false;
            s.biometricError = u"Server nicht erreichbar (%1). Erneut versuchen?"_qs.arg(status);
            s.stage = GateStage::biometricGate;
        });
        co_return;
    }

    ErrorReporter::warn(kAuthLog, u"resume_generic_error"_qs, u"getMe threw a non-AuthApiException"_qs,
                        Json{{"error_type", toStdString(failure->error.type)},
                             {"error", toStdString(failure->error.text)},
                             {"stack", toStdString(failure->stack)}});
    // Without an answer nothing is known about the token, so it stays stored and the unlock screen
    // offers another try.
    update([](AuthGateState &s) {
        s.biometricRunning = false;
        s.biometricError = u"Verbindung zu halvo-auth fehlgeschlagen. Erneut versuchen?"_qs;
        s.stage = GateStage::biometricGate;
    });
}

// Changes the shown state only; the stored token is kept until a successful login overwrites it.
void AuthGateController::fallbackToPassword()
{
    update([](AuthGateState &s) {
        s.stage = GateStage::passwordForm;
        s.biometricRunning = false;
        s.biometricError.reset();
    });
}

void AuthGateController::clearFormError()
{
    // Skips the update when there is no error, so that calling this often does not emit changed()
    // for nothing.
    if (m_state.formError)
        update([](AuthGateState &s) { s.formError.reset(); });
}

bool AuthGateController::configured() const
{
    return m_services.client && !m_services.client->baseUrl().isEmpty();
}

// Changes the state only. The choice reaches the key store in submitLogin(), after a successful
// login.
void AuthGateController::setRememberEmail(bool remember)
{
    if (m_state.rememberEmail != remember)
        update([remember](AuthGateState &s) { s.rememberEmail = remember; });
}

void AuthGateController::setUseBiometric(bool use)
{
    if (m_state.useBiometric != use)
        update([use](AuthGateState &s) { s.useBiometric = use; });
}

// Ignored while a login is under way or once signed in. The e-mail is trimmed, the password is
// passed on exactly as typed, since spaces may belong to it.
void AuthGateController::login(const QString &email, const QString &password)
{
    if (m_state.loginRunning || m_state.stage == GateStage::authenticated)
        return;
    update([](AuthGateState &s) {
        s.loginRunning = true;
        s.formError.reset();
    });
    halvo_log::runDetached(submitLogin(email.trimmed(), password));
}

QCoro::Task<void> AuthGateController::submitLogin(QString email, QString password)
{
    QPointer self(this);
    const auto client = m_services.client;
    const QString baseUrl = client ? client->baseUrl() : QString();
    if (!configured()) {
        ErrorReporter::warn(kAuthLog, u"login_not_configured"_qs, u"no authentication service address is configured"_qs,
                            Json{{"platform", kPlatform}});
        update([](AuthGateState &s) {
            s.formError = kNotConfiguredText;
            s.loginRunning = false;
        });
        co_return;
    }
    std::optional<halvo_auth::AuthSession> session;
    std::optional<Failure> failure;
    try {
        session = co_await client->login(email, password);
    } catch (const halvo_auth::AuthApiException &refusal) {
        failure = Failure{refusal.statusCode(), CaughtError::current(), {}};
    } catch (...) {
        failure = Failure{std::nullopt, CaughtError::current(), halvo_log::captureStackTrace(1)};
    }
    if (!self)
        co_return;

    if (failure) {
        if (failure->status) {
            ErrorReporter::warn(kAuthLog, u"login_api_error"_qs, u"login refused by server"_qs,
                                Json{{"status", *failure->status},
                                     {"message", toStdString(failure->error.text)},
                                     {"auth_base_url", toStdString(baseUrl)},
                                     {"platform", kPlatform}});
            // A refused sign-in is a wrong e-mail or password, not an expired
            // session: the status's general words would say so. The
            // service's reason, where it gave one, follows as usual.
            QString shown = failure->error.shownWords();
            if (*failure->status == 401 || *failure->status == 403) {
                static const QString kReasonLine = u" Der Dienst nennt als Grund: "_qs;
                // The separator starts with a space, so the tail can be appended as it is: "...
                // Der Dienst nennt als Grund: gesperrt" becomes "E-Mail oder Passwort wurden nicht
                // angenommen. Der Dienst nennt als Grund: gesperrt". Without a reason, indexOf
                // gives -1 and only the new sentence remains.
                const qsizetype reason = shown.indexOf(kReasonLine);
                shown = u"E-Mail oder Passwort wurden nicht angenommen."_qs
                        + (reason < 0 ? QString() : shown.mid(reason));
            }
            update([&](AuthGateState &s) {
                s.formError = shown;
                s.loginRunning = false;
            });
        } else {
            ErrorReporter::warn(kAuthLog, u"login_transport_error"_qs,
                                u"login failed before reaching auth server response"_qs,
                                Json{{"error_type", toStdString(failure->error.type)},
                                     {"error", toStdString(failure->error.text)},
                                     {"auth_base_url", toStdString(baseUrl)},
                                     {"platform", kPlatform},
                                     {"stack", toStdString(failure->stack)}});
            update([&](AuthGateState &s) {
                // The error's type goes to the log, not to the user.
                s.formError = u"Verbindungsfehler. Ist der Auth-Server erreichbar?"_qs;
                s.loginRunning = false;
            });
        }
        co_return;
    }

    // Kept on this device only when the key store is there; without it the
    // user signs in again next time, and nothing is written elsewhere.
    const bool remember = m_state.rememberEmail;
    // Both choices are copied before the first write, because the user can change them while the
    // writes are awaited. The writes use locals only, so one check of the controller after the
    // last of them is enough.
    const bool useBiometric = m_state.useBiometric;
    if (const auto keyStore = m_services.keyStore) {
        co_await keyStore->write(key(auth_keys::kToken), session->token);
        co_await keyStore->write(key(auth_keys::kRememberEmail), remember ? u"true"_qs : u"false"_qs);
        co_await keyStore->write(key(auth_keys::kUseBiometric), useBiometric ? u"true"_qs : u"false"_qs);
        // Without the wish to be remembered, an address stored by an earlier login is removed as
        // well.
        if (remember)
            co_await keyStore->write(key(auth_keys::kEmail), email);
        else
            co_await keyStore->remove(key(auth_keys::kEmail));
        if (!self)
            co_return;
    }

    m_services.session->signIn(session->user, session->token);
    update([&](AuthGateState &s) {
        s.rememberedEmail = remember ? std::optional<QString>(email) : std::nullopt;
        s.stage = GateStage::authenticated;
        s.loginRunning = false;
    });
    finishSignIn(session->token);
}

// Permissions load in the background and authenticated() does not wait for them, so its receivers
// cannot count on the granted permissions being set yet.
void AuthGateController::finishSignIn(const QString &token)
{
    registerClientPermissions(m_services.client ? m_services.client->baseUrl() : QString(), token);
    halvo_log::runDetached(loadPermissions(token));
    emit authenticated(token);
}

// Works on local copies after the await and so needs no check of the controller. If another
// sign-in replaced the token meanwhile, the result is dropped, so one user's permissions never
// land in the next session. A failure is only logged; the sign-in stands.
QCoro::Task<void> AuthGateController::loadPermissions(QString token)
{
    const auto client = m_services.client;
    const auto session = m_services.session;
    const auto user = session->currentUser();
    if (!client || !user)
        co_return;
    try {
        QSet<QString> granted = co_await loadGrantedPermissions(*client, token, *user);
        // Only for the session it was read for.
        if (session->currentToken() == token)
            session->setGrantedPermissions(std::move(granted));
    } catch (...) {
        const CaughtError error = CaughtError::current();
        ErrorReporter::warn(kAuthLog, u"permissions_load_error"_qs, u"reading the granted permissions failed"_qs,
                            Json{{"error_type", toStdString(error.type)}, {"error", toStdString(error.text)}});
    }
}

// Lowers both running flags too, so that the password form accepts a new login at once. The
// remembered e-mail and the two choices stay as they were, and the signal follows the state
// change, so receivers already find the password form.
void AuthGateController::handleExternalLogout()
{
    update([](AuthGateState &s) {
        s.stage = GateStage::passwordForm;
        s.formError.reset();
        s.biometricError.reset();
        s.loginRunning = false;
        s.biometricRunning = false;
    });
    emit loggedOutExternally();
}

} // namespace halvo_ai_kavra_app
