#pragma once

#include "halvo_ai_kavra_app/startup/halvo_app.h"
#include "halvo_pwd_manager/state/vault_connection_manager.h"
#include "log_admin/models/log_connection.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

namespace halvo_auth {
class AuthApiClient;
}
namespace log_admin {
class LogConnectionManager;
}
namespace halvo_pluggable_ui {
class PluggableApp;
}
namespace platform {
class ClipboardClearService;
}

namespace halvo_ai_kavra_app {

class AppLifecycleObserver;
class GrantsPollingService;
class HalvoAuthSession;
class KavraAppCredentialGrantsProvider;

// What a user's scope is made from: the process-wide services it shares
// with every other user.
struct UserScopeSetup
{
    // The root's dependencies without the user's own services, which the
    // scope fills in.
    HalvoAppDeps app;
    std::shared_ptr<halvo_auth::AuthApiClient> authClient;
    std::shared_ptr<HalvoAuthSession> session;
    // Whether the main window is in the foreground, for the grants polling.
    QPointer<AppLifecycleObserver> lifecycle;
    // How the user's vault connections treat their addresses.
    halvo_pwd_manager::VaultConnectionOptions vaultOptions;
    // How the user's log servers treat their addresses.
    log_admin::LogConnectionOptions logOptions;
    // Called once the shell is built (the chat's hooks, the push handlers).
    std::function<void(halvo_pluggable_ui::PluggableApp &)> shellBuilt;
};

// Everything that belongs to one signed-in user: the user's vault
// connections with their unlocked vaults and keys, the credential-grants
// polling over them, the central log servers with the active one, and the
// root application with its shell (and with it the feedback sign-in and its
// draft, the chat, the thread pipeline and every open page). The sign-in
// gate makes one scope per session and shows it; nothing of the user lives
// anywhere else.
//
// The scope ends when it is closed (the gate closes it as the session ends)
// or destroyed, whichever comes first: polls stop, the vaults are locked and
// their keys zeroed, the log servers' clients and keys dropped, the feedback
// sign-in and draft forgotten, a vault secret the user copied cleared from
// the clipboard, the user's cached preferences dropped and the shell hidden. Destroying it then closes the views before the services they
// show; requests still in flight find their receivers gone and are dropped.
// Requests read the session's token through the scope, which answers only
// while its own user is signed in.
class UserScope final : public QWidget
{
    Q_OBJECT
public:
    // `userId`: the signed-in user the scope belongs to. The log servers and
    // the vault connections start loading at once.
    UserScope(QString userId, UserScopeSetup setup, QWidget *parent = nullptr);
    ~UserScope() override;

    const QString &userId() const { return m_userId; }
    bool ended() const { return m_ended; }

    // What follows a successful sign-in: the credential-grants polling.
    void start();
    // Ends the user's services (see above); later calls do nothing.
    void end();

    HalvoApp *root() const { return m_root.get(); }
    halvo_pluggable_ui::PluggableApp *shell() const { return m_shell.data(); }
    halvo_pwd_manager::VaultConnectionManager *vaultConnections() const { return m_vaults.get(); }
    log_admin::LogConnectionManager *logConnections() const { return m_logConnections.get(); }
    const std::shared_ptr<KavraAppCredentialGrantsProvider> &credentialGrants() const { return m_credentialGrants; }
    GrantsPollingService *grantsPolling() const { return m_grantsPolling.get(); }
    // Copies of the user's vault secrets, cleared 30 s after the last one
    // whatever screen made them, and at once when the scope ends.
    const std::shared_ptr<platform::ClipboardClearService> &vaultClipboard() const { return m_vaultClipboard; }

    // A new vault approval page over the user's vaults; its way to the
    // vaults navigates to "/pwd-vaults".
    QWidget *makeVaultApprovals();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    QString m_userId;
    std::shared_ptr<platform::Biometrics> m_biometrics;
    std::shared_ptr<platform::KeyStore> m_keyStore;
    // The user's secrets copied from the vault screens.
    std::shared_ptr<platform::ClipboardClearService> m_vaultClipboard;
    std::unique_ptr<log_admin::LogConnectionManager> m_logConnections;
    std::unique_ptr<halvo_pwd_manager::VaultConnectionManager> m_vaults;
    std::shared_ptr<KavraAppCredentialGrantsProvider> m_credentialGrants;
    std::unique_ptr<GrantsPollingService> m_grantsPolling;
    std::unique_ptr<HalvoApp> m_root;
    QPointer<halvo_pluggable_ui::PluggableApp> m_shell;
    bool m_ended = false;
};

} // namespace halvo_ai_kavra_app
