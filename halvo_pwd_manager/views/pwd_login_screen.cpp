/*
 * Builds the vault's sign-in form and the form for the second-factor code. Neither signs in by
 * itself: a submit checks the fields, starts a detached coroutine on PwdAuthController and
 * returns, and the controller's changed signal then makes the form redraw from the new state.
 * PwdLoginScreen puts its redrawing in refresh, which combines that state with the chosen mode and
 * the results of the biometric query. A sign-in with the enrolment box ticked also leaves a
 * PwdEnrolmentWatch on the controller, which can finish after the screen is gone. Coroutines here
 * must check their QPointer after a co_await before touching the form.
 */
#include "halvo_pwd_manager/views/pwd_login_screen.h"

#include "halvo_pwd_manager/generators/password_generator.h"
#include "halvo_pwd_manager/services/biometric_unlock_service.h"
#include "halvo_pwd_manager/state/pwd_auth_controller.h"
#include "halvo_pwd_manager/views/entropy_meter.h"
#include "halvo_pwd_manager/views/vault_dialog_parts.h"

#include "halvo_base/text/secret_wipe.h"
#include "halvo_log/services/detached_task.h"
#include "halvo_pluggable_ui/views/chat/bubble_style.h"
#include "halvo_pluggable_ui/views/kit/color_scheme.h"
#include "halvo_pluggable_ui/views/kit/icon.h"
#include "halvo_pluggable_ui/views/kit/message_bar.h"
#include "halvo_pluggable_ui/views/kit/progress_ring.h"
#include "halvo_pluggable_ui/views/kit/plain_label.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace halvo_pwd_manager {

using namespace halvo_pluggable_ui;

namespace {

// Waits for the sign-in that was started with the box ticked and stores the
// pair once it has unlocked; an unlock that needs a second factor enrols
// after the code. Lives on the controller, not on the screen that goes
// away as soon as the state leaves the sign-in states.
class PwdEnrolmentWatch final : public QObject
{
public:
    // The controller is the parent, so the watch is destroyed with it at the latest, and the
    // reference captured by the lambda cannot outlive it. The state is looked at on the next
    // changed signal, not here.
    PwdEnrolmentWatch(PwdAuthController &auth, std::shared_ptr<BiometricUnlockService> service, QString email,
                      QString password)
        : QObject(&auth)
        , m_service(std::move(service))
        , m_email(std::move(email))
        , m_password(std::move(password))
    {
        connect(&auth, &PwdAuthController::changed, this, [this, &auth] { onChanged(auth.state()); });
    }

private:
    // Unlocked starts the enrolment and ends the watch; an error or a locked vault ends it without
    // storing anything. Any other state, such as PwdAuthLoading, leaves it waiting with the
    // password still held.
    void onChanged(const PwdAuthState &state)
    {
        if (std::holds_alternative<PwdAuthUnlocked>(state)) {
            // Enrolment failures are not shown.
            halvo_log::runDetached(enroll(m_service, m_email, m_password));
            finish();
        } else if (std::holds_alternative<PwdAuthError>(state) || std::holds_alternative<PwdAuthLocked>(state)) {
            finish();
        }
    }

    void finish()
    {
        disconnect();
        halvo_base::wipeText(m_password);
        // Deletion is deferred because finish runs inside the slot called by the changed signal,
        // on the very object that is to go.
        deleteLater();
    }

    // Static and with parameters by value, so that the coroutine owns what it needs while the
    // watch that started it is already being deleted. The shared pointer keeps the service alive
    // across the await. An exception is swallowed here so that the wipe after it runs in both
    // cases.
    static QCoro::Task<void> enroll(std::shared_ptr<BiometricUnlockService> service, QString email,
                                    QString password)
    {
        try {
            co_await service->enroll(email, password);
        } catch (...) {
        }
        halvo_base::wipeText(password);
    }

    std::shared_ptr<BiometricUnlockService> m_service;
    QString m_email;
    // Plain text from the moment the watch is armed until finish wipes it.
    QString m_password;
};

} // namespace

