#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QPushButton;
class QStackedWidget;

namespace platform {
class Biometrics;
class KeyStore;
} // namespace platform

namespace halvo_pwd_manager {
class VaultConnectionManager;
}

namespace pwd_admin {

// Shows its child while any of the user's vaults is unlocked; otherwise
// "Vault gesperrt" with a biometric unlock of the first connection (tried
// once by itself, then on request; offered only where the device has a
// biometric check) and, when given, a way to the vaults page to unlock with
// the master password.
class RequireUnlockedVault final : public QWidget
{
    Q_OBJECT
public:
    RequireUnlockedVault(QWidget *child, halvo_pwd_manager::VaultConnectionManager *manager, QString reason,
                         std::shared_ptr<platform::Biometrics> biometrics,
                         std::shared_ptr<platform::KeyStore> keyStore,
                         std::function<void()> openVaults = {}, QWidget *parent = nullptr);

    bool isChildShown() const;
    bool tried() const { return m_tried; }
    bool busy() const { return m_busy; }
    // Whether the device offers a biometric check (known after the first
    // turn of the event loop; none until then).
    bool biometricsOffered() const { return m_biometricsOffered; }
    const std::optional<QString> &error() const { return m_error; }

    QCoro::Task<void> tryAutoUnlock();
    QCoro::Task<void> retryBiometric();

private:
    bool anyUnlocked() const;
    void onConnectionsChanged();
    void rebuild();
    QCoro::Task<void> checkBiometrics();

    QPointer<halvo_pwd_manager::VaultConnectionManager> m_manager;
    QString m_reason;
    std::shared_ptr<platform::Biometrics> m_biometrics;
    std::shared_ptr<platform::KeyStore> m_keyStore;
    std::function<void()> m_openVaults;
    bool m_tried = false;
    bool m_busy = false;
    bool m_biometricsOffered = false;
    std::optional<QString> m_error;
    QStackedWidget *m_stack = nullptr;
    QWidget *m_child = nullptr;
    QWidget *m_panel = nullptr;
    QLabel *m_errorText = nullptr;
    QPushButton *m_biometricButton = nullptr;
};

} // namespace pwd_admin
