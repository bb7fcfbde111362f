#pragma once

#include "halvo_ai_kavra_app/coordinator/state/activation_pending_count.h"
#include "halvo_ai_kavra_app/coordinator/state/coordinator_hooks.h"
#include "halvo_ai_kavra_app/settings/views/capture_web_view.h"
#include "kavra_admin/views/preview_services.h"
#include "kavra_admin/views/tmux_pane_view.h"
#include "halvo_pluggable_ui/artefacts/nav_snapshot.h"
#include "halvo_pluggable_ui/core/provider_container.h"
#include "halvo_pluggable_ui/plugins/toolbox_plugin.h"

#include <QDateTime>
#include <QObject>
#include <QDialog>
#include <QPointer>
#include <QSslCertificate>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QUrl;
class QWidget;

namespace halvo_attention {
class HalvoAttentionClient;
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
namespace feedback_admin {
class FeedbackApiClient;
}
namespace grants_admin {
class CredentialGrantsProvider;
}
namespace halvo_auth {
class AuthApiClient;
}
namespace halvo_pwd_manager {
class VaultConnectionManager;
} // namespace halvo_pwd_manager

namespace platform {
class Biometrics;
class KeyStore;
class Clipboard;
class ClipboardClearService;
class Preferences;
class Share;
class DateTimePicker;
class UrlOpener;
} // namespace platform

namespace halvo_feedback {
class FeedbackOverlayState;
}

namespace halvo_pwd_manager {
class VaultConnectionManager;
} // namespace halvo_pwd_manager

namespace halvo_pluggable_ui {
class ChatImageLoader;
class DiagramRenderer;
class NavigatorKey;
class PluggableApp;
struct PluggableAppConfig;
} // namespace halvo_pluggable_ui

namespace halvo_ai_kavra_app {

class FontPrefsService;
class HalvoAuthSession;
struct SettingsState;
struct VoiceComposerHost;
class KavraApiService;
class SettingsNotifier;
struct ScreenAgentServices;


// The optional warning shown as a strip over the top of every page; start-up
// clears it, the strip's close button too.
class BootConfigBanner final : public QObject
{
    Q_OBJECT
public:
    static BootConfigBanner &instance();
    const std::optional<QString> &text() const { return m_text; }
    void set(std::optional<QString> text);

signals:
    void changed();

private:
    std::optional<QString> m_text;
};

// What start-up hands the root: the snapshot, the clients it created, the
// coordinator send function and the provider overrides of the application.
struct HalvoAppDeps
{
    halvo_pluggable_ui::NavSnapshot snapshot;
    const kavra_admin::KavraApiClient *kavraApiClient = nullptr;
    const KavraApiService *kavraApiService = nullptr;
    SendToCoordinator sendToCoordinator;
    std::shared_ptr<HalvoAuthSession> session;
    std::shared_ptr<platform::Clipboard> clipboard;
    FontPrefsService *fontPrefs = nullptr;
    // The fleet administration screens (machines, scheduler, previews,
    // preview ports, fleet log) come with the fleet client; without one the
    // artefact's entries are not offered.
    std::shared_ptr<const kavra_admin::KavraApiClient> fleetClient;
    // The gateway's web console, named by the pending-agents banner.
    QString gatewayConsoleUrl;
    // The attention views (inbox, alerts, ...) come with the attention client.
    std::shared_ptr<halvo_attention::HalvoAttentionClient> attentionClient;
    std::shared_ptr<platform::Preferences> preferences;
    std::shared_ptr<platform::UrlOpener> urlOpener;
    // The web view of HTML previews, from the program's web view module.
    kavra_admin::PreviewWebViewFactory previewWebView;
    // The web view of the screen agent's preview pages; the program's web
    // view module when not given.
    std::function<QWidget *(const QUrl &url, QWidget *parent)> agentWebView;
    // The feedback administration (reports, statistics, settings) over the
    // feedback service's management client.
    std::shared_ptr<const feedback_admin::FeedbackApiClient> feedbackClient;
    // The device settings; the voice and recordings screens are offered with
    // them.
    QPointer<SettingsNotifier> settings;
    // The chat-test administration's client, and the text-to-speech service
    // whose cache it shows (its screen says so while either is empty).
    std::shared_ptr<const chat_test_admin::ChatTestApiClient> chatTestClient;
    QString ttsBaseUrl;
    QString ttsApiKey;
    // The user's central log servers; their screens are offered with it.
    // New servers start at the installation's central log address.
    QPointer<log_admin::LogConnectionManager> logConnections;
    QString logServerUrl;
    // The feedback service of the installation; the feedback overlay is
    // placed round the application with the session.
    QString feedbackUrl;
    // What the toolbox and the QR-bill scanner use (the decoder client from
    // the installation settings; without it the scanner says so).
    halvo_pluggable_ui::ToolServices tools;
    // The renderer of the diagrams in the documents (project files, roll-ups,
    // the workspace's documents); without it a diagram shows its failure.
    halvo_pluggable_ui::DiagramRenderer *diagrams = nullptr;
    // The share service and the knowledge packs' share site.
    std::shared_ptr<platform::Share> share;
    QString knowledgePackShareBaseUrl;
    // Further authorities for the preview hosts' certificates.
    QList<QSslCertificate> previewAuthorities;
    // The grants administration: permissions, grants and the audit trail
    // through the authentication client under the session's token (read at
    // every call), approvals confirmed by the device's biometrics, and the
    // pending credential grants of the unlocked vaults through the provider
    // (none: its screen says that no vault handles them).
    std::shared_ptr<const halvo_auth::AuthApiClient> authClient;
    std::shared_ptr<platform::Biometrics> biometrics;
    std::shared_ptr<grants_admin::CredentialGrantsProvider> credentialGrants;
    // The vault's approval page, pushed full screen by the "vault" quick
    // action; without it that entry is off.
    std::function<QWidget *()> vaultApprovals;
    // The personal to-dos: the operator's account id and the date pickers.
    QString todoOperatorAccountId;
    std::shared_ptr<platform::DateTimePicker> dateTimePicker;
    // The web-page capture: its browser (the program's web view module), its
    // start page, and the user's vaults with the secret-clearing clipboard
    // for its vault picker.
    CaptureWebViewFactory captureWebView;
    QString webCaptureStartUrl;
    QPointer<halvo_pwd_manager::VaultConnectionManager> vaultConnections;
    std::shared_ptr<platform::ClipboardClearService> vaultClipboard;
    // New vault connections start at the installation's vault address.
    QString vaultUrl;
    std::shared_ptr<platform::KeyStore> keyStore;
    // Beyond the sign-in notifier, which comes from `session`.
    std::vector<halvo_pluggable_ui::ProviderOverride> overrides;
};

// The application's root under the sign-in gate: builds the pluggable shell
// with the plug-ins, the chat panel, the configuration and the page wrapper
// (focus release on a click beside the controls, the user's text scale, the
// boot banner), and owns the quick actions and the spontaneous-note dialog.
class HalvoApp final : public QObject
{
    Q_OBJECT
public:
    explicit HalvoApp(HalvoAppDeps deps, QObject *parent = nullptr);
    ~HalvoApp() override;