QString totpCodeNeededText()
{
    return u"Enter the 6-digit code from your authenticator app."_qs;
}

QLineEdit *makeTotpCodeField(QWidget *parent)
{
    auto *field = new QLineEdit(parent);
    field->setObjectName(u"totpCode"_qs);
    field->setPlaceholderText(u"000000"_qs);
    field->setAccessibleName(u"TOTP Code"_qs);
    // The pattern accepts zero to six digits on purpose: QLineEdit emits returnPressed only for
    // acceptable input, so a stricter pattern would keep Enter on a short code from reaching the
    // submit that explains what is needed.
    field->setValidator(new QRegularExpressionValidator(QRegularExpression(u"[0-9]{0,6}"_qs), field));
    // Cuts a longer paste to its first six characters, so "12345678" becomes "123456". With the
    // validator alone such a paste would be refused as a whole.
    field->setMaxLength(6);
    field->setAlignment(Qt::AlignCenter);
    field->setInputMethodHints(Qt::ImhDigitsOnly);
    QFont font = field->font();
    font.setPixelSize(24);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 8);
    field->setFont(font);
    field->setMinimumHeight(52);
    field->addAction(materialQIcon(MaterialIcon("pin"), bubbleScheme().onSurfaceVariant, 20),
                     QLineEdit::LeadingPosition);
    return field;
}

