#pragma once

#include "halvo_ai_kavra_app/settings/views/capture_web_view.h"
#include "halvo_ai_kavra_app/startup/installation_settings.h"
#include "platform/interfaces/platform_services.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

class QDialog;
class QMainWindow;
class QWidget;

namespace halvo_attention {
class HalvoAttentionClient;
}
namespace feedback_admin {
class FeedbackApiClient;
}

namespace halvo_auth {
class AuthApiClient;
}
namespace halvo_pwd_manager {
class VaultConnectionManager;
}
namespace platform {
class ClipboardClearService;
}

namespace halvo_log {
class HalvoLog;
}

namespace kavra_admin {
class KavraApiClient;
}

namespace chat_test_admin {
class ChatTestApiClient;
}
namespace log_admin {
class LogConnectionManager;
}

namespace halvo_pluggable_ui {
class ArtifactRendererRegistry;
class DiagramRenderer;
class PluggableApp;
class SwissQrDecoderClient;
} // namespace halvo_pluggable_ui

class QNetworkAccessManager;

namespace halvo_ai_kavra_app {

class AppUpdateNotifier;
class AttentionInboxService;
class HalvoApp;
struct HalvoAppDeps;
class HalvoAuthGate;
class NotificationService;
class UserScope;
struct UserScopeSetup;
class AppLifecycleObserver;
class GrantsPollingService;
class KavraAppCredentialGrantsProvider;
class WindowLifecycleWatcher;
class HalvoAuthSession;
class KavraApiService;
class PushNotificationService;
class SettingsNotifier;
class DeviceIdentity;

// Asks over `over` whether what an earlier version kept for the whole machine
// (`what`, counted in words) becomes the signed-in user's: open when it
// returns, its buttons "earlierMachineDataTake" and "earlierMachineDataAside".
QDialog *openEarlierMachineDataQuestion(QWidget *over, const QString &what);

// The application's start-up: reads the installation settings, starts the
// central log and the error reporter, loads the settings and configures the
// coordinator client with the operator key, starts local notifications and
// the attention inbox poller, registers the artifact renderers, creates every
// service client once, loads the shipped navigation snapshot and puts the
// sign-in gate into the window. What it creates lives as long as it does,
// except what belongs to the signed-in user: that lives in the user's scope
// (UserScope) with the root application, which the gate makes for each
// session. Nothing here blocks: the steps that wait (the installation
// settings, the settings load, the snapshot) are awaited on the event loop
// while the window is already up.
class AppStartup final : public QObject
{
    Q_OBJECT
public:
    struct Options
    {
        // The installation settings file (see InstallationSettings::resolvePath).
        QString installationPath;
        // The shipped navigation snapshot; tests point it elsewhere.
        QString snapshotPath;
        // The web view of HTML previews (the program's web view module);
        // without it such previews name their address instead.
        std::function<QWidget *(const QString &hostname, QWidget *parent)> previewWebView = {};
        // The browser of the web-page capture (the same module); without it
        // the capture screen says it is not available.
        CaptureWebViewFactory captureWebView = {};
        // The folder of the client's own files (the voice notes waiting to
        // be sent again, the recordings); empty: the application's data
        // folder.
        QString dataFolder = {};
    };

    AppStartup(QMainWindow &window, platform::PlatformServices services, Options options, QObject *parent = nullptr);
    ~AppStartup() override;

    // Runs the steps once. Fails only when the installation settings are
    // refused (InstallationError); the program then ends with that message.
    QCoro::Task<void> run();

    // Set once `run` has put the gate into the window.
    HalvoAuthGate *gate() const;
    const InstallationSettings &installation() const { return m_installation; }
    KavraApiService *kavraApiService() const { return m_kavraApiService.get(); }
    kavra_admin::KavraApiClient *kavraApiClient() const { return m_kavraApiClient.get(); }
    chat_test_admin::ChatTestApiClient *chatTestClient() const { return m_chatTestClient.get(); }
    // Local notifications, the attention inbox poller and the update check:
    // started by start-up, before anyone signs in, and shared by every
    // user's shell.
    NotificationService *notifications() const { return m_notifications.get(); }
    AttentionInboxService *attentionInbox() const { return m_attentionInbox.get(); }
    AppUpdateNotifier *appUpdates() const { return m_appUpdates.get(); }
    // The application's artifact renderers, registered at start-up.
    halvo_pluggable_ui::ArtifactRendererRegistry *artifactRenderers() const { return m_artifactRenderers.get(); }

