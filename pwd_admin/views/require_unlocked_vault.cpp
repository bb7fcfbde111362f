/*
 * Switches a stack between the guarded child and a lock panel, depending on whether the manager
 * has an unlocked connection. rebuild() derives what is visible from that, the last error, the
 * busy flag and the biometric offer. An unlock runs through tryAutoUnlock(), started by a zero
 * timer, by a change of the connections or by the button through retryBiometric(). m_busy keeps
 * attempts from overlapping, and m_tried stops further automatic ones.
 */
#include "pwd_admin/views/require_unlocked_vault.h"
#include "halvo_log/services/error_reporter.h"

#include "halvo_pwd_manager/services/biometric_unlock_service.h"
#include "halvo_pwd_manager/state/vault_connection_manager.h"
#include "halvo_pwd_manager/views/vault_dialog_parts.h"

#include "halvo_base/text/secret_wipe.h"
#include "halvo_log/models/caught_error.h"
#include "halvo_log/services/detached_task.h"
#include "halvo_pluggable_ui/views/chat/bubble_style.h"
#include "halvo_pluggable_ui/views/kit/color_scheme.h"
#include "halvo_pluggable_ui/views/kit/icon.h"
#include "platform/interfaces/biometrics.h"

#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace pwd_admin {

using namespace halvo_pluggable_ui;
using namespace halvo_pwd_manager;

RequireUnlockedVault::RequireUnlockedVault(QWidget *child, VaultConnectionManager *manager, QString reason,
                                           std::shared_ptr<platform::Biometrics> biometrics,
                                           std::shared_ptr<platform::KeyStore> keyStore,
                                           std::function<void()> openVaults, QWidget *parent)
    : QWidget(parent)
    , m_manager(manager)
    , m_reason(std::move(reason))
    , m_biometrics(std::move(biometrics))
    , m_keyStore(std::move(keyStore))
    , m_openVaults(std::move(openVaults))
    , m_child(child)
{
    setObjectName(u"requireUnlockedVault"_qs);
    const ColorScheme &scheme = bubbleScheme();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_stack = new QStackedWidget(this);
    column->addWidget(m_stack);
    // The stack reparents the child and so owns it from here on; it is destroyed together with
    // this widget.
    m_stack->addWidget(m_child);

    m_panel = new QWidget(m_stack);
    m_panel->setObjectName(u"vaultLockedPanel"_qs);
    auto *panel = new QVBoxLayout(m_panel);
    panel->setContentsMargins(24, 24, 24, 24);
    panel->setSpacing(12);
    panel->addStretch(1);
    panel->addWidget(makeIconLabel(MaterialIcon("lock_outline"), scheme.primary, 72, m_panel), 0, Qt::AlignHCenter);
    QLabel *heading = vaultHeadline(u"Vault locked"_qs, m_panel);
    heading->setAlignment(Qt::AlignCenter);
    panel->addWidget(heading);
    auto *reasonText = new QLabel(m_reason, m_panel);
    reasonText->setObjectName(u"lockedReason"_qs);
    reasonText->setTextFormat(Qt::PlainText);
    reasonText->setAlignment(Qt::AlignCenter);
    reasonText->setWordWrap(true);
    setTextColor(reasonText, scheme.outline);
    panel->addWidget(reasonText);
    m_errorText = new QLabel(m_panel);
    m_errorText->setObjectName(u"lockedError"_qs);
    m_errorText->setTextFormat(Qt::PlainText);
    m_errorText->setAlignment(Qt::AlignCenter);
    m_errorText->setWordWrap(true);
    setTextColor(m_errorText, scheme.error);
    panel->addWidget(m_errorText);
    m_biometricButton = makeFilledButton(u"lockedBiometric"_qs, MaterialIcon("fingerprint"),
                                         u"Unlock with Face ID"_qs, m_panel);
    connect(m_biometricButton, &QPushButton::clicked, this, [this] { halvo_log::runDetached(retryBiometric()); });
    panel->addWidget(m_biometricButton, 0, Qt::AlignHCenter);
    QPushButton *password = vaultTextButton(u"lockedOpenVaults"_qs, u"Unlock with password (Vaults)"_qs, m_panel);
    password->setIcon(materialQIcon(MaterialIcon("key"), scheme.primary, 18));
    // Without a way to the vaults the button stays visible but cannot be pressed.
    password->setEnabled(static_cast<bool>(m_openVaults));
    connect(password, &QPushButton::clicked, this, [this] {
        // The callback may close the page this widget stands on, as the approval dialog's does, so
        // nothing of this object may be used after the call.
        if (m_openVaults)
            m_openVaults();
    });
    panel->addWidget(password, 0, Qt::AlignHCenter);
    panel->addStretch(2);
    m_stack->addWidget(m_panel);

    // Without a manager nothing is followed and anyUnlocked() stays false, so the lock panel
    // remains.
    if (m_manager)
        connect(m_manager, &VaultConnectionManager::changed, this, &RequireUnlockedVault::onConnectionsChanged);
    // Puts the widgets into a valid state first: a QCoro task starts running at once, so
    // checkBiometrics() may call rebuild() before the constructor returns.
    rebuild();
    halvo_log::runDetached(checkBiometrics());
    // The first attempt once the first frame is drawn.
    QTimer::singleShot(0, this, [this] { halvo_log::runDetached(tryAutoUnlock()); });
}