// Creates the widgets for both modes once and leaves their texts and visibility to refresh. A
// remembered address fills the field, ticks the box and moves the first focus to the password. The
// remember callback may be empty and the biometric service null; both are tested before use.
PwdLoginScreen::PwdLoginScreen(PwdAuthController &auth, std::optional<QString> rememberedEmail,
                               RememberEmail remember, std::shared_ptr<BiometricUnlockService> biometrics,
                               QString vaultName, QWidget *parent)
    : QWidget(parent)
    , m_auth(&auth)
    , m_remember(std::move(remember))
    , m_biometrics(std::move(biometrics))
    , m_vaultName(std::move(vaultName))
{
    setObjectName(u"pwdLoginScreen"_qs);
    const ColorScheme &scheme = bubbleScheme();
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(24, 24, 24, 24);
    outer->addStretch(1);
    auto *card = new QWidget(this);
    card->setObjectName(u"loginCard"_qs);
    card->setFixedWidth(400);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    outer->addWidget(card, 0, Qt::AlignHCenter);
    outer->addStretch(1);

    QLabel *icon = makeIconLabel(MaterialIcon("lock"), scheme.primary, 48, card);
    icon->setAlignment(Qt::AlignCenter);
    column->addWidget(icon, 0, Qt::AlignHCenter);
    m_title = vaultHeadline(QString(), card);
    m_title->setObjectName(u"loginTitle"_qs);
    m_title->setAlignment(Qt::AlignCenter);
    column->addWidget(m_title);
    column->addSpacing(8);

    m_biometricBlock = new QWidget(card);
    auto *bioColumn = new QVBoxLayout(m_biometricBlock);
    bioColumn->setContentsMargins(0, 0, 0, 0);
    m_biometricButton = makeFilledButton(u"biometricUnlock"_qs, MaterialIcon("fingerprint"),
                                         u"Unlock with Face ID / Touch ID"_qs, m_biometricBlock);
    connect(m_biometricButton, &QPushButton::clicked, this, [this] { halvo_log::runDetached(unlockWithBiometrics()); });
    bioColumn->addWidget(m_biometricButton);
    bioColumn->addWidget(vaultOrRule(m_biometricBlock));
    m_biometricBlock->hide();
    column->addWidget(m_biometricBlock);

    m_email = vaultTextField(u"loginEmail"_qs, MaterialIcon("email"), card);
    m_email->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    m_email->setText(rememberedEmail.value_or(QString()));
    column->addWidget(vaultFieldLabel(u"Email"_qs, m_email, card));
    column->addWidget(m_email);
    m_rememberBox = new QCheckBox(u"Remember email"_qs, card);
    m_rememberBox->setObjectName(u"rememberEmail"_qs);
    m_rememberBox->setChecked(rememberedEmail.has_value());
    column->addWidget(m_rememberBox);
    m_enableBiometrics = new QCheckBox(u"Enable Face ID / Touch ID for next unlock"_qs, card);
    m_enableBiometrics->setObjectName(u"enableBiometrics"_qs);
    m_enableBiometrics->hide();
    column->addWidget(m_enableBiometrics);

    m_password = vaultTextField(u"loginPassword"_qs, MaterialIcon("key"), card);
    m_password->setEchoMode(QLineEdit::Password);
    m_toggle = vaultRevealButton(u"togglePassword"_qs, m_password);
    // One button reveals both password fields, so the confirmation follows although it has no
    // button of its own. m_confirm is created further down, which is fine because the lambda reads
    // it on a click.
    connect(m_toggle, &QToolButton::clicked, this, [this] {
        m_passwordHidden = !m_passwordHidden;
        const auto echo = m_passwordHidden ? QLineEdit::Password : QLineEdit::Normal;
        m_password->setEchoMode(echo);
        m_confirm->setEchoMode(echo);
        setRevealIcon(m_toggle, m_passwordHidden);
    });
    column->addWidget(vaultFieldLabel(u"Master Password"_qs, m_password, card));
    column->addWidget(vaultFieldWithButtons(m_password, {m_toggle}, card));
    m_meter = new EntropyMeter(QString(), card);
    m_meter->setObjectName(u"loginStrength"_qs);
    column->addWidget(m_meter);
    m_confirm = vaultTextField(u"loginConfirm"_qs, MaterialIcon("key"), card);
    m_confirm->setEchoMode(QLineEdit::Password);
    m_confirm->setProperty("vaultLabel", u"Confirm Master Password"_qs);
    auto *confirmLabel = vaultFieldLabel(u"Confirm Master Password"_qs, m_confirm, card);
    // refresh looks this label up by its name to show and hide it together with m_confirm, so the
    // two names have to match.
    confirmLabel->setObjectName(u"confirmLabel"_qs);
    column->addWidget(confirmLabel);
    column->addWidget(m_confirm);

    m_error = new halvo_pluggable_ui::PlainLabel(card);
    m_error->setObjectName(u"loginError"_qs);
    m_error->setAlignment(Qt::AlignCenter);
    m_error->setWordWrap(true);
    setTextColor(m_error, scheme.error);
    // A failure says what failed, why and the service's reason: up to three lines.
    keepMessageRoom(m_error, 3);
    column->addWidget(m_error);

    m_submit = makeFilledButton(u"loginSubmit"_qs, MaterialIcon("lock_open"), QString(), card);
    m_submit->setMinimumHeight(44);
    connect(m_submit, &QPushButton::clicked, this, &PwdLoginScreen::submit);
    column->addWidget(m_submit);
    m_switchMode = vaultTextButton(u"switchMode"_qs, QString(), card);
    connect(m_switchMode, &QPushButton::clicked, this,
            [this] { setMode(m_mode == Mode::unlock ? Mode::createAccount : Mode::unlock); });
    column->addWidget(m_switchMode, 0, Qt::AlignHCenter);

    // The overload without arguments has to be picked by hand, since setFocus also exists with a
    // focus reason.
    connect(m_email, &QLineEdit::returnPressed, m_password, qOverload<>(&QWidget::setFocus));
    connect(m_password, &QLineEdit::returnPressed, this, &PwdLoginScreen::submit);
    connect(m_confirm, &QLineEdit::returnPressed, this, &PwdLoginScreen::submit);
    // The strength bar is fed while an account is being created; setMode brings it up to date with
    // text typed before the switch.
    connect(m_password, &QLineEdit::textChanged, this, [this](const QString &text) {
        if (m_mode == Mode::createAccount)
            m_meter->setText(text);
    });
    // What was missing is no longer the point once a field is edited.
    for (QLineEdit *field : {m_email, m_password, m_confirm}) {
        connect(field, &QLineEdit::textChanged, this, [this] {
            if (!m_missing.isEmpty()) {
                m_missing.clear();
                refresh();
            }
        });
    }
    connect(&auth, &PwdAuthController::changed, this, &PwdLoginScreen::refresh);

    setFocusProxy(rememberedEmail ? m_password : m_email);
    QLineEdit *first = rememberedEmail ? m_password : m_email;
    // Runs when control is back in the event loop, after the caller could place and show the
    // screen. The field is the timer's context object, so nothing happens if it has been destroyed
    // by then.
    QTimer::singleShot(0, first, [first] { first->setFocus(); });
    refresh();
    if (m_biometrics)
        halvo_log::runDetached(readBiometrics());
}