    // What belongs to the signed-in user (see UserScope); null while nobody
    // is signed in. The accessors below read through it.
    UserScope *userScope() const;
    HalvoApp *root() const;
    halvo_pluggable_ui::PluggableApp *shell() const;
    // The user's vault servers, loaded with the scope.
    halvo_pwd_manager::VaultConnectionManager *vaultConnections() const;
    // The pending credential grants of the unlocked vaults, and their
    // polling, started after every sign-in while the main window is shown.
    std::shared_ptr<KavraAppCredentialGrantsProvider> credentialGrants() const;
    GrantsPollingService *grantsPolling() const;
    // A new vault approval page (the agents' vault requests) over the
    // user's vaults; null while nobody is signed in.
    QWidget *makeVaultApprovals();
    // What a user's scope is made from, once `run` has got that far.
    UserScopeSetup userScopeSetup() const;
    SettingsNotifier *settings() const { return m_settings.get(); }
    halvo_log::HalvoLog *log() const { return m_log; }
    log_admin::LogConnectionManager *logConnections() const;
    // From the installation settings; not configured without an address.
    halvo_pluggable_ui::SwissQrDecoderClient *swissQrDecoder() const { return m_swissQrDecoder.get(); }
    halvo_pluggable_ui::DiagramRenderer *diagramRenderer() const { return m_diagramRenderer; }

    // What the gate calls after every successful resume or sign-in.
    void onAuthenticated();

signals:
    void started();

private:
    void userChanged();
    // The signed-in user's scope, shown by the gate for the session.
    QWidget *makeUserScope(QWidget *parent);
    // The user's unsaved work, kept as their session ends unasked; the words
    // for the sign-in page.
    QString keepUnsavedWork();
    // Where it is kept: a file in the user's own folder.
    QString keptWorkFile(const QString &userId) const;
    // Offers the first user who signs in what an earlier version kept for
    // the whole machine, with its count: taken into theirs or set aside.
    void offerEarlierMachineData(halvo_pluggable_ui::PluggableApp &app, const QString &userId);

    QPointer<QMainWindow> m_window;
    platform::PlatformServices m_services;
    Options m_options;
    InstallationSettings m_installation;

    halvo_log::HalvoLog *m_log = nullptr;
    std::shared_ptr<DeviceIdentity> m_deviceIdentity;
    std::shared_ptr<HalvoAuthSession> m_session;
    std::shared_ptr<halvo_auth::AuthApiClient> m_authClient;
    std::shared_ptr<KavraApiService> m_kavraApiService;
    std::unique_ptr<SettingsNotifier> m_settings;
    std::shared_ptr<NotificationService> m_notifications;
    std::shared_ptr<AttentionInboxService> m_attentionInbox;
    std::shared_ptr<AppUpdateNotifier> m_appUpdates;
    std::shared_ptr<halvo_pluggable_ui::ArtifactRendererRegistry> m_artifactRenderers;
    std::shared_ptr<kavra_admin::KavraApiClient> m_kavraApiClient;
    std::shared_ptr<chat_test_admin::ChatTestApiClient> m_chatTestClient;
    std::shared_ptr<halvo_attention::HalvoAttentionClient> m_attentionClient;
    std::shared_ptr<feedback_admin::FeedbackApiClient> m_feedbackClient;
    std::unique_ptr<AppLifecycleObserver> m_lifecycle;
    std::unique_ptr<WindowLifecycleWatcher> m_lifecycleWatcher;
    std::unique_ptr<PushNotificationService> m_push;
    QNetworkAccessManager *m_toolNetwork = nullptr;
    std::shared_ptr<halvo_pluggable_ui::SwissQrDecoderClient> m_swissQrDecoder;
    halvo_pluggable_ui::DiagramRenderer *m_diagramRenderer = nullptr;
    // What every user's root is built from; the scope adds the user's own.
    std::unique_ptr<HalvoAppDeps> m_rootDeps;
    std::function<void(halvo_pluggable_ui::PluggableApp &)> m_shellBuilt;
    QPointer<UserScope> m_scope;
    QPointer<QWidget> m_gate; // the HalvoAuthGate
    bool m_running = false;
};

// Prints the console notices of the installation settings.
void printInstallationNotices(const InstallationSettings &settings);

// The shell alone, without sign-in or services, filling the window at once:
// what the shell's own tests and the start-up benchmark look at.
halvo_pluggable_ui::PluggableApp &openShell(QMainWindow &window, const platform::PlatformServices &services);

} // namespace halvo_ai_kavra_app
