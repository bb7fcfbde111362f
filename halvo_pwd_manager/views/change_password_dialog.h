#pragma once

#include <QDialog>
#include <QPointer>
#include <qcoro/qcorotask.h>

namespace halvo_pluggable_ui {
class DialogSave;
}

class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;

namespace halvo_pwd_manager {

class EntropyMeter;
class PwdAuthController;
class VaultController;

// "Change Master Password": the current password, the new one twice, the
// strength of the new one, and the change itself through the sign-in
// controller, after which the vault is read again with the new keys. The
// controllers go with their vault connection (a reload of the connections
// deletes them): the dialog then closes as cancelled.
class ChangePasswordDialog : public QDialog
{
    Q_OBJECT
public:
    static constexpr int kMinimumLength = 8;

    ChangePasswordDialog(PwdAuthController &auth, VaultController &vault, QWidget *parent = nullptr);

    // Opens the dialog over `context` (without blocking); true when the
    // password was changed, false whenever the dialog closed otherwise.
    static QCoro::Task<bool> show(QWidget *context, PwdAuthController &auth, VaultController &vault);

    bool isBusy() const;
    QString message() const;
    QCoro::Task<void> submit();

private:
    void setBusy(bool busy);
    void setMessage(const QString &text);

    QPointer<PwdAuthController> m_auth;
    QPointer<VaultController> m_vault;
    halvo_pluggable_ui::DialogSave *m_save = nullptr;
    QLineEdit *m_current = nullptr;
    QLineEdit *m_new = nullptr;
    QLineEdit *m_confirm = nullptr;
    EntropyMeter *m_meter = nullptr;
    QLabel *m_message = nullptr;
    QPushButton *m_cancel = nullptr;
    QPushButton *m_change = nullptr;
    QStackedWidget *m_changeFace = nullptr;
};

} // namespace halvo_pwd_manager