// Collects both answers in locals and touches members only once the screen is known to exist. The
// local shared pointer keeps the service alive if the screen goes away between the two awaits.
QCoro::Task<void> PwdLoginScreen::readBiometrics()
{
    QPointer self(this);
    const std::shared_ptr<BiometricUnlockService> service = m_biometrics;
    const bool usable = co_await service->canUseBiometrics();
    const bool enrolled = co_await service->isEnrolled();
    if (!self)
        co_return;
    m_biometricsUsable = usable;
    m_enrolled = enrolled;
    // Enrolment is offered pre-ticked on a usable device that has none yet; on an enrolled or
    // unusable one the box is unticked.
    m_enableBiometrics->setChecked(usable && !enrolled);
    refresh();
}

void PwdLoginScreen::setMode(Mode mode)
{
    m_mode = mode;
    if (mode == Mode::createAccount)
        m_meter->setText(m_password->text());
    refresh();
}

// Derives the whole form from the controller's state, the mode, m_missing, m_sent and the
// biometric flags, so it can be called after any change of these and in any order. It leaves the
// typed text alone.
void PwdLoginScreen::refresh()
{
    if (!m_auth)
        return;
    const PwdAuthState &state = m_auth->state();
    const auto *loading = std::get_if<PwdAuthLoading>(&state);
    const auto *error = std::get_if<PwdAuthError>(&state);
    const bool busy = loading != nullptr;
    const bool create = m_mode == Mode::createAccount;

    m_title->setText(create ? u"Create Account"_qs : u"Unlock Vault"_qs);
    m_biometricBlock->setVisible(!create && m_enrolled);
    m_biometricButton->setEnabled(!busy);
    m_email->setEnabled(!busy);
    m_rememberBox->setEnabled(!busy);
    // The offer to enrol and the biometric button exclude each other: one needs m_enrolled false,
    // the other needs it true. Neither appears while creating an account.
    m_enableBiometrics->setVisible(!create && m_biometricsUsable && !m_enrolled && m_biometrics);
    m_enableBiometrics->setEnabled(!busy);
    m_password->setEnabled(!busy);
    m_meter->setVisible(create);
    m_confirm->setVisible(create);
    findChild<QWidget *>(u"confirmLabel"_qs)->setVisible(create);
    m_confirm->setEnabled(!busy);
    // An error left in the controller by an earlier form is not shown, since m_sent is still false
    // here. A missing field takes precedence over a failure on the shared message line.
    const bool failed = error != nullptr && m_sent;
    m_error->setVisible(!m_missing.isEmpty() || failed);
    m_error->setText(!m_missing.isEmpty() ? m_missing : (failed ? error->message : QString()));
    m_submit->setEnabled(!busy);
    setButtonBusy(m_submit, busy);
    m_submit->setText(busy ? loading->message : (create ? u"Create Account"_qs : u"Unlock"_qs));
    m_switchMode->setText(create ? u"Already have an account? Login"_qs : u"New here? Create account"_qs);
    m_switchMode->setEnabled(!busy);
}

