#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace halvo_pwd_manager {

class BiometricUnlockService;
class EntropyMeter;
class PwdAuthController;

// Signs in to a vault account ("Unlock Vault") or creates one ("Create
// Account"): e-mail, master password (and its confirmation with a strength
// bar when creating), "Remember email", and, where the device offers it, a
// biometric unlock. All work happens in the sign-in controller; the screen
// follows its state (busy, error) and is disabled while it works.
class PwdLoginScreen final : public QWidget
{
    Q_OBJECT
public:
    enum class Mode { unlock, createAccount };
    using RememberEmail = std::function<void(std::optional<QString>)>;

    PwdLoginScreen(PwdAuthController &auth, std::optional<QString> rememberedEmail, RememberEmail remember,
                   std::shared_ptr<BiometricUnlockService> biometrics, QString vaultName, QWidget *parent = nullptr);

    Mode mode() const { return m_mode; }
    void setMode(Mode mode);
    bool biometricsUsable() const { return m_biometricsUsable; }
    bool vaultEnrolled() const { return m_enrolled; }

    // The main button and Enter in a password field.
    void submit();
    // The fingerprint button.
    QCoro::Task<void> unlockWithBiometrics();

private:
    QCoro::Task<void> readBiometrics();
    void refresh();
    void armEnrolment(const QString &email, const QString &password);

    QPointer<PwdAuthController> m_auth;
    RememberEmail m_remember;
    std::shared_ptr<BiometricUnlockService> m_biometrics;
    QString m_vaultName;
    Mode m_mode = Mode::unlock;
    bool m_biometricsUsable = false;
    bool m_enrolled = false;
    bool m_passwordHidden = true;
    // Whether this form sent a sign-in: only then is a failure of the
    // controller its own to show (a form opened anew starts clean).
    bool m_sent = false;
    // What a submit found missing ("Enter your e-mail address."), shown on
    // the message line until a field is edited.
    QString m_missing;

    QLabel *m_title = nullptr;
    QWidget *m_biometricBlock = nullptr;
    QPushButton *m_biometricButton = nullptr;
    QLineEdit *m_email = nullptr;
    QCheckBox *m_rememberBox = nullptr;
    QCheckBox *m_enableBiometrics = nullptr;
    QLineEdit *m_password = nullptr;
    QToolButton *m_toggle = nullptr;
    EntropyMeter *m_meter = nullptr;
    QLineEdit *m_confirm = nullptr;
    QLabel *m_error = nullptr;
    QPushButton *m_submit = nullptr;
    QPushButton *m_switchMode = nullptr;
};

// The six-digit code of the authenticator app while the sign-in waits for
// the second factor; "Cancel" locks the vault again.
class TotpVerifyScreen final : public QWidget
{
    Q_OBJECT
public:
    explicit TotpVerifyScreen(PwdAuthController &auth, QWidget *parent = nullptr);

    bool isSubmitting() const { return m_submitting; }
    QCoro::Task<void> submit();

private:
    void setSubmitting(bool submitting);

    QPointer<PwdAuthController> m_auth;
    bool m_submitting = false;
    QLineEdit *m_code = nullptr;
    QLabel *m_error = nullptr;
    QPushButton *m_verify = nullptr;
};

// The code field of the sign-in and the set-up of the second factor: digits
// only, at most six, large and spaced.
QLineEdit *makeTotpCodeField(QWidget *parent);
// What a two-factor code field says when the code is empty or short.
QString totpCodeNeededText();

} // namespace halvo_pwd_manager
