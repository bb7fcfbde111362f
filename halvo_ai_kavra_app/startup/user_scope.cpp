#include "halvo_ai_kavra_app/startup/user_scope.h"

#include "halvo_ai_kavra_app/auth/halvo_auth_session.h"
#include "halvo_ai_kavra_app/preferences/services/font_prefs_service.h"
#include "halvo_ai_kavra_app/preferences/services/pinned_plugins_service.h"
#include "halvo_ai_kavra_app/preferences/services/recent_entities_service.h"
#include "halvo_ai_kavra_app/vault/grants_polling_service.h"
#include "halvo_ai_kavra_app/vault/kavra_app_credential_grants_provider.h"
#include "halvo_auth/services/auth_api_client.h"
#include "halvo_feedback/state/feedback_session.h"
#include "halvo_feedback/state/otp_auth.h"
#include "halvo_feedback/views/halvo_feedback_overlay.h"
#include "halvo_pluggable_ui/views/shell/pluggable_app.h"
#include "halvo_pwd_manager/state/vault_connection_manager.h"
#include "log_admin/state/log_connection_manager.h"
#include "platform/interfaces/clipboard_clear_service.h"
#include "pwd_admin/views/vault_approval_dialog.h"

#include <QCloseEvent>
#include <QVBoxLayout>

namespace halvo_ai_kavra_app {

UserScope::UserScope(QString userId, UserScopeSetup setup, QWidget *parent)
    : QWidget(parent)
    , m_userId(std::move(userId))
    , m_biometrics(setup.app.biometrics)
    , m_keyStore(setup.app.keyStore)
{
    setObjectName(u"userScope"_qs);

    // The session's token, as long as it is this user's.
    std::function<QString()> token;
    if (setup.session) {
        token = [userId = setup.session->userIdGetter(), sessionToken = setup.session->tokenGetter(),
                 owner = m_userId] { return userId() == owner ? sessionToken() : QString(); };
    } else {
        token = [] { return QString(); };
    }

    m_logConnections = std::make_unique<log_admin::LogConnectionManager>(setup.authClient, token, setup.logOptions);
    m_vaults = std::make_unique<halvo_pwd_manager::VaultConnectionManager>(
        setup.authClient, [token]() -> std::optional<QString> { return token(); }, setup.vaultOptions);
    // The pending credential grants of the unlocked vaults; their polling
    // follows the main window and starts with `start`.
    m_credentialGrants = std::make_shared<KavraAppCredentialGrantsProvider>(*m_vaults);
    if (setup.lifecycle)
        m_grantsPolling = std::make_unique<GrantsPollingService>(*m_credentialGrants, *setup.lifecycle);

    HalvoAppDeps deps = std::move(setup.app);
    m_vaultClipboard = std::make_shared<platform::ClipboardClearService>(deps.clipboard);
    deps.vaultClipboard = m_vaultClipboard;
    deps.vaultConnections = m_vaults.get();
    deps.logConnections = m_logConnections.get();
    deps.credentialGrants = m_credentialGrants;
    QPointer<UserScope> self(this);
    deps.vaultApprovals = [self] { return self ? self->makeVaultApprovals() : nullptr; };
    m_root = std::make_unique<HalvoApp>(std::move(deps));

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_shell = m_root->build(this);
    column->addWidget(m_shell);
    if (setup.shellBuilt)
        setup.shellBuilt(*m_shell);
}

UserScope::~UserScope()
{
    end();
    // The views go before the services they show.
    delete m_shell.data();
    m_root.reset();
    m_grantsPolling.reset();
    m_credentialGrants.reset();
    m_vaults.reset();
    m_logConnections.reset();
}

void UserScope::start()
{
    if (!m_ended && m_grantsPolling)
        m_grantsPolling->start();
}

void UserScope::end()
{
    if (m_ended)
        return;
    m_ended = true;
    if (m_shell)
        m_shell->hide();
    // No tick of the user's grants goes out any more.
    m_grantsPolling.reset();
    // Every vault locked, its keys zeroed and its token forgotten.
    if (m_vaults)
        m_vaults->dispose();
    if (m_logConnections)
        m_logConnections->dispose();
    // A vault secret the user copied is not left for the next one to paste.
    if (m_vaultClipboard)
        m_vaultClipboard->clearPending();
    // The feedback sign-in and the draft with its screenshots.
    if (halvo_feedback::FeedbackOverlayState *feedback = m_root ? m_root->feedbackState() : nullptr) {
        feedback->session().discard();
        feedback->auth().reset();
    }
    // The user's pins, fonts and recent entities are not served to the next.
    PinnedPluginsService::instance().onUserChanged();
    FontPrefsService::instance().onUserChanged();
    RecentEntitiesService::instance().onUserChanged();
}

void UserScope::closeEvent(QCloseEvent *event)
{
    end();
    QWidget::closeEvent(event);
}

QWidget *UserScope::makeVaultApprovals()
{
    if (m_ended)
        return nullptr;
    QPointer<UserScope> self(this);
    auto openVaults = [self] {
        if (self && self->shell())
            self->shell()->router().go(u"/pwd-vaults"_qs);
    };
    return new pwd_admin::VaultApprovalDialog(m_vaults.get(), std::move(openVaults), m_biometrics, m_keyStore);
}

} // namespace halvo_ai_kavra_app
