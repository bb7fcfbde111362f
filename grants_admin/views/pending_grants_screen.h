#pragma once

#include "grants_admin/services/credential_grants_provider.h"
#include "grants_admin/views/grants_list_screen.h"

#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QPushButton;
class QToolButton;

namespace halvo_auth {
class BiometricService;
}
namespace platform {
class Clipboard;
}
namespace halvo_pluggable_ui {
class SubmitGuard;
}

namespace grants_admin {

// The credential grants waiting on the unlocked vaults: approve each one
// after a biometric check (a confirmation dialog where the device has none),
// or deny it with an optional reason; a debug action files a test grant on
// one of the user's own fields. Loads when shown and after every change; F5
// reloads, and so does pulling the list down. Without a provider it says
// that no vault handles grants; while no vault is unlocked it says that one
// must be, with a way to the vaults (`openVaults`) when given.
class PendingGrantsScreen final : public GrantsListScreen
{
    Q_OBJECT
public:
    PendingGrantsScreen(std::shared_ptr<CredentialGrantsProvider> provider,
                        std::shared_ptr<const halvo_auth::BiometricService> biometrics,
                        std::shared_ptr<platform::Clipboard> clipboard, QWidget *parent = nullptr,
                        std::function<void()> openVaults = {});
    ~PendingGrantsScreen() override;

    const QList<PendingCredentialGrant> &grants() const { return m_grants; }

    // Each runs on its own; a result that arrives after the screen went is
    // dropped, as is a load overtaken by a later one.
    QCoro::Task<void> load() override;
    QCoro::Task<void> approve(PendingCredentialGrant grant);
    QCoro::Task<void> deny(PendingCredentialGrant grant);
    QCoro::Task<void> createTestGrant();

private:
    QList<QWidget *> makeRows(QWidget *parent) override;
    void stateShown() override;
    QWidget *makeCard(const PendingCredentialGrant &grant, QWidget *parent);
    // Names the vaults whose grants the last load could not read.
    void showVaultsNotListed(const QStringList &vaults);
    QCoro::Task<bool> confirmApproval(QString title);
    // Asks for a reason and denies the grant while the dialog stays; true
    // once denied. A failure shows in the dialog with the reason typed.
    QCoro::Task<bool> denyInDialog(PendingCredentialGrant grant);
    QCoro::Task<std::optional<DebugGrantCandidate>> pickCandidate(QList<DebugGrantCandidate> candidates);

    std::shared_ptr<CredentialGrantsProvider> m_provider;
    std::shared_ptr<const halvo_auth::BiometricService> m_biometrics;
    QList<PendingCredentialGrant> m_grants;
    // Whether the device offers a biometric check, as last asked: the
    // approve buttons show a fingerprint only then.
    bool m_biometricCheck = false;
    std::function<void()> m_openVaults;
    // The approvals and denials: one at a time, each sent once.
    halvo_pluggable_ui::SubmitGuard *m_decisions = nullptr;
    QWidget *m_lockedPanel = nullptr;
    QLabel *m_notListed = nullptr;
    QToolButton *m_refresh = nullptr;
    QPushButton *m_testGrant = nullptr;
};

} // namespace grants_admin