// Turns down a second submit while the controller is loading, because Enter gets here without the
// button. The address is trimmed, so " a@b " is sent as "a@b", but the password is taken as typed,
// since spaces may belong to it.
void PwdLoginScreen::submit()
{
    if (!m_auth || std::holds_alternative<PwdAuthLoading>(m_auth->state()))
        return;
    const QString email = m_email->text().trimmed();
    const QString password = m_password->text();
    // Refreshes first so that the message is on screen, then moves the focus to the field to be
    // filled in.
    const auto missing = [this](QLineEdit *field, const QString &ask) {
        m_missing = ask;
        refresh();
        field->setFocus();
    };
    if (email.isEmpty())
        return missing(m_email, u"Enter your e-mail address."_qs);
    if (password.isEmpty())
        return missing(m_password, u"Enter your master password."_qs);
    // Called before the outcome is known, so the choice is passed on even when the sign-in fails
    // afterwards. An unticked box passes nullopt.
    if (m_remember)
        m_remember(m_rememberBox->isChecked() ? std::optional<QString>(email) : std::nullopt);
    if (m_mode == Mode::createAccount) {
        if (m_confirm->text() != password) {
            MessageBar::show(this, u"Passwords do not match"_qs);
            return;
        }
        // Only the lowest strength is refused; every other rating may be registered.
        if (calculateEntropy(password).strength == PasswordStrength::weak) {
            MessageBar::show(this, u"Password is too weak"_qs);
            return;
        }
        // Set before the call, because a QCoro task runs at once up to its first suspension and
        // may already emit changed, and refresh needs the flag to show an error.
        m_sent = true;
        halvo_log::runDetached(m_auth->registerAccount(email, password));
        return;
    }
    // A hidden box keeps its tick, so its visibility counts too. isVisibleTo asks about the box
    // relative to this screen and does not depend on the screen itself being shown.
    const bool enrol = m_enableBiometrics->isChecked() && m_enableBiometrics->isVisibleTo(this) && m_biometrics;
    // Lets the line after the unlock test whether the controller survived the part of the call
    // that ran at once.
    QPointer<PwdAuthController> auth = m_auth;
    m_sent = true;
    halvo_log::runDetached(auth->unlock(email, password));
    if (enrol && auth)
        armEnrolment(email, password);
}

void PwdLoginScreen::armEnrolment(const QString &email, const QString &password)
{
    // Not a leak: the controller owns the watch, and the watch deletes itself once the sign-in has
    // an outcome. m_auth must not be null here, which submit has checked.
    new PwdEnrolmentWatch(*m_auth, m_biometrics, email, password);
}

// A cancelled or failed prompt ends quietly and leaves the form ready for the master password. No
// enrolment is armed on this way, as the credentials come from an existing one.
QCoro::Task<void> PwdLoginScreen::unlockWithBiometrics()
{
    if (!m_biometrics)
        co_return;
    QPointer self(this);
    const std::shared_ptr<BiometricUnlockService> service = m_biometrics;
    std::optional<BiometricCredentials> credentials;
    try {
        credentials = co_await service->unlock(u"Unlock "_qs + m_vaultName);
    } catch (...) {
        co_return;
    }
    // The prompt can stay open for long: the screen or the controller may be gone, or no
    // credentials may have been given.
    if (!self || !credentials || !m_auth)
        co_return;
    if (m_remember)
        m_remember(credentials->email);
    m_sent = true;
    halvo_log::runDetached(m_auth->unlock(credentials->email, credentials->masterPassword));
    // The unlock holds its own reference and wipes it when it ends.
    halvo_base::wipeText(credentials->masterPassword);
}