    // The shell's configuration: title, routes, app bar, navigation, chat split.
    static halvo_pluggable_ui::PluggableAppConfig config();

    // A new shell under `parent`.
    halvo_pluggable_ui::PluggableApp *build(QWidget *parent);
    // Keeps the files staged for the next chat message in the register of
    // the user's unsaved work.
    static void registerStagedFiles(halvo_pluggable_ui::PluggableApp &app);
    halvo_pluggable_ui::PluggableApp *app() const { return m_app; }

    // Where the chat's dictation control and the menu button lead: the
    // router of the built shell.
    VoiceComposerHost composerHost();
    // The application's menu button, for the fleet screens' bars
    // (FleetHostCallbacks::menuButton).
    QWidget *makeMenuButton(QWidget *parent);
    // Pushes the driving screen over the application: towards the
    // coordinator, or towards one terminal window when all three are given.
    QWidget *openDrivingScreen(std::optional<QString> machine = std::nullopt,
                               std::optional<QString> session = std::nullopt,
                               std::optional<QString> window = std::nullopt);

    // The header's quick actions by menu value ("note", "grants", ...);
    // nothing before the shell is built, or for a value without a screen yet.
    void runQuickAction(const QString &value);
    // The account screen ("/account") over the application.
    void openAccount();
    // The agents' outbox of a machine (the coordinator when none is named)
    // as a sheet over the window of `context`.
    QWidget *openOutbox(QWidget *context, const QString &machine = {});
    // The pending agent activations as a page over the application.
    QWidget *openActivationInbox();
    // The "Spontane Notiz" dialog; answers it (open, not modal-blocking).
    QWidget *openNoteDialog();

    // The feedback overlay's state, made with the first build and kept by
    // every later one; null without a session.
    halvo_feedback::FeedbackOverlayState *feedbackState() const { return m_feedback.get(); }

private:
    // The header pair (quick actions, account button) for one place.
    QList<QWidget *> makeHeaderActions(const halvo_pluggable_ui::BuildContext &context);
    // Sends a note through sendAgainOnce; `since` is when its first attempt
    // went out (now when none did), and one whose earlier attempt may have
    // arrived is looked up first. Closes `composing` once the send has
    // ended; a failure opens a dialog that offers to send it again.
    QCoro::Task<void> sendNote(QString text, QDateTime since = {}, bool mayHaveArrived = false,
                               QPointer<QDialog> composing = {});
    // What the screen agent's workspace is built with.
    ScreenAgentServices screenAgentServices(kavra_admin::TmuxPaneServices pane,
                                            halvo_pluggable_ui::ChatImageLoader *images);
    QWidget *wrapInFeedbackOverlay(QWidget *child, std::shared_ptr<halvo_pluggable_ui::NavigatorKey> navigatorKey);
    QWidget *wrapInLongPressFeedback(QWidget *child, const halvo_pluggable_ui::BuildContext &context,
                                     std::shared_ptr<halvo_pluggable_ui::NavigatorKey> navigatorKey);

    HalvoAppDeps m_deps;
    std::shared_ptr<halvo_feedback::FeedbackOverlayState> m_feedback;
    // Keeps the pending-activation count of the header polled.
    std::shared_ptr<void> m_pendingCountWatch;
    QPointer<ActivationPendingCount> m_pendingCount;
    // Cleared when the shell goes.
    halvo_pluggable_ui::PluggableApp *m_app = nullptr;
};

} // namespace halvo_ai_kavra_app