QCoro::Task<void> RequireUnlockedVault::checkBiometrics()
{
    QPointer self(this);
    // The local copy keeps the service alive through both waits, even if this widget is destroyed
    // meanwhile. The second question is asked only after a yes to the first.
    const std::shared_ptr<platform::Biometrics> biometrics = m_biometrics;
    bool offered = false;
    try {
        offered = biometrics && co_await biometrics->isDeviceSupported() && co_await biometrics->canCheckBiometrics();
    } catch (...) {
        // A failing check counts as no biometrics: the button stays hidden and no error is shown.
        offered = false;
    }
    if (!self)
        co_return;
    m_biometricsOffered = offered;
    rebuild();
}

bool RequireUnlockedVault::isChildShown() const
{
    return m_stack->currentWidget() == m_child;
}

bool RequireUnlockedVault::anyUnlocked() const
{
    if (!m_manager)
        return false;
    // One unlocked vault is enough, and it need not be the first one, which is the only one
    // tryAutoUnlock() tries.
    for (const auto &connection : m_manager->connections())
        if (connection->authController().isUnlocked())
            return true;
    return false;
}

void RequireUnlockedVault::rebuild()
{
    m_stack->setCurrentWidget(anyUnlocked() ? m_child : m_panel);
    m_errorText->setText(m_error.value_or(QString()));
    // A hidden label takes no room in the layout, so the panel has no gap while there is no error.
    m_errorText->setVisible(m_error.has_value());
    // A desktop without a biometric check (Linux) is not offered one.
    m_biometricButton->setVisible(m_biometricsOffered);
    // Keeps a second click from clearing m_tried and m_error while an attempt is still running.
    m_biometricButton->setEnabled(!m_busy);
    setButtonBusy(m_biometricButton, m_busy);
}

void RequireUnlockedVault::onConnectionsChanged()
{
    rebuild();
    // An attempt turned away because a vault was already open leaves m_tried false. A later change
    // that finds the vaults locked can therefore still start the automatic one.
    if (m_tried || !m_manager)
        return;
    if (!anyUnlocked() && !m_manager->connections().isEmpty())
        halvo_log::runDetached(tryAutoUnlock());
}

QCoro::Task<void> RequireUnlockedVault::tryAutoUnlock()
{
    if (m_tried || m_busy || anyUnlocked() || !m_manager)
        co_return;
    const VaultConnectionPtr connection =
        m_manager->connections().isEmpty() ? nullptr : m_manager->connections().first();
    if (!connection) {
        // Finding no connection also counts as the automatic attempt; after that only the button
        // starts another.
        m_tried = true;
        rebuild();
        co_return;
    }
    QPointer self(this);
    // Set before the first wait, so that a call arriving during the prompt is turned away by the
    // check at the top.
    m_busy = true;
    rebuild();
    // Kept in a local, since the widget may be gone by the time the attempt fails.
    std::optional<QString> failure;
    try {
        if (m_biometrics && m_keyStore) {
            const auto service = std::make_shared<BiometricUnlockService>(connection->id(), m_biometrics, m_keyStore);
            const bool usable = co_await service->canUseBiometrics();
            // Each step runs only if the one before said yes. A device that is not enrolled ends
            // without credentials and without an error.
            const bool enrolled = usable && co_await service->isEnrolled();
            std::optional<BiometricCredentials> credentials;
            if (enrolled)
                credentials = co_await service->unlock(m_reason);
            // If the widget went away during the prompt, the vault is left locked.
            if (credentials && self) {
                co_await connection->authController().unlock(credentials->email, credentials->masterPassword);
                halvo_base::wipeText(credentials->masterPassword);
            }
        }
    } catch (...) {
        failure = halvo_log::reportedFailure(u"pwd_admin.unlock"_qs, {}, platform::Language::english);
    }
    if (!self)
        co_return;
    if (failure)
        m_error = failure;
    m_busy = false;
    m_tried = true;
    rebuild();
}

QCoro::Task<void> RequireUnlockedVault::retryBiometric()
{
    // Both are reset before the call: a set m_tried would end the attempt at its first check, and
    // the old error would stay on screen during the new prompt.
    m_tried = false;
    m_error.reset();
    co_await tryAutoUnlock();
}

} // namespace pwd_admin
