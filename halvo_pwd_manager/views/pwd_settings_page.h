#pragma once

#include "halvo_pwd_manager/services/pwd_api_client.h"
#include "halvo_pwd_manager/views/vault_screen_services.h"

#include <QDialog>
#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

namespace halvo_pluggable_ui {
class WrappingText;
}

namespace halvo_pluggable_ui {
class DialogSave;
class SubmitGuard;
}

namespace halvo_pwd_manager {

class PwdAuthController;
class VaultController;

// The account settings of one unlocked vault: e-mail and master password,
// the second factor, the server's password policy (edited in place) and the
// status of the master password. Its changes in place go one at a time.
class PwdSettingsPage final : public QWidget
{
    Q_OBJECT
public:
    PwdSettingsPage(PwdAuthController &auth, VaultController &vault, VaultScreenServices services,
                    QWidget *parent = nullptr);

    const std::optional<PasswordPolicy> &policy() const { return m_policy; }
    bool isLoading() const { return m_loading; }
    const std::optional<QString> &policyError() const { return m_error; }

    QCoro::Task<void> loadPolicy();
    // Sends one key of the policy, then loads it again.
    QCoro::Task<void> updatePolicy(Json fields);
    QCoro::Task<void> editNumber(QString key, QString label);
    QCoro::Task<void> changeEmail();
    QCoro::Task<void> changeMasterPassword();
    QCoro::Task<void> setupTotp();
    QCoro::Task<void> disableTotp();

private:
    void build();
    void showPolicy();
    QWidget *buildPolicyCard();
    QWidget *buildStatusCard();

    QPointer<PwdAuthController> m_auth;
    QPointer<VaultController> m_vault;
    std::shared_ptr<PwdApiClient> m_client;
    VaultScreenServices m_services;
    std::optional<PasswordPolicy> m_policy;
    bool m_loading = true;
    std::optional<QString> m_error;
    QWidget *m_content = nullptr;
    QVBoxLayout *m_policyColumn = nullptr;
    // The page's changes in place (the policy's switches and numbers, the
    // second factor's removal): one at a time, each sent once; their
    // controls wait until it has ended (a policy stored and shown again).
    halvo_pluggable_ui::SubmitGuard *m_actions = nullptr;
};

// "Change Email": the new e-mail and the current master password; a refused
// change keeps the dialog open with its message.
class ChangeEmailDialog final : public QDialog
{
    Q_OBJECT
public:
    static constexpr char kFailureText[] = "Failed to change email. Check your password and try again.";

    ChangeEmailDialog(PwdAuthController &auth, QWidget *parent = nullptr);
    ~ChangeEmailDialog() override;
    QCoro::Task<void> save();
    QString message() const;
    bool isSaving() const;

private:
    QPointer<PwdAuthController> m_auth;
    halvo_pluggable_ui::DialogSave *m_saving = nullptr;
    QLineEdit *m_email = nullptr;
    QLineEdit *m_password = nullptr;
    QLabel *m_message = nullptr;
    QPushButton *m_cancel = nullptr;
    QPushButton *m_save = nullptr;
};

// Enrols an authenticator app: the key (and otpauth URI) with the recovery
// codes, then a code to confirm. Yields true only when finished with "Done".
class TotpSetupDialog final : public QDialog
{
    Q_OBJECT
public:
    enum class SetupStep { loading, showSecret, confirm, done };

    TotpSetupDialog(std::shared_ptr<PwdApiClient> client, std::shared_ptr<platform::Clipboard> clipboard,
                    QWidget *parent = nullptr);

    static QCoro::Task<bool> show(QWidget *context, std::shared_ptr<PwdApiClient> client,
                                  std::shared_ptr<platform::Clipboard> clipboard);

    SetupStep step() const { return m_step; }
    const std::optional<QString> &error() const { return m_error; }
    void setStep(SetupStep step);
    QCoro::Task<void> start();
    QCoro::Task<void> confirm();

private:
    void refresh();
    void copy(const QString &text, const QString &message);

    std::shared_ptr<PwdApiClient> m_client;
    std::shared_ptr<platform::Clipboard> m_clipboard;
    SetupStep m_step = SetupStep::loading;
    TotpSetupResult m_setup;
    std::optional<QString> m_error;
    // The code's confirmation, while the dialog stays.
    halvo_pluggable_ui::DialogSave *m_confirming = nullptr;
    QStackedWidget *m_pages = nullptr;
    QWidget *m_loadingPage = nullptr;
    QWidget *m_errorPage = nullptr;
    QLabel *m_errorText = nullptr;
    QWidget *m_secretPage = nullptr;
    QLabel *m_secret = nullptr;
    QWidget *m_uriBlock = nullptr;
    halvo_pluggable_ui::WrappingText *m_uri = nullptr;
    QLabel *m_codes = nullptr;
    QWidget *m_confirmPage = nullptr;
    QLineEdit *m_code = nullptr;
    QLabel *m_codeError = nullptr;
    QWidget *m_donePage = nullptr;
    QPushButton *m_cancel = nullptr;
    QPushButton *m_back = nullptr;
    QPushButton *m_next = nullptr;
    QPushButton *m_confirm = nullptr;
    QPushButton *m_done = nullptr;
};

} // namespace halvo_pwd_manager
