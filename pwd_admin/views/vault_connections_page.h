#pragma once

#include "halvo_base/json/json_reader.h"
#include "halvo_pluggable_ui/views/kit/connections_page.h"
#include "halvo_pluggable_ui/views/kit/list_widgets_fwd.h"
#include "pwd_admin/views/add_vault_dialog.h"
#include "halvo_pwd_manager/views/vault_screen_services.h"

#include <QPointer>
#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QStackedWidget;
class QToolButton;

namespace halvo_pwd_manager {
class BiometricUnlockService;
class PwdAuthController;
class VaultConnection;
class VaultConnectionManager;
class VaultController;
class VaultList;
} // namespace halvo_pwd_manager

namespace pwd_admin {

// What the vault administration's screens use: the desktop services of the
// vault screens and the installation's default vault server address.
struct PwdAdminServices
{
    halvo_pwd_manager::VaultScreenServices screens;
    QString defaultVaultUrl;
};

// One connection's vault: the sign-in screen, the code screen of the second
// factor or the entry list, after the sign-in controller's state.
class PwdVaultWrapper final : public QWidget
{
    Q_OBJECT
public:
    using StoreEmail = std::function<void(std::optional<QString>)>;

    PwdVaultWrapper(halvo_pwd_manager::PwdAuthController &auth, halvo_pwd_manager::VaultController &vault,
                    std::optional<QString> savedEmail, StoreEmail storeEmail, QString vaultId, QString vaultName,
                    halvo_pwd_manager::VaultScreenServices services, QWidget *parent = nullptr);

    // The screen shown now.
    QWidget *current() const { return m_current; }

signals:
    // Another screen is shown now (sign-in, code, entries).
    void currentChanged(QWidget *current);

private:
    enum class Face { none, signIn, code, entries };
    void follow();

    QPointer<halvo_pwd_manager::PwdAuthController> m_auth;
    QPointer<halvo_pwd_manager::VaultController> m_vault;
    std::optional<QString> m_savedEmail;
    StoreEmail m_storeEmail;
    QString m_vaultName;
    halvo_pwd_manager::VaultScreenServices m_services;
    std::shared_ptr<halvo_pwd_manager::BiometricUnlockService> m_biometrics;
    Face m_face = Face::none;
    QPointer<QWidget> m_current;
};

// The user's vault servers: a card per connection (tap: open it; menu:
// "Test Connection", "Edit", "Delete") and an add button, or the opened
// connection full-size with its header bar and vault. Which one is open is
// the manager's active id, so the page shows it again when rebuilt.
class VaultConnectionsPage final : public halvo_pluggable_ui::ConnectionsPage
{
    Q_OBJECT
public:
    VaultConnectionsPage(halvo_pwd_manager::VaultConnectionManager *manager, PwdAdminServices services,
                         QWidget *parent = nullptr);

    PwdVaultWrapper *wrapper() const { return m_wrapper; }

    QCoro::Task<void> addVault();
    QCoro::Task<void> editVault(QString id);
    QCoro::Task<void> deleteVault(QString id);
    QCoro::Task<void> testConnection(QString id);
    QCoro::Task<void> openSettings();
    void closeActive();

private:
    // Back from an entry open in place of the list to the entries, else
    // back to the vaults.
    void leaveActive() override;
    // The entries of the open vault stand under this page's bar.
    void adoptScreen(QWidget *screen);
    void rebuild();
    void rebuildCards();
    void showActive(const std::shared_ptr<halvo_pwd_manager::VaultConnection> &connection);
    void refreshActiveBar();
    // Opens the vault dialog, which stores what is typed by `save`; a failure
    // is logged under `tag` and shown in it under `message`.
    QCoro::Task<void> askVault(std::optional<QString> name, std::optional<QString> url, AddVaultDialog::Save save,
                               std::function<QString()> message, QString tag, halvo_base::Json extra);
    // Awaits one change of the connections; a failure is logged and shown
    // under `message`.
    QCoro::Task<void> reportFailure(QCoro::Task<void> change, QString message, QString tag, halvo_base::Json extra);

    QPointer<halvo_pwd_manager::VaultConnectionManager> m_manager;
    PwdAdminServices m_services;
    QWidget *m_empty = nullptr;
    QWidget *m_listPage = nullptr;
    halvo_pluggable_ui::RowList *m_list = nullptr;
    QObject *m_cardWatch = nullptr;
    QWidget *m_activePage = nullptr;
    QLabel *m_activeName = nullptr;
    QToolButton *m_settingsButton = nullptr;
    QToolButton *m_lockButton = nullptr;
    QToolButton *m_backButton = nullptr;
    QPointer<halvo_pwd_manager::VaultList> m_entries;
    std::weak_ptr<halvo_pwd_manager::VaultConnection> m_active;
    QPointer<PwdVaultWrapper> m_wrapper;
    QObject *m_activeWatch = nullptr;
    bool m_rebuildQueued = false;
};

} // namespace pwd_admin
