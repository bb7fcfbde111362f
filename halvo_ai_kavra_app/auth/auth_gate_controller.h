#pragma once

#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace platform {
class Biometrics;
class KeyStore;
} // namespace platform

namespace halvo_auth {
class AuthApiClient;
class BiometricService;
} // namespace halvo_auth

namespace halvo_ai_kavra_app {

class HalvoAuthSession;

enum class GateStage { bootstrapping, biometricGate, passwordForm, authenticated };

struct AuthGateState
{
    GateStage stage = GateStage::bootstrapping;
    bool loginRunning = false;
    bool rememberEmail = true;
    bool useBiometric = true;
    bool biometricRunning = false;
    // Whether this device can confirm with biometrics; without them the
    // unlock screen retries the stored session instead.
    bool biometricUsable = false;
    std::optional<QString> biometricError;
    std::optional<QString> rememberedEmail;
    std::optional<QString> formError;
};

// What the sign-in gate needs, created once by start-up.
struct AuthGateServices
{
    std::shared_ptr<halvo_auth::AuthApiClient> client;
    std::shared_ptr<HalvoAuthSession> session;
    std::shared_ptr<platform::KeyStore> keyStore;
    std::shared_ptr<platform::Biometrics> biometrics;
};

// The sign-in gate's state and steps, without widgets: the resume of a
// stored session at start (behind a biometric check where the device has
// one), the password login, the permission registration and the reaction to
// a logout. Everything runs on the UI event loop; a step that finds the
// controller gone after a wait stops there.
class AuthGateController final : public QObject
{
    Q_OBJECT
public:
    explicit AuthGateController(AuthGateServices services, QObject *parent = nullptr);
    ~AuthGateController() override;

    const AuthGateState &state() const { return m_state; }

    // Takes the session's logout slot and begins the resume; once only.
    void start();
    // The unlock screen's main button: a biometric check where the device
    // has one, else another resume with the stored token. Ignored while one
    // runs.
    void runBiometric();
    void fallbackToPassword();
    // Signs in with the e-mail (trimmed) and password (as typed). The caller
    // has validated both. Ignored while a login runs.
    void login(const QString &email, const QString &password);
    void setRememberEmail(bool remember);
    void setUseBiometric(bool use);
    // Forgets the form's error text, when there is one.
    void clearFormError();

    static std::optional<QString> validateEmail(const QString &email);
    static std::optional<QString> validatePassword(const QString &password);

    static QString biometricReason();

signals:
    void changed();
    // A remembered e-mail to put into the e-mail input at start.
    void emailRestored(const QString &email);
    // The session ended from elsewhere: the password input is emptied.
    void loggedOutExternally();
    // A resume or login succeeded; carries the session token.
    void authenticated(const QString &token);

private:
    QCoro::Task<void> bootstrap();
    QCoro::Task<void> biometricCheck();
    QCoro::Task<void> resumeWithStoredToken();
    QCoro::Task<void> resumeWithToken(QString token);
    QCoro::Task<void> submitLogin(QString email, QString password);
    QCoro::Task<void> loadPermissions(QString token);
    QCoro::Task<QString> readKey(const char *key);
    QCoro::Task<bool> readBiometricsUsable();
    // Whether the installation names an authentication service.
    bool configured() const;
    void finishSignIn(const QString &token);
    void handleExternalLogout();
    void update(const std::function<void(AuthGateState &)> &change);

    AuthGateServices m_services;
    std::unique_ptr<halvo_auth::BiometricService> m_biometric;
    AuthGateState m_state;
    bool m_started = false;
    int m_logoutTicket = 0;
};

} // namespace halvo_ai_kavra_app