// Unlike the sign-in form, it shows an error the controller already holds when it is built, so a
// message survives the screen being made anew.
TotpVerifyScreen::TotpVerifyScreen(PwdAuthController &auth, QWidget *parent)
    : QWidget(parent)
    , m_auth(&auth)
{
    setObjectName(u"totpVerifyScreen"_qs);
    const ColorScheme &scheme = bubbleScheme();
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(24, 24, 24, 24);
    outer->addStretch(1);
    auto *card = new QWidget(this);
    card->setMaximumWidth(400);
    card->setMinimumWidth(280);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    outer->addWidget(card, 0, Qt::AlignHCenter);
    outer->addStretch(1);

    QLabel *icon = makeIconLabel(MaterialIcon("security"), scheme.primary, 48, card);
    icon->setAlignment(Qt::AlignCenter);
    column->addWidget(icon, 0, Qt::AlignHCenter);
    QLabel *title = vaultHeadline(u"Two-Factor Authentication"_qs, card);
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
    auto *line = new QLabel(u"Enter the 6-digit code from your authenticator app"_qs, card);
    line->setAlignment(Qt::AlignCenter);
    line->setWordWrap(true);
    setTextColor(line, scheme.onSurfaceVariant);
    column->addWidget(line);
    column->addSpacing(8);

    m_code = makeTotpCodeField(card);
    column->addWidget(vaultFieldLabel(u"TOTP Code"_qs, m_code, card));
    column->addWidget(m_code);
    m_error = new halvo_pluggable_ui::PlainLabel(card);
    m_error->setObjectName(u"totpError"_qs);
    m_error->setWordWrap(true);
    setTextColor(m_error, scheme.error);
    // A failure says what failed, why and the service's reason: up to three lines.
    keepMessageRoom(m_error, 3);
    m_error->setText(auth.totpError().value_or(QString()));
    m_error->setVisible(auth.totpError().has_value());
    column->addWidget(m_error);

    m_verify = makeFilledButton(u"totpVerify"_qs, MaterialIcon("check"), u"Verify"_qs, card);
    m_verify->setMinimumHeight(44);
    connect(m_verify, &QPushButton::clicked, this, [this] { halvo_log::runDetached(submit()); });
    column->addWidget(m_verify);
    QPushButton *cancel = vaultTextButton(u"totpCancel"_qs, u"Cancel"_qs, card);
    connect(cancel, &QPushButton::clicked, this, [this] {
        if (m_auth)
            m_auth->lock();
    });
    column->addWidget(cancel, 0, Qt::AlignHCenter);

    connect(m_code, &QLineEdit::returnPressed, this, [this] { halvo_log::runDetached(submit()); });
    // What the message says is about the code typed before.
    connect(m_code, &QLineEdit::textEdited, this, [this] {
        if (m_auth && m_auth->totpError())
            m_auth->clearTotpError();
        // Hides the message for a short code as well, which is set on the label alone and is
        // unknown to the controller.
        m_error->hide();
    });
    connect(&auth, &PwdAuthController::changed, this, [this] {
        if (!m_auth)
            return;
        m_error->setText(m_auth->totpError().value_or(QString()));
        m_error->setVisible(m_auth->totpError().has_value());
    });
    setFocusProxy(m_code);
    QTimer::singleShot(0, m_code, [code = m_code] { code->setFocus(); });
}

void TotpVerifyScreen::setSubmitting(bool submitting)
{
    // The flag, not the disabled button, is what stops a second submit, since Enter in the field
    // bypasses the button.
    m_submitting = submitting;
    m_verify->setEnabled(!submitting);
    setButtonBusy(m_verify, submitting);
}

// Sends the code and does not look at the outcome: a refusal comes back through totpError and the
// changed signal. The field admits no more than six characters, so being too short is the one
// wrong length left to check.
QCoro::Task<void> TotpVerifyScreen::submit()
{
    const QString code = m_code->text().trimmed();
    if (m_submitting || !m_auth)
        co_return;
    if (code.size() < 6) {
        m_error->setText(totpCodeNeededText());
        m_error->show();
        m_code->setFocus();
        co_return;
    }
    // An accepted code may take this screen away during the await, so the button is released only
    // if the screen still exists.
    QPointer self(this);
    QPointer<PwdAuthController> auth = m_auth;
    setSubmitting(true);
    auth->clearTotpError();
    co_await auth->submitTotp(code);
    if (self)
        setSubmitting(false);
}

} // namespace halvo_pwd_manager
